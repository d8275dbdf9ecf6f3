// The agent as one system: tpxrca on a simulated host, driven only through ovtctl, each
// scenario checking the columns of the rows it gets back.
#include <gtest/gtest.h>
#include <signal.h>

#include <functional>
#include <string>
#include <vector>

#include "AgentHostTest.h"

namespace {

using tpxtest::Child;
using tpxtest::describe;
using tpxtest::eventually;
using tpxtest::has;
using tpxtest::lines;
using tpxtest::num;
using tpxtest::readFile;
using tpxtest::Row;
using tpxtest::text;

class AgentScenarios : public tpxtest::AgentHostTest {
  protected:
    std::vector<Row> watchedRows() {
        std::vector<Row> out;
        for (const std::string& l : watched()) out.push_back(tpxtest::parseJsonRow(l));
        return out;
    }
};

// Start-up, then each way of ending: the offline node-status row, exit status 0, and
// nothing the agent started is left running.
TEST_F(AgentScenarios, StartsOnlineAndEndsOfflineOnShutdownOrSigterm) {
    struct Case {
        const char* name;
        std::function<void()> end;
        const char* traced;
    };
    const Case cases[] = {
        {"command SHUTDOWN",
         [this] {
             EXPECT_EQ(ovtctl({"command", "SHUTDOWN"}).status, 0);
         },
         "TPXAgent is shutting down"},
        {"SIGTERM", [this] { ::kill(agent_->pid(), SIGTERM); },
         "Signal SIGTERM cause agent quiescence."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startTpxrca();
        Row node = row({"query", "RNODESTS"});
        EXPECT_EQ(text(node, "node"), "e2e-host");
        EXPECT_EQ(text(node, "y7online"), "Y");
        EXPECT_EQ(text(node, "product"), "PX");
        EXPECT_EQ(text(node, "version"), "07.01.00");
        EXPECT_TRUE(has(agentTrace(), "TPXRCA002I Ventrix Configuration Agent Starting up."))
            << agentTrace();

        // A connection ends with the agent, and its end is still logged.
        ASSERT_EQ(num(systemCommand(2, "QM1"), "rc"), 0) << agentTrace();
        std::unique_ptr<Child> watcher = watchNodeStatus();
        c.end();
        ASSERT_TRUE(eventually([&] { return !agent_->alive(); })) << agentTrace();
        EXPECT_EQ(agent_->wait(), 0);
        EXPECT_EQ(watcher->wait(), 0);
        std::vector<Row> w = watchedRows();
        ASSERT_GE(w.size(), 2u) << describe(w);
        EXPECT_EQ(text(w.front(), "y7online"), "Y");
        EXPECT_EQ(text(w.back(), "y7online"), "N") << describe(w);
        EXPECT_TRUE(has(agentTrace(), c.traced)) << agentTrace();
        EXPECT_TRUE(has(agentTrace(), "TPXRCA020I Disconnecting from Queue Manager QM1"))
            << agentTrace();
        EXPECT_TRUE(agentProcesses().empty());
        agent_.reset();
    }
}

// Discovery lists the queue managers of zvs.ini within the configured masks, in file order;
// RQM, which zvs.ini does not list, never.
TEST_F(AgentScenarios, DiscoveryListsTheHostsQueueManagersWithinTheMasks) {
    struct Case {
        const char* config;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {"TPX_CLUSTERNAME=E2E\nTPX_QUEUEMGRS=[QM*]\n", {"QM1", "QM2"}},
        {"TPX_CLUSTERNAME=E2E\nTPX_QUEUEMGRS=[QM2]\n", {"QM2"}},
        {"TPX_CLUSTERNAME=E2E\n", {"QM1", "QM2"}},
        {"TPX_CLUSTERNAME=E2E\nTPX_QUEUEMGRS=[TEST]\n", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.config);
        startTpxrca(c.config);
        std::vector<Row> found = rows({"query", "TPXCONN", "ORIGINNODE=srv"});
        ASSERT_EQ(found.size(), c.names.size()) << describe(found);
        for (std::size_t i = 0; i < found.size(); ++i) {
            EXPECT_EQ(text(found[i], "mgsys"), c.names[i]);
            EXPECT_EQ(text(found[i], "thrumgsys"), "");
            EXPECT_EQ(text(found[i], "cappl"), "PX");
            EXPECT_EQ(num(found[i], "rc"), 0);
            EXPECT_EQ(num(found[i], "mgsysver"), 0);
        }
        EXPECT_EQ(stopTpxrca(), 0);
    }
}

}  // namespace
