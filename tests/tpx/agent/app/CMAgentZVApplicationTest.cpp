// The ZV application: its settings from the environment, the node name it announces, its
// table and product names, the API trace, and the matching of replies to waiting elements.
#include <gtest/gtest.h>
#include <sys/utsname.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "AgentAppTestSupport.h"
#include "CMAgentCommandRequest.h"
#include "CMAgentDiscoveryRequest.h"
#include "CMAgentResourceRequestSet.h"
#include "CMAgentZVApplication.h"
#include "CMAgentZVResourceRequest.h"
#include "CMDirectConnectedCfgSys.h"
#include "CMIndirectConnectedCfgSys.h"
#include "OvtSettings.h"
#include "ScopedEnv.h"
#include "TPXVentrixTrace.h"
#include "TPXVentrixTraceEntry.h"
#include "TpxConfigFile.h"
#include "VOK1.h"
#include "ZVMessage.h"

namespace {

using agenttest::TempDir;

// Exercises CMAgentZVApplication: what it takes from environment variables and globals, its
// identity and API trace, and how it pairs replies with waiting elements. Settings are put in
// place before the application is constructed, and nodeName() supplies the expected value where
// the system's own name is used. ReplyMatching builds on the ZVApplication fixture: it defines
// three connected systems, registers pending sets on them and passes in replies that differ in
// their CorrelId. The current application and the configuration are process-wide, so the fixture
// resets the configuration around each test and applications must not outlive their test.
std::string nodeName() {
    struct utsname name;
    if (::uname(&name) != 0) return "$UNKNOWN$";
    return std::string(name.nodename).substr(0, 24);
}

// Every application of these tests writes its audit records into a private folder.
class ZVApplication : public testing::Test {
  protected:
    ZVApplication() : log_("TPX_ZV_LOG_NAME", dir_.file("audit").c_str()) {}
    // Reset both before and after, so that neither an earlier test's configuration nor this one's
    // leaks into another.
    void SetUp() override { agenttest::forgetConfiguration(); }
    void TearDown() override { agenttest::forgetConfiguration(); }
    // Must stay declared before log_, whose initialiser asks it for the audit path; on destruction
    // the variable is restored first and the folder removed last.
    TempDir dir_;
    ScopedEnv log_;
};

TEST_F(ZVApplication, RowLimitFromTheEnvironment) {
    struct Case {
        const char* value;
        int rows;
    };
    // Without the variable the limit is 50. A set value is never taken below 2, text that is no
    // number also gives 2, and 99999999999 is held at the largest 32-bit int instead of wrapping.
    const Case cases[] = {{nullptr, 50},
                          {"1", 2},
                          {"0", 2},
                          {"-5", 2},
                          {"abc", 2},
                          {"100", 100},
                          {"99999999999", 2147483647}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value != nullptr ? c.value : "unset");
        ScopedEnv rows("TPX_ZV_MAXROWS", c.value);
        CMAgentZVApplication app;
        EXPECT_EQ(app.getMaxRowsToReturn(), c.rows);
    }
}

TEST_F(ZVApplication, ReplyQueueModelOfAtMost48Characters) {
    std::string ok(48, 'M');
    {
        ScopedEnv model("TPX_RQMODEL", ok.c_str());
        CMAgentZVApplication app;
        ASSERT_NE(app.getReplyQModel(), nullptr);
        EXPECT_EQ(std::string(app.getReplyQModel()), ok);
    }
    {
        ScopedEnv model("TPX_RQMODEL", nullptr);
        CMAgentZVApplication app;
        EXPECT_EQ(app.getReplyQModel(), nullptr);
    }
    // One character over the limit: the name is refused as a whole, not cut to 48, and the null
    // model is explained by exactly two trace messages.
    std::string tooLong(49, 'M');
    ScopedEnv model("TPX_RQMODEL", tooLong.c_str());
    ovtsvc::TraceCapture capture;
    CMAgentZVApplication app;
    EXPECT_EQ(app.getReplyQModel(), nullptr);
    std::vector<std::string> t = capture.texts();
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[0], "TPXRCA030I TPX_RQMODEL setting for user specified model queue " + tooLong +
                        " is too long.");
    EXPECT_EQ(t[1], "Will use system model queue instead.");
}

TEST_F(ZVApplication, NodeName) {
    ovt::Settings settings = ovt::Settings::current();
    // Differs from the argument and from the system's node name, so a result shows which source it
    // came from.
    settings.hostName = "framework-host";
    ovt::Settings::install(settings);
    struct Case {
        const char* what;
        const char* cluster;
        const char* nodeVariable;
        const char* families;
        std::string expected;
    };
    // A cluster name beats TPX_NODENAME. Without one, a given node name is used, and TPX_HOSTNAME
    // stands for the system's name even with families IP. When the variable is unset or
    // TPX_DEFAULT, WOB_FAMILIES decides: unset or sna gives the system's name, IP gives the
    // caller's argument. Given names are cut to 24 characters, as nodeName() does.
    const Case cases[] = {
        {"defaults", nullptr, nullptr, nullptr, nodeName()},
        {"families other than SNA", nullptr, nullptr, "IP", "argument-host"},
        {"families sna", nullptr, nullptr, "sna", nodeName()},
        {"explicit default", nullptr, "TPX_DEFAULT", "IP", "argument-host"},
        {"system node name", nullptr, "TPX_HOSTNAME", "IP", nodeName()},
        {"node name given", nullptr, "MYNODE", "IP", "MYNODE"},
        {"node name cut to 24", nullptr, "ABCDEFGHIJKLMNOPQRSTUVWXYZ", nullptr,
         "ABCDEFGHIJKLMNOPQRSTUVWX"},
        {"cluster name cut to 24", "CLUSTER-NAME-OF-30-CHARACTERS!", "MYNODE", nullptr,
         "CLUSTER-NAME-OF-30-CHARA"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        agenttest::forgetConfiguration();
        if (c.cluster != nullptr) g_clusterName = new CMCollectableString(c.cluster);
        ScopedEnv node("TPX_NODENAME", c.nodeVariable);
        ScopedEnv families("WOB_FAMILIES", c.families);
        // A marker that shows whether the application replaces this global: it becomes the
        // installed host name, but stays untouched when a cluster name is set.
        OrigHostName = "before";
        CMAgentZVApplication app;
        EXPECT_EQ(std::string(app.getHostName("argument-host").data()), c.expected);
        EXPECT_EQ(std::string(OrigHostName.data()),
                  c.cluster != nullptr ? "before" : "framework-host");
    }
}

TEST_F(ZVApplication, NamesAndIdentity) {
    // The static pointer follows the object's lifetime: null before construction, the object's
    // address while it lives, null again after the inner scope ends.
    EXPECT_EQ(CMAgentZVApplication::getApplication(), nullptr);
    {
        CMAgentZVApplication app;
        EXPECT_EQ(CMAgentZVApplication::getApplication(), &app);
        const char* expected[] = {"TPXGRCAC", "TPXURCAC", "TPXSRCA", "TPXCONN",
                                  "TPXPRCA",  "TPXACT",   "ZYNUENV"};
        for (int i = 0; i < 7; ++i) {
            EXPECT_STREQ(app.getTableName(static_cast<CMAgentApplication::_Tables>(i)),
                         expected[i]);
        }
        // One past the last table: the index has to be range-checked, giving null rather than a
        // read beyond the names.
        EXPECT_EQ(app.getTableName(static_cast<CMAgentApplication::_Tables>(7)), nullptr);
        EXPECT_STREQ(app.getVersion(), "07.01.00");
        EXPECT_STREQ(app.getProductCode(), "PX");
        EXPECT_STREQ(app.getProductAffinity(), "AFF_ZV_AGENT");
        EXPECT_NE(app.getAgentAuditLog(), nullptr);
    }
    EXPECT_EQ(CMAgentZVApplication::getApplication(), nullptr);
}

TEST_F(ZVApplication, SingleShotRequestsCompleteAtOnce) {
    CMAgentZVApplication app;
    std::unique_ptr<CMAgentDiscoveryRequest> discovery(app.createDiscoveryRequest());
    // No connection is defined, so there is nothing to discover; process() must leave the request
    // finished, or the wait that follows would block the test.
    discovery->process();
    discovery->waitForRequestToFinish();
    EXPECT_EQ(discovery->getReturnCode(), 0);
    EXPECT_EQ(discovery->getConfiguredSystemNames().entries(), 0u);
    // Command types without a command do nothing.
    CMAttributeSet none;
    for (int type : {0, 10, 12}) {
        std::unique_ptr<CMAgentCommandRequest> command(
            app.createSystemCommandRequest("QM1", "", type, none));
        command->process();
        command->waitForRequestToFinish();
        EXPECT_EQ(command->getReturnCode(), 0) << type;
    }
}

TEST_F(ZVApplication, VentrixTraceSwitchAndDisplay) {
    struct Case {
        const char* value;
        bool on;
    };
    // Only the exact text NO turns the trace off; lower-case no leaves it on, as does an unset
    // variable.
    const Case cases[] = {{nullptr, true}, {"YES", true}, {"no", true}, {"NO", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value != nullptr ? c.value : "unset");
        ScopedEnv trace("TPX_AGENT_VENTRIX_TRACE", c.value);
        CMAgentZVApplication app;
        EXPECT_EQ(app.isVentrixTraceActive(), c.on ? 1 : 0);
        EXPECT_EQ(TPXVentrixTraceSink::current(), &app);
        auto* entry = new TPXVentrixTraceEntry("ZVCONN", 1, 2002);
        int stored = app.saveVentrixTraceEntry(entry);
        EXPECT_EQ(stored, c.on ? 1 : 0);
        // A result of 0 means the entry was not taken over, so it still belongs to the caller.
        // After a 1 the test must not delete it.
        if (stored == 0) delete entry;
        if (!c.on) continue;
        ovtsvc::TraceCapture capture;
        app.displayException("TPXTEST", "test");
        // The captured messages are joined so that the search does not depend on which of them
        // holds the text. Codes are shown in decimal and hex, so 2002 appears with 7d2.
        std::string all;
        for (const std::string& t : capture.texts()) all += t + "\n";
        EXPECT_NE(all.find("Ventrix API Internal Trace Contents"), std::string::npos) << all;
        EXPECT_NE(all.find("Ventrix ZVCONN error - RC = 1(1), Reason = 2002(7d2)"),
                  std::string::npos)
            << all;
    }
}

// A call is recorded while another thread holds the application's lock: the worker that
// records it may hold its queue manager's lock, which that thread may be waiting for.
TEST_F(ZVApplication, VentrixTraceRecordsWhileTheApplicationIsLocked) {
    ScopedEnv trace("TPX_AGENT_VENTRIX_TRACE", nullptr);
    CMAgentZVApplication app;
    ASSERT_EQ(app.lock(ZYN_LOCK_EXCLUSIVE, ZYN_LOCK_WAIT), 0);
    // The call has to run on a thread of its own: made here, it could pass merely because this
    // thread already owns the lock.
    auto stored = std::async(std::launch::async, [&] {
        return app.saveVentrixTraceEntry(new TPXVentrixTraceEntry("ZVPUT", 2, 2053));
    });
    // The bounded wait turns a blocked recorder into a failed check. The lock is released before
    // get(), and before the future is destroyed, because both wait for the thread and would
    // otherwise hang if it needed the lock.
    const bool recorded = stored.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    app.release(ZYN_LOCK_EXCLUSIVE);
    EXPECT_TRUE(recorded);
    EXPECT_EQ(stored.get(), 1);
}

// ---- reply matching ------------------------------------------------------------------

// An element that counts the replies handed to it.
class CountingElement : public CMAgentZVResourceRequest {
  public:
    CountingElement(CMAgentResourceRequestSet* set, CMAgentApplication* app, int id)
        : CMAgentZVResourceRequest(RWCString(("Q" + std::to_string(id)).c_str()),
                                   CMResourceType(1, 1), id, "", Get, set, app, CMAttributeSet(),
                                   nullptr) {}
    void processZVReply(ZVMessage* reply, int error, int reason) override {
        // Only real replies count; a call with a null reply, which reports an error, still goes to
        // the base class but leaves the number as it is.
        if (reply != nullptr) ++replies;
        CMAgentZVResourceRequest::processZVReply(reply, error, reason);
    }
    int replies = 0;
};

std::vector<unsigned char> messageId(unsigned char tag) {
    std::vector<unsigned char> id(CMAgentZVResourceRequest::kMessageIdLength, 0);
    id[0] = 'A';
    // Ids of different tags differ in this one byte alone, so a comparison that stopped short of
    // byte 23 would confuse them.
    id[23] = tag;
    return id;
}

class ReplyMatching : public ZVApplication {
  protected:
    void SetUp() override {
        ZVApplication::SetUp();
        app_ = std::make_unique<CMAgentZVApplication>();
        // QM1 is kept in direct_ because the tests use it as the system a reply arrives from. RQM
        // is reached through it, while QM2 is a separate direct connection; that difference
        // decides which pending elements a reply from QM1 may match.
        direct_ = new CMDirectConnectedCfgSys("QM1", 7);
        ASSERT_EQ(app_->defineNewConnection(*direct_), 1);
        auto* remote = new CMIndirectConnectedCfgSys("RQM", 7, direct_);
        ASSERT_EQ(app_->defineNewConnection(*remote), 1);
        auto* other = new CMDirectConnectedCfgSys("QM2", 7);
        ASSERT_EQ(app_->defineNewConnection(*other), 1);
    }
    void TearDown() override {
        // The application goes before the base class resets the configuration, and before the
        // fixture's folder and log variable disappear.
        app_.reset();
        ZVApplication::TearDown();
    }

    // A pending set aimed at the system with one element; id tag 0 leaves the id unset.
    CountingElement* pending(const char* system, int key, unsigned char tag) {
        CMAgentGetResourceRequestSet* set = app_->createGetResourceRequestSet(system, key);
        auto* element = new CountingElement(set, app_.get(), key);
        // The id is in place before the set is made pending, so the element can be matched from
        // the moment the application knows it.
        if (tag != 0) element->setMessageId(messageId(tag).data());
        set->processResourceRequest(*element);
        app_->definePendingRequest(*set);
        return element;
    }
    ZVMessage reply(unsigned char tag) {
        ZVMessage message(16);
        // With tag 0 the CorrelId stays as the message was constructed, which gives the all-zero
        // case.
        if (tag != 0) message.SetCorrelId(messageId(tag).data());
        return message;
    }

    std::unique_ptr<CMAgentZVApplication> app_;
    CMDirectConnectedCfgSys* direct_ = nullptr;
};

TEST_F(ReplyMatching, ByCorrelIdThroughTheReplyingSystem) {
    CountingElement* onDirect = pending("QM1", 1, 'a');
    CountingElement* onRemote = pending("RQM", 2, 'b');
    CountingElement* onOther = pending("QM2", 3, 'c');
    // These two share an id on the same system, to settle which one a duplicate match returns: the
    // one defined first.
    CountingElement* first = pending("QM1", 4, 'd');
    CountingElement* second = pending("QM1", 5, 'd');
    CountingElement* unset = pending("QM1", 6, 0);

    struct Case {
        unsigned char tag;
        CMAgentZVResourceRequest* expected;
    };
    // Replies come in through QM1. They reach elements on QM1 itself and on RQM behind it, but tag
    // c finds nothing because its element waits on QM2.
    const Case cases[] = {
        {'a', onDirect}, {'b', onRemote}, {'c', nullptr}, {'d', first},
        {'z', nullptr},  {0, nullptr},  // a CorrelId of zeros matches no element, not even one
                                        // without an id
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("tag ") + static_cast<char>(c.tag));
        ZVMessage message = reply(c.tag);
        CMAgentZVResourceRequest* found = app_->processZVReplyNew(message, *direct_);
        EXPECT_EQ(found, c.expected);
        // Each lookup is paired with a release, also when nothing was found, so the release has to
        // accept null.
        CMAgentZVApplication::releaseZVReplyElement(found);
    }
    ZVMessage fromOther = reply('c');
    CMConnectedCfgSys* qm2 = app_->findConnection("QM2");
    // Unlike processZVReplyNew, this call also hands the reply to the matched element, and returns
    // 1 for a match. The same tag c that found nothing through QM1 now succeeds through QM2.
    EXPECT_EQ(app_->processZVReply(fromOther, *qm2), 1);
    EXPECT_EQ(onOther->replies, 1);
    // The element for tag d was found above yet has counted no reply: finding an element does not
    // deliver to it.
    EXPECT_EQ(second->replies + unset->replies + first->replies, 0);
}

TEST_F(ReplyMatching, SetWithoutTargetTakesNoPart) {
    CountingElement* element = pending("QM1", 1, 'a');
    // The CorrelId still equals the element's id, so the missing target alone must keep both
    // lookups from matching.
    static_cast<CMAgentResourceRequestSet*>(element->getRequestSet())->clearConfigSys();
    ZVMessage message = reply('a');
    EXPECT_EQ(app_->processZVReplyNew(message, *direct_), nullptr);
    EXPECT_EQ(app_->processZVReply(message, *direct_), 0);
}

TEST_F(ReplyMatching, MatchedElementOutlivesTheFetchOfItsSet) {
    CountingElement* element = pending("QM1", 1, 'a');
    ZVMessage message = reply('a');
    CMAgentZVResourceRequest* found = app_->processZVReplyNew(message, *direct_);
    ASSERT_EQ(found, element);
    // A fetch (or a disconnect) removes and deletes the set meanwhile.
    CMAgentResourceRequestSet* set = element->getRequestSet();
    ASSERT_EQ(app_->removePendingRequest(*set), set);
    // Gives up the reference that came with the removed set. The set and its element stay alive
    // only through the hold taken by processZVReplyNew.
    CMSerializedObject::dropReference(set);
    EXPECT_EQ(app_->getNumPendingRequests(), 0);
    // The handler still runs on live objects.
    found->processZVReply(&message, 0, 0);
    // A null reply with an error completes the element, and through it the set, while the reply
    // count stays at 1.
    found->processZVReply(nullptr, 706, 0);
    EXPECT_EQ(element->replies, 1);
    EXPECT_EQ(element->isDone(), 1);
    EXPECT_EQ(set->isDone(), 1);
    // Has to come last: it ends the hold that kept both objects alive, so neither element nor set
    // may be used afterwards.
    CMAgentZVApplication::releaseZVReplyElement(found);
}

}  // namespace
