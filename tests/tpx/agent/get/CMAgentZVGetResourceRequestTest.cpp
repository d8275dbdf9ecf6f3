// The get element without a worker: the inquiries it hands its queue manager for each
// resource type, and the replies of the fixture fed straight into processZVReply, in text
// and in PCF mode: series, failures, the dynamic-queue filter and the DISPLAY GROUP record.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "AttributeLines.h"
#include "CMAgentResourceRequestSet.h"
#include "CMAgentResourceResult.h"
#include "CMAgentZVApplication.h"
#include "CMAgentZVGetResourceRequest.h"
#include "CMAgentZVLog.h"
#include "CMAttribute.h"
#include "CMConnectedCfgSys.h"
#include "CMConnectedQmgr.h"
#include "CMDirectConnectedCfgSys.h"
#include "PCFMessage.h"
#include "PCFMessageIterator.h"
#include "PcfReply.h"
#include "ScopedEnv.h"
#include "TextReply.h"
#include "ZVMessage.h"
#include "ZYN_UTF8.h"

namespace {

using replytest::lines;
using replytest::sorted;
using zvreply::PcfReply;
using zvreply::TextReply;

// A queue manager as the element sees it: a registry entry with the queue-manager face that
// keeps what is submitted.
class RecordingQmgr : public CMConnectedCfgSys, public CMConnectedQmgr {
  public:
    // The mask is kept a second time because getVersionNumber() returns it; DisplayGroup uses this
    // to make the element see a mainframe. The pcf flag decides between text and PCF inquiries.
    RecordingQmgr(const char* name, int pcf, int mask, const CMAttributeSet& connect)
        : CMConnectedCfgSys(name, mask), CMConnectedQmgr(connect), mask_(mask) {
        setPCFSupported(pcf);
        CMConnectedQmgr::saveConnectAttributes(connect);
    }
    RWClassID isA() const override { return 0x8FFE; }
    // Entries are equal when their names are, whether the other one is of class 0x7EFB or of this
    // class. The class is tested before the cast, and null compares unequal.
    bool isEqual(const RWCollectable* other) const override {
        return other != nullptr && (other->isA() == 0x7EFB || other->isA() == 0x8FFE) &&
               static_cast<const CMConnectedCfgSys*>(other)->getName() == getName();
    }
    int getVersionNumber() const override { return mask_; }
    // Takes ownership of the message and sends no answer, so an element stays open after its
    // inquiry until the test feeds it something.
    void submitRequest(ZVMessage* message, CMAgentZVResourceRequest*) override {
        sent.emplace_back(message);
    }

    std::vector<std::unique_ptr<ZVMessage>> sent;

  private:
    int mask_;
};

std::string textOf(const ZVMessage& m) {
    return std::string(reinterpret_cast<const char*>(m.Address()),
                       static_cast<std::size_t>(m.DataLength()));
}

// "command:" then one "parameter=value" item per structure of a PCF inquiry.
std::string pcfOf(ZVMessage& m) {
    PCFMessage message(m);
    std::string out = std::to_string(message.Command()) + ":";
    PCFMessageIterator it(&message);
    // Stops at the announced number of parameters or at the end of the iterator, whichever comes
    // first, so a wrong count cannot lead it past the structures.
    for (long i = 0; i < message.NumberParameters() && !it.IsNull(); ++i, ++it) {
        out += " " + std::to_string(it.Parameter()) + "=";
        if (it.Type() == 3) {
            out += std::to_string(it.Value());
        } else if (it.Type() == 4) {
            std::string s(reinterpret_cast<const char*>(it.Strings()),
                          static_cast<std::size_t>(it.StringLength()));
            // Trailing blanks are padding and are cut off. For a string of blanks alone
            // find_last_not_of gives npos, and npos + 1 wraps to 0, which leaves an empty value.
            out += "'" + s.substr(0, s.find_last_not_of(' ') + 1) + "'";
        } else if (it.Type() == 5) {
            // The first item opens the brace and later ones add a comma, so the values 1 and 2
            // come out as {1,2}.
            for (long k = 0; k < it.Count(); ++k)
                out += (k ? "," : "{") + std::to_string(it.IntValues()[k]);
            out += "}";
        }
    }
    return out;
}

// Builds the single connect attribute that decides whether permanent dynamic queues are listed: 1
// asks for them, 0 does not.
CMAttributeSet connectAttributes(int dynamicQueues) {
    CMAttributeSet set;
    auto* a =
        new CMAttribute(CMConnectedQmgr::kDynamicQueuesKey, CMConnectedQmgr::kConnectAttrType);
    a->setValue(dynamicQueues);
    set.insert(a);
    return set;
}

// A copy of one stored result in plain types, so it can still be compared after the set that held
// the original has been dropped.
struct Result {
    std::string name;
    int type;
    std::vector<std::string> attributes;
};

class GetElement : public testing::Test {
  protected:
    // Logger is a global pointer to a member of this fixture. The destructor sets it back to null,
    // since log_ is destroyed right after the destructor body and the pointer would dangle.
    GetElement() { Logger = &log_; }
    ~GetElement() override {
        // Tests that loop over cases drop their sets themselves and set set_ to null, so this
        // releases the set of a test that starts a single element.
        CMSerializedObject::dropReference(set_);
        Logger = nullptr;
        std::filesystem::remove_all(dir_);
    }

    // A queue manager QM1 and one get element on it, started.
    void start(const char* name, int type, int pcf, const char* qualifier = nullptr, int mask = 0,
               int dynamicQueues = 0) {
        // The name is the same each time, so a test that starts several elements has to take "QM1"
        // out of the application before the next start.
        qmgr_ = new RecordingQmgr("QM1", pcf, mask, connectAttributes(dynamicQueues));
        // A failing ASSERT leaves start() but not the test that called it; element_ then keeps its
        // earlier value.
        ASSERT_EQ(app_.defineNewConnection(*qmgr_), 1);
        startOn("QM1", name, type, qualifier);
    }
    // Separate from start() so that a test can run an element against an entry it registered
    // itself.
    void startOn(const char* system, const char* name, int type, const char* qualifier = nullptr) {
        set_ = app_.createGetResourceRequestSet(system, 1);
        CMAgentResourceRequest* created =
            app_.createGetResourceRequest(set_, name, CMResourceType(1, type), 0, "", qualifier);
        // The checked cast proves that the application made the get element; the tests reach its
        // members through this pointer.
        element_ = dynamic_cast<CMAgentZVGetResourceRequest*>(created);
        ASSERT_NE(element_, nullptr);
        // The inquiry is built and submitted during this call, or refused, so sent and done() can
        // be checked straight after it.
        set_->processResourceRequest(*element_);
    }

    void feedText(const std::vector<std::string>& messages, long ccsid = 819) {
        for (const std::string& text : messages) {
            ZVMessage reply(text.data(), static_cast<long>(text.size()));
            // The character set travels with the message and tells the element how to read the
            // bytes: 819 for the plain texts, 37 for the EBCDIC ones.
            reply.SetCodedCharSetId(ccsid);
            element_->processZVReply(&reply, 0, 0);
        }
    }
    void feedPcf(const std::vector<PcfReply>& replies) {
        for (const PcfReply& r : replies) {
            ZVMessage reply(r.bytes().data(), static_cast<long>(r.bytes().size()));
            // The reply states the encoding its binary numbers were written in; without it the
            // element could read lengths and counts in the wrong byte order.
            reply.SetEncoding(r.encoding());
            element_->processZVReply(&reply, 0, 0);
        }
    }

    std::vector<Result> results() {
        std::vector<Result> out;
        RWSlistCollectablesIterator it(element_->getResults());
        // The iterator returns null after the last result, which ends the loop. The results stay
        // in the element, so this can be called more than once.
        while (auto* r = static_cast<CMAgentResourceResult*>(it())) {
            out.push_back({r->getResourceName().data(), r->getResourceType().getResourceType(),
                           lines(r->getAttributes())});
        }
        return out;
    }
    int done() const { return element_->isDone(); }

    // Made before the application opens its audit log in it.
    std::string dir_ = [] {
        // The process id keeps test processes that run at the same time out of each other's
        // directories.
        std::string d = testing::TempDir() + "tpx-get-" + std::to_string(::getpid());
        std::filesystem::create_directories(d);
        return d;
    }();
    // Stands between dir_ and app_ on purpose: members are made in this order, so the path exists
    // before the variable is set, and the variable is set before the application reads it.
    ScopedEnv auditLog_{"TPX_ZV_LOG_NAME", (dir_ + "/audit").c_str()};
    CMAgentZVLog log_;
    CMAgentZVApplication app_;
    RecordingQmgr* qmgr_ = nullptr;
    CMAgentGetResourceRequestSet* set_ = nullptr;
    // Belongs to the request set, so it is not to be used once set_ has been dropped.
    CMAgentZVGetResourceRequest* element_ = nullptr;
};

TEST_F(GetElement, CommandTexts) {
    struct Case {
        const char* name;
        int type;
        const char* qualifier;
        const char* text;
    };
    // Type 1 asks for queues of every kind and so has no TYPE, while 5 adds TYPE(QLOCAL). Trailing
    // blanks of a name are cut. Of the qualifiers, "3570;1;1;2;" adds QSGDISP(GROUP) and a last
    // number of 6 adds QSGDISP(ALL); a 5 there, or the key 3571, adds nothing.
    const Case cases[] = {
        {"", 0, nullptr, "DISPLAY QMGR ALL"},
        {"Q1", 1, nullptr, "DISPLAY QUEUE ('Q1') ALL"},
        {"Q1   ", 5, nullptr, "DISPLAY QUEUE ('Q1') TYPE(QLOCAL) ALL"},
        {"Q*", 6, nullptr, "DISPLAY QUEUE ('Q*') TYPE(QREMOTE) ALL"},
        {"*", 8, nullptr, "DISPLAY QUEUE ('*') TYPE(QMODEL) ALL"},
        {"TO.QM2", 9, nullptr, "DISPLAY CHANNEL ('TO.QM2') TYPE(SDR) ALL"},
        {"C*", 19, nullptr, "DISPLAY CHANNEL ('C*') TYPE(CLNTCONN) ALL"},
        {"C1", 15, nullptr, "DISPLAY CHANNEL ('C1') TYPE(CLUSSDR) ALL"},
        {"P1", 3, nullptr, "DISPLAY PROCESS ('P1') ALL"},
        {"SC1", 14, nullptr, "DISPLAY STGCLASS ('SC1') ALL"},
        {"CF1", 21, nullptr, "DISPLAY CFSTRUCT ('CF1') ALL"},
        {"L1", 22, nullptr, "DISPLAY LISTENER ('L1') ALL"},
        {"S1", 23, nullptr, "DISPLAY SERVICE ('S1') ALL"},
        {"Q1", 5, "3570;1;1;2;", "DISPLAY QUEUE ('Q1') TYPE(QLOCAL) ALL QSGDISP(GROUP)"},
        {"", 0, "3570;1;1;6;", "DISPLAY QMGR ALL QSGDISP(ALL)"},
        {"Q1", 1, "3570;1;1;5;", "DISPLAY QUEUE ('Q1') ALL"},
        {"Q1", 1, "3571;1;1;2;", "DISPLAY QUEUE ('Q1') ALL"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text));
        start(c.name, c.type, 0, c.qualifier);
        ASSERT_EQ(qmgr_->sent.size(), 1u);
        EXPECT_EQ(textOf(*qmgr_->sent[0]), c.text);
        // Submitting is not completing: the element stays open until its reply has come.
        EXPECT_EQ(done(), 0);
        // Each pass cleans up for the next: the name becomes free again, the set is released, and
        // the null keeps the destructor from releasing it a second time.
        app_.noLongerConnected("QM1");
        CMSerializedObject::dropReference(set_);
        set_ = nullptr;
    }
}

TEST_F(GetElement, PcfInquiries) {
    struct Case {
        int type;
        const char* name;
        const char* inquiry;
    };
    // Each expectation is in the form pcfOf() writes. Types that share a command differ in one
    // integer: queue types 1, 5 and 7 send 1001, 1 and 3 in parameter 20, and channel types 2, 13
    // and 16 send 5, 7 and 8 in parameter 1511.
    const Case cases[] = {
        {0, "", "2: 1001={1009}"},
        {1, "Q*", "13: 2016='Q*' 20=1001 1002={1009}"},
        {5, "Q1", "13: 2016='Q1' 20=1 1002={1009}"},
        {7, "A1", "13: 2016='A1' 20=3 1002={1009}"},
        {2, "*", "25: 3501='*' 1511=5 1015={1009}"},
        {13, "S", "25: 3501='S' 1511=7 1015={1009}"},
        {16, "R", "25: 3501='R' 1511=8 1015={1009}"},
        {4, "N1", "36: 2010='N1' 1004={1009}"},
        {20, "AI", "83: 2045='AI' 1019={1009}"},
        {23, "S1", "153: 2077='S1' 1224={1009}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.inquiry);
        start(c.name, c.type, 1);
        ASSERT_EQ(qmgr_->sent.size(), 1u);
        EXPECT_EQ(pcfOf(*qmgr_->sent[0]), c.inquiry);
        app_.noLongerConnected("QM1");
        CMSerializedObject::dropReference(set_);
        set_ = nullptr;
    }
}

// Nothing is sent and the element completes at once.
TEST_F(GetElement, RefusedAtOnce) {
    struct Case {
        const char* what;
        const char* name;
        int type;
        int pcf;
        int code;
    };
    // Types 14 and 21 have a text command, so it is the PCF mode that refuses them. An asterisk is
    // accepted at the end of a name, as in "Q*", but not before other characters. A quote would
    // close the quoted name and turn what follows into command text. An empty name is accepted for
    // type 0, not for type 5.
    const Case cases[] = {
        {"storage class as PCF", "SC1", 14, 1, 707},
        {"coupling facility as PCF", "CF1", 21, 1, 707},
        {"unknown type as text", "X", 17, 0, 707},
        {"unknown type as PCF", "X", 24, 1, 707},
        {"quote in a name", "Q1') ALL", 1, 0, 707},
        {"blank in a name", "Q1 Q2", 1, 0, 707},
        {"asterisk inside a name", "Q*1", 1, 0, 707},
        {"empty name", "", 5, 0, 707},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        start(c.name, c.type, c.pcf);
        EXPECT_TRUE(qmgr_->sent.empty());
        // Done without any reply, so nobody is left waiting for an answer to an inquiry that was
        // not sent.
        EXPECT_EQ(done(), 1);
        EXPECT_EQ(element_->getReturnCode(), c.code);
        app_.noLongerConnected("QM1");
        CMSerializedObject::dropReference(set_);
        set_ = nullptr;
    }
}

TEST_F(GetElement, NoQueueManagerBehindTheSet) {
    // This entry is registered and can be found by its name, but it has no queue-manager face to
    // submit to. The code is therefore 444 and not the 707 of a refused inquiry.
    auto* plain = new CMDirectConnectedCfgSys("QM9", 0);
    ASSERT_EQ(app_.defineNewConnection(*plain), 1);
    startOn("QM9", "Q1", 1);
    EXPECT_EQ(done(), 1);
    EXPECT_EQ(element_->getReturnCode(), 444);
}

TEST_F(GetElement, TextSeriesOfOneRecord) {
    start("Q1", 5, 0);
    std::vector<std::string> messages =
        TextReply().record("WYDM401I", "QUEUE(Q1) TYPE(QLOCAL) MAXDEPTH(5000)").messages();
    // A series is a header, one message for each record, and an end message. One record thus makes
    // three, and the element must stay open until the third.
    ASSERT_EQ(messages.size(), 3u);
    feedText({messages[0], messages[1]});
    EXPECT_EQ(done(), 0);
    feedText({messages[2]});
    EXPECT_EQ(done(), 1);
    EXPECT_EQ(element_->getReturnCode(), 0);
    auto r = results();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].name, "Q1");
    EXPECT_EQ(r[0].type, 5);
    // The words of the record become numeric keys: QUEUE is 2016, MAXDEPTH is 15, and TYPE(QLOCAL)
    // is stored as 20=1.
    EXPECT_EQ(r[0].attributes, sorted({"2016=Q1", "20=1", "15=5000"}));
    // The character set of a reply is remembered under the name of its queue manager; feedText()
    // sent 819 by default.
    int ccsid = findCodedCharSetId(&qmgr_->getName());
    EXPECT_EQ(ccsid, 819);
}

// Every record of a generic get is a result of its own under the requested name and type.
TEST_F(GetElement, GenericNameInEbcdic) {
    start("Q*", 1, 0);
    TextReply reply;
    reply.record("WYDM401I", "QUEUE(QA) TYPE(QLOCAL)")
        .record("WYDM403I", "QUEUE(QB) TYPE(QALIAS) TARGET(QA)")
        .record("WYDM406I", "QUEUE(QC) TYPE(QREMOTE)");
    // The same kind of series in EBCDIC, marked with character set 37; the element has to convert
    // it before it can recognise message identifiers and keywords.
    feedText(reply.ebcdicMessages(), 37);
    EXPECT_EQ(done(), 1);
    auto r = results();
    ASSERT_EQ(r.size(), 3u);
    std::vector<std::string> names;
    for (const Result& x : r) {
        EXPECT_EQ(x.name, "Q*");
        EXPECT_EQ(x.type, 1);
        // The real queue name survives in attribute 2016. Finding "2016=" at position 0 is a
        // prefix test, and substr(5) skips those five characters.
        for (const std::string& a : x.attributes)
            if (a.rfind("2016=", 0) == 0) names.push_back(a.substr(5));
    }
    EXPECT_EQ(sorted(names), sorted({"QA", "QB", "QC"}));
}

TEST_F(GetElement, TextFailures) {
    struct Case {
        const char* what;
        std::vector<std::string> messages;
        int completesAt;  // 1-based
        int code;
        int reason;
        std::size_t results;
    };
    TextReply one;
    one.record("WYDM401I", "QUEUE(Q1) TYPE(QLOCAL)");
    // The count includes the header itself, so 3 means that two more messages follow.
    std::string header3 = TextReply::header(3, 0, 0);
    // In the first row the failed header gives 712, yet the record after it is stored. With two
    // error messages the first decides, and the series is four messages long. In the last row
    // "WYD" is too short for an identifier and the 11 bytes have no text after theirs; both count
    // towards the three but store nothing.
    const Case cases[] = {
        {"header with a RETURN: records still stored", TextReply(one).setReturn(8).messages(), 3,
         712, 0, 1},
        {"no objects", TextReply().message("WYDM297I   NO QUEUE FOUND.").messages(), 3, 2, 2085, 0},
        {"an error of the table", TextReply().message("WYDM094I   NOT FOUND").messages(), 3, 2,
         2085, 0},
        {"a command-server error keeps the first failure",
         TextReply()
             .message("WYDM297I   NO QUEUE FOUND.")
             .message("WYDM101I   OBJECT DAMAGED")
             .messages(),
         4, 2, 2085, 0},
        {"first reply is no header", {"WYDM401I   QUEUE(Q1)"}, 1, 712, 0, 0},
        {"header announces nothing", {TextReply::header(0, 0, 0)}, 1, 712, 0, 0},
        {"short reply counts, 11 bytes add nothing", {header3, "WYD", "WYDM401I   "}, 3, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        start("Q1", 5, 0);
        for (std::size_t i = 0; i < c.messages.size(); ++i) {
            // Checked before every message, so the element has to complete exactly on the last one
            // and not earlier.
            EXPECT_EQ(done(), 0) << "before message " << i + 1;
            feedText({c.messages[i]});
        }
        EXPECT_EQ(done(), 1);
        // Compares the table with the series the fixture built: two messages between header and
        // end must make four in all.
        EXPECT_EQ(static_cast<int>(c.messages.size()), c.completesAt);
        EXPECT_EQ(element_->getReturnCode(), c.code);
        EXPECT_EQ(element_->getReasonCode(), c.reason);
        EXPECT_EQ(results().size(), c.results);
        app_.noLongerConnected("QM1");
        CMSerializedObject::dropReference(set_);
        set_ = nullptr;
    }
}

// A header with REASON 4 announces a second series; a failure of the first one stays.
TEST_F(GetElement, SecondSeriesKeepsTheFirstFailure) {
    start("Q*", 1, 0);
    std::vector<std::string> first =
        TextReply().message("WYDM094I   NOT FOUND").setReason(zvreply::kMoreSeries).messages();
    std::vector<std::string> second =
        TextReply().record("WYDM401I", "QUEUE(Q2) TYPE(QLOCAL)").messages();
    feedText(first);
    // The end of the first series would normally complete the element; the reason in its header
    // keeps it open for the next.
    EXPECT_EQ(done(), 0);
    feedText(second);
    EXPECT_EQ(done(), 1);
    EXPECT_EQ(element_->getReturnCode(), 2);
    EXPECT_EQ(element_->getReasonCode(), 2085);
    // In text mode a failure does not stop later records from being stored: the codes stay at 2
    // and 2085 while Q2 is still returned.
    EXPECT_EQ(results().size(), 1u);
}

// One queue as a PCF record: its name, its queue type in parameter 20 and its definition type in
// parameter 7. The dynamic-queue filter depends on the last two together.
PcfReply queueRecord(const char* name, int type, int defType) {
    return PcfReply(13).addString(2016, name).addInt(20, type).addInt(7, defType);
}

// Temporary dynamic queues are never listed, permanent ones only when the connection asks.
TEST_F(GetElement, DynamicQueueFilter) {
    for (int dynamicQueues : {0, 1}) {
        SCOPED_TRACE(dynamicQueues);
        start("*", 1, 1, nullptr, 0, dynamicQueues);
        // PERM has definition type 2 and TEMP has 3. MOD has 3 as well, but its queue type is 2
        // and not 1, so the filter must leave it in both passes.
        auto response = zvreply::pcfResponse({queueRecord("PRE", 1, 1), queueRecord("PERM", 1, 2),
                                              queueRecord("TEMP", 1, 3), queueRecord("MOD", 2, 3)});
        // The fourth reply is held back to show that a filtered record does not complete the
        // element, even when it is the latest one.
        feedPcf({response[0], response[1], response[2]});
        EXPECT_EQ(done(), 0);
        feedPcf({response[3]});
        EXPECT_EQ(done(), 1);
        std::vector<std::string> names;
        for (const Result& r : results())
            for (const std::string& a : r.attributes)
                if (a.rfind("2016=", 0) == 0) names.push_back(a.substr(5));
        if (dynamicQueues == 1) {
            EXPECT_EQ(sorted(names), sorted({"PRE", "PERM", "MOD"}));
        } else {
            EXPECT_EQ(sorted(names), sorted({"PRE", "MOD"}));
        }
        app_.noLongerConnected("QM1");
        CMSerializedObject::dropReference(set_);
        set_ = nullptr;
    }
}

TEST_F(GetElement, PcfFailures) {
    struct Case {
        const char* what;
        std::vector<PcfReply> replies;
        int code;
        int reason;
        std::size_t results;
    };
    // After a failed reply the good record for Q1 is not stored, unlike in text mode. The patched
    // count says 5 where queueRecord() adds three parameters. A PCF header takes 36 bytes, so 20
    // cut into the header and 50 into the first parameter. An integer under key 5000 is dropped,
    // and the rest of its record is still returned.
    const Case cases[] = {
        {"refused", {zvreply::pcfFailure(13, 2, 2085)}, 2, 2085, 0},
        {"the first failure stays, nothing stored after it",
         zvreply::pcfResponse({PcfReply(13).setCodes(2, 2035), queueRecord("Q1", 1, 1)}), 2, 2035,
         0},
        {"a reply without its header", {PcfReply(13).truncate(20)}, 712, 0, 0},
        {"a header counting more parameters than the reply carries",
         {queueRecord("Q1", 1, 1).patch(zvreply::kParameterCountOffset, 5)},
         712,
         0,
         0},
        {"a parameter cut short", {queueRecord("Q1", 1, 1).truncate(50)}, 712, 0, 0},
        {"a damaged reply fails the rest of its response",
         [] {
             auto r = zvreply::pcfResponse({queueRecord("Q1", 1, 1), queueRecord("Q2", 1, 1)});
             // Damaged after the response was built, so the second reply stays whole and marked as
             // last. It completes the element, but its record is not stored.
             r[0].truncate(50);
             return r;
         }(),
         712, 0, 0},
        {"a parameter no key can hold is skipped, not a failure",
         {queueRecord("Q1", 1, 1).addInt(5000, 1)},
         0,
         0,
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        start("Q1", 5, 1);
        feedPcf(c.replies);
        EXPECT_EQ(done(), 1);
        EXPECT_EQ(element_->getReturnCode(), c.code);
        EXPECT_EQ(element_->getReasonCode(), c.reason);
        EXPECT_EQ(results().size(), c.results);
        app_.noLongerConnected("QM1");
        CMSerializedObject::dropReference(set_);
        set_ = nullptr;
    }
}

// Given as the mask, which RecordingQmgr returns as its version number. With it, a text get of
// type 0 sends DISPLAY GROUP as a second inquiry.
constexpr int kMainframe = 0x80;

struct GroupCase {
    const char* what;
    std::vector<std::string> group;
    int code;
    std::vector<std::string> attributes;  // of the one result
};

// A mainframe queue manager's own record read as text is completed by DISPLAY GROUP and
// returned once, whatever the group reply holds.
TEST_F(GetElement, DisplayGroup) {
    const std::vector<std::string> own = {"2015=QM1"};
    // Only the first row adds to the own record, with QSGNAME(G1) stored as 3789=G1. Not being in
    // a group is no failure and leaves the code at 0. An error reply sets the code to 2, but the
    // own record is still returned.
    const GroupCase cases[] = {
        {"group record merged",
         TextReply().record("WYDM766I", "QSGNAME(G1)").messages(),
         0,
         {"2015=QM1", "3789=G1"}},
        {"not in a group", TextReply().message("WYD5113I   NOT IN A GROUP.").messages(), 0, own},
        {"header and end only", TextReply().messages(), 0, own},
        {"an error is no group data",
         TextReply().message("WYDM090E   ... REASON=00000BB8").messages(), 2, own},
    };
    for (const GroupCase& c : cases) {
        SCOPED_TRACE(c.what);
        start("", 0, 0, nullptr, kMainframe);
        // The own record's series announces a second series that never comes.
        std::vector<std::string> qm = TextReply()
                                          .record("WYDM409I", "QMNAME(QM1)")
                                          .setReason(zvreply::kMoreSeries)
                                          .messages();
        // Only the header and the record are fed. The record itself triggers the second inquiry,
        // without the end message of its series or the announced second series.
        feedText({qm[0], qm[1]});
        ASSERT_EQ(qmgr_->sent.size(), 2u);
        EXPECT_EQ(textOf(*qmgr_->sent[1]), "DISPLAY GROUP");
        EXPECT_EQ(element_->displayGroupPhase(), 1);
        // The own record is held back until the group reply is complete; storing it now would
        // return it without its group data or twice.
        EXPECT_TRUE(results().empty());
        feedText(c.group);
        EXPECT_EQ(done(), 1);
        EXPECT_EQ(element_->getReturnCode(), c.code);
        auto r = results();
        ASSERT_EQ(r.size(), 1u);
        EXPECT_EQ(r[0].type, 0);
        EXPECT_EQ(r[0].attributes, sorted(c.attributes));
        app_.noLongerConnected("QM1");
        CMSerializedObject::dropReference(set_);
        set_ = nullptr;
    }
}

TEST_F(GetElement, MainframeRecordAsPcfIsStoredAtOnce) {
    start("", 0, 1, nullptr, kMainframe);
    feedPcf({PcfReply(2).addString(2015, "QM1").addInt(32, 1)});
    // Still the one inquiry from the start: in PCF mode no DISPLAY GROUP follows, and the record
    // is stored with its single reply.
    EXPECT_EQ(qmgr_->sent.size(), 1u);
    EXPECT_EQ(done(), 1);
    ASSERT_EQ(results().size(), 1u);
    EXPECT_EQ(results()[0].attributes, sorted({"2015=QM1", "32=1"}));
}

TEST(GetResourceRecord, NameAndSpecificType) {
    struct Case {
        int type;
        short key;
        const char* value;
        const char* name;
        int real;
    };
    // The type in the record refines a general request: type 1 with 20=2 becomes 8 and with 20=6
    // becomes 6, while 20=4 leaves it at 1. Channel type 2 with 1511=9 becomes 15. The key that
    // holds the name depends on the type, so 2016 renames a type 5 record but not one of type 14.
    const Case cases[] = {
        {1, 20, "2", "X", 8},      {1, 20, "6", "X", 6},       {1, 20, "4", "X", 1},
        {5, 2016, "Q1", "Q1", 5},  {2, 1511, "9", "X", 15},    {2, 1511, "6", "X", 19},
        {2, 1511, "5", "X", 2},    {2, 3501, "C1", "C1", 2},   {4, 4095, "N1", "N1", 4},
        {14, 2016, "Q1", "X", 14}, {0, 2015, "QM1", "QM1", 0}, {22, 3554, "L1", "L1", 22},
    };
    for (const Case& c : cases) {
        // Puts type and key into one number for the trace: type 2 with key 1511 shows as 21511.
        SCOPED_TRACE(c.type * 10000 + c.key);
        CMAttributeSet record;
        auto* a = new CMAttribute(c.key, 1);
        a->setValue(c.value);
        record.insert(a);
        // Starts with a name of its own, so a record without a name key for its type can be seen
        // to leave it unchanged.
        RWCString name("X");
        CMAgentZVGetResourceRequest::getResourceName(name, CMResourceType(1, c.type), record);
        EXPECT_STREQ(name.data(), c.name);
        CMResourceType type(1, static_cast<short>(c.type));
        EXPECT_EQ(CMAgentZVGetResourceRequest::getRealResourceType(type, record), c.real);
        // The function changes the type passed to it as well as returning the number, and callers
        // may use either, so both are checked.
        EXPECT_EQ(type, CMResourceType(1, static_cast<short>(c.real)));
    }
}

}  // namespace
