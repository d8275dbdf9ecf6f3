// Authorities on a queue manager connected with authorities read: the AUTH attribute of a
// get, a get whose resource type lacks its application id, and an alter carrying AUTH.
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

constexpr int kQueue = 4096 * 1 + 1;  // a queue, with its application id

class AuthorityScenarios : public tpxtest::AgentHostTest {
  protected:
    void SetUp() override {
        AgentHostTest::SetUp();
        startTpxrca();
        ASSERT_EQ(num(systemCommand(2, "QM1", "<3807;1;1;1;>"), "rc"), 0) << agentTrace();
    }
    std::vector<Row> get(const std::string& queue, int type) {
        return submitAndFetch("TPXGRCAC", ++luwid_, "QM1",
                              {"ATTRBLOB=<80;0;3;" + queue + ";" + std::to_string(type) + ";11;>"});
    }
    std::vector<Row> alter(const std::string& queue, const std::string& attributes) {
        return submitAndFetch("TPXURCAC", ++luwid_, "QM1",
                              {"RESNAME=" + queue, "RESTYPE:i=" + std::to_string(kLocalQueue),
                               "UPDTYPE:i=2", "ATTRBLOB=" + attributes});
    }
    static constexpr int kLocalQueue = 4096 * 1 + 5;
    int luwid_ = 0;
};

// The row of a queue holds its authorities as the host set them, the group zvm included.
TEST_F(AuthorityScenarios, GetHoldsTheAuthoritiesOfTheQueue) {
    struct Case {
        const char* queue;
        const char* auth;
    };
    const Case cases[] = {
        {"APP.REQUEST", "<2813;1;1;alice,U,262150;;apps,G,24;;zvm,G,2032638;>"},
        {"APP.REPLY", "<2813;1;1;bob,U,28;;zvm,G,2032638;>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.queue);
        std::vector<Row> got = get(c.queue, kQueue);
        ASSERT_EQ(got.size(), 1u) << describe(got);
        EXPECT_EQ(num(got[0], "rc"), 0);
        EXPECT_EQ(num(got[0], "restype"), kQueue);
        EXPECT_TRUE(has(text(got[0], "attrblob"), c.auth)) << text(got[0], "attrblob");
    }
}

// A bare type names no authorities: the queue's row comes without AUTH, and the agent goes
// on serving.
TEST_F(AuthorityScenarios, BareResourceTypeAnswersWithoutAuthorities) {
    std::vector<Row> bare = get("APP.REQUEST", 1);
    ASSERT_EQ(bare.size(), 1u) << describe(bare);
    EXPECT_EQ(num(bare[0], "rc"), 0);
    EXPECT_TRUE(has(text(bare[0], "attrblob"), "<2016;1;1;APP.REQUEST;>"));
    EXPECT_FALSE(has(text(bare[0], "attrblob"), "<2813;")) << text(bare[0], "attrblob");
    EXPECT_TRUE(has(agentTrace(), "Resource type 1 has no application id")) << agentTrace();

    ASSERT_TRUE(agent_->alive()) << agentTrace();
    std::vector<Row> again = get("APP.REQUEST", kQueue);
    ASSERT_EQ(again.size(), 1u) << describe(again);
    EXPECT_TRUE(has(text(again[0], "attrblob"), "<2813;1;1;alice,U,262150;")) << describe(again);
}

// An alter with AUTH changes the queue and then its authorities; the fetch that pages the
// answer meanwhile neither deadlocks with the worker nor loses the row, and the next get
// reads the new authorities.
TEST_F(AuthorityScenarios, AlterWithAuthoritiesChangesThemAndAnswers) {
    std::vector<Row> altered =
        alter("APP.REPLY", "<15;1;1;4321;><2813;1;1;alice,U,12;;bob,U,4;>");
    ASSERT_EQ(altered.size(), 1u) << describe(altered) << agentTrace();
    EXPECT_EQ(num(altered[0], "rc"), 0) << describe(altered);
    EXPECT_EQ(num(altered[0], "reason"), 0) << describe(altered);
    ASSERT_TRUE(agent_->alive()) << agentTrace();
    EXPECT_FALSE(has(agentTrace(), "Deadlock")) << agentTrace();

    std::vector<Row> got = get("APP.REPLY", kQueue);
    ASSERT_EQ(got.size(), 1u) << describe(got);
    const std::string blob = text(got[0], "attrblob");
    EXPECT_TRUE(has(blob, "<15;1;1;4321;>")) << blob;
    EXPECT_TRUE(has(blob, "alice,U,12")) << blob;
    EXPECT_TRUE(has(blob, "bob,U,4;")) << blob;
    EXPECT_TRUE(has(readFile(audit_), "APP.REPLY")) << readFile(audit_);
}

}  // namespace
