// Connects and the life cycle of queue managers through the system-command table of the
// running agent.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "AgentHostTest.h"

namespace {

using tpxtest::commandLines;
using tpxtest::describe;
using tpxtest::eventually;
using tpxtest::has;
using tpxtest::num;
using tpxtest::readFile;
using tpxtest::Row;
using tpxtest::text;

class SystemCommands : public tpxtest::AgentHostTest {};

// A direct connect starts one proxy per queue manager and reports the capability mask of the
// queue manager's command level; a second connect reuses the connection. When the agent
// ends, no proxy is left.
TEST_F(SystemCommands, ConnectsDirectlyWithTheMaskOfTheCommandLevel) {
    startTpxrca();
    struct Case {
        const char* qmgr;
        const char* attributes;
        long rc, reason, mask;
    };
    const Case cases[] = {
        {"QM1", "<3807;1;1;1;><3808;1;1;1;>", 0, 0, 0x7326},  // level 701, authorities read
        {"QM2", "", 0, 0, 0x0026},                            // level 510
        {"QMX", "", 501, 2058, 0},                            // no such queue manager
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.qmgr);
        Row r = systemCommand(2, c.qmgr, c.attributes);
        EXPECT_EQ(num(r, "rc"), c.rc);
        EXPECT_EQ(num(r, "reason"), c.reason);
        Row check = row({"query", "TPXCONN", std::string("MGSYS=") + c.qmgr});
        EXPECT_EQ(num(check, "rc"), c.rc == 0 ? 0 : 4);
        EXPECT_EQ(num(check, "mgsysver"), c.mask);
    }
    std::string trace = agentTrace();
    EXPECT_TRUE(has(trace, "TPXRCA004I Successfully Connected to Queue Manager QM1")) << trace;
    EXPECT_TRUE(has(trace, "Queue Manager QM1 is processing authorization attributes")) << trace;
    EXPECT_TRUE(has(trace, "TPXRCA003E Connection Failed,  Error=2058, Queue Manager=QMX"))
        << trace;

    // The failed connect's proxy has gone; connecting QM1 again starts none.
    EXPECT_TRUE(eventually([&] { return agentProcesses().size() == 2; }))
        << commandLines(agentProcesses());
    EXPECT_EQ(num(systemCommand(2, "QM1"), "rc"), 0);
    EXPECT_EQ(agentProcesses().size(), 2u);
    EXPECT_EQ(tpxtest::occurrences(agentTrace(), "Connected to Queue Manager QM1"), 1u);

    EXPECT_EQ(stopTpxrca(), 0);
    EXPECT_TRUE(agentProcesses().empty()) << agentProcesses().size();
}

// A queue manager's life cycle through the system-command row: a running one is not
// deleted, a stop ends its daemon and its connection, a start brings both back, a stopped
// one is deleted (the reason says why the connect failed), and a new one is created,
// started and connected.
TEST_F(SystemCommands, RunsAQueueManagersLifeCycle) {
    startTpxrca();
    auto status = [&](const std::string& qmgr) {
        std::string out = product({"zvsimctl", qmgr, "status"}).out;
        return out.substr(0, out.find('\n'));
    };
    auto connected = [&](const std::string& qmgr) {
        return num(row({"query", "TPXCONN", "MGSYS=" + qmgr}), "rc");
    };
    ASSERT_EQ(num(systemCommand(2, "QM2"), "rc"), 0);

    Row refused = systemCommand(5, "QM2");
    EXPECT_EQ(num(refused, "rc"), 720);
    EXPECT_EQ(status("QM2"), "running");
    EXPECT_EQ(connected("QM2"), 0);

    Row stop = systemCommand(7, "QM2");
    EXPECT_EQ(num(stop, "rc"), 0);
    EXPECT_EQ(num(stop, "reason"), 0);
    EXPECT_TRUE(eventually([&] { return status("QM2") != "running"; }));
    EXPECT_EQ(connected("QM2"), 4);

    Row start = systemCommand(3, "QM2");
    EXPECT_EQ(num(start, "rc"), 0);
    EXPECT_EQ(status("QM2"), "running");
    EXPECT_EQ(connected("QM2"), 0);

    EXPECT_EQ(num(systemCommand(4, "QM2"), "rc"), 0);
    EXPECT_TRUE(eventually([&] { return status("QM2") != "running"; }));
    Row deleted = systemCommand(5, "QM2");
    EXPECT_EQ(num(deleted, "rc"), 0);
    EXPECT_EQ(num(deleted, "reason"), 2059);
    EXPECT_FALSE(has(readFile(host_ + "/zvs.ini"), "QM2"));

    Row created = systemCommand(1, "QM3", "<3823;1;1;2;>");
    EXPECT_EQ(num(created, "rc"), 0);
    EXPECT_EQ(status("QM3"), "running");
    EXPECT_EQ(connected("QM3"), 0);

    std::vector<Row> found = rows({"query", "TPXCONN", "ORIGINNODE=srv"});
    ASSERT_EQ(found.size(), 2u) << describe(found);
    EXPECT_EQ(text(found[0], "mgsys"), "QM1");
    EXPECT_EQ(text(found[1], "mgsys"), "QM3");
    std::string trace = agentTrace();
    for (const char* message : {"TPXRCA020I Disconnecting from Queue Manager QM2",
                                "TPXRCA014I Submitted endzvm command for Queue Manager QM2",
                                "TPXRCA015I Successfully deleted Queue Manager QM2",
                                "TPXRCA012I Successfully created Queue Manager QM3",
                                "TPXRCA013I Successfully started Queue Manager QM3",
                                "TPXRCA004I Successfully Connected to Queue Manager QM3"})
        EXPECT_TRUE(has(trace, message)) << message << "\n" << trace;
}

// A connect through QM1 connects QM1 first, then reaches RQM, which zvs.ini does not list,
// with the mask of RQM's level; gets then go through QM1 to RQM. A name QM1 does not know
// is refused with 709 and the open's reason.
TEST_F(SystemCommands, ConnectsThroughAnotherQueueManager) {
    startTpxrca();
    Row r = systemCommand(2, "RQM", "", "QM1");
    EXPECT_EQ(num(r, "rc"), 0) << describe({r});
    EXPECT_EQ(num(r, "reason"), 0);
    Row check = row({"query", "TPXCONN", "MGSYS=RQM", "THRUMGSYS=QM1"});
    EXPECT_EQ(num(check, "rc"), 0);
    EXPECT_EQ(num(check, "mgsysver"), 0x7326);
    EXPECT_EQ(num(row({"query", "TPXCONN", "MGSYS=QM1"}), "rc"), 0);
    EXPECT_TRUE(has(agentTrace(),
                    "TPXRCA027I Connected to remote Queue Manager RQM through Queue Manager QM1"))
        << agentTrace();

    std::vector<Row> found =
        submitAndFetch("TPXGRCAC", 1, "RQM", {"THRUMGSYS=QM1", "ATTRBLOB=<80;0;3;APP.*;5;11;>"});
    ASSERT_EQ(found.size(), 1u) << describe(found);
    EXPECT_EQ(num(found[0], "rc"), 0);
    EXPECT_TRUE(has(text(found[0], "attrblob"), "<2016;1;1;APP.IN;>")) << describe(found);

    Row unknown = systemCommand(2, "NOQM", "", "QM1");
    EXPECT_EQ(num(unknown, "rc"), 709);
    EXPECT_EQ(num(unknown, "reason"), 2087);
}

// RQM connected through QM1 with NOPCF 1 takes command text: a create, an alter and a
// delete each answer in one row and are audited, a get in text mode reads the change, and
// a failing alter answers the server's error.
TEST_F(SystemCommands, UpdatesInCommandTextOnARemoteQueueManager) {
    startTpxrca();
    ASSERT_EQ(num(systemCommand(2, "RQM", "<3833;1;1;1;>", "QM1"), "rc"), 0) << agentTrace();
    int luwid = 0;
    auto update = [&](int kind, const std::string& attributes) {
        return submitAndFetch("TPXURCAC", ++luwid, "RQM",
                              {"THRUMGSYS=QM1", "RESNAME=TXT.Q", "RESTYPE:i=5",
                               "UPDTYPE:i=" + std::to_string(kind), "ATTRBLOB=" + attributes});
    };
    auto get = [&] {
        return submitAndFetch("TPXGRCAC", ++luwid, "RQM",
                              {"THRUMGSYS=QM1", "ATTRBLOB=<80;0;3;TXT.Q;5;11;>"});
    };
    struct Step {
        int kind;
        const char* attributes;
        long rc;
        const char* shown;  // in the get that follows, "" when the queue is gone
    };
    const Step steps[] = {
        {1, "<15;1;1;5000;>", 0, "<15;1;1;5000;>"},
        {2, "<15;1;1;4000;>", 0, "<15;1;1;4000;>"},
        {3, "", 0, ""},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.kind);
        std::vector<Row> answer = update(step.kind, step.attributes);
        ASSERT_EQ(answer.size(), 1u) << describe(answer) << agentTrace();
        EXPECT_EQ(num(answer[0], "rc"), step.rc) << describe(answer);
        std::vector<Row> got = get();
        ASSERT_EQ(got.size(), 1u) << describe(got);
        if (*step.shown != 0) {
            EXPECT_EQ(num(got[0], "rc"), 0) << describe(got);
            EXPECT_TRUE(has(text(got[0], "attrblob"), step.shown)) << describe(got);
        } else {
            EXPECT_NE(num(got[0], "rc"), 0) << describe(got);
        }
    }
    std::vector<Row> missing = update(2, "<15;1;1;1;>");
    ASSERT_EQ(missing.size(), 1u) << describe(missing);
    EXPECT_NE(num(missing[0], "rc"), 0) << describe(missing);

    std::string audit = readFile(audit_);
    for (const char* word : {"CREATE RESOURCE", "CHANGE RESOURCE", "DELETE RESOURCE"})
        EXPECT_EQ(tpxtest::occurrences(
                      audit, std::string("COMMAND=<") + word + "> CONFIG_SYSTEM_NAME=<RQM>"),
                  word[0] == 'C' && word[1] == 'H' ? 2u : 1u)
            << audit;
    ASSERT_TRUE(agent_->alive()) << agentTrace();
}

// A control program that floods both standard output and standard error: the command
// still ends with a row, and the agent goes on serving.
TEST_F(SystemCommands, ControlProgramFloodingBothOutputsDoesNotStallTheAgent) {
    pathFirst_ = dir_ + "/doubles";
    std::filesystem::create_directories(pathFirst_);
    std::ofstream(pathFirst_ + "/strzvm")
        << "#!/bin/sh\n"
           "yes 'ZEV8004 flood on standard error' | head -n 200000 >&2 &\n"
           "yes 'ZEV8004 flood on standard output' | head -n 200000\n"
           "wait\n";
    std::filesystem::permissions(pathFirst_ + "/strzvm", std::filesystem::perms::owner_all);
    startTpxrca();
    Row started = systemCommand(3, "QM2");
    EXPECT_EQ(num(started, "rc"), 0) << describe({started});
    ASSERT_TRUE(agent_->alive()) << agentTrace();
    std::vector<Row> found = rows({"query", "TPXCONN", "ORIGINNODE=srv"});
    EXPECT_EQ(found.size(), 2u) << describe(found);
    EXPECT_EQ(num(systemCommand(2, "QM1"), "rc"), 0);
}

}  // namespace
