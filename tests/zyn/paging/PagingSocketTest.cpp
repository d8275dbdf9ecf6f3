// Submit and fetch end to end: the tables' test agent serves the paging tables on the
// framework's socket and the real ovtctl drives them.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "OvtctlSocketTest.h"

namespace {

using tpxtest::Child;
using tpxtest::has;
using tpxtest::lines;

class PagingSocket : public tpxtest::OvtctlSocketTest {
  protected:
    PagingSocket() : OvtctlSocketTest(OVTCTL_PATH, "zyn-paging-socket") {}
};

TEST_F(PagingSocket, OvtctlSubmitsAndFetchesUntilComplete) {
    std::unique_ptr<Child> agent =
        startAgent(ZYN_TEST_AGENT_PATH, "TPXGRCAC", {"OVT_SAMPLE_THREADS=2"});

    // The submit answers with a single row that carries the code and the unit of work id. That id,
    // 17, is what the later fetch uses to find the set.
    Run submit = ovtctl({"--json", "query", "TPXGRCAC", "MGSYS=QM1", "REQTYPE:i=1", "LUWID:i=17",
                         "ATTRBLOB=<80;0;3;QA;1;7;><80;0;3;QB;1;8;>"});
    ASSERT_EQ(submit.status, 0) << submit.err;
    ASSERT_EQ(lines(submit.out).size(), 1u) << submit.out;
    EXPECT_TRUE(has(submit.out, "\"rc\":0")) << submit.out;
    EXPECT_TRUE(has(submit.out, "\"luwid\":17")) << submit.out;

    // Only the row's code is checked here, not the exit status. The separate id 18 keeps this
    // attempt apart from the set being fetched below.
    Run absent = ovtctl({"--json", "query", "TPXGRCAC", "MGSYS=QM9", "REQTYPE:i=1", "LUWID:i=18",
                         "ATTRBLOB=<80;0;3;QA;1;7;>"});
    EXPECT_TRUE(has(absent.out, "\"rc\":444")) << absent.out;

    // How many result rows come first is left open; what matters is that the last row reports 224.
    Run fetch = ovtctl({"--json", "fetch", "TPXGRCAC", "MGSYS=QM1", "REQTYPE:i=3", "LUWID:i=17"});
    ASSERT_EQ(fetch.status, 0) << fetch.err;
    std::vector<std::string> rows = lines(fetch.out);
    ASSERT_FALSE(rows.empty());
    EXPECT_TRUE(has(rows.back(), "\"rc\":224")) << fetch.out;
    // A plain query sends the same request once. An empty answer, without even a status row, is
    // how a removed set shows.
    Run again = ovtctl({"--json", "query", "TPXGRCAC", "MGSYS=QM1", "REQTYPE:i=3", "LUWID:i=17"});
    EXPECT_TRUE(lines(again.out).empty()) << again.out;  // the set is gone

    // An update over two rows, then its fetch: one row with the element's codes.
    for (const char* piece : {"LAST:i=2 ATTRBLOB=<13;0;1;ab", "LAST:i=1 ATTRBLOB=c;>"}) {
        // Split at the first blank into two arguments: the first piece gives "LAST:i=2" and
        // "ATTRBLOB=<13;0;1;ab". LAST 2 announces another row, LAST 1 ends the item, so the joined
        // text is "<13;0;1;abc;>".
        std::string p(piece);
        std::string last = p.substr(0, p.find(' '));
        std::string blob = p.substr(p.find(' ') + 1);
        Run row = ovtctl({"--json", "query", "TPXURCAC", "MGSYS=QM1", "REQTYPE:i=1", "LUWID:i=19",
                          "CORRID:i=1", "UPDTYPE:i=1", "RESNAME=Q.NEW", "RESTYPE:i=5", last, blob});
        EXPECT_TRUE(has(row.out, "\"rc\":0")) << row.out;
    }
    Run updates = ovtctl({"--json", "fetch", "TPXURCAC", "MGSYS=QM1", "REQTYPE:i=3", "LUWID:i=19"});
    ASSERT_EQ(updates.status, 0) << updates.err;
    std::vector<std::string> u = lines(updates.out);
    // One row for the element and one status row; stopping here on any other count keeps the
    // indexing below in range.
    ASSERT_EQ(u.size(), 2u) << updates.out;
    EXPECT_TRUE(has(u[0], "\"rc\":0") && has(u[0], "\"last\":1") && has(u[0], "\"corrid\":1"))
        << u[0];
    EXPECT_TRUE(has(u[1], "\"rc\":224")) << u[1];

    // The agent is asked to stop before wait(), which then checks that it exited with 0.
    Run stop = ovtctl({"command", "SHUTDOWN"});
    EXPECT_EQ(stop.status, 0) << stop.err;
    EXPECT_EQ(agent->wait(), 0);
}

}  // namespace
