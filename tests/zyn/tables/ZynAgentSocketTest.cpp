// The tables end to end: the test agent program serves them on the framework's socket
// and the real ovtctl drives it, up to "ovtctl command SHUTDOWN".
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "OvtctlSocketTest.h"

namespace {

using tpxtest::Child;
using tpxtest::has;
using tpxtest::lines;
using tpxtest::readFile;

// Binds the shared socket fixture to the two programs under test, whose paths are supplied by the
// build as macros.
class AgentSocket : public tpxtest::OvtctlSocketTest {
  protected:
    AgentSocket() : OvtctlSocketTest(OVTCTL_PATH, "zyn-tables-socket") {}
    std::unique_ptr<Child> startAgent() {
        // This method hides the base class function of the same name, so the call has to be
        // qualified to reach it.
        return OvtctlSocketTest::startAgent(ZYN_TEST_AGENT_PATH, "TPXCONN",
                                            {"OVT_SAMPLE_THREADS=2", "OVT_HOSTNAME=sock-host"});
    }
};

TEST_F(AgentSocket, OvtctlDrivesTheTablesUntilShutdown) {
    std::unique_ptr<Child> agent = startAgent();

    // Without MGSYS the table answers with one row for each queue manager the agent knows, one
    // JSON object to a line and in a fixed order.
    Run discovery = ovtctl({"--json", "query", "TPXCONN", "ORIGINNODE=srv"});
    ASSERT_EQ(discovery.status, 0) << discovery.err;
    std::vector<std::string> d = lines(discovery.out);
    ASSERT_EQ(d.size(), 2u) << discovery.out;
    EXPECT_TRUE(has(d[0], "\"mgsys\":\"QM1\"")) << d[0];
    EXPECT_TRUE(has(d[1], "\"mgsys\":\"QM2\"")) << d[1];
    for (const std::string& l : d) {
        EXPECT_TRUE(has(l, "\"originnode\":\"srv\"")) << l;
        EXPECT_TRUE(has(l, "\"cappl\":\"PX\"")) << l;
        EXPECT_TRUE(has(l, "\"rc\":0")) << l;
    }

    Run check = ovtctl({"--json", "query", "TPXCONN", "MGSYS=QM1"});
    ASSERT_EQ(check.status, 0) << check.err;
    EXPECT_TRUE(has(check.out, "\"rc\":0")) << check.out;
    EXPECT_TRUE(has(check.out, "\"mgsysver\":7")) << check.out;
    // An unknown name is no failed query: a row still comes back, and its rc of 4 carries the
    // result.
    Run missing = ovtctl({"--json", "query", "TPXCONN", "MGSYS=QM9"});
    EXPECT_TRUE(has(missing.out, "\"rc\":4")) << missing.out;
    Run hex = ovtctl({"--hex", "query", "TPXCONN", "MGSYS=QM1"});
    // One row of 184 bytes prints as 368 hex digits, and one more character ends the line. A
    // change to the row layout changes this number.
    EXPECT_EQ(hex.out.size(), 184u * 2 + 1);

    // The request columns come back in the answer: the one given with :i as a bare number, the
    // other as a quoted string.
    Run command =
        ovtctl({"--json", "query", "TPXSRCA", "MGSYS=QM1", "CMDTYPE:i=3", "ATTRBLOB=<1;0;1;x;>"});
    ASSERT_EQ(command.status, 0) << command.err;
    ASSERT_EQ(lines(command.out).size(), 1u) << command.out;
    EXPECT_TRUE(has(command.out, "\"cmdtype\":3")) << command.out;
    EXPECT_TRUE(has(command.out, "\"attrblob\":\"<1;0;1;x;>\"")) << command.out;
    EXPECT_TRUE(has(command.out, "\"rc\":0")) << command.out;

    Run properties = ovtctl({"--json", "query", "TPXPRCA", "REQTYPE:i=1"});
    ASSERT_EQ(properties.status, 0) << properties.err;
    ASSERT_EQ(lines(properties.out).size(), 1u) << properties.out;
    EXPECT_TRUE(has(properties.out, "\"attrblob\":\"<1;0;1;PX;>\"")) << properties.out;

    // A watcher of the node status sees the node online, then the offline row of the
    // shutdown hook.
    std::string watchOut = dir_ + "/watch";
    Child watcher({OVTCTL_PATH, "--socket", socket_, "--json", "watch", "RNODESTS"}, watchOut);
    // Waits up to 10 seconds for the first watched row. Stopping the agent earlier could leave the
    // watcher without an online row. The loop does not fail by itself when time runs out; the size
    // check on the watched rows does.
    for (int i = 0; i < 1000 && readFile(watchOut).empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    Run stop = ovtctl({"command", "SHUTDOWN"});
    EXPECT_EQ(stop.status, 0) << stop.err;
    // The watcher has to end by itself, with status 0, once the agent goes away. Its output is
    // read only after that, so the last row is complete.
    EXPECT_EQ(watcher.wait(), 0);
    std::vector<std::string> w = lines(readFile(watchOut));
    // Further samples may arrive between the two rows, so only the first and the last are
    // examined.
    ASSERT_GE(w.size(), 2u);
    EXPECT_TRUE(has(w.front(), "\"y7online\":\"Y\"")) << w.front();
    EXPECT_TRUE(has(w.front(), "\"node\":\"sock-host\"")) << w.front();
    EXPECT_TRUE(has(w.front(), "\"product\":\"PX\"")) << w.front();
    EXPECT_TRUE(has(w.back(), "\"y7online\":\"N\"")) << w.back();

    // The agent's error output is read after the process has ended, when nothing more can be added
    // to it.
    EXPECT_EQ(agent->wait(), 0);
    std::string err = readFile(dir_ + "/agent.out.err");
    EXPECT_TRUE(has(err, "sleep 4")) << err;
    EXPECT_TRUE(has(err, "TPXAgent is shutting down")) << err;
    // The wait must come before the shutdown message. If the first text were missing, find would
    // return npos and this comparison would fail as well.
    EXPECT_LT(err.find("sleep 4"), err.find("TPXAgent is shutting down"));
}

}  // namespace
