// The capability mask, the connect attributes, and work on a queue manager whose worker
// never ran: everything it is given completes with 706.
#include <gtest/gtest.h>

#include <filesystem>

#include "CMAgentZVSubmitRequest.h"
#include "CMAttribute.h"
#include "QmgrTestSupport.h"

namespace {

// Checks what a queue manager object derives from its inputs and what becomes of work it still
// holds when it is removed. The first tests need no application: a table drives the static mask
// function, and small helpers build the attribute sets from which flags and prefix are read. The
// last test registers an object with an application, queues work on it and removes it, then
// inspects the requests, which outlive it.
struct MaskCase {
    long platform, level, subLevel;
    int mask;
};

TEST(CMConnectedQmgr, CapabilityMaskPerPlatformAndLevel) {
    // Rows sit on both sides of a level where the mask changes: platform 1 goes from 0x16A3 at 650
    // to 0x36A3 at 700 and 0x76A3 at 701. Higher levels do not simply add bits. Platform 3 has
    // 0x0800 at level 530 with sublevel 1, but not at 599 or 600, and platform 1 has 0x0008 at 113
    // but not at 114.
    const MaskCase cases[] = {
        {1, 701, 0, 0x76A3},   {1, 700, 0, 0x36A3},   {1, 650, 0, 0x16A3},   {1, 531, 0, 0x06A3},
        {1, 530, 1, 0x02A3},   {1, 220, 0, 0x00A3},   {1, 219, 0, 0x0023},   {1, 120, 0, 0x0003},
        {1, 114, 0, 0},        {1, 113, 0, 0x0008},   {1, 0, 0, 0x0008},     {2, 510, 0, 0x0026},
        {2, 509, 0, 0x0006},   {2, 499, 0, 0},        {3, 701, 0, 0x7326},   {3, 700, 0, 0x3326},
        {3, 600, 0, 0x1326},   {3, 530, 1, 0x0B26},   {3, 599, 0, 0x0326},   {3, 530, -1, 0x0326},
        {993, 530, 1, 0x0B26}, {996, 520, 0, 0x0126}, {3, 510, 0, 0x0026},   {3, 500, 0, 0x0006},
        {3, 499, 0, 0},        {11, 499, 0, 0x0010},  {996, 110, 0, 0x0010}, {11, 109, 0, 0},
        {4, 530, 1, 0x0326},   {4, 420, 0, 0x0006},   {4, 419, 0, 0},        {13, 701, 0, 0},
        {7, 701, 0, 0},
    };
    for (const MaskCase& c : cases) {
        EXPECT_EQ(CMConnectedQmgr::getVersionLevel(c.platform, c.level, c.subLevel), c.mask)
            << "platform " << c.platform << " level " << c.level << " sublevel " << c.subLevel;
    }
}

void add(CMAttributeSet& set, short key, int value) {
    auto* a = new CMAttribute(key, 1);
    a->setValue(value);
    set.insertIfUnique(a);
}

// A negative number or a null prefix leaves that attribute out of the set, which is a different
// input from a present 0 or an empty string.
CMAttributeSet connectAttributes(int dynamicQueues, int security, const char* prefix) {
    CMAttributeSet set;
    if (dynamicQueues >= 0) add(set, CMConnectedQmgr::kDynamicQueuesKey, dynamicQueues);
    if (security >= 0) add(set, CMConnectedQmgr::kAuthorizationKey, security);
    if (prefix != nullptr) {
        auto* a = new CMAttribute(CMConnectedQmgr::kReplyQPrefixKey, 1);
        a->setValue(prefix);
        set.insertIfUnique(a);
    }
    return set;
}

TEST(CMDirectConnectedQmgr, ConnectAttributesSetTheFlagsAndThePrefix) {
    // Only the value 1 turns a flag on: the row with 2 expects 0, the same as a zero or a missing
    // attribute.
    struct Case {
        int dynamicQueues, security;
        const char* prefix;
        int wantDynamic, wantAuthorization;
        const char* wantPrefix;
    } cases[] = {
        {1, 1, "AGENT.REPLY", 1, 1, "AGENT.REPLY"},
        {0, 0, nullptr, 0, 0, ""},
        {2, 2, "", 0, 0, ""},
        {-1, -1, nullptr, 0, 0, ""},
    };
    for (const Case& c : cases) {
        CMAttributeSet attrs = connectAttributes(c.dynamicQueues, c.security, c.prefix);
        CMDirectConnectedQmgr qm("QM1", 0, attrs, 0);
        qm.saveConnectAttributes(attrs);
        EXPECT_EQ(qm.processDynamicQueues(), c.wantDynamic);
        EXPECT_EQ(qm.supportsAuthorizationAttribute(), c.wantAuthorization);
        EXPECT_EQ(std::string(qm.getReplyQPrefix().data()), c.wantPrefix);
        EXPECT_EQ(qm.isPCFSupported(), 1);
        EXPECT_EQ(qm.isA(), 0x8FFFu);
    }
    // A version given to the constructor stays; both faces answer it.
    CMDirectConnectedQmgr given("QM1", 0x1326, CMAttributeSet(), 0);
    EXPECT_EQ(given.getVersionNumber(), 0x1326);
    EXPECT_EQ(static_cast<CMConnectedQmgr&>(given).getVersionNumber(), 0x1326);
    EXPECT_EQ(static_cast<CMConnectedCfgSys&>(given).getVersionNumber(), 0x1326);
}

TEST(CMDirectConnectedQmgr, EqualToADirectQueueManagerOrAProbeOfItsName) {
    CMDirectConnectedQmgr a("QM1", 0, CMAttributeSet(), 0);
    CMDirectConnectedQmgr b("QM1", 0, CMAttributeSet(), 0);
    CMDirectConnectedQmgr other("QM2", 0, CMAttributeSet(), 0);
    // The probe is a plain system object, not a queue manager, so a match needs only the name.
    CMConnectedCfgSys probe("QM1", 0);
    EXPECT_TRUE(a.isEqual(&b));
    EXPECT_TRUE(a.isEqual(&probe));
    EXPECT_FALSE(a.isEqual(&other));
}

TEST(CMDirectConnectedQmgr, WorkGivenToAnObjectWithoutWorkerCompletesWith706) {
    char dir[] = "/tmp/tpx-qmgr-XXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    ::setenv("TPX_ZV_LOG_NAME", (std::string(dir) + "/audit").c_str(), 1);
    {
        // The application lives in this inner block so that it is destroyed before the log setting
        // is unset and the directory deleted.
        CMAgentZVApplication app;
        // Allocated on the heap because the removal below deletes it; qm must not be used after
        // that.
        auto* qm = new CMDirectConnectedQmgr("QM1", 0, CMAttributeSet(), 0);
        ASSERT_EQ(app.defineNewConnection(*qm), 1);
        CMAgentGetResourceRequestSet* set = app.createGetResourceRequestSet("QM1", 1);
        auto* element = new qmgrtest::ReplyElement(set, &app, "");
        set->processResourceRequest(*element);
        app.definePendingRequest(*set);
        CMAgentRequest opener;
        // At removal the element can be reached both from the work list and through its pending
        // set, yet it must complete only once. The opener belongs to no set, so the work list
        // alone leads to it.
        qm->submitRequest(qmgrtest::inquiry(), element);
        qm->submitOpenRequest(nullptr, "Q", "RQM", &opener, 1);
        // Both submissions are still queued, since no worker exists to take them.
        EXPECT_EQ(qm->workListEntries(), 2);
        // Removal deletes the object; what it held completes, once.
        CMSerializedObject::dropReference(app.noLongerConnected(*qm));
        // The set stays pending after its system is gone, so the element is still alive to be read
        // here. These checks must come before the set is removed through the probe.
        EXPECT_TRUE(element->isDone());
        EXPECT_EQ(element->getReturnCode(), 706);
        EXPECT_TRUE(opener.isDone());
        EXPECT_EQ(opener.getReturnCode(), 706);
        EXPECT_EQ(set->getCfgSys(), nullptr);
        CMAgentGetResourceRequestSet probe(1, "QM1", &app);
        CMSerializedObject::dropReference(app.removePendingRequest(probe));
    }
    ::unsetenv("TPX_ZV_LOG_NAME");
    std::filesystem::remove_all(dir);
}

}  // namespace
