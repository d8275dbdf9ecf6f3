// Fixture of the end-to-end tests: a simulated host (QM1, QM2, and RQM reached through QM1)
// made by the demo-host script in a temporary folder, tpxrca started on it with its socket,
// and runs of ovtctl against it. On a failure it prints the traces of every process (agent,
// proxies, queue-manager daemons, control programs, ovtctl runs); in any case it ends them
// all: every process that carries the host's or the agent's environment. One test thread.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "OvtctlSocketTest.h"

namespace tpxtest {

// One row of `ovtctl --json`: every column by its name, integers as decimal text.
using Row = std::map<std::string, std::string>;

// The columns of one JSON Lines row of ovtctl; an empty row when the line is not one.
Row parseJsonRow(const std::string& line);

// The processes (not zombies, not this one) whose environment holds entry ("NAME=value").
std::vector<pid_t> processesWithEnv(const std::string& entry);

class AgentHostTest : public OvtctlSocketTest {
  protected:
    AgentHostTest() : OvtctlSocketTest(OVTCTL_PATH, "tpx-e2e") {}

    void SetUp() override;
    void TearDown() override;

    // Starts tpxrca with a configuration file of this text; ready once it serves RNODESTS.
    void startTpxrca(const std::string& config = "TPX_CLUSTERNAME=E2E\nTPX_QUEUEMGRS=[QM*]\n");
    // Ends the agent: SIGTERM, then SIGKILL when it has not ended within a minute; its exit
    // status, -1 when killed.
    int stopTpxrca();

    // ovtctl --json with the arguments; the rows, after checking the exit status.
    std::vector<Row> rows(const std::vector<std::string>& args, int expectStatus = 0);
    // The one row a query answers (a failure when it is not one).
    Row row(const std::vector<std::string>& args);

    // A program of the simulated product (zvsimctl, dspzvfls, ...) run on the host.
    Run product(std::vector<std::string> args);
    // TPXSRCA: a system command of this type on the queue manager; the one row it answers.
    Row systemCommand(int type, const std::string& qmgr, const std::string& attributes = "",
                      const std::string& through = "");

    // A submit (REQTYPE 1) to a get, update or action table with these filters, then its
    // fetch (REQTYPE 3) until complete: the fetched rows but the closing 224 row. Checks that
    // the submit is accepted and the fetch completes. The status rows of answers that say more
    // is to come are left out.
    std::vector<Row> submitAndFetch(const std::string& table, int luwid, const std::string& qmgr,
                                    const std::vector<std::string>& filters);

    std::string agentTrace() const;
    // The processes but the agent that carry its environment (its proxies and what it ran).
    std::vector<pid_t> agentProcesses() const;

    // The pid of the agent's proxy for the queue manager, 0 when there is none.
    pid_t proxyOf(const std::string& qmgr) const;

    std::string pathFirst_;  // when set, a folder before the product's on the agent's path
    std::string host_;       // the simulated host's folder
    std::string zvbin_;      // the product's programs
    std::string audit_;      // the agent's audit log
    std::unique_ptr<Child> agent_;

  private:
    std::vector<std::string> hostEnv() const;
    void printTraces();
    void endEverything();
};

inline long num(const Row& r, const std::string& column) {
    auto it = r.find(column);
    return it == r.end() ? -999999 : std::stol(it->second);
}

inline std::string text(const Row& r, const std::string& column) {
    auto it = r.find(column);
    return it == r.end() ? "<no column " + column + ">" : it->second;
}

std::string describe(const std::vector<Row>& rows);
// The words of a text, split at blanks.
inline std::vector<std::string> words(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

// The command lines of the processes, one a line.
std::string commandLines(const std::vector<pid_t>& pids);

}  // namespace tpxtest
