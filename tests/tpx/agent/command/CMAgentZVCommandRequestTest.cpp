// The system-command request against the stand-in control programs and simulated queue
// managers: create with its options, start, stop in each mode, delete, and the refusals of
// a stop or delete on a queue manager the agent is connected to.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "AgentAppTestSupport.h"
#include "CMAgentResourceRequestSet.h"
#include "CMAgentZVApplication.h"
#include "CMAgentZVCommandRequest.h"
#include "CMAttribute.h"
#include "CMDirectConnectedCfgSys.h"
#include "CMIndirectConnectedCfgSys.h"
#include "ScopedEnv.h"
#include "TasksFixture.h"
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
        ::setenv("ZEV_INSTALL_DIR",
                 (std::string(std::getenv("TPX_BUILD_DIR")) + "/zvinstall").c_str(), 1);
        ::setenv("TPX_ZV_LOG_NAME", (root_ + "/audit").c_str(), 1);
        app_ = std::make_unique<CMAgentZVApplication>();
    }
    void TearDown() override {
        app_.reset();
        ::unsetenv("TPX_ZV_LOG_NAME");
        TasksTest::TearDown();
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
    // No connection of the agent's own can be made yet: the create stops at its connect.
    EXPECT_EQ(create->getReturnCode(), CMAgentZVApplication::kNoQueueManager);

    // A second create of the same name fails at the create program.
    auto again = run(CMAgentZVCommandRequest::kCreate, "QMNEW",
                     {{CMAgentZVCommandRequest::kLogTypeKey, "9"},
                      {CMAgentZVCommandRequest::kDefaultQmgrKey, "1"}});
    EXPECT_EQ(again->getReturnCode(), CMZVTasks::kCreateFailed);
    EXPECT_NE(again->getReasonCode(), 0);
    created = runsOf("crtzvm");
    ASSERT_EQ(created.size(), 2u);
    EXPECT_EQ(created[1], (Words{"crtzvm", "-q", "QMNEW"}));

    EXPECT_EQ(run(CMAgentZVCommandRequest::kStopImmediate, "QMNEW")->getReturnCode(), 0);
    EXPECT_TRUE(eventually([] { return !running("QMNEW"); }));
}

TEST_F(CommandRequest, StopRunsTheStopProgramInTheModeOfItsType) {
    CMZVTasks tasks;
    ASSERT_EQ(tasks.crtzvm("QMS", 0, nullptr, nullptr, CMZVTasks::ZVLOG_DEFAULT, nullptr, nullptr,
                           nullptr, nullptr),
              0);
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
    CMZVTasks tasks;
    ASSERT_EQ(tasks.crtzvm("QMT", 0, nullptr, nullptr, CMZVTasks::ZVLOG_DEFAULT, nullptr, nullptr,
                           nullptr, nullptr),
              0);
    clearRuns();
    auto start = run(CMAgentZVCommandRequest::kStart, "QMT");
    EXPECT_TRUE(running("QMT"));
    auto programs = runs();
    ASSERT_GE(programs.size(), 2u);
    EXPECT_EQ(programs[0], (Words{"strzvm", "QMT"}));
    EXPECT_EQ(programs[1], (Words{"strzvcsv", "QMT"}));
    // Started twice: the start program fails and nothing more runs.
    clearRuns();
    auto twice = run(CMAgentZVCommandRequest::kStart, "QMT");
    EXPECT_EQ(twice->getReturnCode(), CMZVTasks::kStartFailed);
    EXPECT_EQ(runs().size(), 1u);
    EXPECT_EQ(tasks.endzvm("QMT", "i "), 0);
    EXPECT_TRUE(eventually([] { return !running("QMT"); }));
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

}  // namespace
