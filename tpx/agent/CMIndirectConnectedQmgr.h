// CMIndirectConnectedQmgr: a queue manager the agent reaches through a direct queue manager
// of this host. It has no worker, interface or reply queue of its own: its remote command
// queue is opened on the direct queue manager's connection, every message goes through that
// queue manager's worker and the replies come back on its reply queue. determineVersionLevel
// learns the capability mask with an ordinary get of the queue manager's own record.
//
// Owns the remote command queue object until the close is handed to the direct queue
// manager's worker, which then closes and frees it; holds a reference on the direct queue
// manager for its whole life. Every wait is bounded, and the destructor never waits for
// the worker or its lock, so removing it while the application's registry is locked cannot
// stall the worker, which needs that lock for its API calls. Threads: constructed, checked and
// destroyed on a request thread; submitRequest from any thread.
#pragma once

#include "CMConnectedQmgr.h"
#include "CMIndirectConnectedCfgSys.h"

class CMDirectConnectedQmgr;
class ZVOpenQueue;

class CMIndirectConnectedQmgr : public CMIndirectConnectedCfgSys, public CMConnectedQmgr {
  public:
    static constexpr RWClassID kClassId = 0x8FFE;
    // Status codes of the object.
    static constexpr int kVersionTimeout = 703;
    static constexpr int kQueueFailed = 709;
    static constexpr int kNoDirectQmgr = 710;
    static constexpr int kVersionWaitSeconds = 101;
    // Longest wait for the direct queue manager's worker to open the remote command queue.
    static constexpr int kOpenWaitSeconds = 300;
    // Tries, 10 ms apart, to hand the close to the direct queue manager's worker.
    static constexpr int kCloseHandOffTries = 100;
    static constexpr const char* kPcfCommandQueue = "SYSTEM.ADMIN.COMMAND.QUEUE";
    static constexpr const char* kTextCommandQueue = "SYSTEM.COMMAND.INPUT";

    CMIndirectConnectedQmgr(const RWCString& name, int version, CMDirectConnectedQmgr* direct,
                            int pcf, const CMAttributeSet& connectAttributes);
    CMIndirectConnectedQmgr(const CMIndirectConnectedQmgr&) = delete;
    CMIndirectConnectedQmgr& operator=(const CMIndirectConnectedQmgr&) = delete;
    // Hands the close of the remote command queue to the direct queue manager's worker.
    ~CMIndirectConnectedQmgr() override;

    RWClassID isA() const override { return kClassId; }
    // Another remote queue manager, or a plain connected system, of the same name.
    bool isEqual(const RWCollectable* other) const override;

    // Ownership of the message passes to the direct queue manager's work list.
    void submitRequest(ZVMessage* message, CMAgentZVResourceRequest* element) override;

    // Reads command level and platform of the remote queue manager; the status.
    int determineVersionLevel();

    CMDirectConnectedQmgr* getDirectQmgr() const;
    const ZVOpenQueue* getRemoteCommandQueue() const { return m_remoteCommandQueue; }

    // Seconds determineVersionLevel waits for its answer (tests shorten it).
    static void setVersionWaitSeconds(int seconds);

  private:
    ZVOpenQueue* m_remoteCommandQueue = nullptr;
};
