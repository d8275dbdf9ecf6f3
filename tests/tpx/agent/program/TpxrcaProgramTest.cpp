// The built tpxrca end to end: started with the framework's settings, queried with ovtctl,
// and ended by "command SHUTDOWN" and by SIGTERM, each after its offline node-status row.
#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "OvtctlSocketTest.h"

namespace {

using tpxtest::Child;
using tpxtest::eventually;
using tpxtest::has;
using tpxtest::lines;
using tpxtest::readFile;

// Drives the real agent binary as a child process and judges it from outside, by query output,
// trace text and exit status. Files a test needs, such as the audit log, the trace and an optional
// configuration, live in the fixture's dir_. Where the offline row matters, the order is fixed:
// start the agent, attach a node-status watcher, stop the agent, wait for both processes, then
// read the watched rows.
class Tpxrca : public tpxtest::OvtctlSocketTest {
  protected:
    Tpxrca() : OvtctlSocketTest(OVTCTL_PATH, "tpxrca-program") {}

    // The caller owns the child. The host name set here is what the node row shows when no
    // configuration file is passed, and zvs.ini is only named, not created.
    std::unique_ptr<Child> start(const std::vector<std::string>& args = {},
                                 const std::string& trace = "*=0x80") {
        return startAgent(
            TPXRCA_PATH, "RNODESTS",
            {"OVT_HOSTNAME=framework-host", "WOB_FAMILIES=IP", "TPX_ZV_LOG_NAME=" + dir_ + "/audit",
             "OVT_TRACE=" + trace, "ZEV_ZVS_INI_LOCATION=" + dir_ + "/zvs.ini"},
            args);
    }
    std::string agentTrace() { return readFile(dir_ + "/agent.out.err"); }
};

TEST_F(Tpxrca, ServesItsTablesUntilCommandShutdown) {
    std::unique_ptr<Child> agent = start();

    Run node = ovtctl({"--json", "query", "RNODESTS"});
    ASSERT_EQ(node.status, 0) << node.err;
    EXPECT_TRUE(has(node.out, "\"node\":\"framework-host\"")) << node.out;
    EXPECT_TRUE(has(node.out, "\"product\":\"PX\"")) << node.out;
    EXPECT_TRUE(has(node.out, "\"version\":\"07.01.00\"")) << node.out;
    EXPECT_TRUE(has(node.out, "\"y7online\":\"Y\"")) << node.out;

    for (const char* table : {"TPXSRCA", "TPXCONN", "TPXPRCA", "TPXGRCAC", "TPXURCAC", "TPXACT"}) {
        EXPECT_EQ(ovtctl({"columns", table}).status, 0) << table;
    }
    // A host without queue managers (no zvs.ini).
    Run discovery = ovtctl({"--json", "query", "TPXCONN", "ORIGINNODE=srv"});
    // Discovery with nothing to find succeeds with no rows, while naming an absent queue manager
    // yields a row carrying rc 4.
    EXPECT_EQ(discovery.status, 0) << discovery.err;
    EXPECT_TRUE(lines(discovery.out).empty()) << discovery.out;
    Run connect = ovtctl({"--json", "query", "TPXCONN", "MGSYS=QM1"});
    EXPECT_TRUE(has(connect.out, "\"rc\":4")) << connect.out;

    std::unique_ptr<Child> watcher = watchNodeStatus();
    // ovtctl reports success for the lower-case word too, so only the alive check shows that the
    // agent did not act on it.
    Run lower = ovtctl({"command", "shutdown"});
    EXPECT_EQ(lower.status, 0) << lower.err;
    EXPECT_TRUE(agent->alive());
    Run stop = ovtctl({"command", "SHUTDOWN"});
    EXPECT_EQ(stop.status, 0) << stop.err;
    EXPECT_EQ(agent->wait(), 0);
    EXPECT_EQ(watcher->wait(), 0);
    std::vector<std::string> w = watched();
    // At least one row must precede the offline one; the assertion also keeps back() off an empty
    // vector.
    ASSERT_GE(w.size(), 2u);
    EXPECT_TRUE(has(w.back(), "\"y7online\":\"N\"")) << w.back();
    std::string trace = agentTrace();
    EXPECT_TRUE(has(trace, "TPXRCA002I Ventrix Configuration Agent Starting up.")) << trace;
    EXPECT_TRUE(has(trace, "TPXAgent is shutting down")) << trace;
}

TEST_F(Tpxrca, SigtermEndsItWithItsOfflineRow) {
    std::string config = dir_ + "/tpx.cfg";
    {
        // The inner block closes the stream, so the text is on disk before the agent reads it.
        std::ofstream out(config);
        out << "TPX_CLUSTERNAME = cluster-name-of-thirty-chars\nTPX_QUEUEMGRS=[QM*]\n";
    }
    // The file's cluster name is the node name announced to the framework.
    std::unique_ptr<Child> agent = start({config}, "*=0x80,TPXRCA=0x01,TPXCAGAP=0x10");
    EXPECT_TRUE(has(agentTrace(), "Domain [cluster-name-of-thirty-chars]")) << agentTrace();
    EXPECT_TRUE(has(agentTrace(), "Queue Manager [QM*]")) << agentTrace();
    // The 28-character cluster name is cut to 24. The newline in the expected text proves the cut,
    // since the full name would match without it.
    EXPECT_TRUE(has(agentTrace(), "Node name cluster-name-of-thirty-c\n")) << agentTrace();

    std::unique_ptr<Child> watcher = watchNodeStatus();
    ASSERT_EQ(::kill(agent->pid(), SIGTERM), 0);
    EXPECT_EQ(agent->wait(), 0);
    EXPECT_EQ(watcher->wait(), 0);
    std::vector<std::string> w = watched();
    ASSERT_GE(w.size(), 2u);
    EXPECT_TRUE(has(w.back(), "\"y7online\":\"N\"")) << w.back();
    EXPECT_TRUE(has(agentTrace(), "Signal SIGTERM cause agent quiescence.")) << agentTrace();
}

TEST_F(Tpxrca, SigpipeIsIgnoredSigintAndSigabrtEndIt) {
    // Each signal ends its agent, so every round starts a new one. The query after SIGPIPE shows
    // it still serves.
    for (int signal : {SIGINT, SIGABRT}) {
        SCOPED_TRACE(signal);
        std::unique_ptr<Child> agent = start();
        ASSERT_EQ(::kill(agent->pid(), SIGPIPE), 0);
        Run node = ovtctl({"--json", "query", "RNODESTS"});
        EXPECT_EQ(node.status, 0) << node.err;
        ASSERT_EQ(::kill(agent->pid(), signal), 0);
        EXPECT_EQ(agent->wait(), 0);
    }
}

}  // namespace
