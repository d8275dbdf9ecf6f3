// Replies a queue manager should not send, and requests the agent refuses: each ends its
// request with one clear error row, and the agent goes on answering good requests.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AgentHostTest.h"

namespace {

using tpxtest::describe;
using tpxtest::has;
using tpxtest::num;
using tpxtest::readFile;
using tpxtest::Row;
using tpxtest::text;

class ReplyFaults : public tpxtest::AgentHostTest {
  protected:
    void SetUp() override {
        AgentHostTest::SetUp();
        startTpxrca();
        ASSERT_EQ(num(systemCommand(2, "QM1"), "rc"), 0) << agentTrace();
    }
    // QM1's next PCF command is answered by this reply in place of its server's own.
    void scriptReply(const std::string& reply) {
        std::vector<std::string> args = {"zvsimctl", "QM1", "script", "pcf", "reply"};
        for (const std::string& w : tpxtest::words(reply)) args.push_back(w);
        ASSERT_EQ(product(args).status, 0);
    }
    std::vector<Row> getQueues(const std::string& name) {
        return submitAndFetch("TPXGRCAC", ++luwid_, "QM1",
                              {"ATTRBLOB=<80;0;3;" + name + ";5;11;>"});
    }
    std::vector<Row> channelStatus() {
        return submitAndFetch("TPXACT", ++luwid_, "QM1",
                              {"RESNAME=QM1.TO.RQM", "RESTYPE:i=9", "ACTTYPE:i=3"});
    }
    int luwid_ = 0;
};

// A reply whose header counts more parameters than it carries, or whose parameter is cut
// short, is no record: the get or the channel status ends with one 712 row.
TEST_F(ReplyFaults, DamagedPcfRepliesEndTheRequestWith712) {
    const char* replies[] = {
        "count=5 str=2016:APP.REQUEST int=20:1",
        "str=2016:APP.REQUEST int=20:1 cut=50",
    };
    for (const char* reply : replies) {
        SCOPED_TRACE(reply);
        scriptReply(reply);
        std::vector<Row> got = getQueues("APP.*");
        ASSERT_EQ(got.size(), 1u) << describe(got);
        EXPECT_EQ(num(got[0], "rc"), 712);
        EXPECT_EQ(num(got[0], "reason"), 0);

        scriptReply(reply);
        std::vector<Row> status = channelStatus();
        ASSERT_EQ(status.size(), 1u) << describe(status);
        EXPECT_EQ(num(status[0], "rc"), 712);

        ASSERT_TRUE(agent_->alive()) << agentTrace();
        EXPECT_EQ(getQueues("APP.*").size(), 2u);
    }
}

// An update kind other than create, alter and delete is accepted by the submit and answered
// in the fetch with 713; nothing is audited or sent.
TEST_F(ReplyFaults, UpdateOfAnUnknownKindAnswers713) {
    std::vector<Row> refused = submitAndFetch("TPXURCAC", ++luwid_, "QM1",
                                              {"RESNAME=APP.REQUEST", "RESTYPE:i=5", "UPDTYPE:i=4",
                                               "CORRID:i=7", "ATTRBLOB=<15;1;1;1;>"});
    ASSERT_EQ(refused.size(), 1u) << describe(refused);
    EXPECT_EQ(num(refused[0], "rc"), 713);
    EXPECT_EQ(num(refused[0], "reason"), 0);
    EXPECT_EQ(num(refused[0], "corrid"), 7);
    EXPECT_EQ(readFile(audit_), "");

    std::vector<Row> got = getQueues("APP.REQUEST");
    ASSERT_EQ(got.size(), 1u) << describe(got);
    EXPECT_TRUE(has(text(got[0], "attrblob"), "<15;1;1;10000;>")) << text(got[0], "attrblob");
}

}  // namespace
