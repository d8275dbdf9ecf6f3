// Gets end to end against simulated queue managers through real proxies and workers: on a
// direct queue manager (PCF), and on a queue manager reached through it (PCF and command
// text), with its version check answering, not answering and behind a stopped link, its
// failures, its removal together with the direct queue manager, and the end of the
// application while a get's replies are being handed out.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "CMAgentResourceResult.h"
#include "CMAgentZVGetResourceRequest.h"
#include "CMAttribute.h"
#include "CMIndirectConnectedQmgr.h"
#include "QmgrTestSupport.h"

using tpxtest::eventually;

namespace {

// What a held get saw; it outlives the element.
struct HeldGetLog {
    std::mutex mutex;
    std::condition_variable changed;
    bool firstReply = false;
    int completedWith = 0;  // the return code of the element's completion
    bool releasedByTheEnd = false;
    int destroyed = 0;

    template <class F>
    bool waitFor(F condition) {
        std::unique_lock<std::mutex> hold(mutex);
        return changed.wait_for(hold, std::chrono::seconds(60), condition);
    }
    template <class F>
    void update(F change) {
        {
            std::lock_guard<std::mutex> hold(mutex);
            change();
        }
        changed.notify_all();
    }
};

// A get that, on the worker, keeps its first reply until the element has been completed.
class HeldGet : public CMAgentZVGetResourceRequest {
  public:
    HeldGet(CMAgentResourceRequestSet* set, CMAgentApplication* app, HeldGetLog& log)
        : CMAgentZVGetResourceRequest("Q*", CMResourceType(1, 5), 1, "", set, app, nullptr),
          m_log(log) {}
    ~HeldGet() override {
        m_log.update([&] { ++m_log.destroyed; });
    }
    void setRequestComplete() override {
        CMAgentZVGetResourceRequest::setRequestComplete();
        m_log.update([&] { m_log.completedWith = getReturnCode(); });
    }
    void processZVReply(ZVMessage* reply, int error, int reason) override {
        CMAgentZVGetResourceRequest::processZVReply(reply, error, reason);
        if (error != 0 || m_held) return;
        m_held = true;
        m_log.update([&] { m_log.firstReply = true; });
        const bool completed = m_log.waitFor([&] { return m_log.completedWith != 0; });
        m_log.update([&] { m_log.releasedByTheEnd = completed; });
    }

  private:
    HeldGetLog& m_log;
    bool m_held = false;  // worker only
};

class RemoteQmgr : public qmgrtest::QmgrTest {
  protected:
    void TearDown() override {
        CMIndirectConnectedQmgr::setVersionWaitSeconds(
            CMIndirectConnectedQmgr::kVersionWaitSeconds);
        QmgrTest::TearDown();
    }

    // QM1 connected and registered, QM2 running with queues QA and QB beside its own.
    CMDirectConnectedQmgr* twoQmgrs() {
        makeQmgr("QM1", 701);
        makeQmgr("QM2", 701);
        for (const char* q : {"QA", "QB"})
            ctl("QM2", {"runsc", "DEFINE", std::string("QLOCAL(") + q + ")"});
        return connectAndRegister("QM1");
    }
    // The remote queue manager as the remote connect makes it: constructed, registered and
    // checked; null (status and reason kept) when a step failed.
    CMIndirectConnectedQmgr* remote(CMDirectConnectedQmgr* direct, int pcf) {
        CMAttributeSet attributes;
        auto* qm = new CMIndirectConnectedQmgr("QM2", 0, direct, pcf, attributes);
        status = qm->getReturnCode();
        reason = qm->getReasonCode();
        if (status != 0) {
            delete qm;
            return nullptr;
        }
        qm->saveConnectAttributes(attributes);
        EXPECT_EQ(app().defineNewConnection(*qm), 1);
        status = qm->determineVersionLevel();
        reason = qm->getReasonCode();
        if (status != 0) {
            app().noLongerConnected("QM2");
            return nullptr;
        }
        return qm;
    }
    // A get of the system, run to its end; the names the records state (each followed by
    // "+AUTH" when it holds the authority attribute), after "rc=N/R" on failure.
    std::vector<std::string> get(const char* system, const char* name, int type) {
        CMAgentGetResourceRequestSet* set = app().createGetResourceRequestSet(system, ++key_);
        set->addReference();
        CMAgentResourceRequest* element =
            app().createGetResourceRequest(set, name, CMResourceType(1, type), 1, "", nullptr);
        set->processResourceRequest(*element);
        app().definePendingRequest(*set);
        std::vector<std::string> out;
        if (!done(element)) {
            out.push_back("not done");
        } else if (element->getReturnCode() != 0) {
            out.push_back("rc=" + std::to_string(element->getReturnCode()) + "/" +
                          std::to_string(element->getReasonCode()));
        }
        RWSlistCollectablesIterator it(element->getResults());
        std::set<std::string> names;
        while (auto* r = static_cast<CMAgentResourceResult*>(it())) {
            RWCString objectName;
            CMAgentZVGetResourceRequest::getResourceName(objectName, CMResourceType(1, type),
                                                         r->getAttributes());
            std::string entry = objectName.data();
            if (r->getAttributes().findAttrKey(2813, 1) != nullptr) entry += "+AUTH";
            names.insert(entry);
        }
        out.insert(out.end(), names.begin(), names.end());
        CMSerializedObject::dropReference(app().removePendingRequest(*set));
        CMSerializedObject::dropReference(set);
        return out;
    }
    std::vector<std::string> putsFor(const std::string& qmgr, const std::string& target) {
        std::vector<std::string> out;
        for (const std::string& line : tpxtest::lines(ctl(qmgr, {"puts"})))
            if (line.find("QMGR=" + target) != std::string::npos) out.push_back(line);
        return out;
    }

    int key_ = 100;
};

TEST_F(RemoteQmgr, GetsOnADirectQueueManager) {
    makeQmgr("QM1", 701);
    for (const char* q : {"QA", "QB", "QC"})
        ctl("QM1", {"runsc", "DEFINE", std::string("QLOCAL(") + q + ")"});
    ASSERT_NE(connectAndRegister("QM1"), nullptr);
    EXPECT_EQ(get("QM1", "Q*", 5), (std::vector<std::string>{"QA", "QB", "QC"}));
    EXPECT_EQ(get("QM1", "QB", 1), (std::vector<std::string>{"QB"}));
    EXPECT_EQ(get("QM1", "NOPE", 5), (std::vector<std::string>{"rc=2/2085"}));
    EXPECT_EQ(get("QM1", "", 0), (std::vector<std::string>{"QM1"}));
    EXPECT_EQ(get("QM9", "Q*", 5), (std::vector<std::string>{"rc=444/0"}));
}

// With CONFGSEC every record carries its authorities; a remote queue manager never reads them.
TEST_F(RemoteQmgr, AuthoritiesOnAQueueManagerWithConfgsec) {
    makeQmgr("QM1", 701);
    ctl("QM1", {"runsc", "DEFINE", "QLOCAL(QA)"});
    CMAttributeSet attributes;
    auto* confgsec = new CMAttribute(CMConnectedQmgr::kAuthorizationKey, 1);
    confgsec->setValue(1);
    attributes.insert(confgsec);
    CMDirectConnectedQmgr* qm = connect("QM1", 0, attributes);
    ASSERT_NE(qm, nullptr) << status << "/" << reason;
    ASSERT_EQ(app().defineNewConnection(*qm), 1);
    EXPECT_EQ(get("QM1", "QA", 5), (std::vector<std::string>{"QA+AUTH"}));
    EXPECT_EQ(get("QM1", "", 0), (std::vector<std::string>{"QM1+AUTH"}));
}

TEST_F(RemoteQmgr, GetsThroughADirectQueueManagerInBothForms) {
    CMDirectConnectedQmgr* qm1 = twoQmgrs();
    ASSERT_NE(qm1, nullptr);
    for (int pcf : {1, 0}) {
        SCOPED_TRACE(pcf);
        ctl("QM1", {"puts", "clear"});
        CMIndirectConnectedQmgr* qm2 = remote(qm1, pcf);
        ASSERT_NE(qm2, nullptr) << status << "/" << reason;
        EXPECT_EQ(static_cast<CMConnectedCfgSys*>(qm2)->getVersionNumber(), 0x7326);
        EXPECT_EQ(get("QM2", "Q*", 5), (std::vector<std::string>{"QA", "QB"}));
        EXPECT_EQ(get("QM2", "NOPE", 5), (std::vector<std::string>{"rc=2/2085"}));
        EXPECT_EQ(get("QM2", "", 0), (std::vector<std::string>{"QM2"}));
        std::vector<std::string> puts = putsFor("QM1", "QM2");
        ASSERT_EQ(puts.size(), 4u);  // the version check and three gets
        for (const std::string& line : puts) {
            EXPECT_NE(line.find("USER=zvm"), std::string::npos) << line;
            EXPECT_NE(
                line.find(pcf ? "QUEUE=SYSTEM.ADMIN.COMMAND.QUEUE" : "QUEUE=SYSTEM.COMMAND.INPUT"),
                std::string::npos)
                << line;
            EXPECT_NE(line.find(pcf ? "FORMAT=ZVADMIN" : "FORMAT=ZVSTR"), std::string::npos)
                << line;
        }
        app().noLongerConnected("QM2");
        EXPECT_EQ(app().findConnection("QM2"), nullptr);
    }
}

TEST_F(RemoteQmgr, VersionCheckWithoutAnswer) {
    CMDirectConnectedQmgr* qm1 = twoQmgrs();
    ASSERT_NE(qm1, nullptr);
    CMIndirectConnectedQmgr::setVersionWaitSeconds(2);
    struct Case {
        const char* what;
        std::vector<std::string> on;
        std::vector<std::string> off;
    } cases[] = {
        {"replies dropped", {"QM2", "replies", "drop", "on"}, {"QM2", "replies", "drop", "off"}},
        {"link stopped", {"QM1", "link", "stop", "QM2"}, {"QM1", "link", "start", "QM2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ctl(c.on[0], {c.on.begin() + 1, c.on.end()});
        EXPECT_EQ(remote(qm1, 1), nullptr);
        EXPECT_EQ(status, CMIndirectConnectedQmgr::kVersionTimeout);
        EXPECT_EQ(app().findConnection("QM2"), nullptr);
        // The check's set is gone: nothing is left pending.
        EXPECT_EQ(app().isResourceRequestPending(nullptr), 0);
        ctl(c.off[0], {c.off.begin() + 1, c.off.end()});
    }
    // A late answer finds nobody waiting, and the next check works.
    CMIndirectConnectedQmgr::setVersionWaitSeconds(60);
    EXPECT_NE(remote(qm1, 1), nullptr) << status << "/" << reason;
}

TEST_F(RemoteQmgr, ConstructionFailures) {
    CMAttributeSet none;
    CMIndirectConnectedQmgr alone("QM2", 0, nullptr, 1, none);
    EXPECT_EQ(alone.getReturnCode(), CMIndirectConnectedQmgr::kNoDirectQmgr);
    EXPECT_EQ(alone.getRemoteCommandQueue(), nullptr);

    CMDirectConnectedQmgr* qm1 = twoQmgrs();
    ASSERT_NE(qm1, nullptr);
    ctl("QM1", {"inject", "open", "2085"});
    EXPECT_EQ(remote(qm1, 1), nullptr);
    EXPECT_EQ(status, CMIndirectConnectedQmgr::kQueueFailed);
    EXPECT_EQ(reason, 2085);
}

// Removing the direct queue manager removes the remote one with it, without waiting for a
// worker that needs the registry meanwhile; requests waiting on the remote end with 706.
TEST_F(RemoteQmgr, DirectRemovedWithItsRemote) {
    CMDirectConnectedQmgr* qm1 = twoQmgrs();
    ASSERT_NE(qm1, nullptr);
    ASSERT_NE(remote(qm1, 1), nullptr) << status << "/" << reason;
    ctl("QM2", {"replies", "drop", "on"});
    CMAgentGetResourceRequestSet* set = app().createGetResourceRequestSet("QM2", 1);
    set->addReference();
    CMAgentResourceRequest* element =
        app().createGetResourceRequest(set, "Q*", CMResourceType(1, 5), 1, "", nullptr);
    set->processResourceRequest(*element);
    app().definePendingRequest(*set);
    app().noLongerConnected("QM1");
    EXPECT_EQ(app().findConnection("QM2"), nullptr);
    EXPECT_EQ(app().findConnection("QM1"), nullptr);
    ASSERT_TRUE(done(element));
    EXPECT_EQ(element->getReturnCode(), CMConnectedQmgr::kNoLongerConnected);
    CMSerializedObject::dropReference(app().removePendingRequest(*set));
    CMSerializedObject::dropReference(set);
}

// The application ends while the worker hands a get its first reply, the others still
// unread: the element is completed as lost, the worker ends after that reply, and the set
// and its element are freed once.
TEST_F(RemoteQmgr, ApplicationEndsWhileAGetsRepliesAreHandedOut) {
    makeQmgr("QM1", 701);
    for (const char* q : {"QA", "QB", "QC", "QD"})
        ctl("QM1", {"runsc", "DEFINE", std::string("QLOCAL(") + q + ")"});
    ASSERT_NE(connectAndRegister("QM1"), nullptr);
    HeldGetLog log;
    CMAgentGetResourceRequestSet* set = app().createGetResourceRequestSet("QM1", 1);
    auto* element = new HeldGet(set, &app(), log);
    set->processResourceRequest(*element);
    app().definePendingRequest(*set);
    ASSERT_TRUE(log.waitFor([&] { return log.firstReply; }));
    EXPECT_EQ(element->getResults().entries(), 1u);

    app_.reset();
    std::lock_guard<std::mutex> hold(log.mutex);
    EXPECT_EQ(log.completedWith, CMConnectedQmgr::kNoLongerConnected);
    EXPECT_TRUE(log.releasedByTheEnd);
    EXPECT_EQ(log.destroyed, 1);
}

}  // namespace
