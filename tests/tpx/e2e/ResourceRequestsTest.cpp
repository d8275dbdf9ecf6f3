// Gets, updates with their audit records, and actions on a connected queue manager of the
// running agent, each through its submit and fetch rows.
#include <gtest/gtest.h>

#include <signal.h>

#include <functional>
#include <string>
#include <vector>

#include "ResourceRequests.h"

namespace {

using tpxtest::describe;
using tpxtest::eventually;
using tpxtest::Faults;
using tpxtest::has;
using tpxtest::lines;
using tpxtest::num;
using tpxtest::readFile;
using tpxtest::ResourceRequests;
using tpxtest::Row;
using tpxtest::text;

TEST_F(ResourceRequests, GetsQueuesAsRowsOfTheirAttributes) {
    std::vector<Row> found = getQueues("APP.*");
    ASSERT_EQ(found.size(), 2u) << describe(found);
    for (const Row& r : found) {
        EXPECT_EQ(num(r, "rc"), 0);
        EXPECT_EQ(num(r, "restype"), 5);
        EXPECT_EQ(num(r, "corrid"), 11);
        EXPECT_EQ(num(r, "last"), 1);
        EXPECT_TRUE(has(text(r, "attrblob"), "<20;1;1;1;>")) << text(r, "attrblob");
    }
    std::string both = text(found[0], "attrblob") + text(found[1], "attrblob");
    EXPECT_TRUE(has(both, "<2016;1;1;APP.REPLY;><7;1;1;1;>")) << both;
    EXPECT_TRUE(has(both, "<2013;1;1;Requests of the application;><2016;1;1;APP.REQUEST;>"))
        << both;
    EXPECT_TRUE(has(both, "<15;1;1;10000;>")) << both;

    // No match: one error row with the queue manager's reason.
    std::vector<Row> none = getQueues("NONE.*");
    ASSERT_EQ(none.size(), 1u) << describe(none);
    EXPECT_EQ(num(none[0], "rc"), 2);
    EXPECT_EQ(num(none[0], "reason"), 2085);

    // A queue manager that is not connected refuses the submit.
    Row refused = row({"query", "TPXGRCAC", "REQTYPE:i=1", "LUWID:i=99", "MGSYS=QM2",
                       "ATTRBLOB=<80;0;3;PAY.*;5;11;>"});
    EXPECT_EQ(num(refused, "rc"), 444);
}

// Each change is written to the audit log, in order, and takes effect on the queue manager.
TEST_F(ResourceRequests, CreatesAltersAndDeletesAQueueWithAuditRecords) {
    std::vector<Row> created = update(1, "E2E.Q", "<15;1;1;5000;>");
    ASSERT_EQ(created.size(), 1u) << describe(created);
    EXPECT_EQ(num(created[0], "rc"), 0);
    EXPECT_EQ(num(created[0], "last"), 1);
    std::vector<Row> got = getQueues("E2E.Q");
    ASSERT_EQ(got.size(), 1u) << describe(got);
    EXPECT_TRUE(has(text(got[0], "attrblob"), "<15;1;1;5000;>")) << text(got[0], "attrblob");

    std::vector<Row> altered = update(2, "E2E.Q", "<15;1;1;4000;><5;1;1;1;>");
    ASSERT_EQ(altered.size(), 1u) << describe(altered);
    EXPECT_EQ(num(altered[0], "rc"), 0);
    got = getQueues("E2E.Q");
    ASSERT_EQ(got.size(), 1u) << describe(got);
    EXPECT_TRUE(has(text(got[0], "attrblob"), "<15;1;1;4000;>")) << text(got[0], "attrblob");
    EXPECT_TRUE(has(text(got[0], "attrblob"), "<5;1;1;1;>")) << text(got[0], "attrblob");

    std::vector<Row> deleted = update(3, "E2E.Q", "");
    ASSERT_EQ(deleted.size(), 1u) << describe(deleted);
    EXPECT_EQ(num(deleted[0], "rc"), 0);
    got = getQueues("E2E.Q");
    ASSERT_EQ(got.size(), 1u) << describe(got);
    EXPECT_EQ(num(got[0], "reason"), 2085);

    // A failing change is audited too: it was asked for.
    std::vector<Row> missing = update(2, "E2E.Q", "<15;1;1;1;>");
    ASSERT_EQ(missing.size(), 1u) << describe(missing);
    EXPECT_EQ(num(missing[0], "rc"), 2);
    EXPECT_EQ(num(missing[0], "reason"), 2085);

    const char* expected[] = {
        "COMMAND=<CREATE RESOURCE> CONFIG_SYSTEM_NAME=<QM1> RESOURCE_NAME=<E2E.Q> "
        "ATTRIBUTES=<DEFINE QLOCAL ('E2E.Q') MAXDEPTH( 5000 ) >",
        "COMMAND=<CHANGE RESOURCE> CONFIG_SYSTEM_NAME=<QM1> RESOURCE_NAME=<E2E.Q> "
        "ATTRIBUTES=<ALTER QLOCAL ('E2E.Q') DEFPSIST( YES ) MAXDEPTH( 4000 ) >",
        "COMMAND=<DELETE RESOURCE> CONFIG_SYSTEM_NAME=<QM1> RESOURCE_NAME=<E2E.Q> "
        "ATTRIBUTES=<DELETE QLOCAL ('E2E.Q') PURGE >",
        "COMMAND=<CHANGE RESOURCE> CONFIG_SYSTEM_NAME=<QM1> RESOURCE_NAME=<E2E.Q> "
        "ATTRIBUTES=<ALTER QLOCAL ('E2E.Q') MAXDEPTH( 1 ) >",
    };
    std::vector<std::string> audit = lines(readFile(audit_));
    ASSERT_EQ(audit.size(), std::size(expected)) << readFile(audit_);
    for (std::size_t i = 0; i < audit.size(); ++i) {
        // "MM/DD/YY HH:MM:SS " and the record.
        ASSERT_GT(audit[i].size(), 18u) << audit[i];
        EXPECT_EQ(audit[i][2], '/');
        EXPECT_EQ(audit[i][11], ':');
        EXPECT_EQ(audit[i].substr(18), expected[i]);
    }
}

// A channel started, shown running, stopped and shown stopped, each start and stop answered
// by its one result row; an action the table does not know is refused with 730.
TEST_F(ResourceRequests, StartsStopsAndShowsAChannel) {
    auto status = [&] {
        std::vector<Row> shown = channel(3);
        EXPECT_EQ(shown.size(), 1u) << describe(shown);
        if (shown.empty()) return std::string();
        EXPECT_EQ(num(shown[0], "rc"), 0);
        EXPECT_EQ(num(shown[0], "restype"), 9);
        EXPECT_TRUE(has(text(shown[0], "outattr"), "<3501;1;1;QM1.TO.RQM;>"));
        return text(shown[0], "outattr");
    };
    // The queue manager's reply to a start or stop carries no parameters: its record is the
    // one attribute (0, 1) = 0.
    auto startOrStop = [&](int action) {
        std::vector<Row> done = channel(action);
        ASSERT_EQ(done.size(), 1u) << describe(done);
        EXPECT_EQ(num(done[0], "rc"), 0);
        EXPECT_EQ(num(done[0], "restype"), 9);
        EXPECT_EQ(num(done[0], "last"), 1);
        EXPECT_EQ(text(done[0], "outattr").substr(0, 10), "<0;1;1;0;>");
    };
    startOrStop(1);
    EXPECT_TRUE(has(status(), "<1527;1;1;3;>"));  // running
    startOrStop(2);
    EXPECT_TRUE(has(status(), "<1527;1;1;6;>"));  // stopped

    std::vector<Row> unknown = channel(4);
    ASSERT_EQ(unknown.size(), 1u) << describe(unknown);
    EXPECT_EQ(num(unknown[0], "rc"), 730);
}

// A queue manager that ends while a get waits for its reply: the agent drops it, the waiting
// get completes with 706, later submits are refused with 444, and another queue manager
// goes on.
TEST_F(ResourceRequests, QuiesceEndsTheWaitingRequestsWith706) {
    ASSERT_EQ(num(systemCommand(2, "QM2"), "rc"), 0);
    ASSERT_EQ(product({"zvsimctl", "QM1", "replies", "delay", "600000"}).status, 0);
    Row accepted = row({"query", "TPXGRCAC", "REQTYPE:i=1", "LUWID:i=50", "MGSYS=QM1",
                        "ATTRBLOB=<80;0;3;APP.*;5;11;>"});
    EXPECT_EQ(num(accepted, "rc"), 0);
    Row waiting = row({"query", "TPXGRCAC", "REQTYPE:i=3", "LUWID:i=50", "MGSYS=QM1"});
    EXPECT_EQ(num(waiting, "rc"), 222);

    ASSERT_EQ(product({"zvsimctl", "QM1", "end", "controlled"}).status, 0);
    EXPECT_TRUE(tpxtest::eventually([&] {
        return has(agentTrace(), "TPXRCA020I Disconnecting from Queue Manager QM1");
    })) << agentTrace();
    EXPECT_TRUE(
        has(agentTrace(), "TPXRCA011I Queue manager shutdown detected for Queue Manager QM1"));

    std::vector<Row> ended = rows({"--wait", "50", "--max", "2000", "fetch", "TPXGRCAC",
                                   "REQTYPE:i=3", "LUWID:i=50", "MGSYS=QM1"});
    std::erase_if(ended, [](const Row& r) { return num(r, "rc") == 222; });
    ASSERT_EQ(ended.size(), 2u) << describe(ended);
    EXPECT_EQ(num(ended[0], "rc"), 706);
    EXPECT_EQ(num(ended[0], "reason"), 0);
    EXPECT_EQ(num(ended[1], "rc"), 224);

    Row refused = row({"query", "TPXGRCAC", "REQTYPE:i=1", "LUWID:i=51", "MGSYS=QM1",
                       "ATTRBLOB=<80;0;3;APP.*;5;11;>"});
    EXPECT_EQ(num(refused, "rc"), 444);
    EXPECT_EQ(num(row({"query", "TPXCONN", "MGSYS=QM1"}), "rc"), 4);

    std::vector<Row> others =
        submitAndFetch("TPXGRCAC", 52, "QM2", {"ATTRBLOB=<80;0;3;PAY.*;5;11;>"});
    ASSERT_EQ(others.size(), 2u) << describe(others);
    EXPECT_TRUE(has(text(others[0], "attrblob"), "<2016;1;1;PAY.IN;>")) << describe(others);
}

// A lost proxy or queue-manager daemon ends QM1's waiting get with 2009 or 706; QM2 goes
// on, and QM1 is connected again once it runs.
TEST_F(Faults, LostProxyOrDaemonEndsTheWaitingRequest) {
    ASSERT_EQ(num(systemCommand(2, "QM2"), "rc"), 0);
    struct Case {
        const char* name;
        std::function<pid_t()> victim;
        bool restart;
    };
    const Case cases[] = {
        {"proxy", [&] { return proxyOf("QM1"); }, false},
        {"daemon",
         [&] { return static_cast<pid_t>(std::stoi(readFile(host_ + "/qmgrs/QM1/zvsimd.pid"))); },
         true},
    };
    int luwid = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        submitWaitingGet(++luwid);
        pid_t victim = c.victim();
        ASSERT_GT(victim, 0);
        ASSERT_EQ(::kill(victim, SIGKILL), 0);

        std::vector<Row> ended = completion(luwid);
        ASSERT_EQ(ended.size(), 2u) << describe(ended);
        EXPECT_TRUE(num(ended[0], "rc") == 706 || num(ended[0], "reason") == 2009)
            << describe(ended);
        EXPECT_EQ(num(ended[1], "rc"), 224);
        ASSERT_TRUE(agent_->alive()) << agentTrace();

        std::vector<Row> others =
            submitAndFetch("TPXGRCAC", ++luwid, "QM2", {"ATTRBLOB=<80;0;3;PAY.*;5;11;>"});
        EXPECT_EQ(others.size(), 2u) << describe(others);

        if (c.restart) {
            EXPECT_TRUE(eventually([&] { return ::kill(victim, 0) != 0; }));
            ASSERT_EQ(product({"strzvm", "QM1"}).status, 0);
        }
        Row again = systemCommand(2, "QM1");
        ASSERT_EQ(num(again, "rc"), 0) << describe({again});
        expectQM1Answers();
    }
}

// Malformed command-server replies end the get with an error row, not a hang or a crash.
TEST_F(Faults, MalformedRepliesEndTheGet) {
    const char* replies[] = {
        "reply cut=20",  // shorter than its header
    };
    for (const char* reply : replies) {
        SCOPED_TRACE(reply);
        std::vector<std::string> args = {"zvsimctl", "QM1", "script", "pcf"};
        for (const std::string& w : tpxtest::words(reply)) args.push_back(w);
        ASSERT_EQ(product(args).status, 0);
        std::vector<Row> got = getQueues("APP.*");
        ASSERT_FALSE(got.empty());
        EXPECT_NE(num(got[0], "rc"), 0) << describe(got);
        ASSERT_TRUE(agent_->alive()) << agentTrace();
        expectQM1Answers();
    }
}

// SIGTERM while a get waits: the agent ends with status 0 and leaves no proxy.
TEST_F(Faults, SigtermDuringAFetchEndsCleanly) {
    ASSERT_EQ(num(systemCommand(2, "QM2"), "rc"), 0);
    submitWaitingGet(200);
    EXPECT_EQ(stopTpxrca(), 0);
    EXPECT_TRUE(has(agentTrace(), "Signal SIGTERM cause agent quiescence.")) << agentTrace();
    EXPECT_TRUE(eventually([&] { return agentProcesses().empty(); }))
        << tpxtest::commandLines(agentProcesses());
}

}  // namespace
