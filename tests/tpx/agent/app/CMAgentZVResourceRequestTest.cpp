// The element request base: series headers and error messages of the command server, read
// from replies as the queue manager sends them, the counting of a series, and the failure
// path of processZVReply.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "CMAgentResourceRequestSet.h"
#include "CMAgentZVLog.h"
#include "CMAgentZVResourceRequest.h"
#include "TextReply.h"
#include "VOK1.h"

namespace {

using zvreply::TextReply;

// Drives CMAgentZVResourceRequest directly, with no request set or application behind it, through
// the text messages of a command server's reply. TextReply composes a series, header() and error()
// hand single messages to the element, and feed() plays a whole sequence in the order a real kind
// would, telling at which message the element completed. The element keeps its header fields,
// counts and failure codes between calls, so a test that needs a clean state calls renew() or
// makes its own element with fresh().
class Element : public testing::Test {
  protected:
    Element() { Logger = &log_; }
    // The global points at a member of this fixture, so it is cleared before log_ is destroyed.
    ~Element() override { Logger = nullptr; }

    int header(const std::string& text) {
        return element_->processTextHeaderMessage(
            reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    }
    void error(const std::string& text) {
        element_->processErrorMessage(reinterpret_cast<const unsigned char*>(text.data()),
                                      static_cast<int>(text.size()));
    }
    // Feeds the messages as a kind does: a header while none is seen, error messages after
    // it; the number of the reply that completed the element, or 0.
    int feed(const std::vector<std::string>& messages) {
        for (std::size_t i = 0; i < messages.size(); ++i) {
            // After a series that announces another, the element no longer reports a header as
            // received, so the next message is read as a header again.
            if (element_->headerReceived() == 0) {
                header(messages[i]);
            } else if (messages[i].compare(0, 8, zvreply::kEndId) != 0) {
                error(messages[i]);
            }
            const auto* text = reinterpret_cast<const unsigned char*>(messages[i].data());
            // Counting follows the processing because the header has to set the announced count
            // first. Header and end message count as well: a series with one record has three
            // messages.
            if (element_->countTextReply(text, static_cast<int>(messages[i].size())) == 1)
                return static_cast<int>(i + 1);
        }
        return 0;
    }

    static std::unique_ptr<CMAgentZVResourceRequest> fresh() {
        // With neither set nor application the element knows no queue manager, which is why the
        // logged messages below say NULL QmgrName.
        return std::make_unique<CMAgentZVResourceRequest>("Q1", CMResourceType(1, 1), 1, "",
                                                          CMAgentResourceRequest::Get, nullptr,
                                                          nullptr, CMAttributeSet(), nullptr);
    }
    // A new element in place of the fixture's.
    void renew() { element_ = fresh(); }

    CMAgentZVLog log_;
    std::unique_ptr<CMAgentZVResourceRequest> element_ = fresh();
};

TEST_F(Element, HeaderFields) {
    struct Case {
        const char* what;
        std::string text;
        int result;
        int more;
        int announced;
        int headerSeen;
    };
    std::string ok = TextReply::header(3, 0, 0);
    // The cuts show which field each length loses. At 50 characters only REASON is missing, so no
    // further series is seen and the result stays 0. At 30 RETURN is gone too, which counts as
    // failure 712 though COUNT is still read as 3. At 20 even COUNT is lost and stays 0. A message
    // with another id still yields its count but is not marked as a header.
    const Case cases[] = {
        {"success", ok, 0, 0, 3, 1},
        {"failure", TextReply::header(2, 8, 0), 712, 0, 2, 1},
        {"another series follows", TextReply::header(5, 0, zvreply::kMoreSeries), 0, 1, 5, 1},
        {"too short for RETURN", ok.substr(0, 30), 712, 0, 3, 1},
        {"too short for REASON", TextReply::header(4, 0, 4).substr(0, 50), 0, 0, 4, 1},
        {"too short for COUNT", ok.substr(0, 20), 712, 0, 0, 1},
        {"not a header", "WYDM094I" + ok.substr(8), 0, 0, 3, 0},
        {"a few bytes", "WYD", 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<CMAgentZVResourceRequest> owned = fresh();
        CMAgentZVResourceRequest& element = *owned;
        ovtsvc::TraceCapture capture;
        int result = element.processTextHeaderMessage(
            reinterpret_cast<const unsigned char*>(c.text.data()), static_cast<int>(c.text.size()));
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(element.getReturnCode(), c.result);
        EXPECT_EQ(element.moreSeries(), c.more);
        EXPECT_EQ(element.announcedCount(), c.announced);
        EXPECT_EQ(element.headerReceived(), c.headerSeen);
        // A successful header may log nothing, so an empty capture must not be asked for its last
        // text.
        std::string logged = capture.texts().empty() ? "" : capture.texts().back();
        EXPECT_EQ(logged.find("TPXRCA010I Ventrix message: WYDN205I") != std::string::npos,
                  c.result == 712)
            << logged;
        if (c.result == 712) {
            EXPECT_NE(logged.find("Queue Manager: NULL QmgrName"), std::string::npos);
        }
    }
}

TEST_F(Element, SeriesCounting) {
    // One series: complete with its end message.
    TextReply one;
    one.record("WYDM407I", "QUEUE(A)").record("WYDM407I", "QUEUE(B)");
    std::vector<std::string> m = one.messages();
    // Header, two records and end message: completion is expected at the fourth message, not at
    // the last record.
    EXPECT_EQ(feed(m), static_cast<int>(m.size()));

    // Two series: the first announces the second; counting restarts at its header.
    renew();
    TextReply first;
    first.record("WYDM407I", "QUEUE(A)").setReason(zvreply::kMoreSeries);
    TextReply second;
    second.record("WYDM407I", "QUEUE(B)").record("WYDM407I", "QUEUE(C)");
    std::vector<std::string> both = first.messages();
    for (const std::string& s : second.messages()) both.push_back(s);
    // Three messages and then four: the element must not complete at the third, although that
    // series has reached its own count, but at the seventh.
    EXPECT_EQ(feed(both), static_cast<int>(both.size()));
}

TEST_F(Element, CountsThatCannotBeReachedStillComplete) {
    // A COUNT of 0 completes at the header; a header after stray replies starts afresh.
    TextReply zero;
    zero.setCount(0);
    EXPECT_EQ(feed(zero.messages()), 1);
    renew();
    // The nines stand where a header has its count, so the stray reply leaves a large announced
    // count that a single reply cannot reach.
    std::string stray = "WYDM999I   " + std::string(40, '9');
    EXPECT_EQ(
        element_->processTextHeaderMessage(reinterpret_cast<const unsigned char*>(stray.data()),
                                           static_cast<int>(stray.size())),
        0);
    EXPECT_EQ(element_->countTextReply(nullptr, 0), 0);  // announced count from the stray reply
    TextReply series;
    series.record("WYDM407I", "QUEUE(A)");
    // The real header replaces the stray count and restarts the counting; otherwise the three
    // messages would not complete the element.
    EXPECT_EQ(feed(series.messages()), 3);
}

// A series whose end message comes before its COUNT was cut short: nothing more of it will
// come, so the element completes there, with 712 unless it failed before.
TEST_F(Element, SeriesEndingBeforeItsCountCompletesWithAFailure) {
    struct Case {
        const char* name;
        TextReply first;
        bool second;  // a second series announced by the first
        int rc, reason;
    };
    TextReply cut;
    cut.record("WYDM407I", "QUEUE(A)").setCount(5);
    TextReply failed;
    failed.message("WYDM094I   OBJECT NOT FOUND").setCount(5);
    // A copy, so that setting the reason leaves cut as it is for the first case.
    TextReply announcing = cut;
    announcing.setReason(zvreply::kMoreSeries);
    const Case cases[] = {
        {"cut short", cut, false, 712, 0},
        {"an earlier failure stays", failed, false, 2, 2085},
        {"further series announced", announcing, true, 712, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        renew();
        std::vector<std::string> m = c.first.messages();
        ASSERT_EQ(m.size(), 3u);
        // This header must stay unread: feed() has to stop at 3, the end message of the cut
        // series, even though a further series was announced.
        if (c.second) m.push_back(TextReply::header(2, 0, 0));
        EXPECT_EQ(feed(m), 3);
        EXPECT_EQ(element_->getReturnCode(), c.rc);
        EXPECT_EQ(element_->getReasonCode(), c.reason);
    }
}

TEST_F(Element, LaterHeaderKeepsAnEarlierFailure) {
    TextReply first;
    first.message("WYDM094I   OBJECT NOT FOUND").setReason(zvreply::kMoreSeries);
    TextReply second;
    second.record("WYDM407I", "QUEUE(B)");
    std::vector<std::string> both = first.messages();
    for (const std::string& s : second.messages()) both.push_back(s);
    EXPECT_EQ(feed(both), static_cast<int>(both.size()));
    // The second header reports success, but that must not clear the 2 and 2085 set by the error
    // message in the first series. The element still reads on to the sixth message before it
    // completes.
    EXPECT_EQ(element_->getReturnCode(), 2);
    EXPECT_EQ(element_->getReasonCode(), 2085);
}

TEST_F(Element, ErrorMessages) {
    auto serverError = [](const std::string& reason) {
        std::string text = "WYDM090E COMMAND SERVER ERROR";
        // Padding places the reason at offset 46, where it is read as eight hex digits: 000007E1
        // gives 0x7E1, which is 2017. Cut to 48 characters, only two digits are left and the
        // reason stays 0.
        text.resize(46, ' ');
        return text + reason;
    };
    struct Case {
        const char* what;
        std::vector<std::string> messages;
        int reasonBefore;
        int rc;
        int reason;
    };
    // The two kinds of message treat an existing reason differently. A server error fills it in
    // only when it is 0, so 2085 survives, whereas a listed message overwrites it: WYDM094I sets
    // 2085, then WYDM096I turns it into 2010.
    const Case cases[] = {
        {"server error reads its reason", {serverError("000007E1")}, 0, 2, 0x7E1},
        {"server error keeps a reason", {serverError("000007E1")}, 2085, 2, 2085},
        {"server error too short for a reason", {serverError("0000").substr(0, 48)}, 0, 2, 0},
        {"table entry", {"WYDM101I   IN USE"}, 0, 2, 2042},
        {"the last listed wins", {"WYDM094I   X", "WYDM096I   Y"}, 0, 2, 2010},
        {"unlisted message changes nothing", {"WYDM407I   QUEUE(A)"}, 0, 0, 0},
        {"a message too short for its id", {"WYDM"}, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<CMAgentZVResourceRequest> owned = fresh();
        CMAgentZVResourceRequest& element = *owned;
        element.setReasonCode(c.reasonBefore);
        ovtsvc::TraceCapture capture;
        for (const std::string& m : c.messages) {
            element.processErrorMessage(reinterpret_cast<const unsigned char*>(m.data()),
                                        static_cast<int>(m.size()));
        }
        EXPECT_EQ(element.getReturnCode(), c.rc);
        EXPECT_EQ(element.getReasonCode(), c.reason);
        // Every message is logged once, also one that is unlisted or too short to carry an id and
        // so changes no codes.
        ASSERT_EQ(capture.texts().size(), c.messages.size());
        EXPECT_NE(capture.texts().back().find("TPXRCA010I Ventrix message: " + c.messages.back() +
                                              ", Queue Manager: NULL QmgrName"),
                  std::string::npos)
            << capture.texts().back();
    }
}

TEST_F(Element, FailureCompletesAndCopiesKeepTheReplyState) {
    // A null reply without an error is no event: the element stays open and its return code stays
    // 0.
    element_->processZVReply(nullptr, 0, 0);
    EXPECT_EQ(element_->isDone(), 0);
    EXPECT_EQ(element_->getReturnCode(), 0);

    unsigned char id[24];
    // Each byte is non-zero and different, so an id copied only in part or out of order would show
    // in the comparison.
    for (int i = 0; i < 24; ++i) id[i] = static_cast<unsigned char>(i + 1);
    EXPECT_FALSE(element_->hasMessageId());
    element_->setMessageId(id);
    EXPECT_TRUE(element_->hasMessageId());
    header(TextReply::header(4, 0, 4));
    // Null text of length 0 still counts as one reply, so the copy has a received count of 1 to
    // carry over.
    element_->countTextReply(nullptr, 0);
    CMAgentZVResourceRequest copy(*element_);
    EXPECT_EQ(std::memcmp(copy.messageId(), id, 24), 0);
    EXPECT_EQ(copy.announcedCount(), 4);
    EXPECT_EQ(copy.receivedCount(), 1);
    EXPECT_EQ(copy.moreSeries(), 1);
    EXPECT_EQ(copy.headerReceived(), 1);

    // An error without a reply completes the element at once, though only one of the four
    // announced messages was counted, and both codes are kept as passed.
    element_->processZVReply(nullptr, 2, 2009);
    EXPECT_EQ(element_->isDone(), 1);
    EXPECT_EQ(element_->getReturnCode(), 2);
    EXPECT_EQ(element_->getReasonCode(), 2009);
}

}  // namespace
