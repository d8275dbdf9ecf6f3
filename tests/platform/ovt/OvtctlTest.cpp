// The client's own conventions: its version and help, options that exclude each other, the
// column types it prints and filters it refuses before the agent sees them.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "OvtctlSocketTest.h"

namespace {

using tpxtest::Child;
using tpxtest::has;

class Ovtctl : public tpxtest::OvtctlSocketTest {
  protected:
    Ovtctl() : OvtctlSocketTest(OVTCTL_PATH, "ovtctl-test") {}
    std::unique_ptr<Child> startAgent() {
        return OvtctlSocketTest::startAgent(OVT_TEST_AGENT_PATH, "DUMMY", {"OVT_SAMPLE_THREADS=2"});
    }
};

TEST_F(Ovtctl, VersionHelpAndUsageErrors) {
    Run version = ovtctl({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("ovtctl ", 0), 0u) << version.out;
    EXPECT_EQ(tpxtest::lines(version.out).size(), 1u) << version.out;

    Run help = ovtctl({"--help"});
    EXPECT_EQ(help.status, 0);
    for (const char* part :
         {"TPXSRCA", "TPXCONN", "TPXPRCA", "TPXGRCAC", "TPXURCAC", "TPXACT", "RNODESTS",
          "COL=VALUE", "COL:c=VALUE", "COL:i=NUMBER", "452 character", "496 integer", "--version"})
        EXPECT_TRUE(has(help.out, part)) << part;

    // No agent is needed to refuse these.
    struct Case {
        std::vector<std::string> args;
        const char* error;
    };
    const Case cases[] = {
        {{"--json", "--hex", "query", "DUMMY"}, "--json and --hex exclude each other"},
        {{"--hex", "--json", "query", "DUMMY"}, "--json and --hex exclude each other"},
        {{"query", "DUMMY", "name"}, "bad filter 'name'"},
        {{"query", "DUMMY", "name:x=1"}, "bad filter type 'x'"},
    };
    for (const Case& c : cases) {
        Run r = ovtctl(c.args);
        EXPECT_EQ(r.status, 2) << c.error;
        EXPECT_TRUE(has(r.err, c.error)) << r.err;
    }
}

TEST_F(Ovtctl, ColumnTypesAndFiltersOnColumnsTheTableLacks) {
    std::unique_ptr<Child> agent = startAgent();

    Run columns = ovtctl({"columns", "DUMMY"});
    ASSERT_EQ(columns.status, 0) << columns.err;
    std::vector<std::string> c = tpxtest::lines(columns.out);
    ASSERT_EQ(c.size(), 12u) << columns.out;
    EXPECT_EQ(c[2], "name                      0     16  452 character");
    EXPECT_EQ(c[3], "count                    16      4  496 integer");
    EXPECT_EQ(c[4], "sampleno                 20      4  496 integer");

    // A misspelt column is refused with the table's columns, for every verb that filters,
    // and the table never sees the request: its first sample of a name with PENDING 1
    // answers 222, any later one 224.
    for (const std::string verb : {"query", "fetch", "watch"}) {
        Run r =
            ovtctl({"--count", "1", verb, "DUMMY", "name=" + verb, "pending:i=1", "colour=red"});
        EXPECT_EQ(r.status, 2) << verb;
        EXPECT_TRUE(has(r.err,
                        "table DUMMY has no column COLOUR; its columns: name, count, "
                        "sampleno, note, number, state, rc, rows, pending, action"))
            << r.err;
        Run after = ovtctl({"--json", "query", "DUMMY", "NaMe=" + verb, "PENDING:i=1"});
        ASSERT_EQ(after.status, 0) << after.err;
        EXPECT_TRUE(has(after.out, "\"rc\":222")) << verb << ": " << after.out;
    }
    Run unknownTable = ovtctl({"query", "NOSUCH", "name=x"});
    EXPECT_EQ(unknownTable.status, 4) << unknownTable.err;

    EXPECT_EQ(ovtctl({"command", "SHUTDOWN"}).status, 0);
    EXPECT_EQ(agent->wait(), 0);
}

}  // namespace
