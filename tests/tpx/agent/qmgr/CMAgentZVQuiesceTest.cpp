// The application's drop of a quiescing queue manager: pending sets matched by key, type and
// system; elements already complete keep their codes; the systems reached through it go too,
// with their elements; removal racing reply completions takes the locks in one order.
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "CMIndirectConnectedCfgSys.h"
#include "QmgrTestSupport.h"
#include "ScopedEnv.h"

using qmgrtest::ReplyElement;

namespace {

class Quiesce : public ::testing::Test {
  protected:
    Quiesce() : dir_(makeDir()), log_("TPX_ZV_LOG_NAME", (dir_ + "/audit").c_str()) {}
    ~Quiesce() override { std::filesystem::remove_all(dir_); }
    static std::string makeDir() {
        char dir[] = "/tmp/tpx-quiesce-XXXXXX";
        return ::mkdtemp(dir) != nullptr ? dir : "/tmp";
    }
    ReplyElement* element(const char* system, int key, CMAgentResourceRequestSet** setOut) {
        CMAgentGetResourceRequestSet* set = app_->createGetResourceRequestSet(system, key);
        auto* e = new ReplyElement(set, app_.get(), "");
        set->processResourceRequest(*e);
        app_->definePendingRequest(*set);
        if (setOut != nullptr) *setOut = set;
        return e;
    }
    std::string dir_;
    ScopedEnv log_;
    std::unique_ptr<CMAgentZVApplication> app_ = std::make_unique<CMAgentZVApplication>();
};

TEST_F(Quiesce, LookUpDropsTheQuiescingQueueManagerAndWhatIsReachedThroughIt) {
    auto* qm = new CMDirectConnectedQmgr("QM1", 0, CMAttributeSet(), 0);
    ASSERT_EQ(app_->defineNewConnection(*qm), 1);
    auto* remote = new CMIndirectConnectedCfgSys("RQM", 0, qm);
    ASSERT_EQ(app_->defineNewConnection(*remote), 1);
    auto* other = new CMDirectConnectedQmgr("QM2", 0, CMAttributeSet(), 0);
    ASSERT_EQ(app_->defineNewConnection(*other), 1);

    CMAgentResourceRequestSet* qmSet = nullptr;
    ReplyElement* finished = element("QM1", 5, &qmSet);
    finished->setRequestComplete();  // its results wait for their fetch
    auto* waiting = new ReplyElement(qmSet, app_.get(), "");
    qmSet->processResourceRequest(*waiting);
    ReplyElement* second = element("QM1", 6, nullptr);
    ReplyElement* onRemote = element("RQM", 7, nullptr);
    CMAgentResourceRequestSet* otherSet = nullptr;
    ReplyElement* elsewhere = element("QM2", 5, &otherSet);

    // Not quiescing: the look-up changes nothing and finds the set of that system.
    EXPECT_EQ(app_->locatePendingRequest(5, "QM2", CMAgentRequest::GetResourceRequestSet),
              otherSet);
    EXPECT_EQ(app_->locatePendingRequest(5, "QM1", CMAgentRequest::GetResourceRequestSet), qmSet);
    EXPECT_EQ(app_->locatePendingRequest(5, "QM1", CMAgentRequest::UpdateResourceRequestSet),
              nullptr);
    EXPECT_EQ(app_->getNumConnections(), 3);

    qm->setQuiesceDetected();
    EXPECT_EQ(app_->locatePendingRequest(5, "QM1", CMAgentRequest::GetResourceRequestSet), qmSet);
    EXPECT_EQ(app_->findConnection("QM1"), nullptr);
    EXPECT_EQ(app_->findConnection("RQM"), nullptr);
    EXPECT_NE(app_->findConnection("QM2"), nullptr);
    EXPECT_EQ(finished->getReturnCode(), 0);
    for (ReplyElement* e : {waiting, second, onRemote}) {
        EXPECT_TRUE(e->isDone());
        EXPECT_EQ(e->getReturnCode(), 706);
    }
    EXPECT_TRUE(qmSet->isDone());
    EXPECT_EQ(qmSet->getCfgSys(), nullptr);
    EXPECT_FALSE(elsewhere->isDone());
    EXPECT_NE(otherSet->getCfgSys(), nullptr);
    // A set whose system is gone takes no part in a later removal.
    CMSerializedObject::dropReference(app_->noLongerConnected(*other));
    EXPECT_TRUE(elsewhere->isDone());
    for (int key : {5, 5, 6, 7}) {
        CMAgentGetResourceRequestSet probe(key, "", app_.get());
        CMSerializedObject::dropReference(app_->removePendingRequest(probe));
    }
}

TEST_F(Quiesce, RemovalRacingCompletionsOfTheSameElements) {
    // Completions take element then set; the removal must never hold the application lock
    // or a set's lock while it takes an element's.
    for (int round = 0; round < 20; ++round) {
        auto* qm = new CMDirectConnectedQmgr("QM1", 0, CMAttributeSet(), 0);
        ASSERT_EQ(app_->defineNewConnection(*qm), 1);
        std::vector<ReplyElement*> elements;
        CMAgentResourceRequestSet* set = nullptr;
        elements.push_back(element("QM1", round, &set));
        for (int i = 0; i < 20; ++i) {
            auto* e = new ReplyElement(set, app_.get(), "");
            set->processResourceRequest(*e);
            elements.push_back(e);
        }
        std::thread completer([&] {
            for (ReplyElement* e : elements) CMConnectedQmgr::completeOnce(*e, 2);
        });
        CMSerializedObject::dropReference(app_->noLongerConnected(*qm));
        completer.join();
        int completed = 0;
        for (ReplyElement* e : elements) {
            EXPECT_TRUE(e->isDone());
            int rc = e->getReturnCode();
            EXPECT_TRUE(rc == 2 || rc == 706) << rc;
            ++completed;
        }
        EXPECT_EQ(set->getCompletedCount(), completed);
        CMAgentGetResourceRequestSet probe(round, "", app_.get());
        CMSerializedObject::dropReference(app_->removePendingRequest(probe));
    }
}

}  // namespace
