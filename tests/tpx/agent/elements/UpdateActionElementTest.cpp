// The update and action elements against a queue manager that keeps what is submitted to it:
// the commands they build in text and PCF form, the audit record of an update, and the codes
// and results the replies of the fixture give them.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "AgentAppTestSupport.h"
#include "AttributeLines.h"
#include "CMAgentLockGuard.h"
#include "CMAgentResourceRequestSet.h"
#include "CMAgentResourceResult.h"
#include "CMAgentZVApplication.h"
#include "CMAgentZVResourceActionRequest.h"
#include "CMAgentZVUpdateResourceRequest.h"
#include "CMAttribute.h"
#include "CMConnectedQmgr.h"
#include "CMDirectConnectedCfgSys.h"
#include "PCFMessage.h"
#include "PCFMessageIterator.h"
#include "PcfReply.h"
#include "ScopedEnv.h"
#include "TestChild.h"
#include "TextReply.h"
#include "ZVMessage.h"

namespace {

using agenttest::TempDir;
using zvreply::PcfReply;
using zvreply::TextReply;

// A queue manager reached through another one (no authorities), keeping its submissions.
class KeepingQmgr : public CMDirectConnectedCfgSys, public CMConnectedQmgr {
  public:
    // The pcf flag picks the form of the commands: with 0 an element submits plain text, with 1 it
    // submits a PCFMessage. The tests below read the kept messages accordingly.
    KeepingQmgr(const char* name, int pcf)
        : CMDirectConnectedCfgSys(name, 7), CMConnectedQmgr(CMAttributeSet()) {
        setPCFSupported(pcf);
    }
    RWClassID isA() const override { return 0x8FFE; }
    // The kept pointer goes into a unique_ptr, so this class owns and deletes each message. No
    // answer is produced here, so an element that has sent its command stays open until a test
    // feeds it a reply.
    void submitRequest(ZVMessage* message, CMAgentZVResourceRequest*) override {
        submitted.emplace_back(message);
    }
    // Uses the data length, not a terminator, so trailing blanks of a command are part of the
    // comparison. An index beyond the kept messages throws from at().
    std::string text(std::size_t i) const {
        const ZVMessage& m = *submitted.at(i);
        return std::string(reinterpret_cast<const char*>(m.Address()),
                           static_cast<std::size_t>(m.DataLength()));
    }
    std::vector<std::unique_ptr<ZVMessage>> submitted;
};

// The length is passed explicitly because PCF replies are binary and may hold zero bytes that
// would end a C string early.
ZVMessage message(const std::string& bytes) {
    return ZVMessage(bytes.data(), static_cast<long>(bytes.size()));
}

// The log path is placed in the environment before SetUp builds the application. Each test
// registers a queue manager, starts elements through update() or action(), which work on the
// calling thread, and then feeds replies by hand.
class Elements : public testing::Test {
  protected:
    Elements() : log_("TPX_ZV_LOG_NAME", dir_.file("audit").c_str()) {}
    void SetUp() override {
        agenttest::forgetConfiguration();
        app_ = std::make_unique<CMAgentZVApplication>();
    }
    void TearDown() override {
        // The fixture holds one reference to each set it made and gives it back while the
        // application still exists, so the loop has to stay ahead of app_.reset(). Element
        // pointers handed out by update() and action() are not to be used after this.
        for (CMAgentResourceRequestSet* set : sets_) CMSerializedObject::dropReference(set);
        app_.reset();
        agenttest::forgetConfiguration();
    }
    // The name follows the flag: 0 registers "QMTXT", anything else "QMPCF", and update() and
    // action() must be given that same name. The object is made on the heap and handed to the
    // application; the fixture does not delete it. EXPECT is used because ASSERT cannot return
    // from a function with a result.
    KeepingQmgr& qmgr(int pcf) {
        auto* q = new KeepingQmgr(pcf != 0 ? "QMPCF" : "QMTXT", pcf);
        EXPECT_EQ(app_->defineNewConnection(*q), 1);
        return *q;
    }
    // Every value is set as text, numbers too, so {15, "5000"} is attribute 15 holding the
    // characters 5000. Keys and values are not checked here, which lets a test pass a bad value
    // such as "x".
    static CMAttributeSet attributes(const std::vector<std::pair<short, const char*>>& values) {
        CMAttributeSet set;
        for (const auto& v : values) {
            auto* a = new CMAttribute(v.first, 1);
            a->setValue(v.second);
            set.insert(a);
        }
        return set;
    }
    // Runs one update from start to submission: a new set with its own key, one element in it,
    // then processing on this thread. On return the command is already with the queue manager or
    // the element is already refused, so a test can check either at once.
    CMAgentZVUpdateResourceRequest* update(const char* system, int type, const char* name, int kind,
                                           const CMAttributeSet& attrs,
                                           const char* qualifier = "") {
        CMAgentUpdateResourceRequestSet* set = app_->createUpdateResourceRequestSet(system, ++key_);
        sets_.push_back(set);
        auto* element =
            static_cast<CMAgentZVUpdateResourceRequest*>(app_->createUpdateResourceRequest(
                set, name, CMResourceType(1, type), 1, "admin", attrs,
                CMAgentResourceRequest::_ResourceRequestType(kind), qualifier));
        set->processResourceRequest(*element);
        return element;
    }
    // Works like update() but takes an action number in place of a kind and passes an empty
    // qualifier.
    CMAgentZVResourceActionRequest* action(const char* system, int type, const char* name, int act,
                                           const CMAttributeSet& attrs) {
        CMAgentResourceActionRequestSet* set = app_->createResourceActionRequestSet(system, ++key_);
        sets_.push_back(set);
        auto* element =
            static_cast<CMAgentZVResourceActionRequest*>(app_->createResourceActionRequest(
                set, name, CMResourceType(1, type), 1, "admin", attrs, act, ""));
        set->processResourceRequest(*element);
        return element;
    }
    // Hands each text message of the series to the element.
    static void feed(CMAgentZVResourceRequest& element, const std::vector<std::string>& series) {
        for (const std::string& text : series) {
            // The reply is a local object passed by address, so the element must not keep or
            // delete it; everything it needs has to be taken during the call.
            ZVMessage reply = message(text);
            element.processZVReply(&reply, 0, 0);
        }
    }
    std::string audit() const { return tpxtest::readFile(dir_.file("audit")); }

    // Declaration order matters: log_ is built from a path in dir_, so dir_ comes first.
    // Destruction runs backwards, so the variable is restored before the directory object goes.
    TempDir dir_;
    ScopedEnv log_;
    std::unique_ptr<CMAgentZVApplication> app_;
    std::vector<CMAgentResourceRequestSet*> sets_;
    // Incremented before use, so the first set of a test gets key 1 and no two sets of one test
    // share a key.
    int key_ = 0;
};

TEST_F(Elements, UpdateTextCommandsWithTheQualifierAndTheirAuditRecords) {
    KeepingQmgr& q = qmgr(0);
    struct Case {
        const char* what;
        int type;
        const char* name;
        int kind;
        std::vector<std::pair<short, const char*>> attrs;
        const char* qualifier;
        std::string command;
        const char* auditWord;
    };
    // Kinds 1, 2 and 3 give DEFINE, ALTER and DELETE, audited as CREATE, CHANGE and DELETE. The
    // last number of the qualifier is the disposition: "3570;1;1;2;" appends QSGDISP(GROUP) to an
    // ALTER, while 6 appends nothing. When attribute 3570 is itself in the request, its value 1
    // becomes QSGDISP( QMGR ) and the qualifier adds no second one.
    const Case cases[] = {
        {"create ignores the qualifier",
         5,
         "Q1",
         1,
         {{15, "5000"}},
         "3570;1;1;2;",
         "DEFINE QLOCAL  ('Q1') MAXDEPTH( 5000 ) ",
         "CREATE RESOURCE"},
        {"alter with a group disposition",
         5,
         "Q1",
         2,
         {{15, "10"}},
         "3570;1;1;2;",
         "ALTER  QLOCAL  ('Q1') MAXDEPTH( 10 )  QSGDISP(GROUP)",
         "CHANGE RESOURCE"},
        {"a disposition in the request wins",
         5,
         "Q1",
         2,
         {{3570, "1"}},
         "3570;1;1;2;",
         "ALTER  QLOCAL  ('Q1') QSGDISP( QMGR ) ",
         "CHANGE RESOURCE"},
        {"an unknown disposition is left out",
         5,
         "Q1",
         2,
         {{15, "10"}},
         "3570;1;1;6;",
         "ALTER  QLOCAL  ('Q1') MAXDEPTH( 10 ) ",
         "CHANGE RESOURCE"},
        {"delete of a namelist",
         4,
         "NL1",
         3,
         {},
         "",
         "DELETE NAMELIST  ('NL1') ",
         "DELETE RESOURCE"},
    };
    std::size_t sent = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        update("QMTXT", c.type, c.name, c.kind, attributes(c.attrs), c.qualifier);
        // The macro evaluates ++sent once, so the first row expects one message and then reads
        // text(0). It has to be an ASSERT: with nothing submitted, text() would throw.
        ASSERT_EQ(q.submitted.size(), ++sent);
        EXPECT_EQ(q.text(sent - 1), c.command);
        std::string records = audit();
        EXPECT_NE(records.rfind(c.auditWord), std::string::npos) << records;
    }
}

TEST_F(Elements, UpdateRefusalsSendAndAuditNothing) {
    KeepingQmgr& q = qmgr(0);
    struct Case {
        const char* system;
        int type;
        const char* name;
        int kind;
        int code;
    };
    // The quote in the third name would close the quoted name in DELETE QLOCAL ('...') and let the
    // rest of it become command text. In the last row the element is well formed, but no queue
    // manager was registered as "NOQM".
    const Case cases[] = {
        {"QMTXT", 5, "Q1", 4, CMAgentZVUpdateResourceRequest::kNoCommand},         // no such kind
        {"QMTXT", 0, "Q1", 1, CMAgentZVUpdateResourceRequest::kNoCommand},         // no verb
        {"QMTXT", 5, "O') PURGE", 3, CMAgentZVUpdateResourceRequest::kNoCommand},  // bad name
        {"NOQM", 5, "Q1", 1, CMAgentZVUpdateResourceRequest::kNoQueueManager},
    };
    for (const Case& c : cases) {
        // A refused element is still returned, already done and carrying its code, without any
        // reply being fed.
        auto* element = update(c.system, c.type, c.name, c.kind, CMAttributeSet());
        EXPECT_TRUE(element->isDone());
        EXPECT_EQ(element->getReturnCode(), c.code) << c.type << " " << c.kind;
    }
    // Checked once after the loop, so a message from whichever row would show up here.
    EXPECT_TRUE(q.submitted.empty());
    // "RESOURCE" is the part that the CREATE, CHANGE and DELETE audit words have in common, so one
    // search covers the three.
    EXPECT_EQ(audit().find("RESOURCE"), std::string::npos);
}

TEST_F(Elements, UpdateTextRepliesSetTheCodes) {
    qmgr(0);
    struct Case {
        const char* what;
        std::vector<std::string> series;
        int code;
        int reason;
        bool done;
    };
    // The codes alone do not tell the first row from the last, both being 0 and 0; the done flag
    // does. A message from the server gives 2 with reason 2085, whereas a non-zero return in the
    // header gives 712 and no reason.
    const Case cases[] = {
        {"success", TextReply().messages(), 0, 0, true},
        {"an error message of the server",
         TextReply().message("WYDM094I Object not found").messages(), 2, 2085, true},
        {"a failed header", TextReply().setReturn(8).messages(), 712, 0, true},
        {"a series not yet at its end", TextReply().withoutEnd().setCount(3).messages(), 0, 0,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row gets an element of its own, since codes once set would otherwise carry over
        // into the next row. The queue manager is shared, because its submissions are not looked
        // at here.
        auto* element = update("QMTXT", 5, "Q1", 2, attributes({{15, "1"}}));
        feed(*element, c.series);
        EXPECT_EQ(element->isDone() != 0, c.done);
        EXPECT_EQ(element->getReturnCode(), c.code);
        EXPECT_EQ(element->getReasonCode(), c.reason);
    }
}

TEST_F(Elements, UpdatePcfCommandAndReplies) {
    KeepingQmgr& q = qmgr(1);
    auto* element = update("QMPCF", 5, "Q1", 1, attributes({{15, "5000"}}));
    ASSERT_EQ(q.submitted.size(), 1u);
    // Submissions are kept as ZVMessage pointers, so the cast shows which form was built: a text
    // command would give null here.
    auto* command = dynamic_cast<PCFMessage*>(q.submitted[0].get());
    ASSERT_NE(command, nullptr);
    EXPECT_NE(command->Command(), 0);
    // The audit record is written before any answer, also for a command then rejected.
    EXPECT_NE(audit().find("CREATE RESOURCE"), std::string::npos);

    // The first reply's codes stay; the last message of the response completes.
    std::vector<PcfReply> replies =
        zvreply::pcfResponse({PcfReply(9).setCodes(2, 2100), PcfReply(9).setCodes(0, 0)});
    // The replies are fed one at a time so that the state between them can be checked.
    ZVMessage first = message(replies[0].bytes());
    element->processZVReply(&first, 0, 0);
    // A failing reply does not complete the element by itself; it waits for the message marked as
    // last. Completing here would leave the second reply without an open element.
    EXPECT_FALSE(element->isDone());
    ZVMessage last = message(replies[1].bytes());
    element->processZVReply(&last, 0, 0);
    EXPECT_TRUE(element->isDone());
    // The first reply brought 2 and 2100, the last one 0 and 0. Success in a later reply must not
    // wipe out the earlier failure.
    EXPECT_EQ(element->getReturnCode(), 2);
    EXPECT_EQ(element->getReasonCode(), 2100);
}

// The last reply, or the loss of the queue manager, completing an update on the worker while
// a fetch holds the set's lock and then takes the element's: the completion waits for the
// fetch instead of closing a cycle of locks.
TEST_F(Elements, UpdateCompletionWaitsForAFetchOfItsSet) {
    qmgr(1);
    // A response of a single reply is first and last at once, so feeding it is enough to complete
    // an element.
    const std::string last = zvreply::pcfResponse({PcfReply(9)})[0].bytes();
    struct Case {
        const char* name;
        std::function<void(CMAgentZVUpdateResourceRequest&)> complete;
        int rc;
    };
    const Case cases[] = {
        {"last reply",
         [&](CMAgentZVUpdateResourceRequest& e) {
             ZVMessage reply = message(last);
             e.processZVReply(&reply, 0, 0);
         },
         0},
        {"queue manager lost",
         [](CMAgentZVUpdateResourceRequest& e) { CMConnectedQmgr::completeOnce(e, 706); }, 706},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* element = update("QMPCF", 5, "Q1", 2, attributes({{15, "1"}}));
        // Taken before the worker starts, so the test thread asks the element for nothing but its
        // lock while the completion is running.
        CMLock& setLock = element->getRequestSet()->objectLock();
        // Declared outside the block so that the thread object outlives the lock guards and can be
        // joined after they are gone.
        std::thread worker;
        {
            // Plays the fetch: it must hold the set's lock before the worker starts, or the
            // completion could run through without meeting it.
            CMAgentLockGuard fetch(setLock, ZYN_LOCK_EXCLUSIVE);
            worker = std::thread([&] { c.complete(*element); });
            // Waits until a thread is queued on the set's lock, which shows that the completion
            // has got that far and is blocked. It is an EXPECT because an ASSERT would leave the
            // test with a joinable thread, and destroying that ends the process.
            EXPECT_TRUE(tpxtest::eventually([&] { return setLock.waiterCount() > 0; }));
            // Not waited for: a completion holding it would never let go.
            CMAgentLockGuard results(element->objectLock(), ZYN_LOCK_EXCLUSIVE, ZYN_LOCK_NO_WAIT);
            // The fetch goes from the set's lock to the element's. A completion that held the
            // element's lock while waiting for the set's would take them the other way round, and
            // both threads would wait for ever.
            EXPECT_TRUE(results.held()) << "the completion holds the element's lock";
        }
        // The block has ended, so both guards are released and the worker can go on. Joining
        // inside the block would hang, because the completion needs the set's lock. After the join
        // the results can be read without a race.
        worker.join();
        EXPECT_TRUE(element->isDone());
        EXPECT_EQ(element->getReturnCode(), c.rc);
    }
}

// A reply that arrives when the set's queue manager is gone completes the element.
TEST_F(Elements, ReplyAfterTheQueueManagerLeftCompletesWith706) {
    qmgr(0);
    auto* element = update("QMTXT", 5, "Q1", 2, attributes({{15, "1"}}));
    auto* act = action("QMTXT", 9, "C1", 1, CMAttributeSet());
    // Cleared after the commands were sent, so both elements are open and waiting when the reply
    // comes in.
    element->getRequestSet()->clearConfigSys();
    act->getRequestSet()->clearConfigSys();
    for (CMAgentZVResourceRequest* e : {static_cast<CMAgentZVResourceRequest*>(element),
                                        static_cast<CMAgentZVResourceRequest*>(act)}) {
        // The header announces two messages, so with a queue manager present it would leave the
        // element waiting for the second. Completion on this single message therefore comes from
        // the missing queue manager.
        feed(*e, {TextReply::header(2, 0, 0)});
        EXPECT_TRUE(e->isDone());
        EXPECT_EQ(e->getReturnCode(), 706);
    }
}

TEST_F(Elements, ActionTextCommands) {
    KeepingQmgr& q = qmgr(0);
    struct Case {
        int type;
        int act;
        std::vector<std::pair<short, const char*>> attrs;
        std::string command;  // empty: refused with code
        int code;
    };
    // Actions 1, 2 and 3 give START, STOP and DISPLAY CHSTATUS. Attribute 1008 is the stop mode: 1
    // adds MODE(QUIESCE), 2 adds MODE(FORCE), and without it no MODE is written. The type is
    // checked as well: 9 and 11 are accepted, while 1 is refused with a code of its own.
    const Case cases[] = {
        {9, 1, {}, "START CHANNEL ('C1') ", 0},
        {9, 2, {}, "STOP CHANNEL ('C1') ", 0},
        {9, 2, {{1008, "1"}}, "STOP CHANNEL ('C1') MODE(QUIESCE)", 0},
        {9, 2, {{1008, "2"}}, "STOP CHANNEL ('C1') MODE(FORCE)", 0},
        {11, 3, {}, "DISPLAY CHSTATUS ('C1') CURRENT ALL", 0},
        // A stop mode that is neither quiesce nor force is refused, never forced.
        {9, 2, {{1008, "7"}}, "", CMAgentZVResourceActionRequest::kNoAction},
        {9, 2, {{1008, "x"}}, "", CMAgentZVResourceActionRequest::kNoAction},
        {9, 4, {}, "", CMAgentZVResourceActionRequest::kNoAction},
        {1, 1, {}, "", CMAgentZVResourceActionRequest::kNotAChannel},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command.empty() ? std::to_string(c.code) : c.command);
        // Refused rows add no message, so the expected index cannot be taken from the row number.
        // The size before the call is also the index of the message that a successful row adds.
        std::size_t before = q.submitted.size();
        auto* element = action("QMTXT", c.type, "C1", c.act, attributes(c.attrs));
        if (c.command.empty()) {
            EXPECT_EQ(q.submitted.size(), before);
            EXPECT_TRUE(element->isDone());
            EXPECT_EQ(element->getReturnCode(), c.code);
        } else {
            ASSERT_EQ(q.submitted.size(), before + 1);
            EXPECT_EQ(q.text(before), c.command);
        }
    }
}

TEST_F(Elements, ActionPcfCommands) {
    KeepingQmgr& q = qmgr(1);
    action("QMPCF", 9, "C1", 2, attributes({{1008, "2"}}));
    action("QMPCF", 9, "C1", 3, CMAttributeSet());
    // Guards the two indexes below. The messages are in the order of the calls, so 0 is the stop
    // and 1 the status inquiry.
    ASSERT_EQ(q.submitted.size(), 2u);
    auto* stop = dynamic_cast<PCFMessage*>(q.submitted[0].get());
    auto* status = dynamic_cast<PCFMessage*>(q.submitted[1].get());
    ASSERT_TRUE(stop != nullptr && status != nullptr);
    EXPECT_EQ(stop->Command(), 29);
    // The stop was given a mode, and the command carries two parameters. The status inquiry has no
    // attributes from the caller and still carries three, so these come from the element itself.
    EXPECT_EQ(stop->NumberParameters(), 2);
    EXPECT_EQ(status->Command(), 42);
    EXPECT_EQ(status->NumberParameters(), 3);
}

TEST_F(Elements, ChannelStatusRecordsBecomeResults) {
    qmgr(0);
    auto* element = action("QMTXT", 9, "C1", 3, CMAttributeSet());
    feed(*element, TextReply()
                       .record("WYDM420I", "CHANNEL(C1) STATUS(RUNNING)")
                       .record("WYDM422I", "CHANNEL(C1) STATUS(STOPPED)")
                       .messages());
    EXPECT_TRUE(element->isDone());
    EXPECT_EQ(element->getReturnCode(), 0);
    // Each record of the series becomes a result of its own, although the two have different
    // message identifiers and name the same channel.
    EXPECT_EQ(element->getResults().entries(), 2u);

    auto* none = action("QMTXT", 9, "C2", 3, CMAttributeSet());
    feed(*none, TextReply().message("WYDM125I no channel status").messages());
    EXPECT_TRUE(none->isDone());
    // An empty answer is reported as a failure, 2 with the reason kNothingFound, and not as
    // success without results.
    EXPECT_EQ(none->getReturnCode(), 2);
    EXPECT_EQ(none->getReasonCode(), CMAgentZVResourceActionRequest::kNothingFound);
    EXPECT_EQ(none->getResults().entries(), 0u);
}

TEST_F(Elements, ActionPcfRepliesAndConnectAttributes) {
    qmgr(1);
    auto* element = action("QMPCF", 9, "C1", 1, CMAttributeSet());
    // No codes are set, which counts as success, and a reply made alone is also the last of its
    // response, so one message completes the element.
    PcfReply ok(28);
    ZVMessage reply = message(ok.bytes());
    element->processZVReply(&reply, 0, 0);
    EXPECT_TRUE(element->isDone());
    EXPECT_EQ(element->getReturnCode(), 0);
    ASSERT_EQ(element->getResults().entries(), 1u);
    // The reply carries no parameters; its record still has a text, so it pages out as a row.
    auto* started = static_cast<CMAgentResourceResult*>(element->getResults().first());
    EXPECT_EQ(replytest::lines(started->getAttributes()), std::vector<std::string>{"0=0"});
    EXPECT_GT(started->getAttributes().getCharAttributeSize(), 1);

    auto* failed = action("QMPCF", 9, "C1", 1, CMAttributeSet());
    PcfReply refused(28);
    // Both codes are passed on unchanged, and a refused reply leaves no result, unlike the empty
    // but successful one above.
    refused.setCodes(2, 4001);
    ZVMessage bad = message(refused.bytes());
    failed->processZVReply(&bad, 0, 0);
    EXPECT_EQ(failed->getReturnCode(), 2);
    EXPECT_EQ(failed->getReasonCode(), 4001);
    EXPECT_EQ(failed->getResults().entries(), 0u);

    // Action 5 on any type: one result of the attributes, nothing sent.
    auto* save = action("QMPCF", 1, "ANY", 5, attributes({{3808, "1"}}));
    // Done on return from action(), with no reply fed. Type 1 is refused for a start, but action 5
    // accepts it.
    EXPECT_TRUE(save->isDone());
    EXPECT_EQ(save->getReturnCode(), 0);
    ASSERT_EQ(save->getResults().entries(), 1u);
    auto* result = static_cast<CMAgentResourceResult*>(save->getResults().first());
    // The result does not take the name of the request: "ANY" went in and an empty name is stored.
    EXPECT_EQ(result->getResourceName(), "");
}

// A reply that cannot be read is no result: the element fails with 712 and stores nothing of
// the rest of its response.
TEST_F(Elements, ActionPcfRepliesThatCannotBeRead) {
    qmgr(1);
    // Builds a new reply of two parameters on each call, because truncate() and patch() change the
    // reply they are called on.
    auto status = [] { return PcfReply(42).addString(3501, "C1").addInt(1527, 3); };
    struct Case {
        const char* what;
        std::vector<PcfReply> replies;
    };
    // A PCF header is 36 bytes long, so 20 bytes are less than a header, and 44 leave the header
    // with 8 bytes of the first parameter. The patched count claims three parameters where
    // status() adds two.
    const Case cases[] = {
        {"no header", {PcfReply(42).truncate(20)}},
        {"a header counting more parameters than the reply carries",
         {status().patch(zvreply::kParameterCountOffset, 3)}},
        {"a parameter cut short", {status().truncate(44)}},
        {"damage in the first reply of two",
         [&] {
             auto r = zvreply::pcfResponse({status(), status()});
             // Cut after the response was put together, so the second reply is whole and still
             // marked as the last. Its intact record must not be stored either.
             r[0].truncate(44);
             return r;
         }()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto* element = action("QMPCF", 9, "C1", 3, CMAttributeSet());
        for (const PcfReply& r : c.replies) {
            // Checked before every reply: in the row with two replies the damaged first one must
            // not complete the element, because the rest of its response is still to come.
            EXPECT_FALSE(element->isDone());
            ZVMessage reply = message(r.bytes());
            element->processZVReply(&reply, 0, 0);
        }
        EXPECT_TRUE(element->isDone());
        EXPECT_EQ(element->getReturnCode(), CMAgentZVResourceActionRequest::kBadReply);
        EXPECT_EQ(element->getReasonCode(), 0);
        EXPECT_EQ(element->getResults().entries(), 0u);
    }
}

}  // namespace
