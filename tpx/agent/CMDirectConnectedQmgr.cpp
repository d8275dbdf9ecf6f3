/*
 * Keeps one connection to a queue manager alive on a worker thread and passes commands out and
 * replies back through it. initialize() starts the thread, which connects, opens the reply and
 * command queues, checks for a command server and then cycles between the work list and the reply
 * queue until a quiesce or shutdown ends it. Other threads reach the worker through the work list,
 * guarded by the object lock, and through atomic flags. A separate signal mutex serves only
 * sleeping and waking; it may be taken while the object lock is held, but the object lock is not
 * taken while holding it.
 */
#include "CMDirectConnectedQmgr.h"

#include <signal.h>

#include <cstring>
#include <memory>

#include "CMAgentLockGuard.h"
#include "CMAgentZVApplication.h"
#include "CMAgentZVLog.h"
#include "CMAgentZVResourceRequest.h"
#include "CMAgentZVSubmitRequest.h"
#include "CMAttribute.h"
#include "CMCollectableString.h"
#include "CMRecoverableThread.h"
#include "CMRecoveryFrame.h"
#include "PCFMessage.h"
#include "WUN1.h"
#include "ZVConstants.h"
#include "ZVException.h"
#include "ZVGetMessageOptions.h"
#include "ZVInterface.h"
#include "ZVMessage.h"
#include "ZVObjectDescriptor.h"
#include "ZVOpenQueue.h"
#include "ZVPutMessageOptions.h"
#include "ZynTrace.h"

ZYN_TRACE_UNIT("TPXCAGDC");

namespace {

constexpr long kReplyQueueOpenOptions = 4;       // input exclusive
constexpr long kCommandQueueOpenOptions = 1072;  // output, inquire, set identity context
constexpr long kRemoteQueueOpenOptions = 1040;   // output, set identity context
constexpr long kReplyGetOptions = 0x6004;        // no syncpoint, fail if quiescing, convert
constexpr long kPutNoSyncpoint = 4;
constexpr long kPutSetIdentityContext = 1024;
constexpr long kSelectorCommandLevel = 31;
constexpr long kSelectorNpmClass = 78;
constexpr long kSelectorOpenInputCount = 17;
constexpr int kMaxDrainedReplies = 10;

// Does nothing while no Logger exists. Variadic arguments are not converted to the type the
// message expects, so callers cast long results to int first.
void logMessage(int number, ...) {
    if (Logger == nullptr) return;
    va_list args;
    va_start(args, number);
    Logger->SendMessage(number, 0, args);
    va_end(args);
}

}  // namespace

CMDirectConnectedQmgr::CMDirectConnectedQmgr(const RWCString& name, int version,
                                             const CMAttributeSet& attributes,
                                             int startCommandServer)
    : CMDirectConnectedCfgSys(name, version),
      CMConnectedQmgr(attributes),
      m_startCommandServer(startCommandServer) {
    ZYN_TRACE_FN("CMDirectConnectedQmgr::CMDirectConnectedQmgr");
    // Without this attribute the prefix stays empty, and openReplyQueue() falls back to
    // kDefaultReplyQPrefix.
    if (const CMAttribute* prefix = attributes.findAttrKey(kReplyQPrefixKey, kConnectAttrType)) {
        prefix->getValue(m_replyQPrefix, 0);
    }
    // These three objects are only allocated here; performConnect() connects and opens them, and
    // performDisconnect() deletes them and nulls the pointers.
    m_interface = new ZVInterface();
    m_commandQueue = new ZVOpenQueue();
    m_replyQueue = new ZVOpenQueue();
    m_pcfSupported = 1;
}

CMDirectConnectedQmgr::~CMDirectConnectedQmgr() {
    ZYN_TRACE_FN("CMDirectConnectedQmgr::~CMDirectConnectedQmgr");
    // The flag is set before the wake, so a worker leaving its pause already sees the shutdown in
    // the loop condition.
    m_shutdownRequested.store(1);
    wakeWorker();
    if (m_thread != nullptr) {
        // Every step of the worker is bounded (the link's reply bound, the paused second);
        // past our own bound the proxy is ended, so the call under way fails at once.
        if (!waitFor(kWorkerEndBound, [this] { return m_workerEnded.load() != 0; })) {
            ZYN_TRACE_PRINTF(
                "Worker of Queue Manager %s did not end within %d seconds; "
                "ending its proxy",
                m_name.data(), kWorkerEndBound);
            // The pid is -1 until the connect has succeeded. The test matters because kill() with
            // -1 or 0 would signal whole sets of processes instead of one proxy.
            int pid = m_proxyPid.load();
            if (pid > 0) ::kill(pid, SIGKILL);
        }
        // m_workerEnded is set shortly before the thread function returns, so the join is still
        // needed: the worker must have released m_signalMutex before the members are destroyed.
        m_thread->waitForThreadToFinish();
        delete m_thread;
        m_thread = nullptr;
    }
    // After a worker has run, both calls find an empty list and null pointers and change nothing.
    // They do the cleanup when initialize() was never called or could not start the thread.
    stopTakingWork();
    performDisconnect();
}

// Two objects of this class are equal when their names match, whatever their versions; comparison
// with another class is left to the base.
bool CMDirectConnectedQmgr::isEqual(const RWCollectable* other) const {
    if (other != nullptr && other->isA() == kClassId) {
        return m_name == static_cast<const CMDirectConnectedQmgr*>(other)->getName();
    }
    return CMConnectedCfgSys::isEqual(other);
}

int CMDirectConnectedQmgr::getVersionNumber() const {
    return CMConnectedCfgSys::getVersionNumber();
}

void CMDirectConnectedQmgr::saveConnectAttributes(const CMAttributeSet& attributes) {
    ZYN_TRACE_FN("CMDirectConnectedQmgr::saveConnectAttributes");
    CMConnectedQmgr::saveConnectAttributes(attributes);
    int value = 0;
    // The flag is only ever raised here: a missing attribute or a value other than 1 leaves an
    // earlier 1 in place.
    if (connectValue(attributes, kAuthorizationKey, value) && value == 1) {
        m_authorization = 1;
        ZYN_TRACE_PRINTF("Queue Manager %s is processing authorization attributes", m_name.data());
    }
}

// ---- start and initialization --------------------------------------------------------

int CMDirectConnectedQmgr::initialize() {
    ZYN_TRACE_FN("CMDirectConnectedQmgr::initialize");
    m_thread = new CMRecoverableThread(QmgrConnectionThread, this, 0);
    int started = m_thread->start(nullptr);
    if (started == 0) {
        // Clearing m_thread keeps the destructor from waiting out kWorkerEndBound for a worker
        // that will never set m_workerEnded.
        delete m_thread;
        m_thread = nullptr;
        {
            CMAgentLockGuard guard(objectLock(), ZYN_LOCK_EXCLUSIVE);
            m_returnCode = kWorkerFailed;
            m_reasonCode = 0;
        }
        ZYN_TRACE_PRINTF("Connection thread of Queue Manager %s could not be started",
                         m_name.data());
        // Work is refused before initialization is reported complete, so a released waiter already
        // finds the object stopped.
        stopTakingWork();
        setInitializationComplete();
    }
    return ZYN_TRACE_RESULT(started);
}

void CMDirectConnectedQmgr::waitForInitializationToFinish() {
    ZYN_TRACE_FN("CMDirectConnectedQmgr::waitForInitializationToFinish");
    if (!waitFor(kInitializationBound, [this] { return m_initComplete.load() != 0; })) {
        CMAgentLockGuard guard(objectLock(), ZYN_LOCK_EXCLUSIVE);
        // Tested again under the object lock because the worker may have finished between the
        // timeout and the lock. setInitializationComplete() stores the flag under the same lock,
        // so a result that arrived in time is not overwritten.
        if (m_initComplete.load() == 0) {
            ZYN_TRACE_PRINTF("Connect to Queue Manager %s did not finish within %d seconds",
                             m_name.data(), kInitializationBound);
            // A connect that succeeds after this does not reset the return code, so runWorker()
            // skips the loop, refuses further work and disconnects.
            m_returnCode = kWorkerFailed;
            m_shutdownRequested.store(1);
            m_initComplete.store(1);
        }
    }
}

void CMDirectConnectedQmgr::setInitializationComplete() {
    {
        CMAgentLockGuard guard(objectLock(), ZYN_LOCK_EXCLUSIVE);
        m_initComplete.store(1);
        m_initEvent.post();
    }
    // Called after the object lock is released, so woken threads can take that lock at once.
    notifyWaiters();
}

// Returns the condition's value at the end of the wait, so a condition that becomes true right at
// the deadline still counts as met. Conditions run with m_signalMutex held and must not take the
// object lock.
template <class F>
bool CMDirectConnectedQmgr::waitFor(int seconds, F condition) {
    std::unique_lock<std::mutex> hold(m_signalMutex);
    return m_signal.wait_for(hold, std::chrono::seconds(seconds), condition);
}

void CMDirectConnectedQmgr::notifyWaiters() {
    // The flags are stored without this mutex. Taking it before notifying closes the gap in which
    // a waiter has tested its condition but is not yet asleep, where the notification would be
    // lost.
    std::lock_guard<std::mutex> hold(m_signalMutex);
    m_signal.notify_all();
}

void CMDirectConnectedQmgr::wakeWorker() {
    std::lock_guard<std::mutex> hold(m_signalMutex);
    // The flag stays set until pause() consumes it, so a wake that arrives while the worker is
    // busy ends its next pause at once.
    m_wake = true;
    m_signal.notify_all();
}

// ---- the connect sequence ------------------------------------------------------------

int CMDirectConnectedQmgr::performConnect() {
    // Each step runs only while the result is still 0, and the first failure leaves its status in
    // m_returnCode. The returned value is not the full verdict: checkCommandServerStatus() can set
    // 701 or 702 while the result stays 0, so runWorker() tests getReturnCode() instead.
    ZYN_TRACE_FN("CMDirectConnectedQmgr::performConnect");
    const char* name = m_name.data();
    long result = m_interface->Connect(name);
    m_reasonCode = static_cast<int>(result);
    if (result != 0) {
        logMessage(3, static_cast<int>(result), name);
        m_returnCode = kConnectFailed;
        result = kConnectFailed;
    } else {
        // Published for the destructor, which runs on another thread and may have to kill the
        // proxy.
        m_proxyPid.store(m_interface->Connection().proxyPid());
        if (m_startCommandServer != 0) {
            // Level 530, for example, skips runzvsc and goes straight to strzvcsv. A failed
            // inquiry yields 0 and so takes the runzvsc path too.
            if (getQueueManagerCmdLevel() <= 499) {
                result = m_tasks.runzvsc(name);
                if (result != 0) {
                    m_returnCode = kDefaultObjectsFailed;
                    m_reasonCode = m_tasks.getErrorCode();
                }
            }
            if (result == 0) {
                result = m_tasks.strzvcsv(name);
                if (result != 0) {
                    // Here the runner's own result becomes the status, whereas a failed runzvsc is
                    // reported as 401.
                    m_returnCode = static_cast<int>(result);
                    m_reasonCode = m_tasks.getErrorCode();
                }
            }
        }
        if (result == 0) {
            logMessage(4, name);
            result = openReplyQueue();
        }
        if (result == 0) {
            result =
                m_commandQueue->ZVOpenQ(m_interface, kCommandQueueName, kCommandQueueOpenOptions);
            if (result != 0) {
                m_returnCode = kCommandQueueFailed;
                m_reasonCode = static_cast<int>(result);
                logMessage(5, static_cast<int>(result), name, kCommandQueueName, " ");
            }
        }
        // The command queue must be open by now, since both the sublevel and the command server
        // check inquire on it.
        if (result == 0) {
            determineVersionLevel();
            checkCommandServerStatus();
        }
    }
    // Reached after success and failure alike; otherwise waiters would sit out the full 600
    // seconds. If an exception skips it, runWorker() makes the call.
    setInitializationComplete();
    return ZYN_TRACE_RESULT(static_cast<int>(result));
}

long CMDirectConnectedQmgr::openReplyQueue() {
    // With no configured prefix the requested name is TPX.OVT.V701.QUEUE.*; the name actually
    // given is read back through getReplyQueueName().
    RWCString dynamicName(m_replyQPrefix.length() != 0 ? m_replyQPrefix.data()
                                                       : kDefaultReplyQPrefix);
    dynamicName += ".*";
    CMAgentZVApplication* app = CMAgentZVApplication::getApplication();
    const char* userModel = app != nullptr ? app->getReplyQModel() : nullptr;
    const char* model = userModel != nullptr ? userModel : kSystemModelQueue;
    long result =
        m_replyQueue->ZVOpenQ(m_interface, dynamicName.data(), kReplyQueueOpenOptions, model);
    // The second attempt is made only when a user model was tried. If the system model was already
    // in use, its failure is final.
    if (result != 0 && userModel != nullptr) {
        ZYN_TRACE_PRINTF(
            "TPXRCA031I Failed to open agent reply queue with user specified model "
            "queue=%s on queue manager %s",
            userModel, m_name.data());
        ZYN_TRACE_PRINTF("Using system model queue to open agent reply queue");
        // The retry starts from a fresh queue object, so no state of the failed open is carried
        // over.
        delete m_replyQueue;
        m_replyQueue = new ZVOpenQueue();
        model = kSystemModelQueue;
        result =
            m_replyQueue->ZVOpenQ(m_interface, dynamicName.data(), kReplyQueueOpenOptions, model);
    }
    if (result != 0) {
        m_returnCode = kReplyQueueFailed;
        m_reasonCode = static_cast<int>(result);
        logMessage(5, static_cast<int>(result), m_name.data(), dynamicName.data(), model);
    }
    return result;
}

// Returns 0 both without an interface and when the inquiry fails, so callers see 0 as an unknown
// level. The inquiry hands back an exception object instead of throwing it, and this method must
// delete it.
long CMDirectConnectedQmgr::getQueueManagerCmdLevel() {
    if (m_interface == nullptr) return 0;
    long selector = kSelectorCommandLevel;
    long level = 0;
    ZVException* failure = nullptr;
    m_interface->ManagerInquire(1, &selector, 1, &level, 0, nullptr, failure);
    if (failure != nullptr) {
        delete failure;
        return 0;
    }
    return level;
}

long CMDirectConnectedQmgr::getQueueManagerSubLevel(long commandLevel) {
    ZYN_TRACE_FN("CMDirectConnectedQmgr::getQueueManagerSubLevel");
    // Only level 530 is probed. The value read is ignored; what counts is whether the queue
    // manager accepts the selector: 530 gives 1 on success and 0 on failure, and any other level
    // gives 0.
    if (commandLevel != 530) return 0;
    long selector = kSelectorNpmClass;
    long value = 0;
    long subLevel = 1;
    ZVException* failure = nullptr;
    m_commandQueue->inquire(1, &selector, 1, &value, 0, nullptr, failure);
    if (failure != nullptr) {
        ZYN_TRACE_PRINTF("Command Queue Inquire of NPMCLASS: CC=%d,RC=%d",
                         static_cast<int>(failure->CompletionCode()),
                         static_cast<int>(failure->ReasonCode()));
        delete failure;
        subLevel = 0;
    }
    ZYN_TRACE_PRINTF("Version Sublevel=%ld", subLevel);
    return subLevel;
}

void CMDirectConnectedQmgr::determineVersionLevel() {
    // Both inquiries run even when a version was given to the constructor; their results are used
    // only if m_version is 0.
    long level = getQueueManagerCmdLevel();
    long subLevel = getQueueManagerSubLevel(level);
    // A direct queue manager always counts as a UNIX one.
    if (m_version == 0) m_version = getVersionLevel(3, level, subLevel);
}

void CMDirectConnectedQmgr::checkCommandServerStatus() {
    // A command server holds the command queue open for input, so a count of 0 means none is
    // running. Either status set here is nonzero, which makes runWorker() disconnect without
    // entering the loop.
    long selector = kSelectorOpenInputCount;
    long count = 0;
    ZVException* failure = nullptr;
    m_commandQueue->inquire(1, &selector, 1, &count, 0, nullptr, failure);
    if (failure != nullptr) {
        delete failure;
        m_returnCode = kCommandQueueInquiryFailed;
    } else if (count == 0) {
        logMessage(6, m_name.data());
        m_returnCode = kNoCommandServer;
    }
}

// ---- the worker -----------------------------------------------------------------------

int CMDirectConnectedQmgr::QmgrConnectionThread(void* argument, CMThread*) {
    auto* qmgr = static_cast<CMDirectConnectedQmgr*>(argument);
    qmgr->runWorker();
    // The last touch of the object: the destructor may go on from here.
    {
        std::lock_guard<std::mutex> hold(qmgr->m_signalMutex);
        qmgr->m_workerEnded.store(1);
        qmgr->m_signal.notify_all();
    }
    return 0;
}

void CMDirectConnectedQmgr::runWorker() {
    PCFMessage pcfBuffer(PCFMessage::kDefaultSize, 0x80000);
    ZVMessage plainBuffer(PCFMessage::kDefaultSize);
    // The buffer type is chosen once, before the connect, and the same buffer is reused for every
    // read of the loop.
    ZVMessage& buffer = isPCFSupported() != 0 ? static_cast<ZVMessage&>(pcfBuffer) : plainBuffer;
    bool completed = CMRecoveryFrame::closing("TPXCAGDC", "QmgrConnectionThread", [&] {
        performConnect();
        if (getReturnCode() == 0) workerLoop(buffer);
    });
    if (!completed) {
        ZYN_TRACE_PRINTF("Queue Manager connection thread terminating because of exception");
        // Marked as quiescing, so the application drops it instead of waiting on it.
        m_quiescing.store(1);
        // Covers an exception inside the connect sequence. If initialization had already
        // completed, its return code is left as it was.
        if (m_initComplete.load() == 0) {
            {
                CMAgentLockGuard guard(objectLock(), ZYN_LOCK_EXCLUSIVE);
                m_returnCode = kWorkerFailed;
            }
            setInitializationComplete();
        }
    }
    // Work is refused before the queues are deleted, so no item can be queued for a connection
    // that is going away. After a quiesce both calls repeat what setQuiesceDetected() did, without
    // effect.
    stopTakingWork();
    performDisconnect();
}

void CMDirectConnectedQmgr::workerLoop(ZVMessage& buffer) {
    resetZvGetCnt();
    while (isQuiescing() == 0 && isThreadShutdownRequested() == 0) {
        processNewRequests();
        // The exchange reads and clears in one step, so a drain requested during this drain is
        // kept for the next cycle.
        if (m_drainRequested.exchange(0) != 0) processVentrixReplies();
        CMAgentZVApplication* app = CMAgentZVApplication::getApplication();
        int pending = app != nullptr ? app->isResourceRequestPending(nullptr) : 0;
        // Nonzero stands for no reply in hand, so a cycle that skips the read goes on to the
        // pause.
        long result = -1;
        // With nothing pending, cycles 1 to 15 only raise the count and the 16th reads. At up to
        // one second per pause, an idle worker still touches the queue manager about every 15
        // seconds and so notices a quiesce.
        if (pending != 0 || getZvGetCnt() >= kIdleCycles) {
            result = getVentrixReply(buffer);
            resetZvGetCnt();
        } else {
            addZvGetCnt();
        }
        if (result == 0) {
            // Dispatched outside every lock of this object.
            if (app == nullptr || app->processZVReply(buffer, *this) == 0) {
                ZYN_TRACE_PRINTF("Reply on Queue Manager %s matches no waiting element; dropped",
                                 m_name.data());
            }
            // No pause after a reply, so several waiting replies are read back to back while
            // requests are pending.
            continue;
        }
        // The read itself may have detected the quiesce; the loop condition then ends the loop
        // without a last sleep.
        if (isQuiescing() != 0) continue;
        pause();
    }
}

void CMDirectConnectedQmgr::pause() {
    std::unique_lock<std::mutex> hold(m_signalMutex);
    m_signal.wait_for(hold, std::chrono::seconds(1),
                      [this] { return m_wake || m_shutdownRequested.load() != 0; });
    // Cleared under the mutex that wakeWorker() sets it under. Items are inserted before their
    // wake, so the next cycle finds whatever this flag announced.
    m_wake = false;
}

bool CMDirectConnectedQmgr::isQuiesceReason(long reason) const {
    // 0 and 2033 (no message) are not in the list, so neither success nor an empty reply queue
    // triggers a disconnect.
    for (int r : kQuiesceReasons)
        if (r == reason) return true;
    return false;
}

// ---- work ----------------------------------------------------------------------------

void CMDirectConnectedQmgr::submitRequest(ZVMessage* message, CMAgentZVResourceRequest* element) {
    ZYN_TRACE_FN("CMDirectConnectedQmgr::submitRequest");
    // The command goes to this queue manager's own command queue. If it is lost or refused, the
    // element hears of it through the item, so there is nothing to return here.
    addRequest(new CMAgentZVSubmitPutRequest(message, m_commandQueue, element, nullptr));
}

int CMDirectConnectedQmgr::submitOpenRequest(ZVOpenQueue* queue, RWCString queueName,
                                             RWCString qmgrName, CMAgentRequest* request,
                                             int open) {
    ZYN_TRACE_FN("CMDirectConnectedQmgr::submitOpenRequest");
    addRequest(new CMAgentZVSubmitOpenCloseRequest(queue, queueName, qmgrName, request, open));
    // The 0 says only that the item was handed over; the outcome of the open or close reaches the
    // request when the item is completed, possibly with 706.
    return 0;
}

void CMDirectConnectedQmgr::addRequest(CMAgentZVSubmitRequest* item) {
    if (item == nullptr) return;
    // The test and the insertion share one lock with stopTakingWork(), so no item can slip in
    // after the final sweep of the list and wait forever.
    CMAgentLockGuard guard(objectLock(), ZYN_LOCK_EXCLUSIVE);
    if (m_stopped.load() != 0 || isQuiescing() != 0) {
        ZYN_TRACE_PRINTF("Queue Manager %s takes no more work; request completed with %d",
                         m_name.data(), kNoLongerConnected);
        // Runs on the submitting thread with the object lock held.
        item->completeLost(kNoLongerConnected);
        delete item;
        return;
    }
    m_workList.insert(item);
    wakeWorker();
}

int CMDirectConnectedQmgr::workListEntries() {
    CMAgentLockGuard guard(objectLock(), ZYN_LOCK_EXCLUSIVE);
    return static_cast<int>(m_workList.entries());
}

void CMDirectConnectedQmgr::stopTakingWork() {
    CMAgentLockGuard guard(objectLock(), ZYN_LOCK_EXCLUSIVE);
    // Flag and sweep happen under one lock hold; calling this again finds an empty list.
    m_stopped.store(1);
    completeQueuedWork();
}

// The caller must hold the object lock. Each item is taken off the list before it is completed, so
// it is destroyed exactly once.
void CMDirectConnectedQmgr::completeQueuedWork() {
    while (RWCollectable* first = m_workList.get()) {
        auto* item = static_cast<CMAgentZVSubmitRequest*>(first);
        item->completeLost(kNoLongerConnected);
        delete item;
    }
}

void CMDirectConnectedQmgr::getReplyQueueName(char* buffer, int length) {
    if (m_replyQueue == nullptr || m_replyQueue->GetOpenDescriptorInstance() == nullptr) return;
    m_replyQueue->GetOpenDescriptorInstance()->ReturnQueueName(buffer, length);
    ZYN_TRACE_IF(VOK1_DETAIL, "Reply Queue Name is %s", buffer);
}

RWCString CMDirectConnectedQmgr::remoteConfigUser() {
    const char* user = WUN1_GetEnv("TPX_REMOTE_CONFIG_USER_NAME", "zvm");
    if (user == nullptr) user = "zvm";
    ZYN_TRACE_PRINTF("The Remote Config User ID got from TPXENV is %s", user);
    return RWCString(user);
}

void CMDirectConnectedQmgr::processNewRequests() {
    ZYN_TRACE_FN("CMDirectConnectedQmgr::processNewRequests");
    // 48 characters plus the terminator. It stays an empty string when no reply queue is open, and
    // one lookup serves all items of this sweep.
    char replyQueueName[kQueueNameLength + 1] = {};
    getReplyQueueName(replyQueueName, kQueueNameLength + 1);
    // Held through every item, API calls included, so threads in addRequest() wait until the sweep
    // ends.
    CMAgentLockGuard guard(objectLock(), ZYN_LOCK_EXCLUSIVE);
    // Tested for each item because running one may detect a quiesce, which has then already
    // completed the rest of the list.
    while (isQuiescing() == 0) {
        RWCollectable* first = m_workList.get();
        if (first == nullptr) break;
        // Freed also when a handler raises out of the item.
        std::unique_ptr<CMAgentZVSubmitRequest> item(static_cast<CMAgentZVSubmitRequest*>(first));
        runItem(*item, replyQueueName);
    }
}

// An open or close is finished here through complete(). A put is finished here only if it fails;
// after a successful put the element waits for the reply that workerLoop() will dispatch.
void CMDirectConnectedQmgr::runItem(CMAgentZVSubmitRequest& item, const char* replyQueueName) {
    ZVOpenQueue* queue = item.getQueue();
    if (item.getRequestType() == CMAgentZVSubmitRequest::OpenClose) {
        auto& openClose = static_cast<CMAgentZVSubmitOpenCloseRequest&>(item);
        // Stays in force when there is no queue or interface, so the request is never told that an
        // open or close succeeded which did not take place.
        long result = ZVRC_Q_MGR_QUIESCING;
        if (queue != nullptr && m_interface != nullptr && openClose.isOpenRequested() != 0) {
            RWCString queueName = openClose.getQueueName();
            RWCString qmgrName = openClose.getQmgrName();
            result = queue->ZVOpenQ(m_interface, queueName.data(), kRemoteQueueOpenOptions, nullptr,
                                    qmgrName.data(), nullptr);
            if (result != 0) {
                RWCString where = queueName;
                where += " at ";
                where += qmgrName;
                logMessage(5, static_cast<int>(result), m_name.data(), where.data(), " ");
            }
        } else if (queue != nullptr && m_interface != nullptr) {
            // The close's own result goes back, so a failed close is not taken for success.
            result = m_interface->ZVCloseQueue(*queue, 0);
        }
        // This deletes the interface and both own queues, so neither may be used afterwards. The
        // current item is already off the list and so survives the sweep.
        if (isQuiesceReason(result)) setQuiesceDetected();
        openClose.complete(static_cast<int>(result));
        return;
    }

    auto& put = static_cast<CMAgentZVSubmitPutRequest&>(item);
    CMAgentZVResourceRequest* element = put.getResourceRequest();
    ZVMessage* message = put.getMessage();
    if (element == nullptr || message == nullptr) return;
    // Directs the answer to the queue that getVentrixReply() reads.
    message->SetReplyToQ(replyQueueName);
    message->SetMsgType(1);
    message->SetExpiry(10000);
    const CMConnectedQmgr* target = put.getTargetQMGR();
    // A command passing through to another queue manager is formatted for what that target
    // supports, not for what this one does.
    int pcf = target != nullptr ? target->isPCFSupported() : isPCFSupported();
    if (pcf != 0) {
        // The command header fields exist only on a PCFMessage; a plain message gets just the
        // format name.
        if (auto* command = dynamic_cast<PCFMessage*>(message)) {
            command->SetType(1);
            command->SetControl(1);
            command->SetSeqNumber(1);
        }
        message->SetFormat("ZVADMIN ");
    } else {
        message->SetFormat("ZVSTR   ");
        message->SetPersistence(0);
    }
    RWCString userId;
    // Commands for another queue manager carry the configured user; local ones carry the element's
    // user, which may be empty.
    if (target != nullptr) {
        userId = remoteConfigUser();
    } else {
        userId = element->getUserId();
        if (userId.length() != 0) {
            ZYN_TRACE_PRINTF("TPXCAGDC::ProcessNewRequests UserIdInput=%s UserIdForZVPMO=%s",
                             element->getUserId().data(), userId.data());
        }
    }
    long result = 0;
    // Twelve characters pass and thirteen are refused; the element then gets the error through the
    // common failure path below.
    if (userId.length() > static_cast<std::size_t>(kUserIdLength)) {
        // Never cut: a shorter id would be another user.
        ZYN_TRACE_PRINTF("User id %s is longer than %d characters; command not sent", userId.data(),
                         kUserIdLength);
        result = ZVRC_OD_ERROR;
    } else if (queue == nullptr || m_interface == nullptr) {
        result = ZVRC_Q_MGR_QUIESCING;
    } else {
        // With a user id the options become 4 | 1024 = 1028; with an empty id they stay 4 and the
        // message's user identifier is not set here.
        long options = kPutNoSyncpoint;
        if (userId.length() != 0) {
            options |= kPutSetIdentityContext;
            message->SetUserIdentifier(userId.data());
        }
        ZVPutMessageOptions pmo(options, 0);
        result = queue->UseAlternateUserId(userId.data());
        // The put is attempted only if the queue accepted the user id, so a command is not sent
        // after that step has failed.
        if (result == 0) result = m_interface->ZVPutQueue(*queue, pmo, *message);
    }
    if (result != 0) {
        // Own queues and interface are gone after this call, so queue may dangle; only the element
        // is used from here on.
        if (isQuiesceReason(result)) setQuiesceDetected();
        element->processZVReply(nullptr, 2, static_cast<int>(result));
        return;
    }
    // Replies are dispatched later on this same thread, so the id is in place before workerLoop()
    // can hand out the answer.
    element->setMessageId(message->MsgId());
}

long CMDirectConnectedQmgr::getVentrixReply(ZVMessage& buffer) {
    if (isQuiescing() != 0 || m_replyQueue == nullptr || m_interface == nullptr) {
        return ZVRC_Q_MGR_QUIESCING;
    }
    // The buffer still holds the ids of the previous reply; clearing them keeps them out of the
    // next get.
    buffer.ClearMsgId();
    buffer.ClearCorrelId();
    ZVGetMessageOptions gmo(kReplyGetOptions, -1);
    long result = m_interface->ZVGetQueue(*m_replyQueue, gmo, buffer);
    if (isQuiesceReason(result)) setQuiesceDetected();
    return result;
}

void CMDirectConnectedQmgr::setQuiesceDetected() {
    // processNewRequests() may already hold this lock, and performDisconnect() takes it once more,
    // so the object lock has to be recursive. Holding it throughout means addRequest() sees either
    // a working object or one that is fully shut.
    CMAgentLockGuard guard(objectLock(), ZYN_LOCK_EXCLUSIVE);
    logMessage(11, m_name.data());
    performDisconnect();
    m_quiescing.store(1);
    // The items behind the one that saw the quiesce are lost with it.
    m_stopped.store(1);
    completeQueuedWork();
}

void CMDirectConnectedQmgr::performDisconnect() {
    CMAgentLockGuard guard(objectLock(), ZYN_LOCK_EXCLUSIVE);
    // The queues go before the interface they were opened on. Nulling each pointer makes repeated
    // calls harmless and is what the null tests elsewhere rely on.
    delete m_commandQueue;
    m_commandQueue = nullptr;
    delete m_replyQueue;
    m_replyQueue = nullptr;
    if (m_interface != nullptr) {
        // Message 20 is logged only for a connection that came up without an error status and is
        // still connected, not after a failed connect.
        if (m_returnCode == 0 && m_interface->IsConnected()) logMessage(20, m_name.data());
        delete m_interface;
        m_interface = nullptr;
    }
}

// ---- dormant --------------------------------------------------------------------------

void CMDirectConnectedQmgr::processVentrixReplies() {
    ZYN_TRACE_FN("CMDirectConnectedQmgr::processVentrixReplies");
    if (m_thread != nullptr && m_thread->isThisCurrentThread() == 0) {
        // Only the worker uses the interface: it drains at the top of its next cycle.
        m_drainRequested.store(1);
        wakeWorker();
        return;
    }
    CMAgentZVApplication* app = CMAgentZVApplication::getApplication();
    PCFMessage pcfBuffer(PCFMessage::kDefaultSize, 0x80000);
    ZVMessage plainBuffer(PCFMessage::kDefaultSize);
    ZVMessage& buffer = isPCFSupported() != 0 ? static_cast<ZVMessage&>(pcfBuffer) : plainBuffer;
    for (int i = 0; i < kMaxDrainedReplies; ++i) {
        // Any nonzero result ends the drain, whether the queue is empty or the queue manager is
        // quiescing.
        if (getVentrixReply(buffer) != 0) break;
        if (app != nullptr) app->processZVReply(buffer, *this);
    }
}

int CMDirectConnectedQmgr::getExtendedVersion(char* buffer, int length) {
    ZYN_TRACE_FN("CMDirectConnectedQmgr::getExtendedVersion");
    CMZVTasks tasks;
    RWSlistCollectables lines;
    int rc = tasks.zvver(lines, getVersionNumber());
    // A nonzero result is only traced; whatever lines were returned are still parsed.
    if (rc != 0) {
        ZYN_TRACE_PRINTF("zvvers:rc=%d Messages=%d", rc, static_cast<int>(lines.entries()));
    }
    int found = 0;
    RWSlistCollectablesIterator next(lines);
    while (RWCollectable* item = next()) {
        const char* line = static_cast<CMCollectableString*>(item)->data();
        const char* colon = std::strchr(line, ':');
        if (colon == nullptr) continue;
        // The value starts after the first colon with blanks skipped: "Version:   7.0.1" gives
        // "7.0.1".
        const char* value = colon + 1;
        while (*value == ' ') ++value;
        if (std::strstr(line, "Version:") != nullptr) {
            m_versionEx = RWCString(value);
            if (buffer != nullptr && length > 0) {
                // At most length bytes, and always ended.
                std::strncpy(buffer, value, static_cast<std::size_t>(length) - 1);
                buffer[length - 1] = '\0';
            }
            found = 1;
        } else if (std::strstr(line, "QORV level:") != nullptr) {
            m_levelEx = RWCString(value);
        } else if (std::strstr(line, "BuildType:") != nullptr) {
            m_buildEx = RWCString(value);
        }
    }
    // Destroyed only after the loop, because line and value point into the list's items; the
    // members hold their own strings.
    lines.clearAndDestroy();
    return ZYN_TRACE_RESULT(found);
}
