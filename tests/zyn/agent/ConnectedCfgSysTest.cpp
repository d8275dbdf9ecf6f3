/*
 * Checks how connected systems are compared and how a direct system counts the indirect systems
 * attached to it. Creating or copying an indirect system raises the count on its direct system and
 * destroying it lowers the count, so the tests steer it with nested scopes. Assignment moves the
 * attachment along with the name. The last test attaches and detaches from several threads to
 * check that no change is lost.
 */
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "CMAgentRequest.h"
#include "CMConnectedCfgSys.h"
#include "CMDirectConnectedCfgSys.h"
#include "CMIndirectConnectedCfgSys.h"

namespace {

// The version plays no part in equality: upper with 4 equals probe with 0.
TEST(ConnectedCfgSys, EqualityIsByClassIdAndExactName) {
    CMConnectedCfgSys probe("QM1", 0);
    CMConnectedCfgSys upper("QM1", 4);
    CMConnectedCfgSys lower("qm1", 4);
    CMDirectConnectedCfgSys direct("QM1", 4);
    CMAgentRequest request;
    EXPECT_TRUE(upper.isEqual(&probe));
    EXPECT_FALSE(lower.isEqual(&probe));
    EXPECT_TRUE(direct.isEqual(&probe));  // the framework kinds keep the class id
    EXPECT_TRUE(direct.isEqual(&direct));
    EXPECT_FALSE(probe.isEqual(&request));
    EXPECT_FALSE(probe.isEqual(nullptr));
    EXPECT_EQ(probe == lower, 0);
    EXPECT_EQ(direct.isA(), 0x7EFBu);
}

TEST(ConnectedCfgSys, IndirectSystemsCountOnTheirDirectSystem) {
    CMDirectConnectedCfgSys hub("HUB", 1);
    CMConnectedCfgSys plain("HUB", 1);
    {
        CMIndirectConnectedCfgSys r1("R1", 0, &hub);
        EXPECT_EQ(hub.getConnectCount(), 1);
        {
            CMIndirectConnectedCfgSys r2("R2", 0, &hub);
            CMIndirectConnectedCfgSys copy(r2);
            // r1, r2 and the copy of r2 count once each.
            EXPECT_EQ(hub.getConnectCount(), 3);
            EXPECT_EQ(copy.getName(), RWCString("R2"));
            EXPECT_EQ(copy.getConnectedSys(), &hub);
        }
        EXPECT_EQ(hub.getConnectCount(), 1);
        EXPECT_EQ(r1.isConnectedTo(hub), 1);
        EXPECT_EQ(r1.isConnectedTo(plain), 1);  // by name
        EXPECT_EQ(r1.getConnectCount(), 0);
        // The increment has no effect on an indirect system, nor on the plain one further down.
        r1.incrConnectCount();
        EXPECT_EQ(r1.getConnectCount(), 0);
    }
    EXPECT_EQ(hub.getConnectCount(), 0);
    EXPECT_EQ(hub.isConnectedTo(hub), 0);
    plain.incrConnectCount();
    EXPECT_EQ(plain.getConnectCount(), 0);

    CMIndirectConnectedCfgSys alone("ALONE", 0, nullptr);
    EXPECT_EQ(alone.isConnectedTo(hub), 0);
}

TEST(ConnectedCfgSys, AssignmentMovesTheAttachment) {
    CMDirectConnectedCfgSys a("A", 1);
    CMDirectConnectedCfgSys b("B", 1);
    CMIndirectConnectedCfgSys onA("X", 0, &a);
    CMIndirectConnectedCfgSys onB("Y", 0, &b);
    CMIndirectConnectedCfgSys none("Z", 0, nullptr);
    // onA leaves a, whose count falls from 1 to 0, and joins b, whose count rises from 1 to 2.
    onA = onB;
    EXPECT_EQ(a.getConnectCount(), 0);
    EXPECT_EQ(b.getConnectCount(), 2);
    EXPECT_EQ(onA.getName(), RWCString("Y"));
    onA = none;
    EXPECT_EQ(b.getConnectCount(), 1);
    EXPECT_EQ(onA.getConnectedSys(), nullptr);
}

TEST(ConnectedCfgSys, ConcurrentAttachAndDetachKeepTheCount) {
    CMDirectConnectedCfgSys hub("HUB", 1);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            // Each r is destroyed at the end of its own loop pass, so the 800 attachments cancel
            // out and just kept remains.
            for (int i = 0; i < 200; ++i) CMIndirectConnectedCfgSys r("R", 0, &hub);
        });
    }
    CMIndirectConnectedCfgSys kept("K", 0, &hub);
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(hub.getConnectCount(), 1);
}

}  // namespace
