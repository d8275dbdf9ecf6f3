// Requests, request sets with their elements, and results.
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "CMAgentCommandRequest.h"
#include "CMAgentConnectRequest.h"
#include "CMAgentDiscoveryRequest.h"
#include "CMAgentPropertiesRequest.h"
#include "CMAgentResourceRequest.h"
#include "CMAgentResourceRequestSet.h"
#include "CMAgentResourceResult.h"
#include "CMCollectableString.h"
#include "TestAgentApplication.h"

namespace {

using Script = TestAgentApplication::ElementScript;

// QM1 is registered at version 5 before each test, so a set built for QM1 finds a target system.
class AgentRequestTest : public testing::Test {
  protected:
    void SetUp() override { app_.connect("QM1", 5); }

    // A registered get set for QM1 (or the given system).
    CMAgentGetResourceRequestSet* newSet(int key, const char* system = "QM1") {
        // Registration is what lets locatePendingRequestForSubmit and removePendingRequest find
        // the set later. No test deletes a set obtained here; a test that takes one out of the
        // registry gives up its reference with dropReference.
        CMAgentGetResourceRequestSet* set = app_.createGetResourceRequestSet(system, key);
        app_.definePendingRequest(*set);
        return set;
    }
    void submit(CMAgentGetResourceRequestSet* set, int correlatorId) {
        // The element joins the set's pending elements and its process method runs inside
        // processResourceRequest. With the default script it is complete before submit returns;
        // with completeInProcess false it is left outstanding.
        CMAgentResourceRequest* element =
            app_.createGetResourceRequest(set, "Q.*", 101, correlatorId, "user", nullptr);
        set->processResourceRequest(*element);
    }

    TestAgentApplication app_;
};

// Systems are looked up by exact name, so qm1 misses QM1 and gets the same return code 4 and
// version 0 as the unknown QM9.
TEST_F(AgentRequestTest, ConnectRequestReportsWhetherTheSystemIsRegistered) {
    struct Case {
        const char* name;
        int rc;
        int version;
    } cases[] = {{"QM1", 0, 5}, {"QM9", 4, 0}, {"qm1", 4, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CMAgentConnectRequest* request = app_.createConnectionRequest(c.name);
        EXPECT_EQ(request->getRequestType(), CMAgentRequest::ConnectRequest);
        request->process();
        request->waitForRequestToFinish();  // already done: returns at once
        EXPECT_EQ(request->isDone(), 1);
        EXPECT_EQ(request->getReturnCode(), c.rc);
        EXPECT_EQ(request->getReasonCode(), 0);
        EXPECT_EQ(request->getVersion(), c.version);
        delete request;
    }
}

// Calls process directly on each kind of request, without a set; the discovery names and command
// codes are whatever the test stored in the application beforehand.
TEST_F(AgentRequestTest, SimpleRequestsCarryTheirTypesAndScriptedAnswers) {
    app_.setDiscoveryNames({"QM1", "QM2"});
    std::unique_ptr<CMAgentDiscoveryRequest> discovery(app_.createDiscoveryRequest());
    EXPECT_EQ(discovery->getRequestType(), CMAgentRequest::DiscoveryRequest);
    discovery->process();
    discovery->waitForRequestToFinish();
    ASSERT_EQ(discovery->getConfiguredSystemNames().entries(), 2u);
    EXPECT_EQ(*static_cast<RWCollectableString*>(discovery->getConfiguredSystemNames().first()),
              RWCString("QM1"));

    // Kind 1 yields one attribute set built from the application's properties text. For kind 2 the
    // request completes without adding a set.
    for (int kind : {1, 2}) {
        std::unique_ptr<CMAgentPropertiesRequest> properties(app_.createPropertiesRequest(kind));
        EXPECT_EQ(properties->getRequestType(), CMAgentRequest::PropertiesRequest);
        properties->process();
        EXPECT_EQ(properties->getAttributeSets().entries(), kind == 1 ? 1u : 0u);
    }

    // The command request reads this pair when process runs, so it has to be in place before
    // process, not before the request is created.
    app_.setCommandResult(725, 3);
    CMAttributeSet attributes;
    std::unique_ptr<CMAgentCommandRequest> command(
        app_.createSystemCommandRequest("QM1", "HUB", 4, attributes));
    EXPECT_EQ(command->getRequestType(), CMAgentRequest::SystemCommandRequest);
    EXPECT_EQ(command->getCommandType(), 4);
    EXPECT_EQ(command->getSystemName(), RWCString("QM1"));
    EXPECT_EQ(command->getIntermediateSystemName(), RWCString("HUB"));
    command->process();
    EXPECT_EQ(command->getReturnCode(), 725);
    EXPECT_EQ(command->getReasonCode(), 3);
}

// Repeating the round gives both orders a chance to occur: the wait may begin before or after
// setRequestComplete. In either case it must return, and the code set by the other thread must be
// visible.
TEST_F(AgentRequestTest, WaitReturnsOnceAnotherThreadCompletesTheRequest) {
    for (int round = 0; round < 20; ++round) {
        CMAgentRequest request(CMAgentRequest::DiscoveryRequest, &app_);
        std::thread completer([&] {
            // The code goes in before completion, because the waiting thread reads it as soon as
            // its wait ends.
            request.setReturnCode(round);
            request.setRequestComplete();
        });
        request.waitForRequestToFinish();
        EXPECT_EQ(request.isDone(), 1);
        EXPECT_EQ(request.getReturnCode(), round);
        // The request lives for one loop pass, so the thread using it must be joined before it
        // goes out of scope.
        completer.join();
    }
}

// Being done can be taken back. With one of one elements complete the set is done, a second
// outstanding element opens it again, and completing that one makes it done with a count of 2.
TEST_F(AgentRequestTest, SetIsDoneWhenEveryElementAddedSoFarHasCompleted) {
    CMAgentGetResourceRequestSet* set = newSet(1);
    EXPECT_EQ(set->getRequestType(), CMAgentRequest::GetResourceRequestSet);
    submit(set, 1);  // completes inside process
    EXPECT_EQ(set->isDone(), 1);

    // With completeInProcess false, startElement parks the element in the outstanding list, so the
    // test decides when and from which thread it finishes.
    app_.setElementScript(Script{false, 0, 0, {}});
    submit(set, 2);
    EXPECT_EQ(set->isDone(), 0);  // re-opened by the new element
    ASSERT_EQ(app_.outstanding().size(), 1u);

    std::thread worker([&] {
        // The codes 8 and 9 come from this call; the script's own codes apply only to elements
        // completed inside process.
        EXPECT_TRUE(app_.complete(2, 8, 9, {{"Q.A", 101, "<1;0;1;x;>"}, {"Q.B", 101, ""}}));
    });
    worker.join();
    EXPECT_EQ(set->isDone(), 1);
    EXPECT_EQ(set->getCompletedCount(), 2);

    // Pending elements keep the order of submission, so the last one is the element with
    // correlator id 2.
    auto* second = static_cast<CMAgentResourceRequest*>(set->getPendingElements().last());
    EXPECT_EQ(second->getReturnCode(), 8);
    EXPECT_EQ(second->getReasonCode(), 9);
    ASSERT_EQ(second->getResults().entries(), 2u);  // in arrival order
    auto* first = static_cast<CMAgentResourceResult*>(second->getResults().first());
    EXPECT_EQ(first->getResourceName(), RWCString("Q.A"));
    EXPECT_EQ(first->getResourceType().getType(), 101);
    EXPECT_EQ(first->getAttributes().entries(), 1u);
}

// The set has no target system, so startElement ends the element with 444 before it looks at the
// script.
TEST_F(AgentRequestTest, ElementOfASetWithoutTargetCompletesWith444) {
    CMAgentGetResourceRequestSet* set = newSet(2, "NOTCONNECTED");
    EXPECT_EQ(set->getCfgSys(), nullptr);
    submit(set, 1);
    EXPECT_EQ(set->isDone(), 1);
    auto* element = static_cast<CMAgentResourceRequest*>(set->getPendingElements().first());
    EXPECT_EQ(element->getReturnCode(), 444);
}

// Protects the set's completion count. If the repeated call were counted, two completions would
// match two elements and the set would look done while element 2 is still outstanding.
TEST_F(AgentRequestTest, ASecondCompletionOfAnElementIsIgnored) {
    app_.setElementScript(Script{false, 0, 0, {}});
    CMAgentGetResourceRequestSet* set = newSet(3);
    submit(set, 1);
    submit(set, 2);
    auto* first = static_cast<CMAgentResourceRequest*>(set->getPendingElements().first());
    // complete drops the reference of the outstanding list. The set still holds the element, so
    // first stays usable for the second completion.
    ASSERT_TRUE(app_.complete(1, 706, 0));
    first->setRequestComplete();  // e.g. a late reply after the element was ended
    EXPECT_EQ(set->isDone(), 0);  // one of two elements only
    EXPECT_EQ(set->getCompletedCount(), 1);
    ASSERT_TRUE(app_.complete(2, 0, 0));
    EXPECT_EQ(set->isDone(), 1);
    // The set stays completable when it grows again.
    app_.setElementScript(Script{});
    // The default script completes element 3 in process, so the set, grown from two elements to
    // three, is done again when submit returns.
    submit(set, 3);
    EXPECT_EQ(set->isDone(), 1);
}

// An element can outlive its set if someone holds a reference to it. Results and completions
// arriving then must not reach the freed set, and the return code from the first completion, 706,
// has to stay.
TEST_F(AgentRequestTest, ALateCompletionAfterTheSetIsGoneTouchesNothing) {
    app_.setElementScript(Script{false, 0, 0, {}});
    CMAgentGetResourceRequestSet* set = newSet(6);
    submit(set, 1);
    auto* element = static_cast<CMAgentResourceRequest*>(set->getPendingElements().first());
    // This reference keeps the element alive once the set below is given up.
    element->addReference();  // a worker that may still answer
    ASSERT_TRUE(app_.complete(1, 706, 0));
    ASSERT_EQ(set->isDone(), 1);
    // removePendingRequest hands the set over to the caller, and dropping that reference frees it
    // because nothing else holds one.
    CMSerializedObject::dropReference(app_.removePendingRequest(*set));  // fetched and gone

    element->newResult(*new CMAgentResourceResult("LATE", 1, CMAttributeSet()));
    element->setRequestComplete();
    EXPECT_EQ(element->getReturnCode(), 706);
    // Pairs with the addReference above.
    CMSerializedObject::dropReference(element);
}

// Four threads complete 64 elements of one set while another polls isDone. The set may turn done
// only with the last element, and the count must reach 64 with no update lost.
TEST_F(AgentRequestTest, ElementsCompletedConcurrentlyCompleteTheSetOnce) {
    constexpr int kElements = 64;
    app_.setElementScript(Script{false, 0, 0, {}});
    CMAgentGetResourceRequestSet* set = newSet(4);
    for (int i = 1; i <= kElements; ++i) submit(set, i);
    // Elements are parked in the calling thread, so the count is already reached and the wait
    // returns at once. From here on each complete call can find its element.
    ASSERT_TRUE(app_.waitForOutstanding(kElements));

    std::atomic<bool> sawDoneEarly{false};
    std::atomic<int> completed{0};
    std::thread poller([&] {
        while (completed.load() < kElements) {
            // The counter is read again after isDone. If the last worker raised it in between, a
            // done set is legitimate; testing the counter first and isDone second would report
            // false alarms.
            if (set->isDone() != 0 && completed.load() < kElements) sawDoneEarly = true;
        }
    });
    std::vector<std::thread> workers;
    for (int w = 0; w < 4; ++w) {
        workers.emplace_back([&, w] {
            // Worker w takes every fourth id from 1 + w: worker 0 has 1, 5, up to 61, and worker 3
            // has 4, 8, up to 64. No id is shared or left out, so every complete call must
            // succeed.
            for (int i = 1 + w; i <= kElements; i += 4) {
                // Before completing: the last completion makes the set done.
                completed.fetch_add(1);
                EXPECT_TRUE(app_.complete(4, i, 0, 0, {{"R", 1, ""}}));
                static_cast<void>(w);
            }
        });
    }
    for (std::thread& t : workers) t.join();
    poller.join();
    EXPECT_FALSE(sawDoneEarly.load());
    EXPECT_EQ(set->isDone(), 1);
    EXPECT_EQ(set->getCompletedCount(), kElements);
}

// Plays a race between a submit and a fetch step by step in one thread. Locating a set for submit
// both opens it and takes a reference; endSubmit undoes the first and dropReference the second.
TEST_F(AgentRequestTest, ASubmitKeepsItsSetOpenAndAliveAgainstAFetchThatRemovesIt) {
    CMAgentGetResourceRequestSet* set = newSet(5);
    submit(set, 1);
    ASSERT_EQ(set->isDone(), 1);

    CMAgentResourceRequestSet* held =
        app_.locatePendingRequestForSubmit(5, "QM1", CMAgentRequest::GetResourceRequestSet);
    ASSERT_EQ(held, set);
    EXPECT_EQ(held->isDone(), 0);  // a fetch now sees more work to come

    // A fetch that removes and gives up the set meanwhile does not free it under the submit.
    CMAgentResourceRequestSet* removed = app_.removePendingRequest(*held);
    ASSERT_EQ(removed, held);
    // This gives up the registry's reference. The one taken by the locate call remains, so held
    // can still be used below.
    CMSerializedObject::dropReference(removed);

    CMAgentResourceRequest* element =
        app_.createGetResourceRequest(set, "Q.B", 101, 2, "user", nullptr);
    held->processResourceRequest(*element);
    // Both elements have completed by now, yet the set stays open because the submit has not been
    // ended.
    EXPECT_EQ(held->isDone(), 0);
    // The submit is ended while its reference is still held; dropping the reference first would
    // free the set before this call.
    held->endSubmit();
    EXPECT_EQ(held->isDone(), 1);
    EXPECT_EQ(held->getPendingElements().entries(), 2u);
    CMSerializedObject::dropReference(held);  // the last reference frees the set
}

// Sets compare by key alone, so a and b are equal although their class and system differ. Elements
// compare by correlator id and set, while name, type, user and kind play no part.
TEST_F(AgentRequestTest, IdentityOfSetsAndElements) {
    CMAgentGetResourceRequestSet a(7, "QM1", nullptr);
    CMAgentUpdateResourceRequestSet b(7, "QM2", nullptr);
    CMAgentResourceActionRequestSet c(8, "QM1", nullptr);
    EXPECT_TRUE(a.isEqual(&b));
    EXPECT_FALSE(a.isEqual(&c));
    EXPECT_EQ(b.getRequestType(), CMAgentRequest::UpdateResourceRequestSet);
    EXPECT_EQ(c.getRequestType(), CMAgentRequest::ResourceActionRequestSet);

    CMAttributeSet none;
    CMAgentResourceRequest e1("R", 1, 3, "u", CMAgentResourceRequest::Get, &a, nullptr, none,
                              nullptr);
    CMAgentResourceRequest e2("R", 1, 3, "u", CMAgentResourceRequest::Get, &b, nullptr, none,
                              "QUAL");
    CMAgentResourceRequest e3("X", 2, 3, "v", CMAgentResourceRequest::Alter, &a, nullptr, none,
                              nullptr);
    // Sets a and b are themselves equal by key, so this result shows that an element's comparison
    // does not rest on isEqual of the sets.
    EXPECT_FALSE(e1.isEqual(&e2));  // same correlator id, other set
    EXPECT_TRUE(e1.isEqual(&e3));
    EXPECT_FALSE(e1.isEqual(&a));
    // A null qualifier reads back as an empty string, not as a null pointer.
    EXPECT_EQ(e1.getResourceQualifier(), RWCString(""));
    EXPECT_EQ(e2.getResourceQualifier(), RWCString("QUAL"));
    EXPECT_EQ(e1.isA(), 0x7EFEu);
    EXPECT_EQ(a.isA(), 0x7EFCu);

    // A copy takes over correlator id, set and qualifier, and starts out not done.
    CMAgentResourceRequest copy(e2);
    EXPECT_EQ(copy.correlatorId(), 3);
    EXPECT_EQ(copy.getRequestSet(), &b);
    EXPECT_EQ(copy.getResourceQualifier(), RWCString("QUAL"));
    EXPECT_EQ(copy.isDone(), 0);
}

TEST_F(AgentRequestTest, FactoriesGiveElementsTheirKinds) {
    CMAgentUpdateResourceRequestSet* update = app_.createUpdateResourceRequestSet("QM1", 9);
    CMAgentResourceActionRequestSet* action = app_.createResourceActionRequestSet("QM1", 10);
    CMAttributeSet attributes("<1;0;1;v;>", 1);
    // The element is never passed to processResourceRequest, so no set holds it and the test owns
    // it through the unique_ptr.
    std::unique_ptr<CMAgentResourceRequest> alter(app_.createUpdateResourceRequest(
        update, "Q.A", 101, 1, "u", attributes, CMAgentResourceRequest::Alter, "q"));
    std::unique_ptr<CMAgentResourceRequest> act(
        app_.createResourceActionRequest(action, "Q.A", 101, 2, "u", attributes, 17, nullptr));
    EXPECT_EQ(alter->getKind(), CMAgentResourceRequest::Alter);
    EXPECT_EQ(alter->getAttributes().entries(), 1u);
    EXPECT_EQ(act->getKind(), CMAgentResourceRequest::ResourceAction);
    EXPECT_EQ(act->getRequestType(), CMAgentRequest::ResourceRequest);
    // The overriding factories record elements in the order of creation, so index 1 is the action
    // with type 17.
    ASSERT_EQ(app_.elements().size(), 2u);
    EXPECT_EQ(app_.elements()[1].actionType, 17);

    // The base application's element factories.
    CMAgentApplication& base = app_;
    // The qualified name bypasses virtual dispatch. A plain call through base would reach the
    // override in TestAgentApplication again.
    std::unique_ptr<CMAgentResourceRequest> plain(
        base.CMAgentApplication::createResourceActionRequest(action, "Q.A", 101, 3, "u", attributes,
                                                             17, nullptr));
    EXPECT_EQ(plain->getKind(), CMAgentResourceRequest::ResourceAction);
    std::unique_ptr<CMAgentResourceRequest> get(
        base.CMAgentApplication::createGetResourceRequest(nullptr, "Q.A", 101, 4, "u", "x"));
    EXPECT_EQ(get->getKind(), CMAgentResourceRequest::Get);
    EXPECT_EQ(get->getAttributes().entries(), 0u);
    // These sets were never registered as pending, so the test deletes them itself.
    delete update;
    delete action;
}

}  // namespace
