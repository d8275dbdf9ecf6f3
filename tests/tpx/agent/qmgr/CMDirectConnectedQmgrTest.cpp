// Direct queue managers against simulated ones through real proxies: the connect sequence
// and its failures, puts whose replies come back through the worker, and every way of losing
// a queue manager (quiesce on put or get, a dead proxy, a daemon that ends, removal) with
// each waiting request completed once.
#include <signal.h>

#include <cstring>

#include <thread>

#include "CMAgentLockGuard.h"
#include "CMRecoveryFrame.h"
#include "QmgrTestSupport.h"
#include "ScopedEnv.h"
#include "ZVOpenQueue.h"

using qmgrtest::ReplyElement;
using tpxtest::eventually;

namespace {

// Drives a queue manager object from the test thread while its worker does the sending and
// receiving through the proxy and hands replies or errors to the elements. Faults are set through
// ctl, and those meant for a later put, get or open are injected after the connect, which would
// otherwise meet them itself. An object from connect belongs to the test until defineNewConnection
// accepts it; after that the application drops it, on a look-up once it is quiescing or on
// removal. Elements complete on another thread, so their results are read after a wait, except
// where refusal happens inside the submit.
class DirectQmgr : public qmgrtest::QmgrTest {
  protected:
    // The put records of the queue manager that went to its command queue.
    std::vector<std::string> commandPuts(const std::string& qm) {
        std::vector<std::string> out;
        // Keeps the order of the puts, which lets a test match the first record to its first
        // request.
        for (const std::string& line : tpxtest::lines(ctl(qm, {"puts"})))
            if (line.find("QUEUE=SYSTEM.ADMIN.COMMAND.QUEUE") != std::string::npos)
                out.push_back(line);
        return out;
    }
    // Drops the quiescing queue manager the way a request look-up does.
    void lookUp(const std::string& qm, int key) {
        // The result is ignored: the call is made for its side effect on a quiescing queue
        // manager, whose waiting requests, not just the one of this key, are completed with 706.
        app().locatePendingRequest(key, qm.c_str(), CMAgentRequest::GetResourceRequestSet);
    }
};

// With startServer 1 the start program is run even where the command server is not manual, as for
// QML701; with 0 no program is run at all. The two 530 rows differ only in npmclass, and their
// masks only in bit 0x0800 (0x0B26 against 0x0326).
TEST_F(DirectQmgr, ConnectSequencePerCommandLevel) {
    struct Case {
        const char* name;
        int level;
        bool manualServer;
        int startServer;
        const char* npmclass;
        std::vector<std::string> runs;
        int mask;
    } cases[] = {
        {"QML499", 499, true, 1, nullptr, {"runzvsc", "strzvcsv"}, 0},
        {"QML510", 510, true, 1, nullptr, {"strzvcsv"}, 0x0026},
        {"QML530", 530, false, 0, "on", {}, 0x0B26},
        {"QML530N", 530, false, 0, "off", {}, 0x0326},
        {"QML701", 701, false, 1, nullptr, {"strzvcsv"}, 0x7326},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        makeQmgr(c.name, c.level, c.manualServer);
        // Must come before the connect, since the mask checked below is the one the connect leaves
        // behind.
        if (c.npmclass != nullptr) ctl(c.name, {"set", "npmclass", c.npmclass});
        app();
        CMDirectConnectedQmgr* qm = connect(c.name, c.startServer);
        ASSERT_NE(qm, nullptr) << status << "/" << reason;
        EXPECT_EQ(programs(), c.runs);
        EXPECT_EQ(qm->getVersionNumber(), c.mask);
        EXPECT_EQ(ctl(c.name, {"cmdserver", "status"}), "running");
        // Never registered, so the test still owns it and has to end it before the next case.
        delete qm;
        std::ofstream(root_ + "/tool.log", std::ios::trunc);
    }
}

// The status tells which step failed, while the reason passes on the injected code unchanged: a
// 2085 on open gives 600/2085, but a 2035 on open gives 700/2035.
TEST_F(DirectQmgr, ConnectFailuresGiveTheirStatusAndReason) {
    makeQmgr("QMF", 600);
    struct Case {
        const char* model;  // TPX_RQMODEL
        std::vector<std::string> inject;
        int status, reason;
    } cases[] = {
        // The user's model fails once; the system model opens the reply queue.
        {"SYSTEM.DEFAULT.MODEL.QUEUE", {"inject", "open", "2085"}, 0, 0},
        {nullptr, {"inject", "open", "2085"}, 600, 2085},
        {nullptr, {"inject", "open", "2035", "2"}, 700, 2035},
        {nullptr, {"inject", "connect", "2059"}, 501, 2059},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        ScopedEnv model("TPX_RQMODEL", c.model);
        // The application is made anew after the variable has changed, so nothing an earlier one
        // took from the environment can reach this case.
        app_.reset();
        app();
        ctl("QMF", c.inject);
        CMDirectConnectedQmgr* qm = connect("QMF");
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(reason, c.reason);
        // Null after a failed connect, which has already deleted the object; deleting null does
        // nothing.
        delete qm;
        // Removes what is left of the injection, which would otherwise strike the next case's
        // connect.
        ctl("QMF", {"inject", "clear"});
    }
    ScopedEnv none("TPX_RQMODEL", nullptr);
    app_.reset();
    app();
    // connect leaves startCommandServer at 0 here, so the stopped server stays stopped and the
    // connect ends with 702.
    ctl("QMF", {"cmdserver", "stop"});
    EXPECT_EQ(connect("QMF"), nullptr);
    EXPECT_EQ(status, 702);
    // The name was never reached: no queue manager of that name.
    EXPECT_EQ(connect("NOSUCHQM"), nullptr);
    EXPECT_EQ(status, 501);
}

TEST_F(DirectQmgr, PutsCarryTheirUserAndRepliesComeBackToTheirElement) {
    makeQmgr("QMP", 600);
    CMDirectConnectedQmgr* qm = connectAndRegister("QMP");
    ASSERT_NE(qm, nullptr);
    ReplyElement* plain = pendingElement("QMP", 1);
    ReplyElement* user = pendingElement("QMP", 2, "alice");
    ReplyElement* tooLong = pendingElement("QMP", 3, "averylonguser");
    qm->submitRequest(qmgrtest::inquiry(), plain);
    qm->submitRequest(qmgrtest::inquiry(), user);
    qm->submitRequest(qmgrtest::inquiry(), tooLong);
    ASSERT_TRUE(done(plain));
    ASSERT_TRUE(done(user));
    ASSERT_TRUE(done(tooLong));
    for (ReplyElement* e : {plain, user}) {
        EXPECT_EQ(e->getReturnCode(), 0);
        EXPECT_EQ(e->replies.load(), 1);
        // The element starts with command -1, so 2 can only come from a PCF reply that echoes the
        // command set by inquiry().
        EXPECT_EQ(e->command.load(), 2);
        EXPECT_EQ(e->compCode.load(), 0);
    }
    // A user id longer than its field is refused, never cut.
    EXPECT_EQ(tooLong->getReturnCode(), 2);
    EXPECT_EQ(tooLong->getReasonCode(), 2044);
    EXPECT_EQ(tooLong->replies.load(), 0);
    std::vector<std::string> puts = commandPuts("QMP");
    // Three submits but two records: the 13-character user is refused before anything is put. The
    // assertion stops the test here because puts[0] and puts[1] are read below.
    ASSERT_EQ(puts.size(), 2u);
    for (const char* part :
         {"FORMAT=ZVADMIN", "MSGTYPE=1", "EXPIRY=10000", "REPLYTOQ=TPX.OVT.V701.QUEUE."})
        for (const std::string& p : puts) EXPECT_NE(p.find(part), std::string::npos) << p;
    EXPECT_EQ(puts[0].substr(puts[0].rfind("OPTIONS=")), "OPTIONS=4");
    EXPECT_NE(puts[1].find("USER=alice"), std::string::npos) << puts[1];
    // OPTIONS is the last field, so the rest of the line is compared exactly. Naming a user adds
    // 1024 to the 4 of a plain put: 1024 + 4 = 1028.
    EXPECT_EQ(puts[1].substr(puts[1].rfind("OPTIONS=")), "OPTIONS=1028");
    EXPECT_EQ(qm->isQuiescing(), 0);
}

// Eight rounds, two calls by four codes, each on a fresh connection of the same name. A round uses
// four keys, from 11 to 14 in the first up to 39 to 42 in the last, so no key is met twice.
TEST_F(DirectQmgr, QuiesceOnPutOrGetCompletesEveryWaitingRequestWith706) {
    makeQmgr("QMQ", 600);
    int key = 10;
    for (const char* call : {"put", "get"}) {
        for (const char* rc : {"2161", "2162", "2009", "2018"}) {
            SCOPED_TRACE(std::string(call) + " " + rc);
            CMDirectConnectedQmgr* qm = connectAndRegister("QMQ");
            ASSERT_NE(qm, nullptr);
            ctl("QMQ", {"inject", call, rc});
            ReplyElement* first = pendingElement("QMQ", ++key);
            ReplyElement* second = pendingElement("QMQ", ++key);
            // Pending but never submitted, so the worker has no item for it and only the look-up
            // can complete it.
            ReplyElement* waiting = pendingElement("QMQ", ++key);
            {
                // Both items are queued before the worker takes the first.
                CMAgentLockGuard hold(qm->objectLock(), ZYN_LOCK_EXCLUSIVE);
                qm->submitRequest(qmgrtest::inquiry(), first);
                qm->submitRequest(qmgrtest::inquiry(), second);
            }
            ASSERT_TRUE(eventually([&] { return qm->isQuiescing() != 0; }));
            // Only a failing put has a fixed outcome at this point: the first item carries the
            // injected code and the second is refused. With a failing get, what has completed by
            // now depends on timing, so those elements are checked after the look-up.
            if (std::string(call) == "put") {
                // The worker completes them just after it marks the queue manager.
                ASSERT_TRUE(eventually([&] { return first->isDone() && second->isDone(); }));
                EXPECT_EQ(first->getReturnCode(), 2);
                EXPECT_EQ(first->getReasonCode(), std::atoi(rc));
                EXPECT_EQ(second->getReturnCode(), 706);
            }
            // Work given afterwards is refused at once.
            ReplyElement* late = pendingElement("QMQ", ++key);
            qm->submitRequest(qmgrtest::inquiry(), late);
            // Read without waiting, because the refusal has to happen inside submitRequest on the
            // calling thread.
            EXPECT_EQ(late->getReturnCode(), 706);
            // The next look-up drops the queue manager and completes what still waits.
            lookUp("QMQ", key);
            EXPECT_EQ(app().findConnection("QMQ"), nullptr);
            for (ReplyElement* e : {first, second, waiting}) {
                ASSERT_TRUE(e->isDone());
                // After a failed put the first element keeps its own result, 2 with the injected
                // reason, and the look-up must not overwrite it with 706.
                if (e != first || std::string(call) == "get") {
                    EXPECT_EQ(e->getReturnCode(), 706);
                }
            }
            ctl("QMQ", {"inject", "clear"});
        }
    }
}

// The test thread asks for drains while the worker may be reading the same reply; a count of
// exactly one shows it was not handed out twice. The loop has no pause and may run out before the
// reply arrives, hence the wait after it.
TEST_F(DirectQmgr, ADrainAskedOnAnotherThreadRunsOnTheWorker) {
    makeQmgr("QMD", 600);
    CMDirectConnectedQmgr* qm = connectAndRegister("QMD");
    ASSERT_NE(qm, nullptr);
    ReplyElement* element = pendingElement("QMD", 1);
    qm->submitRequest(qmgrtest::inquiry(), element);
    for (int i = 0; i < 50 && !element->isDone(); ++i) app().processAllZVReplies();
    ASSERT_TRUE(done(element));
    EXPECT_EQ(element->replies.load(), 1);
    EXPECT_EQ(qm->isQuiescing(), 0);
}

TEST_F(DirectQmgr, FailedOpenOfAnotherQueueManagersQueueReturnsItsCode) {
    makeQmgr("QMO", 600);
    CMDirectConnectedQmgr* qm = connectAndRegister("QMO");
    ASSERT_NE(qm, nullptr);
    ZVOpenQueue remote;
    CMAgentRequest opener;
    ctl("QMO", {"inject", "open", "2085"});
    qm->submitOpenRequest(&remote, "SYSTEM.ADMIN.COMMAND.QUEUE", "RQM", &opener, 1);
    ASSERT_TRUE(done(&opener));
    // An open request reports the queue manager's code as its return code, unlike a put, which
    // gives 2 and keeps the code as the reason.
    EXPECT_EQ(opener.getReturnCode(), 2085);
    // A close that fails is not reported as success.
    CMAgentRequest closer;
    // The last argument, 1 above, is 0 for a close. The queue never opened, so closing it has to
    // fail.
    qm->submitOpenRequest(&remote, "SYSTEM.ADMIN.COMMAND.QUEUE", "RQM", &closer, 0);
    ASSERT_TRUE(done(&closer));
    EXPECT_NE(closer.getReturnCode(), 0);
    EXPECT_EQ(qm->isQuiescing(), 0);
    // Done here and not left to TearDown, which runs after the local queue and requests are gone.
    // The removal hands back a reference that the caller must drop.
    CMSerializedObject::dropReference(app().noLongerConnected(*qm));
}

TEST_F(DirectQmgr, ProxyKilledWhileRequestsAreQueued) {
    makeQmgr("QMK", 600);
    CMDirectConnectedQmgr* qm = connectAndRegister("QMK");
    ASSERT_NE(qm, nullptr);
    // Guards the kill below: a pid of 0 would signal the test's own process group, and -1 every
    // process it may signal.
    ASSERT_GT(qm->proxyPid(), 0);
    ReplyElement* first = pendingElement("QMK", 1);
    ReplyElement* second = pendingElement("QMK", 2);
    CMAgentRequest opener;
    ZVOpenQueue remote;
    {
        CMAgentLockGuard hold(qm->objectLock(), ZYN_LOCK_EXCLUSIVE);
        // Killed under the lock and before the submits, so the first put already meets a dead
        // proxy. It alone reports 2/2009; the two items behind it are refused with 706.
        ASSERT_EQ(::kill(qm->proxyPid(), SIGKILL), 0);
        qm->submitRequest(qmgrtest::inquiry(), first);
        qm->submitRequest(qmgrtest::inquiry(), second);
        qm->submitOpenRequest(&remote, "SYSTEM.ADMIN.COMMAND.QUEUE", "RQM", &opener, 1);
    }
    ASSERT_TRUE(done(first));
    ASSERT_TRUE(done(second));
    ASSERT_TRUE(done(&opener));
    EXPECT_EQ(first->getReturnCode(), 2);
    EXPECT_EQ(first->getReasonCode(), 2009);
    EXPECT_EQ(second->getReturnCode(), 706);
    EXPECT_EQ(opener.getReturnCode(), 706);
    EXPECT_EQ(qm->isQuiescing(), 1);
    lookUp("QMK", 1);
    EXPECT_EQ(app().getNumConnections(), 0);
}

TEST_F(DirectQmgr, DaemonEndedWhileARequestWaitsForItsReplies) {
    makeQmgr("QME", 600);
    CMDirectConnectedQmgr* qm = connectAndRegister("QME");
    ASSERT_NE(qm, nullptr);
    ctl("QME", {"replies", "drop", "on"});
    ReplyElement* element = pendingElement("QME", 1);
    qm->submitRequest(qmgrtest::inquiry(), element);
    // Waits for the put to be recorded, so that the end of the daemon finds a request waiting for
    // replies and not one still being sent.
    ASSERT_TRUE(eventually([&] { return commandPuts("QME").size() == 1; }));
    ctl("QME", {"end", "immediate"});
    ASSERT_TRUE(eventually([&] { return qm->isQuiescing() != 0; }));
    // Its put succeeded and it is no longer queued, so marking the queue manager does not complete
    // it; that is left to the look-up.
    EXPECT_FALSE(element->isDone());
    lookUp("QME", 1);
    ASSERT_TRUE(element->isDone());
    EXPECT_EQ(element->getReturnCode(), 706);
    EXPECT_EQ(app().getNumConnections(), 0);
}

// An element whose failure handler raises on the worker, inside its recovery frame, once.
class RaisingElement : public ReplyElement {
  public:
    using ReplyElement::ReplyElement;
    // exchange returns the old value, so only the first failure raises, and it leaves the element
    // incomplete because the base handler is not reached. A later failure, such as the look-up's
    // 706, goes through and completes it. A good reply does not use up the one raise, as error is
    // tested first.
    void processZVReply(ZVMessage* reply, int error, int reason) override {
        if (error != 0 && !raised.exchange(true)) {
            CMRecoveryFrame::raise(CMException(CMReturnCode::ZYN_RC_ProgramException, 1, 0));
        }
        ReplyElement::processZVReply(reply, error, reason);
    }
    // Atomic because the worker sets it and the test thread reads it.
    std::atomic<bool> raised{false};
};

TEST_F(DirectQmgr, AFaultInTheWorkerMarksTheQueueManagerQuiescing) {
    makeQmgr("QMX", 600);
    CMDirectConnectedQmgr* qm = connectAndRegister("QMX");
    ASSERT_NE(qm, nullptr);
    // Built by hand in the steps of pendingElement, which can only make a plain ReplyElement.
    CMAgentGetResourceRequestSet* set = app().createGetResourceRequestSet("QMX", 1);
    auto* raising = new RaisingElement(set, &app(), "");
    set->processResourceRequest(*raising);
    app().definePendingRequest(*set);
    ReplyElement* queued = pendingElement("QMX", 2);
    // 2085 is not among the codes of the quiesce test; it serves to bring the failure handler, and
    // with it the raise, into play on the worker.
    ctl("QMX", {"inject", "put", "2085"});
    {
        CMAgentLockGuard hold(qm->objectLock(), ZYN_LOCK_EXCLUSIVE);
        qm->submitRequest(qmgrtest::inquiry(), raising);
        qm->submitRequest(qmgrtest::inquiry(), queued);
    }
    ASSERT_TRUE(eventually([&] { return qm->isQuiescing() != 0; }));
    EXPECT_TRUE(raising->raised.load());
    ASSERT_TRUE(done(queued));
    EXPECT_EQ(queued->getReturnCode(), 706);
    // Work given afterwards is refused; the look-up completes what still waits.
    ReplyElement* late = pendingElement("QMX", 3);
    qm->submitRequest(qmgrtest::inquiry(), late);
    EXPECT_EQ(late->getReturnCode(), 706);
    lookUp("QMX", 1);
    ASSERT_TRUE(raising->isDone());
    EXPECT_EQ(raising->getReturnCode(), 706);
}

TEST_F(DirectQmgr, SecondConnectRacingTheFirstLeavesOneRegistered) {
    makeQmgr("QMR", 600);
    // Made before the threads start, because app() creates the application on first use without a
    // lock.
    app();
    CMDirectConnectedQmgr* made[2] = {};
    int statuses[2] = {-1, -1};
    // Does the steps of connect() itself, since that stores into the fixture's one status and
    // reason, which two threads would overwrite. Each thread writes only its own slot, read after
    // the joins.
    auto connectOne = [&](int i) {
        auto* qm = new CMDirectConnectedQmgr("QMR", 0, CMAttributeSet(), 0);
        qm->initialize();
        qm->waitForInitializationToFinish();
        statuses[i] = qm->getReturnCode();
        made[i] = qm;
    };
    std::thread a(connectOne, 0), b(connectOne, 1);
    a.join();
    b.join();
    EXPECT_EQ(statuses[0], 0);
    EXPECT_EQ(statuses[1], 0);
    int registered = 0;
    CMDirectConnectedQmgr* winner = nullptr;
    for (CMDirectConnectedQmgr* qm : made) {
        // Anything but 1 means the name is already taken, and the refused object remains the
        // test's to delete.
        if (app().defineNewConnection(*qm) == 1) {
            ++registered;
            winner = qm;
        } else {
            delete qm;  // the loser's worker and proxy end with it
        }
    }
    ASSERT_EQ(registered, 1);
    // Sent after the loser is deleted, to show that its end leaves the registered connection
    // working.
    ReplyElement* element = pendingElement("QMR", 1);
    winner->submitRequest(qmgrtest::inquiry(), element);
    ASSERT_TRUE(done(element));
    EXPECT_EQ(element->getReturnCode(), 0);
    EXPECT_EQ(element->replies.load(), 1);
}

TEST_F(DirectQmgr, ExtendedVersionFromTheVersionProgram) {
    // 0x1326: the version program exists and is dspzvver.
    CMDirectConnectedQmgr qm("QMV", 0x1326, CMAttributeSet(), 0);
    char buffer[8];
    // Filled with non-NUL bytes so that a missing terminator would show; the 7 characters of the
    // text and the NUL fill the 8 bytes exactly.
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(qm.getExtendedVersion(buffer, sizeof buffer), 1);
    EXPECT_STREQ(buffer, "7.1.0.0");
    EXPECT_EQ(std::string(qm.getVersionEx().data()), "7.1.0.0");
    EXPECT_EQ(std::string(qm.getLevelEx().data()), "p710-000-000");
    EXPECT_EQ(std::string(qm.getBuildEx().data()), "simulated");
    // One run recorded for four calls: the first keeps the program's output, and the version,
    // level and build are answered from it.
    EXPECT_EQ(programs(), std::vector<std::string>{"dspzvver"});
    // A buffer too short for the text still ends in NUL.
    char small[4];
    // Cutting the text still counts as found: 4 bytes hold "7.1" and the NUL.
    EXPECT_EQ(qm.getExtendedVersion(small, sizeof small), 1);
    EXPECT_STREQ(small, "7.1");
    // Without the program's bit nothing runs and nothing is found.
    CMDirectConnectedQmgr old("QMV", 0x0026, CMAttributeSet(), 0);
    EXPECT_EQ(old.getExtendedVersion(buffer, sizeof buffer), 0);
}

}  // namespace
