// CMAgentZVApplication: the agent's one application object, built by main after the message
// log and before the framework starts; CMAgentZVApplication::getApplication() reaches it
// from everywhere. Beyond the framework's application it reads the agent's settings
// (TPX_ZV_MAXROWS row limit, at least 2; TPX_AGENT_VENTRIX_TRACE; TPX_RQMODEL, at most 48
// characters), announces the node name (the configured cluster name, else by TPX_NODENAME
// and WOB_FAMILIES, at most 24 characters), names the tables and the product, owns the
// audit log and the queue-manager API trace, and hands each queue-manager reply to the
// waiting element whose message id equals the reply's CorrelId.
//
// Discovery lists the host's queue managers within the configured masks, properties describe
// the host and system commands run the queue managers' life cycle; gets, updates and actions
// are elements of their own.
//
// Threads: construct and destroy on the main thread; everything else may be called from
// any thread. Lock order: a queue manager, an element, its set, then the application lock;
// the reply matching takes the application lock and then, after releasing it, a set's.
#pragma once

#include "CMAgentApplication.h"
#include "CMZVAuditLog.h"
#include "RWCString.h"
#include "TPXVentrixTraceSink.h"

class CMAgentZVResourceRequest;
class CMConnectedCfgSys;
class TPXVentrixTrace;
class ZVMessage;

class CMAgentZVApplication : public CMAgentApplication, public TPXVentrixTraceSink {
  public:
    static constexpr int kMinRows = 2;
    static constexpr int kMaxReplyQModelLength = 48;
    static constexpr unsigned kMaxHostNameLength = 24;
    static constexpr int kVentrixTraceCapacity = 50;
    // System command answered while no queue manager can be reached.
    static constexpr int kNoQueueManager = 444;

    CMAgentZVApplication();
    ~CMAgentZVApplication() override;

    // The application object; null before its construction and after its destruction.
    static CMAgentZVApplication* getApplication();

    RWCString getHostName(const RWCString& host) const override;
    const char* getTableName(_Tables table) const override;
    const char* getVersion() const override { return "07.01.00"; }
    const char* getProductCode() const override { return "PX"; }
    const char* getProductAffinity() const override { return "AFF_ZV_AGENT"; }

    CMAgentDiscoveryRequest* createDiscoveryRequest() override;
    CMAgentPropertiesRequest* createPropertiesRequest(int kind) override;
    CMAgentCommandRequest* createSystemCommandRequest(const RWCString& systemName,
                                                      const RWCString& intermediateName,
                                                      int commandType,
                                                      const CMAttributeSet& attributes) override;
    // A CMAgentZVGetResourceRequest of the set.
    CMAgentResourceRequest* createGetResourceRequest(CMAgentGetResourceRequestSet* set,
                                                     const RWCString& resourceName,
                                                     const CMResourceType& resourceType,
                                                     int correlatorId, const RWCString& userId,
                                                     const char* qualifier) override;
    // A CMAgentZVUpdateResourceRequest of the set.
    CMAgentResourceRequest* createUpdateResourceRequest(
        CMAgentUpdateResourceRequestSet* set, const RWCString& resourceName,
        const CMResourceType& resourceType, int correlatorId, const RWCString& userId,
        const CMAttributeSet& attributes, CMAgentResourceRequest::_ResourceRequestType kind,
        const char* qualifier) override;
    // A CMAgentZVResourceActionRequest of the set.
    CMAgentResourceRequest* createResourceActionRequest(
        CMAgentResourceActionRequestSet* set, const RWCString& resourceName,
        const CMResourceType& resourceType, int correlatorId, const RWCString& userId,
        const CMAttributeSet& attributes, int actionType, const char* qualifier) override;

    // The framework's display, then the API trace (oldest first) when there is one.
    void displayException(const char* unit, const char* function) const override;

    // API trace: 1 stored (the trace owns the entry), 0 no trace (the caller deletes it).
    int saveVentrixTraceEntry(TPXVentrixTraceEntry* entry) override;
    int isVentrixTraceActive() const override { return m_ventrixTrace != nullptr ? 1 : 0; }
    TPXVentrixTrace* getVentrixTrace() const { return m_ventrixTrace; }

    // The waiting element of a pending set aimed at the system (or at one reached through
    // it) whose message id equals the reply's CorrelId; the first in registry order, or
    // null. An all-zero CorrelId matches nothing. The element comes back with a reference on
    // it and on its set, so that neither a fetch nor a disconnect frees them before its reply
    // handler has run: give both back with releaseZVReplyElement.
    CMAgentZVResourceRequest* processZVReplyNew(ZVMessage& reply, const CMConnectedCfgSys& system);
    static void releaseZVReplyElement(CMAgentZVResourceRequest* element);
    // Matches as processZVReplyNew, hands the reply to the element's processZVReply (outside
    // the application lock) and gives the references back; 1 when an element took it.
    int processZVReply(ZVMessage& reply, const CMConnectedCfgSys& system);

    // The model queue of the agent's reply queues, or null for the system's.
    const char* getReplyQModel() const {
        return m_replyQModel[0] != '\0' ? m_replyQModel : nullptr;
    }
    CMZVAuditLog* getAgentAuditLog() { return &m_auditLog; }
    // The system's node name, or "$UNKNOWN$".
    RWCString getCurrentSystemName() const;

    // Queue managers that quiesce or go away (CMAgentZVQuiesce.cpp). The look-up drops a
    // quiescing queue manager first and matches key, request type and system name.
    CMAgentResourceRequestSet* locatePendingRequest(int key, const RWCString& systemName,
                                                    CMAgentRequest::_RequestType type) override;
    // Every element still waiting on the system completes with 706 (once; results already
    // collected stay), outside the application lock; then the base's removal and cascade.
    CMConnectedCfgSys* noLongerConnected(CMConnectedCfgSys& system) override;
    using CMAgentApplication::noLongerConnected;
    // Removes and deletes the direct queue manager behind the system when it is quiescing;
    // the deletion waits for its worker after the application lock is given up.
    void checkQmgrStatus(CMConnectedCfgSys* system);
    // Reply drains that nothing in the agent calls.
    void processZVReplies(CMConnectedCfgSys* system);
    void processAllZVReplies();
    // Removes every connection; each is deleted after the application lock is given up.
    void removeAndDestroyAllConnections() override;

  private:
    CMAgentZVResourceRequest* matchReply(ZVMessage& reply, const CMConnectedCfgSys& system,
                                         bool traceTargets);

    CMZVAuditLog m_auditLog;
    TPXVentrixTrace* m_ventrixTrace = nullptr;
    char m_replyQModel[kMaxReplyQModelLength + 1] = {};
};

// The application object main creates (null before and after).
extern CMAgentZVApplication* pApplication;

// The framework's host name, kept by getHostName when no cluster name is configured.
extern RWCString OrigHostName;
