// CMDirectConnectedQmgr: a queue manager on this host that the agent reaches through its own
// ZVInterface and so its own proxy process. One worker thread per object runs the connect
// sequence, then serialises every API call to the queue manager: it drains the work list
// (puts of commands, opens and closes of other queue managers' command queues), reads the
// reply queue and hands each reply to the waiting element, and disconnects when the queue
// manager quiesces, goes away or the object is destroyed.
//
// Whatever loses work (quiesce, a dead proxy, a fault in the worker, disconnect, shutdown)
// completes every item still queued with 706, and work submitted afterwards is refused with
// 706 at once; nothing waits for a worker that no longer runs.
//
// Ownership: the object owns its worker, interface, queues, work items and authority cache;
// the registry of the application owns the object once it is registered. Threads: request
// threads submit work, read the flags and construct, wait for and destroy the object (never
// while holding the application lock); everything else runs on the worker. Lock order: this
// object, an element, its set, the application.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "CMAgentAuthorityAccess.h"
#include "CMCachedAuthorityTable.h"
#include "CMConnectedQmgr.h"
#include "CMDirectConnectedCfgSys.h"
#include "CMEvent.h"
#include "CMZVTasks.h"
#include "RWCString.h"
#include "RWSlistCollectables.h"

class CMAgentRequest;
class CMAgentZVSubmitRequest;
class CMRecoverableThread;
class CMThread;
class ZVInterface;
class ZVOpenQueue;

class CMDirectConnectedQmgr : public CMDirectConnectedCfgSys, public CMConnectedQmgr {
  public:
    static constexpr RWClassID kClassId = 0x8FFF;

    // Status codes of the object (the reason beside them is the API's or the runner's).
    static constexpr int kConnectFailed = 501;
    static constexpr int kDefaultObjectsFailed = 401;
    static constexpr int kReplyQueueFailed = 600;
    static constexpr int kCommandQueueFailed = 700;
    static constexpr int kCommandQueueInquiryFailed = 701;
    static constexpr int kNoCommandServer = 702;
    // The worker could not be started, or the connect did not finish within its bound.
    static constexpr int kWorkerFailed = 503;

    static constexpr int kQuiesceReasons[] = {2009, 2161, 2162, 2018};
    static constexpr const char* kCommandQueueName = "SYSTEM.ADMIN.COMMAND.QUEUE";
    static constexpr const char* kSystemModelQueue = "SYSTEM.DEFAULT.MODEL.QUEUE";
    static constexpr const char* kDefaultReplyQPrefix = "TPX.OVT.V701.QUEUE";
    static constexpr int kQueueNameLength = 48;
    static constexpr int kUserIdLength = 12;
    // Cycles without a read of the reply queue while nothing is pending anywhere.
    static constexpr int kIdleCycles = 15;
    // Longest wait for the connect sequence and for the end of the worker, in seconds.
    static constexpr int kInitializationBound = 600;
    static constexpr int kWorkerEndBound = 300;

    // Nothing is connected and no thread runs yet. A version other than 0 stays the
    // version number; with 0 the connect computes the capability mask.
    CMDirectConnectedQmgr(const RWCString& name, int version, const CMAttributeSet& attributes,
                          int startCommandServer);
    CMDirectConnectedQmgr(const CMDirectConnectedQmgr&) = delete;
    CMDirectConnectedQmgr& operator=(const CMDirectConnectedQmgr&) = delete;
    // Ends the worker (after its current cycle) and completes what is still queued with 706.
    ~CMDirectConnectedQmgr() override;

    RWClassID isA() const override { return kClassId; }
    bool isEqual(const RWCollectable* other) const override;
    int getVersionNumber() const override;

    void submitRequest(ZVMessage* message, CMAgentZVResourceRequest* element) override;
    void saveConnectAttributes(const CMAttributeSet& attributes) override;
    int supportsAuthorizationAttribute() const override { return m_authorization; }

    // Starts the worker: 1 started, 0 not (the object is then failed with kWorkerFailed and
    // initialization is complete, so the wait below returns at once).
    int initialize();
    // Waits until the connect sequence has finished, at most kInitializationBound seconds;
    // a connect that is still running then is abandoned (status kWorkerFailed).
    void waitForInitializationToFinish();
    void setInitializationComplete();
    int isInitializationComplete() const { return m_initComplete.load(); }

    // Open (1) or close (0) of a command queue of another queue manager on this one's
    // connection; the request is completed with the result. Returns 0.
    int submitOpenRequest(ZVOpenQueue* queue, RWCString queueName, RWCString qmgrName,
                          CMAgentRequest* request, int open);
    // Appends the item (the list owns it); once the worker no longer runs the item is
    // completed with 706 and destroyed at once.
    void addRequest(CMAgentZVSubmitRequest* item);

    // The name the queue manager gave the open reply queue; the buffer is left alone when
    // there is none.
    void getReplyQueueName(char* buffer, int length);

    int isQuiescing() const { return m_quiescing.load(); }
    int isThreadShutdownRequested() const { return m_shutdownRequested.load(); }
    // 1 once work is no longer taken (the worker ended or never ran).
    int isStopped() const { return m_stopped.load(); }
    int workListEntries();
    // The pid of the connection's proxy once connected, else -1.
    int proxyPid() const { return m_proxyPid.load(); }

    int getZvGetCnt() const { return m_idleCycles; }
    void resetZvGetCnt() { m_idleCycles = 0; }
    void addZvGetCnt() { ++m_idleCycles; }

    const RWCString& getReplyQPrefix() const { return m_replyQPrefix; }
    const RWCString& getVersionEx() const { return m_versionEx; }
    const RWCString& getLevelEx() const { return m_levelEx; }
    const RWCString& getBuildEx() const { return m_buildEx; }
    CMZVTasks& getTasks() { return m_tasks; }
    CMCachedAuthorityTable& getAuthorityCache() { return m_authorityCache; }

    // Authorities of this queue manager's resources (worker thread): read by capability
    // mask through zevoamd or the authority files, file names kept in the cache.
    CMAgentAuthorityAccess authorityAccess() {
        return CMAgentAuthorityAccess(
            getName().data(), static_cast<std::uint32_t>(getVersionNumber()), &m_authorityCache);
    }
    int getAuthorizationAttribute(CMAttribute& out, const char* objectName,
                                  const CMResourceType& type, CMAgentZVApplication* application) {
        return authorityAccess().getAuthorizationAttribute(out, objectName, type, application);
    }
    int getPrincipleAttribute(CMAttribute& out, const CMResourceType& type) {
        return authorityAccess().getPrincipleAttribute(out, type);
    }

    // Worker side, public for the thread's entry and the application's sweep.
    int performConnect();
    void processNewRequests();
    // One reply without waiting: 0 a message, 2033 none, 2161 once quiescing.
    long getVentrixReply(ZVMessage& buffer);
    void setQuiesceDetected();
    void performDisconnect();
    // Hands up to 10 waiting replies to the application (nothing calls this); called on
    // another thread it leaves the drain to the worker's next cycle.
    void processVentrixReplies();
    // Version text of the product's version program into buffer (at most length bytes,
    // ended by NUL); 1 when found.
    int getExtendedVersion(char* buffer, int length);

    // The user a put for a remote queue manager carries: TPX_REMOTE_CONFIG_USER_NAME, "zvm".
    static RWCString remoteConfigUser();

  private:
    static int QmgrConnectionThread(void* argument, CMThread* thread);
    void runWorker();
    void workerLoop(ZVMessage& buffer);
    // Under the object lock: marks the object as no longer taking work and completes what
    // is queued with 706.
    void stopTakingWork();
    void completeQueuedWork();
    void runItem(CMAgentZVSubmitRequest& item, const char* replyQueueName);
    long getQueueManagerCmdLevel();
    long getQueueManagerSubLevel(long commandLevel);
    void determineVersionLevel();
    void checkCommandServerStatus();
    long openReplyQueue();
    bool isQuiesceReason(long reason) const;
    // The 1-second pause of the worker; new work and the destructor cut it short.
    void pause();
    void wakeWorker();
    void notifyWaiters();
    // Waits until the condition holds, at most the seconds given; false when it still fails.
    template <class F>
    bool waitFor(int seconds, F condition);

    int m_idleCycles = 0;
    CMRecoverableThread* m_thread = nullptr;
    CMEvent m_initEvent;
    std::atomic<int> m_initComplete{0};
    std::atomic<int> m_shutdownRequested{0};
    ZVOpenQueue* m_commandQueue = nullptr;
    ZVOpenQueue* m_replyQueue = nullptr;
    ZVInterface* m_interface = nullptr;
    CMZVTasks m_tasks;
    RWCString m_replyQPrefix;
    RWCString m_versionEx;
    RWCString m_levelEx;
    RWCString m_buildEx;
    int m_authorization = 0;
    int m_startCommandServer;
    std::atomic<int> m_quiescing{0};
    RWSlistCollectables m_workList;
    CMCachedAuthorityTable m_authorityCache;
    // Set under the object lock once no more work is taken.
    std::atomic<int> m_stopped{0};
    std::atomic<int> m_workerEnded{0};
    std::atomic<int> m_proxyPid{-1};
    std::atomic<int> m_drainRequested{0};
    // Wakes the paused worker (new work, shutdown) and the waiters of the connect and of
    // the worker's end; bounded waits on the steady clock.
    std::mutex m_signalMutex;
    std::condition_variable m_signal;
    bool m_wake = false;
};
