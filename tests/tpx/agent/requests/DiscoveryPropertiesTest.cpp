// Discovery of the host's queue managers within the configured masks, and the properties
// of the agent's host.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "AgentAppTestSupport.h"
#include "CMAgentApplication.h"
#include "CMAgentDiscoveryRequest.h"
#include "CMAgentPropertiesRequest.h"
#include "CMAgentZVApplication.h"
#include "CMAttributeSet.h"
#include "CMHost.h"
#include "ScopedEnv.h"

namespace {

using agenttest::TempDir;

// Runs discovery and properties requests in process through a CMAgentZVApplication, and CMHost on
// its own, and checks what they hand back. The fixture points the audit log and zvs.ini into a
// temporary folder; a test that needs queue managers writes zvs.ini there before it asks. The
// masks in g_queueManagers and the saved name in OrigHostName are process-wide, so the
// configuration is forgotten around the fixture's tests, and a test that sets OrigHostName empties
// it at its end.
class Requests : public testing::Test {
  protected:
    Requests()
        : log_("TPX_ZV_LOG_NAME", dir_.file("audit").c_str()),
          ini_("ZEV_ZVS_INI_LOCATION", dir_.file("zvs.ini").c_str()) {}
    void SetUp() override { agenttest::forgetConfiguration(); }
    void TearDown() override { agenttest::forgetConfiguration(); }

    std::vector<std::string> discover(CMAgentZVApplication& app) {
        std::unique_ptr<CMAgentDiscoveryRequest> request(app.createDiscoveryRequest());
        request->process();
        request->waitForRequestToFinish();
        // A non-fatal check, since gtest's ASSERT macros need a function returning void; the names
        // are collected even after a failure.
        EXPECT_EQ(request->getReturnCode(), 0);
        std::vector<std::string> out;
        // The names are copied into strings because the request is destroyed on return.
        RWSlistCollectablesIterator next(request->getConfiguredSystemNames());
        while (RWCollectable* item = next())
            out.emplace_back(static_cast<CMCollectableString*>(item)->data());
        return out;
    }

    // dir_ stays declared before log_ and ini_: members are initialised in declaration order, and
    // both take their paths from it.
    TempDir dir_;
    ScopedEnv log_;
    ScopedEnv ini_;
};

TEST_F(Requests, DiscoveryKeepsTheNamesWithinTheMasks) {
    dir_.write("zvs.ini",
               "QueueManager:\n Name=QM1\nQueueManager:\n Name=qmx\n"
               "QueueManager:\n Name=PROD\nQueueManager:\n Name=TESTX\n");
    struct Case {
        std::vector<const char*> masks;
        std::vector<std::string> expected;
    };
    // Names are expected in file order. "QM*" takes qmx too, so case does not count; "TEST" has no
    // wildcard and leaves out TESTX; an empty mask list lets all four through.
    const Case cases[] = {
        {{}, {"QM1", "qmx", "PROD", "TESTX"}},
        {{"QM*", "TEST"}, {"QM1", "qmx"}},
        {{"?ROD"}, {"PROD"}},
        {{"NONE*"}, {}},
    };
    CMAgentZVApplication app;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.masks.empty() ? "no masks" : c.masks[0]);
        // Masks add up in the global list: if it were not emptied here, "QM*" would still admit
        // QM1 in the "?ROD" case.
        agenttest::forgetConfiguration();
        for (const char* mask : c.masks) g_queueManagers.append(new CMCollectableString(mask));
        EXPECT_EQ(discover(app), c.expected);
    }
}

// No zvs.ini is written here, yet discover() still expects return code 0.
TEST_F(Requests, DiscoveryWithoutConfigurationReturnsNoNames) {
    CMAgentZVApplication app;
    EXPECT_TRUE(discover(app).empty());
}

TEST_F(Requests, PropertiesOfKindOneDescribeTheHost) {
    CMAgentZVApplication app;
    OrigHostName = "localhost";
    std::unique_ptr<CMAgentPropertiesRequest> request(app.createPropertiesRequest(1));
    request->process();
    request->waitForRequestToFinish();
    EXPECT_EQ(request->getReturnCode(), 0);
    ASSERT_EQ(request->getAttributeSets().entries(), 1u);
    auto* set = static_cast<CMAttributeSet*>(request->getAttributeSets().first());
    char node[65] = {};
    getAltSystemName(node, sizeof node);
    // Key 87 is counted only when getAltSystemName gives a name: six values with it, otherwise the
    // five under 28, 27, 21, 26 and 25.
    EXPECT_EQ(set->entries(), node[0] != '\0' ? 6u : 5u);
    EXPECT_EQ(set->getAttributeValue(CMAttributeKey(28, 0)), "07.01.00");
    EXPECT_EQ(set->getAttributeValue(CMAttributeKey(27, 0)), "11");
    EXPECT_EQ(set->getAttributeValue(CMAttributeKey(87, 0)), node);
    // Year, day of the year, hour, minute, second.
    RWCString time = set->getAttributeValue(CMAttributeKey(21, 0));
    EXPECT_EQ(std::count(time.data(), time.data() + time.length(), ','), 4) << time.data();
    // The host is copied once for the process: a later change of the saved name is not seen.
    EXPECT_EQ(set->getAttributeValue(CMAttributeKey(26, 0)), "localhost");
    EXPECT_EQ(set->getAttributeValue(CMAttributeKey(25, 0)), "127.0.0.1");
    OrigHostName = "elsewhere";
    std::unique_ptr<CMAgentPropertiesRequest> again(app.createPropertiesRequest(1));
    again->process();
    auto* second = static_cast<CMAttributeSet*>(again->getAttributeSets().first());
    EXPECT_EQ(second->getAttributeValue(CMAttributeKey(26, 0)), "localhost");
    OrigHostName = "";
}

// Such a kind is no error: the request ends with return code 0 and an empty list.
TEST_F(Requests, PropertiesOfOtherKindsReturnNothing) {
    CMAgentZVApplication app;
    for (int kind : {0, 2, 3}) {
        std::unique_ptr<CMAgentPropertiesRequest> request(app.createPropertiesRequest(kind));
        request->process();
        request->waitForRequestToFinish();
        EXPECT_EQ(request->getReturnCode(), 0);
        EXPECT_EQ(request->getAttributeSets().entries(), 0u) << kind;
    }
}

// A cluster name leaves the saved host name empty: both texts stay empty; a name that does
// not resolve keeps its name but has no address.
TEST(Host, NameCopiedOnceAndAddressOnlyWhenResolved) {
    struct Case {
        const char* saved;
        const char* addr;
    };
    const Case cases[] = {{"", ""}, {"no-such-host.invalid", ""}, {"localhost", "127.0.0.1"}};
    for (const Case& c : cases) {
        OrigHostName = c.saved;
        CMHost host;
        EXPECT_STREQ(host.getHostName(), c.saved);
        // getHostAddr is first called after this change, so the address must come from the copied
        // name.
        OrigHostName = "changed";
        EXPECT_STREQ(host.getHostName(), c.saved);
        EXPECT_STREQ(host.getHostAddr(), c.addr);
    }
    OrigHostName = "";
}

}  // namespace
