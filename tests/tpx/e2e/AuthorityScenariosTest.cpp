// Authorities on a queue manager connected with authorities read: the AUTH attribute of a
// get, and a get whose resource type lacks its application id.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AgentHostTest.h"

namespace {

using tpxtest::describe;
using tpxtest::has;
using tpxtest::num;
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

}  // namespace
