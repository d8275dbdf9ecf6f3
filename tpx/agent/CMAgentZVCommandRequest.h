// CMAgentZVCommandRequest: a life-cycle command on a queue manager of this host for the
// system-command table: create (then start, connect and start the services), connect, start
// (with the command server, then connect and services), stop in the program's default mode
// or in mode c, w, i or p, and delete; with an intermediate name, the connect of a queue
// manager reached through another one. process() runs on the framework thread that took the
// sample, blocks it while the control programs run and completes the request; failures come
// back as the request's return and reason codes.
//
// A stop is refused while resource requests are pending on the queue manager (725) or when
// it is reached through another one (726); otherwise its connection is removed first. A
// delete runs only when the queue manager is known not to run: connected and quiescing, or
// a connect that failed because it is not available; a running one is refused (720). A
// connect through another queue manager connects that one first (710 when it cannot be).
//
// The request owns its runner. One thread at a time.
#pragma once

#include "CMAgentCommandRequest.h"
#include "CMDirectConnectedQmgr.h"
#include "CMZVTasks.h"

class CMConnectedCfgSys;

class CMAgentZVCommandRequest : public CMAgentCommandRequest {
  public:
    enum _CommandType {
        kCreate = 1,
        kConnect = 2,
        kStart = 3,
        kStop = 4,
        kDelete = 5,
        kStopControlled = 6,
        kStopWait = 7,
        kStopImmediate = 8,
        kStopPreemptive = 9,
    };
    // Return codes of the request's own decisions.
    enum : int {
        kNoIntermediate = 710,
        kNotRemoteConnect = 711,
        kDeleteRefused = 720,
        kRequestsPending = 725,
        kNotDirect = 726,
        kListenerNotStarted = 760,
    };
    // Attributes of the command (application type 1).
    enum : short {
        kTriggerMonitorQueueKey = 3790,
        kAutoTriggerMonitorKey = 3791,
        kLogPathKey = 3819,
        kLogSizeKey = 3820,
        kLogSecondaryKey = 3821,
        kLogPrimaryKey = 3822,
        kLogTypeKey = 3823,
        kChannelInitQueueKey = 3824,
        kAutoChannelInitKey = 3825,
        kProtocolKey = 3827,
        kPortKey = 3828,
        kConnectionNameKey = 3829,
        kAutoListenKey = 3830,
        kNoPCFKey = 3833,
        kDefaultQmgrKey = 3837,
    };
    static constexpr short kAttrType = 1;
    static constexpr int kYes = 1;
    // Class id of a queue manager the agent reaches directly.
    static constexpr unsigned kDirectQmgrClassId = CMDirectConnectedQmgr::kClassId;

    CMAgentZVCommandRequest(int commandType, const RWCString& system, const RWCString& intermediate,
                            const CMAttributeSet& attributes, CMAgentApplication* app);
    ~CMAgentZVCommandRequest() override;

    void process() override;

    int performConnect(int startCommandServer);
    int performStartQmgr(int withCommandServer);
    int performStartServices();
    int performCreate();
    int performRemoteConnect();
    int performDelete();
    // Null mode: the stop program's default.
    int performStop(const char* mode);

    CMZVTasks& getTasks() { return m_tasks; }
    // The stop mode text of a stop command type; null for the default (type 4).
    static const char* stopMode(int commandType);

  private:
    int runCommand();
    // The registered direct queue manager of that name with a reference for the caller, or
    // null.
    CMDirectConnectedQmgr* heldDirectQmgr(const RWCString& name);
    int stopCommand();
    int deleteCommand();
    // First value of an attribute as a number; 0 when absent or not a number.
    int number(short key) const;
    // First value of an attribute; false when it is absent.
    bool text(short key, RWCString& value) const;
    // Whether a failed connect says the queue manager is not available (not running).
    bool connectShowsStopped() const;

    CMZVTasks m_tasks;
};
