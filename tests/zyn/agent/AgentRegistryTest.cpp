// The application's three registries: connections with the removal cascade, pending
// request sets and partial requests, and the walks over them.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CMAgentConnectRequest.h"
#include "CMAgentResourceRequestSet.h"
#include "CMConnectedCfgSys.h"
#include "CMDirectConnectedCfgSys.h"
#include "CMIndirectConnectedCfgSys.h"
#include "CMPartialAgentRequest.h"
#include "TestAgentApplication.h"

namespace {

// GoogleTest builds a new fixture for each test, so the registries start empty. Whatever is still
// registered at the end is released with the application.
class AgentRegistryTest : public testing::Test {
  protected:
    TestAgentApplication app_;
};

TEST_F(AgentRegistryTest, ConnectionsAreFoundByExactNameAndDefinedOnce) {
    CMDirectConnectedCfgSys* qm1 = app_.connect("QM1", 7);
    ASSERT_NE(qm1, nullptr);
    EXPECT_EQ(app_.findConnection("QM1"), qm1);
    // The cast selects the const overload, which must find the very same object.
    EXPECT_EQ(static_cast<const CMAgentApplication&>(app_).findConnection("QM1"), qm1);
    EXPECT_EQ(app_.findConnection("qm1"), nullptr);  // names are case-sensitive
    EXPECT_EQ(app_.findConnection("QM2"), nullptr);

    // A local object can be passed here only because the name is taken. An accepted system would
    // belong to the registry, which must not own something on the stack.
    CMDirectConnectedCfgSys second("QM1", 9);
    EXPECT_EQ(app_.defineNewConnection(second), 0);  // refused: the caller keeps it
    // Version 7, not 9, shows that the refused definition did not replace the first one.
    EXPECT_EQ(app_.findConnection("QM1")->getVersionNumber(), 7);
    EXPECT_EQ(app_.getNumConnections(), 1);

    app_.noLongerConnected(RWCString("NOSUCH"));  // nothing to do
    EXPECT_EQ(app_.getNumConnections(), 1);
    app_.noLongerConnected(RWCString("QM1"));
    EXPECT_EQ(app_.findConnection("QM1"), nullptr);
    EXPECT_EQ(app_.getNumConnections(), 0);
}

TEST_F(AgentRegistryTest, RemovingADirectSystemRemovesTheSystemsReachedThroughIt) {
    CMDirectConnectedCfgSys* hub = app_.connect("HUB");
    app_.connect("OTHER");
    ASSERT_NE(app_.connectThrough("R1", "HUB"), nullptr);
    ASSERT_NE(app_.connectThrough("R2", "HUB"), nullptr);
    ASSERT_NE(app_.connectThrough("R3", "OTHER"), nullptr);
    // Each system reached through the hub raises its count by one; R3 hangs on OTHER and does not
    // show here.
    EXPECT_EQ(hub->getConnectCount(), 2);

    // The probe serves only as a name to match. The call returns the registered object, not the
    // probe, together with a reference that the caller must drop.
    CMConnectedCfgSys probe("HUB", 0);
    CMConnectedCfgSys* removed = app_.noLongerConnected(probe);
    ASSERT_EQ(removed, hub);
    EXPECT_EQ(hub->getConnectCount(), 0);
    EXPECT_EQ(app_.findConnection("R1"), nullptr);
    EXPECT_EQ(app_.findConnection("R2"), nullptr);
    EXPECT_NE(app_.findConnection("R3"), nullptr);
    EXPECT_NE(app_.findConnection("OTHER"), nullptr);
    // Five systems were registered. HUB, R1 and R2 are gone, which leaves OTHER and R3.
    EXPECT_EQ(app_.getNumConnections(), 2);
    // Releases the reference handed over by the removal. The hub pointer refers to the same object
    // and must not be used after this.
    CMSerializedObject::dropReference(removed);

    EXPECT_EQ(app_.noLongerConnected(probe), nullptr);  // a second removal finds nothing
}

TEST_F(AgentRegistryTest, CascadeEndsWhenAnAttachedSystemIsNotRegistered) {
    CMDirectConnectedCfgSys* hub = app_.connect("HUB");
    ASSERT_NE(app_.connectThrough("R1", "HUB"), nullptr);
    // Attached to the hub but never registered: the count can never reach 0 by removal.
    auto* stray = new CMIndirectConnectedCfgSys("STRAY", 0, hub);
    EXPECT_EQ(hub->getConnectCount(), 2);

    // That this call returns at all is part of the check: a cascade repeating until the count is 0
    // would go on forever, because the stray system cannot be found in the registry.
    CMConnectedCfgSys* removed = app_.noLongerConnected(*hub);
    ASSERT_EQ(removed, hub);
    EXPECT_EQ(app_.getNumConnections(), 0);
    // R1 was detached by the cascade, so the one left is the stray system.
    EXPECT_EQ(hub->getConnectCount(), 1);
    CMSerializedObject::dropReference(removed);
    // The stray system still holds the hub; detaching it afterwards is safe.
    EXPECT_EQ(stray->getConnectedSys(), hub);
    EXPECT_EQ(hub->getConnectCount(), 1);
    // Deleted directly, since the registry never owned it. This must come last, as it gives up the
    // remaining hold on the hub.
    delete stray;
}

TEST_F(AgentRegistryTest, AFoundSystemOutlivesItsRemovalWhileReferenced) {
    app_.connect("QM1", 3);
    // Unlike findConnection, this look-up adds a reference for the caller, which is what keeps the
    // object alive past its removal and has to be dropped later.
    CMConnectedCfgSys* held = app_.findConnectionHeld("QM1");
    ASSERT_NE(held, nullptr);
    // Built before the removal, because the name is looked up in the registry and would no longer
    // be found afterwards.
    CMAgentConnectRequest request("QM1", &app_);  // keeps its target too
    app_.noLongerConnected(RWCString("QM1"));
    EXPECT_EQ(app_.findConnection("QM1"), nullptr);
    EXPECT_EQ(held->getName(), RWCString("QM1"));
    EXPECT_EQ(request.getCfgSys(), held);
    // From here on only the request keeps the system alive, so the version read below proves that
    // it holds a reference of its own.
    CMSerializedObject::dropReference(held);
    EXPECT_EQ(request.getCfgSys()->getVersionNumber(), 3);
}

TEST_F(AgentRegistryTest, RemovalEndsTheWorkPendingOnTheSystemsItRemoves) {
    app_.connect("HUB");
    app_.connect("OTHER");
    app_.connectThrough("R1", "HUB");
    TestAgentApplication::ElementScript deferred;
    // Keeps the elements from finishing while they are being processed. Otherwise the sets would
    // already be done and the removal would have nothing to end.
    deferred.completeInProcess = false;
    app_.setElementScript(deferred);
    struct Target {
        const char* system;
        int key;
        CMAgentGetResourceRequestSet* set = nullptr;
    } targets[] = {{"R1", 1}, {"HUB", 2}, {"OTHER", 3}};
    // Each set is registered as pending before its element is started, so the removal can find it
    // with work still open.
    for (Target& t : targets) {
        t.set = app_.createGetResourceRequestSet(t.system, t.key);
        app_.definePendingRequest(*t.set);
        t.set->processResourceRequest(
            *app_.createGetResourceRequest(t.set, "Q.A", 101, 1, "user", nullptr));
        ASSERT_EQ(t.set->isDone(), 0);
    }

    // Through the agent's override: the cascade re-enters it, under the same registry lock.
    app_.noLongerConnected(RWCString("HUB"));
    for (Target& t : targets) {
        SCOPED_TRACE(t.system);
        // R1 ends along with HUB because it is reached through it; OTHER has no tie to the hub and
        // its work goes on.
        bool ended = std::string(t.system) != "OTHER";
        EXPECT_EQ(t.set->isDone(), ended ? 1 : 0);
        EXPECT_EQ(t.set->getCfgSys() == nullptr, ended);
        auto* element = static_cast<CMAgentResourceRequest*>(t.set->getPendingElements().first());
        // Work cut short by the removal carries return code 706, while the untouched element still
        // has 0.
        EXPECT_EQ(element->getReturnCode(), ended ? 706 : 0);
    }
    EXPECT_EQ(app_.getNumConnections(), 1);
    EXPECT_EQ(app_.outstanding().size(), 1u);
}

TEST_F(AgentRegistryTest, RemoveAndDestroyAllConnectionsEmptiesTheRegistry) {
    app_.connect("A");
    app_.connectThrough("A1", "A");
    app_.connect("B");
    app_.connectThrough("B1", "B");
    // Each direct system still has an attached one, so emptying the registry has to cope with
    // systems that depend on each other.
    app_.removeAndDestroyAllConnections();
    EXPECT_EQ(app_.getNumConnections(), 0);
    EXPECT_EQ(app_.findConnection("B1"), nullptr);
}

TEST_F(AgentRegistryTest, PendingSetsAreFoundByKeyOnly) {
    app_.connect("QM1");
    CMAgentGetResourceRequestSet* get = app_.createGetResourceRequestSet("QM1", 11);
    // QM2 was never connected, so this set is created without a target system but can still be
    // registered and found by its key.
    CMAgentUpdateResourceRequestSet* update = app_.createUpdateResourceRequestSet("QM2", 12);
    // A null system asks whether any set at all is pending.
    EXPECT_EQ(app_.isResourceRequestPending(nullptr), 0);
    app_.definePendingRequest(*get);
    app_.definePendingRequest(*update);
    EXPECT_EQ(app_.isResourceRequestPending(nullptr), 1);

    // Another system and another type still find the set with that key.
    EXPECT_EQ(app_.locatePendingRequest(11, "ELSEWHERE", CMAgentRequest::UpdateResourceRequestSet),
              get);
    EXPECT_EQ(app_.locatePendingRequest(12, "QM1", CMAgentRequest::GetResourceRequestSet), update);
    EXPECT_EQ(app_.locatePendingRequest(13, "QM1", CMAgentRequest::GetResourceRequestSet), nullptr);

    // Aimed at: the same object as the set's target; the set for QM2 has none.
    EXPECT_EQ(app_.isResourceRequestPending(app_.findConnection("QM1")), 1);
    // Same name but a different object, so nothing is found. This differs from removing a
    // connection, where a probe with the same name is enough.
    CMConnectedCfgSys qm1Probe("QM1", 0);
    EXPECT_EQ(app_.isResourceRequestPending(&qm1Probe), 0);

    // A third set type with an empty system name: only the key 11 matters for finding the set to
    // remove.
    CMAgentResourceActionRequestSet probe(11, "", nullptr);
    EXPECT_EQ(app_.removePendingRequest(probe), get);
    EXPECT_EQ(app_.removePendingRequest(probe), nullptr);
    // Removal passes the set to the caller, who must give up the reference; the pointer is not
    // used again.
    CMSerializedObject::dropReference(get);
    EXPECT_EQ(app_.isResourceRequestPending(app_.findConnection("QM1")), 0);
    EXPECT_EQ(app_.getNumPendingRequests(), 1);  // the update set dies with the application
}

TEST_F(AgentRegistryTest, PartialRequestsAreTakenOutByTheirKeyPair) {
    // The registry takes over each new object. The pairs (5,1), (5,2) and (6,1) overlap in both
    // halves, so matching on one half alone would pick a wrong entry.
    app_.savePartialAgentRequest(*new CMPartialAgentRequest(5, 1, "Q.A", 101));
    app_.savePartialAgentRequest(*new CMPartialAgentRequest(5, 2, "Q.B", 102));
    app_.savePartialAgentRequest(*new CMPartialAgentRequest(6, 1, "Q.C", 103));
    // The second half 1 occurs twice in the registry, yet without a first half of 7 there is no
    // match.
    EXPECT_EQ(app_.getPartialAgentRequest(7, 1), nullptr);

    CMPartialAgentRequest* b = app_.getPartialAgentRequest(5, 2);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->getResourceName(), RWCString("Q.B"));
    EXPECT_EQ(app_.getPartialAgentRequest(5, 2), nullptr);  // taken out: the caller owns it
    delete b;
    EXPECT_EQ(app_.getNumPartialRequests(), 2);  // the rest die with the application
}

TEST_F(AgentRegistryTest, WalksStopAtTheFirstCallbackAnsweringOne) {
    int calls = 0;
    // Answers 2 on purpose: a value that is neither 0 nor 1 must not stop the walk.
    auto count = [](CMSerializedObject*, void* arg) {
        ++*static_cast<int*>(arg);
        return 2;
    };
    auto stop = [](CMSerializedObject*, void* arg) {
        ++*static_cast<int*>(arg);
        return 1;
    };
    // With nothing registered the callback is never run and the walk answers 0.
    EXPECT_EQ(app_.forEachConnection(count, &calls), 0);
    EXPECT_EQ(app_.forEachRequest(count, &calls), 0);
    EXPECT_EQ(calls, 0);

    app_.connect("A");
    app_.connect("B");
    app_.connect("C");
    // All three systems are visited and the callback's 2 comes back as the result of the walk.
    EXPECT_EQ(app_.forEachConnection(count, &calls), 2);
    EXPECT_EQ(calls, 3);
    calls = 0;
    // The first answer of 1 ends the walk and is passed on, so the other two systems are not
    // visited.
    EXPECT_EQ(app_.forEachConnection(stop, &calls), 1);
    EXPECT_EQ(calls, 1);

    // A callback may change the registry it walks.
    struct Ctx {
        TestAgentApplication* app;
        std::vector<std::string> seen;
    } ctx{&app_, {}};
    // A lambda without captures gets its state through the void pointer, so the context carries
    // both the application and the names seen.
    auto remover = [](CMSerializedObject* o, void* arg) {
        auto* c = static_cast<Ctx*>(arg);
        std::string name = static_cast<CMConnectedCfgSys*>(o)->getName().data();
        c->seen.push_back(name);
        // Takes B out while the walk is still at A, before its turn has come.
        if (name == "A") c->app->noLongerConnected(RWCString("B"));
        return 0;
    };
    EXPECT_EQ(app_.forEachConnection(remover, &ctx), 0);
    // B must be left out, as it is no longer registered, and the walk must still go on to C.
    EXPECT_EQ(ctx.seen, (std::vector<std::string>{"A", "C"}));
}

}  // namespace
