// The system-command request against the stand-in control programs and simulated queue
// managers: create with its options, start, stop in each mode, delete, and the refusals of
// a stop or delete on a queue manager the agent is connected to.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "AgentAppTestSupport.h"
#include "CMAgentResourceRequestSet.h"
#include "CMAgentZVApplication.h"
#include "CMAgentZVCommandRequest.h"
#include "CMAgentZVLog.h"
#include "CMAgentZVResourceActionRequest.h"
#include "CMAgentZVUpdateResourceRequest.h"
#include "CMAttribute.h"
#include "CMConnectedQmgr.h"
#include "CMDirectConnectedCfgSys.h"
#include "CMIndirectConnectedCfgSys.h"
#include "CMIndirectConnectedQmgr.h"
#include "ScopedEnv.h"
#include "TasksFixture.h"
#include "ZVConstants.h"
#include "ZvSimPaths.h"

using taskstest::Words;
using tpxtest::eventually;

namespace {

using Attr = std::pair<short, const char*>;

class CommandRequest : public taskstest::TasksTest {
  protected:
    void SetUp() override {
        if (!zvtest::haveDaemon()) GTEST_SKIP() << "zvsimd is not built";
        TasksTest::SetUp();
        ::setenv("PATH", (std::string(TPXBIN_DIR) + ":" + std::getenv("PATH")).c_str(), 1);
        ::setenv("ZEV_INSTALL_DIR",
                 (std::string(std::getenv("TPX_BUILD_DIR")) + "/zvinstall").c_str(), 1);
        ::setenv("TPX_ZV_LOG_NAME", (root_ + "/audit").c_str(), 1);
        Logger = &log_;
        app_ = std::make_unique<CMAgentZVApplication>();
    }
    void TearDown() override {
        app_.reset();
        Logger = nullptr;
        ::unsetenv("TPX_ZV_LOG_NAME");
        stopDaemons();
        TasksTest::TearDown();
    }
    void create(const char* name) {
        CMZVTasks tasks;
        ASSERT_EQ(tasks.crtzvm(name, 0, nullptr, nullptr, CMZVTasks::ZVLOG_DEFAULT, nullptr,
                               nullptr, nullptr, nullptr),
                  0);
    }

    // Runs the command; returns the request for its codes.
    std::unique_ptr<CMAgentCommandRequest> run(int type, const char* name,
                                               const std::vector<Attr>& attrs = {},
                                               const char* intermediate = "") {
        CMAttributeSet set;
        for (const Attr& a : attrs) {
            auto* attribute = new CMAttribute(a.first, CMAgentZVCommandRequest::kAttrType);
            attribute->setValue(a.second);
            set.insert(attribute);
        }
        std::unique_ptr<CMAgentCommandRequest> request(
            app_->createSystemCommandRequest(name, intermediate, type, set));
        request->process();
        request->waitForRequestToFinish();
        return request;
    }
    static bool running(const std::string& qm) {
        struct stat st {};
        return ::stat(zvsim::pidPath(qm).c_str(), &st) == 0;
    }
    // The recorded runs of one program.
    std::vector<Words> runsOf(const std::string& program) const {
        std::vector<Words> out;
        for (const Words& w : runs())
            if (w[0] == program) out.push_back(w);
        return out;
    }
    void clearRuns() { std::remove((root_ + "/tool.log").c_str()); }

    CMAgentZVLog log_;
    std::unique_ptr<CMAgentZVApplication> app_;
};

TEST_F(CommandRequest, CreatePassesTheLogOptionsAndStartsTheQueueManager) {
    auto create = run(CMAgentZVCommandRequest::kCreate, "QMNEW",
                      {{CMAgentZVCommandRequest::kLogTypeKey, "2"},
                       {CMAgentZVCommandRequest::kLogPrimaryKey, "3"},
                       {CMAgentZVCommandRequest::kLogSizeKey, "1024"},
                       {CMAgentZVCommandRequest::kDefaultQmgrKey, "2"}});
    auto created = runsOf("crtzvm");
    ASSERT_EQ(created.size(), 1u);
    EXPECT_EQ(created[0], (Words{"crtzvm", "-ll", "-lf", "1024", "-lp", "3", "QMNEW"}));
    EXPECT_TRUE(running("QMNEW"));
    // Created, started and connected, with the command server the connect starts.
    EXPECT_EQ(create->getReturnCode(), 0);
    EXPECT_EQ(app_->getNumConnections(), 1);
    EXPECT_NE(app_->findConnection("QMNEW"), nullptr);

    // A second create of the same name fails at the create program.
    auto again = run(CMAgentZVCommandRequest::kCreate, "QMNEW",
                     {{CMAgentZVCommandRequest::kLogTypeKey, "9"},
                      {CMAgentZVCommandRequest::kDefaultQmgrKey, "1"}});
    EXPECT_EQ(again->getReturnCode(), CMZVTasks::kCreateFailed);
    EXPECT_NE(again->getReasonCode(), 0);
    created = runsOf("crtzvm");
    ASSERT_EQ(created.size(), 2u);
    EXPECT_EQ(created[1], (Words{"crtzvm", "-q", "QMNEW"}));

    // The stop removes the connection before the stop program runs.
    EXPECT_EQ(run(CMAgentZVCommandRequest::kStopWait, "QMNEW")->getReturnCode(), 0);
    EXPECT_EQ(app_->getNumConnections(), 0);
    EXPECT_EQ(runsOf("endzvm").back(), (Words{"endzvm", "-w", "QMNEW"}));
    EXPECT_TRUE(eventually([] { return !running("QMNEW"); }));
}

TEST_F(CommandRequest, StopRunsTheStopProgramInTheModeOfItsType) {
    create("QMS");
    CMZVTasks tasks;
    struct Case {
        int type;
        Words words;
    };
    const Case cases[] = {
        {CMAgentZVCommandRequest::kStop, {"endzvm", "QMS"}},
        {CMAgentZVCommandRequest::kStopControlled, {"endzvm", "-c", "QMS"}},
        {CMAgentZVCommandRequest::kStopWait, {"endzvm", "-w", "QMS"}},
        {CMAgentZVCommandRequest::kStopImmediate, {"endzvm", "-i", "QMS"}},
        {CMAgentZVCommandRequest::kStopPreemptive, {"endzvm", "-p", "QMS"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        ASSERT_EQ(tasks.strzvm("QMS"), 0);
        clearRuns();
        EXPECT_EQ(run(c.type, "QMS")->getReturnCode(), 0);
        EXPECT_EQ(runsOf("endzvm"), std::vector<Words>{c.words});
        ASSERT_TRUE(eventually([] { return !running("QMS"); }));
    }
    // A stopped queue manager: the stop program's own code.
    EXPECT_EQ(run(CMAgentZVCommandRequest::kStop, "QMS")->getReturnCode(),
              CMZVTasks::kQmgrNotActive);
    EXPECT_EQ(tasks.dltzvm("QMS"), 0);
}

TEST_F(CommandRequest, StartRunsTheCommandServer) {
    create("QMT");
    CMZVTasks tasks;
    clearRuns();
    auto start = run(CMAgentZVCommandRequest::kStart, "QMT",
                     {{CMAgentZVCommandRequest::kAutoChannelInitKey, "1"},
                      {CMAgentZVCommandRequest::kChannelInitQueueKey, "SYSTEM.CHANNEL.INITQ"},
                      {CMAgentZVCommandRequest::kAutoTriggerMonitorKey, "1"},
                      {CMAgentZVCommandRequest::kAutoListenKey, "2"}});
    EXPECT_EQ(start->getReturnCode(), 0);
    EXPECT_TRUE(running("QMT"));
    EXPECT_EQ(app_->getNumConnections(), 1);
    auto programs = runs();
    ASSERT_GE(programs.size(), 2u);
    EXPECT_EQ(programs[0], (Words{"strzvm", "QMT"}));
    EXPECT_EQ(programs[1], (Words{"strzvcsv", "QMT"}));
    // The monitors start in the background: their runs are recorded once they run.
    const Words initiator{"runzvchi", "-m", "QMT", "-q", "SYSTEM.CHANNEL.INITQ"};
    EXPECT_TRUE(eventually([&] { return runsOf("runzvchi") == std::vector<Words>{initiator}; }));
    EXPECT_TRUE(eventually([&] { return runsOf("runzvtrm").size() == 1u; }));
    // Started twice: the start program fails and nothing more runs.
    clearRuns();
    auto twice = run(CMAgentZVCommandRequest::kStart, "QMT");
    EXPECT_EQ(twice->getReturnCode(), CMZVTasks::kStartFailed);
    EXPECT_EQ(runsOf("strzvm").size(), 1u);
    EXPECT_TRUE(runsOf("strzvcsv").empty());
    // A listener cannot be started on this host: the start says so, after the other
    // services ran.
    clearRuns();
    EXPECT_EQ(run(CMAgentZVCommandRequest::kStopImmediate, "QMT")->getReturnCode(), 0);
    ASSERT_TRUE(eventually([] { return !running("QMT"); }));
    auto withListener = run(CMAgentZVCommandRequest::kStart, "QMT",
                            {{CMAgentZVCommandRequest::kAutoListenKey, "1"},
                             {CMAgentZVCommandRequest::kProtocolKey, "1"},
                             {CMAgentZVCommandRequest::kAutoTriggerMonitorKey, "1"}});
    EXPECT_EQ(withListener->getReturnCode(), CMAgentZVCommandRequest::kListenerNotStarted);
    // The monitors start in the background: their runs are recorded once they run.
    EXPECT_TRUE(eventually([&] { return runsOf("runzvtrm").size() == 1u; }));
    EXPECT_EQ(tasks.endzvm("QMT", "i "), 0);
    EXPECT_TRUE(eventually([] { return !running("QMT"); }));
}

// A delete runs only for a queue manager that is not available: a running one is refused
// (and connected afterwards); a stopped one is deleted, the failed connect's reason kept.
TEST_F(CommandRequest, DeleteOnlyOfAQueueManagerThatDoesNotRun) {
    create("QMDEL");
    CMZVTasks tasks;
    ASSERT_EQ(tasks.strzvm("QMDEL"), 0);
    clearRuns();
    EXPECT_EQ(run(CMAgentZVCommandRequest::kDelete, "QMDEL")->getReturnCode(),
              CMAgentZVCommandRequest::kDeleteRefused);
    EXPECT_EQ(app_->getNumConnections(), 1);
    EXPECT_TRUE(runsOf("dltzvm").empty());
    EXPECT_EQ(run(CMAgentZVCommandRequest::kDelete, "QMDEL")->getReturnCode(),
              CMAgentZVCommandRequest::kDeleteRefused);

    EXPECT_EQ(run(CMAgentZVCommandRequest::kStopImmediate, "QMDEL")->getReturnCode(), 0);
    ASSERT_TRUE(eventually([] { return !running("QMDEL"); }));
    auto removed = run(CMAgentZVCommandRequest::kDelete, "QMDEL");
    EXPECT_EQ(removed->getReturnCode(), 0);
    EXPECT_EQ(removed->getReasonCode(), ZVRC_Q_MGR_NOT_AVAILABLE);
    EXPECT_EQ(runsOf("dltzvm"), (std::vector<Words>{{"dltzvm", "QMDEL"}}));
    EXPECT_EQ(app_->getNumConnections(), 0);
}

// Two connects of one queue manager at once leave exactly one connection.
TEST_F(CommandRequest, ConcurrentConnectsLeaveOneConnection) {
    create("QMC");
    CMZVTasks tasks;
    ASSERT_EQ(tasks.strzvm("QMC"), 0);
    std::vector<std::unique_ptr<CMAgentCommandRequest>> requests;
    CMAttributeSet none;
    for (int i = 0; i < 2; ++i)
        requests.emplace_back(app_->createSystemCommandRequest("QMC", "", 2, none));
    std::thread other([&] { requests[1]->process(); });
    requests[0]->process();
    other.join();
    EXPECT_EQ(requests[0]->getReturnCode(), 0);
    EXPECT_EQ(requests[1]->getReturnCode(), 0);
    EXPECT_EQ(app_->getNumConnections(), 1);
    EXPECT_EQ(run(CMAgentZVCommandRequest::kStopImmediate, "QMC")->getReturnCode(), 0);
    EXPECT_EQ(app_->getNumConnections(), 0);
}

// A stop or delete of a queue manager the agent is connected to: refused while requests
// are pending on it or when it is reached through another one; a delete of a connected one
// is refused. Nothing runs for a refusal.
TEST_F(CommandRequest, RefusalsOnConnectedQueueManagers) {
    auto* direct = new CMDirectConnectedCfgSys("QMD", 7);
    ASSERT_EQ(app_->defineNewConnection(*direct), 1);
    auto* remote = new CMIndirectConnectedCfgSys("QMR", 7, direct);
    ASSERT_EQ(app_->defineNewConnection(*remote), 1);
    CMAgentGetResourceRequestSet* set = app_->createGetResourceRequestSet("QMD", 1);
    app_->definePendingRequest(*set);

    EXPECT_EQ(run(CMAgentZVCommandRequest::kStopWait, "QMD")->getReturnCode(),
              CMAgentZVCommandRequest::kRequestsPending);
    EXPECT_EQ(run(CMAgentZVCommandRequest::kStop, "QMR")->getReturnCode(),
              CMAgentZVCommandRequest::kNotDirect);
    EXPECT_EQ(run(CMAgentZVCommandRequest::kDelete, "QMD")->getReturnCode(),
              CMAgentZVCommandRequest::kDeleteRefused);
    EXPECT_EQ(run(CMAgentZVCommandRequest::kDelete, "QMR")->getReturnCode(),
              CMAgentZVCommandRequest::kDeleteRefused);
    EXPECT_TRUE(runs().empty());
    EXPECT_EQ(app_->getNumConnections(), 2);
    // Only a connect goes through another queue manager.
    EXPECT_EQ(run(CMAgentZVCommandRequest::kStop, "QMX", {}, "QMD")->getReturnCode(),
              CMAgentZVCommandRequest::kNotRemoteConnect);
    EXPECT_TRUE(runs().empty());
    CMSerializedObject::dropReference(app_->removePendingRequest(*set));
}

// A connect of a registered queue manager adds nothing.
TEST_F(CommandRequest, ConnectOfAConnectedQueueManagerAddsNothing) {
    auto* direct = new CMDirectConnectedCfgSys("QMD", 7);
    ASSERT_EQ(app_->defineNewConnection(*direct), 1);
    EXPECT_EQ(run(CMAgentZVCommandRequest::kConnect, "QMD")->getReturnCode(), 0);
    EXPECT_EQ(app_->getNumConnections(), 1);
}

// Updates and actions end to end through the connection's worker: create, alter and delete
// of a local queue, a namelist and a channel, each audited; start, status and stop of the
// channel.
TEST_F(CommandRequest, UpdatesAndActionsThroughTheWorker) {
    create("QMU");
    CMZVTasks tasks;
    ASSERT_EQ(tasks.strzvm("QMU"), 0);
    ASSERT_EQ(run(CMAgentZVCommandRequest::kConnect, "QMU")->getReturnCode(), 0);
    int key = 0;
    // Runs one element of a set of its own to its end; its return code, -1 when not done.
    auto finish = [&](CMAgentResourceRequestSet* set, CMAgentResourceRequest* element) {
        set->addReference();
        app_->definePendingRequest(*set);
        set->processResourceRequest(*element);
        bool done = eventually([&] { return element->isDone() != 0; });
        int rc = done ? element->getReturnCode() : -1;
        CMSerializedObject::dropReference(app_->removePendingRequest(*set));
        CMSerializedObject::dropReference(set);
        return rc;
    };
    auto update = [&](int type, const char* name, int kind, const std::vector<Attr>& attrs) {
        CMAttributeSet set;
        for (const Attr& a : attrs) {
            auto* attribute = new CMAttribute(a.first, 1);
            attribute->setValue(a.second);
            set.insert(attribute);
        }
        CMAgentUpdateResourceRequestSet* requests =
            app_->createUpdateResourceRequestSet("QMU", ++key);
        return finish(requests, app_->createUpdateResourceRequest(
                                    requests, name, CMResourceType(1, type), 1, "admin", set,
                                    CMAgentResourceRequest::_ResourceRequestType(kind), ""));
    };
    auto act = [&](const char* name, int action) {
        CMAgentResourceActionRequestSet* requests =
            app_->createResourceActionRequestSet("QMU", ++key);
        return finish(requests,
                      app_->createResourceActionRequest(requests, name, CMResourceType(1, 11), 1,
                                                        "admin", CMAttributeSet(), action, ""));
    };
    struct Object {
        int type;
        const char* name;
        std::vector<Attr> create;
        std::vector<Attr> alter;
    };
    const Object objects[] = {
        {5, "Q.E2E", {{15, "5000"}}, {{15, "10"}}},
        {4, "NL.E2E", {}, {}},
        {11, "C.E2E", {}, {}},
    };
    for (const Object& o : objects) {
        SCOPED_TRACE(o.name);
        EXPECT_EQ(update(o.type, o.name, 1, o.create), 0);
        EXPECT_EQ(update(o.type, o.name, 2, o.alter), 0);
    }
    // A channel that does not run has no status; its stop is accepted.
    EXPECT_EQ(act("C.E2E", 3), 2);
    EXPECT_EQ(act("C.E2E", 2), 0);
    EXPECT_EQ(act("NO.SUCH", 1), 2);
    for (const Object& o : objects) EXPECT_EQ(update(o.type, o.name, 3, {}), 0) << o.name;
    // A second delete is rejected by the queue manager, yet audited like the first.
    EXPECT_EQ(update(5, "Q.E2E", 3, {}), 2);
    std::string records = tpxtest::readFile(root_ + "/audit");
    for (const char* word : {"CREATE RESOURCE", "CHANGE RESOURCE", "DELETE RESOURCE"})
        EXPECT_EQ(tpxtest::occurrences(records, word), word[0] == 'D' ? 4u : 3u) << records;
}

// A connect through another queue manager connects that one first; NOPCF 1 makes the remote
// one use command text. An intermediate queue manager that cannot be connected gives 710.
TEST_F(CommandRequest, RemoteConnectThroughAnIntermediateQueueManager) {
    create("QMI");
    create("QMREM");
    CMZVTasks tasks;
    ASSERT_EQ(tasks.strzvm("QMREM"), 0);
    EXPECT_EQ(run(CMAgentZVCommandRequest::kConnect, "QMREM", {}, "QMI")->getReturnCode(),
              CMAgentZVCommandRequest::kNoIntermediate);
    EXPECT_EQ(app_->getNumConnections(), 0);

    ASSERT_EQ(tasks.strzvm("QMI"), 0);
    auto remote = run(CMAgentZVCommandRequest::kConnect, "QMREM",
                      {{CMAgentZVCommandRequest::kNoPCFKey, "1"}}, "QMI");
    EXPECT_EQ(remote->getReturnCode(), 0);
    EXPECT_EQ(app_->getNumConnections(), 2);
    CMConnectedCfgSys* system = app_->findConnection("QMREM");
    ASSERT_NE(system, nullptr);
    EXPECT_EQ(system->isA(), CMIndirectConnectedQmgr::kClassId);
    EXPECT_EQ(dynamic_cast<CMConnectedQmgr*>(system)->isPCFSupported(), 0);
    // A remote queue manager is not stopped by the agent.
    EXPECT_EQ(run(CMAgentZVCommandRequest::kStopImmediate, "QMREM")->getReturnCode(),
              CMAgentZVCommandRequest::kNotDirect);
    // A second remote connect keeps the registered one.
    EXPECT_EQ(run(CMAgentZVCommandRequest::kConnect, "QMREM", {}, "QMI")->getReturnCode(), 0);
    EXPECT_EQ(app_->getNumConnections(), 2);
    EXPECT_EQ(run(CMAgentZVCommandRequest::kStopImmediate, "QMI")->getReturnCode(), 0);
    EXPECT_EQ(app_->getNumConnections(), 0);
    EXPECT_EQ(tasks.endzvm("QMREM", "i "), 0);
}

// On a queue manager connected with CONFGSEC the wanted authorities of an update are applied
// after the command succeeded; a delete and a failed command leave authorities alone, and
// principals are not supported (754).
TEST_F(CommandRequest, AuthoritiesOfAnUpdateOnAQueueManagerThatProcessesThem) {
    create("QMA");
    CMZVTasks tasks;
    ASSERT_EQ(tasks.strzvm("QMA"), 0);
    ASSERT_EQ(
        run(CMAgentZVCommandRequest::kConnect, "QMA", {{CMConnectedQmgr::kAuthorizationKey, "1"}})
            ->getReturnCode(),
        0);
    int key = 0;
    auto update = [&](const char* name, int kind, const std::vector<Attr>& attrs) {
        CMAttributeSet set;
        for (const Attr& a : attrs) {
            auto* attribute = new CMAttribute(a.first, 1);
            attribute->setValue(a.second);
            set.insert(attribute);
        }
        CMAgentUpdateResourceRequestSet* requests =
            app_->createUpdateResourceRequestSet("QMA", ++key);
        requests->addReference();
        app_->definePendingRequest(*requests);
        CMAgentResourceRequest* element = app_->createUpdateResourceRequest(
            requests, name, CMResourceType(1, 5), 1, "admin", set,
            CMAgentResourceRequest::_ResourceRequestType(kind), "");
        requests->processResourceRequest(*element);
        int rc = eventually([&] { return element->isDone() != 0; }) ? element->getReturnCode() : -1;
        CMSerializedObject::dropReference(app_->removePendingRequest(*requests));
        CMSerializedObject::dropReference(requests);
        return rc;
    };
    const short auth = CMAgentZVUpdateResourceRequest::kAuthKey;
    clearRuns();
    EXPECT_EQ(update("Q.AUTH", 1, {{auth, "staff,G,4"}}), 0);
    auto granted = runsOf("setzvaut");
    ASSERT_FALSE(granted.empty());
    EXPECT_NE(std::find(granted[0].begin(), granted[0].end(), "staff"), granted[0].end());
    clearRuns();
    EXPECT_EQ(update("Q.AUTH", 1, {{auth, "staff,G,4"}}), 2);  // exists already
    EXPECT_EQ(update("Q.AUTH", 2, {{CMAgentZVUpdateResourceRequest::kPrincipleKey, "x"}}), 754);
    EXPECT_EQ(update("Q.AUTH", 3, {{auth, "other,G,4"}}), 0);
    EXPECT_TRUE(runsOf("setzvaut").empty());
}

}  // namespace
