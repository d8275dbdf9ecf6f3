// CMAgentApplication: the base of the agent's single application object, which is also the
// process's configuration environment. Construction reads the trace and recovery switches
// (ZYN_RECOVERY, ZYN_INTERNAL_TRACE, ZYN_INTERNAL_TRACE_SIZE, ZYN_AGENT_COMPONENT_TRACE).
// Process configures the remote-agent framework and runs its main loop; the framework calls
// LoadAgents, which registers the tables. While the agent runs the object offers the table
// code the request factories, three registries under one registry lock (pending request
// sets, connected systems, partial requests), the table names and product identity, the
// fetch row limit, quiesce and the framework component trace.
//
// Ownership: each registry owns its entries. A request set or connected system found in a
// registry stays valid only while the registry lock is held; a caller that uses it later
// takes a reference under the lock (locatePendingRequestForSubmit, findConnectionHeld) and
// gives it back with CMSerializedObject::dropReference. Entries removed from a registry
// (removePendingRequest, noLongerConnected) pass the registry's reference to the caller,
// who gives it back with dropReference. Factories return new objects the caller owns.
//
// Threads: construct and call Process on the main thread; every other operation may be
// called by any thread. Lock order: the registry lock before any object's own lock; the
// registry lock is re-entrant for its exclusive holder.
#pragma once

#include <atomic>

#include "CMAgentRequest.h"
#include "CMAgentResourceRequest.h"
#include "CMAttributeSet.h"
#include "CMConfigEnvironment.h"
#include "CMLock.h"
#include "CMResourceType.h"
#include "RWCString.h"
#include "RWSlistCollectables.h"

class CMAgentCommandRequest;
class CMAgentConnectRequest;
class CMAgentDiscoveryRequest;
class CMAgentFrameworkComponentTrace;
class CMAgentGetResourceRequestSet;
class CMAgentPropertiesRequest;
class CMAgentResourceActionRequestSet;
class CMAgentResourceRequestSet;
class CMAgentUpdateResourceRequestSet;
class CMComponentTraceEntry;
class CMConnectedCfgSys;
class CMPartialAgentRequest;
class CMSerializedObject;

class CMAgentApplication : public CMConfigEnvironment {
  public:
    static constexpr unsigned kClassId = 0x7EFD;

    enum _Tables {
        GetResource = 0,
        UpdateResource = 1,
        SystemCommand = 2,
        Connection = 3,
        Properties = 4,
        ResourceAction = 5,
        UpdateEnvironment = 6,
    };

    using ObjectCallback = int (*)(CMSerializedObject*, void*);

    CMAgentApplication();
    ~CMAgentApplication() override;

    // Registers the agent with the framework and runs its main loop. Returns the main
    // loop's result; a non-zero code (the exception's error code) when a fault or an
    // exception ended the main loop.
    int Process(int argc, char** argv);

    // The application that Process registered (read by LoadAgents).
    static CMAgentApplication* pThisApplication;

    // The configuration environment's operations this class replaces.
    void displayException(const char* unit, const char* function) const override;
    // Asks the framework to stop (OVT_Shutdown(1)); returns 1.
    int startQuiesce(CMReturnCode& code) override;

    virtual RWCString getHostName(const RWCString& hostName) const;
    virtual CMAgentPropertiesRequest* createPropertiesRequest(int kind);
    virtual CMAgentConnectRequest* createConnectionRequest(const RWCString& systemName);
    virtual CMAgentDiscoveryRequest* createDiscoveryRequest();
    virtual CMAgentCommandRequest* createSystemCommandRequest(const RWCString& systemName,
                                                              const RWCString& intermediateName,
                                                              int commandType,
                                                              const CMAttributeSet& attributes);
    virtual CMAgentGetResourceRequestSet* createGetResourceRequestSet(const RWCString& systemName,
                                                                      int key);
    virtual CMAgentResourceRequest* createGetResourceRequest(CMAgentGetResourceRequestSet* set,
                                                             const RWCString& resourceName,
                                                             const CMResourceType& resourceType,
                                                             int correlatorId,
                                                             const RWCString& userId,
                                                             const char* qualifier);
    virtual CMAgentUpdateResourceRequestSet* createUpdateResourceRequestSet(
        const RWCString& systemName, int key);
    virtual CMAgentResourceRequest* createUpdateResourceRequest(
        CMAgentUpdateResourceRequestSet* set, const RWCString& resourceName,
        const CMResourceType& resourceType, int correlatorId, const RWCString& userId,
        const CMAttributeSet& attributes, CMAgentResourceRequest::_ResourceRequestType kind,
        const char* qualifier);
    virtual CMAgentResourceActionRequestSet* createResourceActionRequestSet(
        const RWCString& systemName, int key);
    virtual CMAgentResourceRequest* createResourceActionRequest(
        CMAgentResourceActionRequestSet* set, const RWCString& resourceName,
        const CMResourceType& resourceType, int correlatorId, const RWCString& userId,
        const CMAttributeSet& attributes, int actionType, const char* qualifier);

    // Pending request sets.
    virtual void definePendingRequest(CMAgentResourceRequestSet& set);
    // The first pending set with the key (name and type take no part), or null. The set
    // stays registered and is valid only while nobody removes it: see the Submit form.
    virtual CMAgentResourceRequestSet* locatePendingRequest(int key, const RWCString& systemName,
                                                            CMAgentRequest::_RequestType type);
    // Removes the first pending set with the set's key and returns it (the caller now
    // holds the registry's reference), or null.
    virtual CMAgentResourceRequestSet* removePendingRequest(CMAgentResourceRequestSet& set);
    virtual void removeAndDestroyAllConnections();

    // 0 get resource ... 6 update environment; null for any other id.
    virtual const char* getTableName(_Tables table) const;
    virtual const char* getVersion() const;
    virtual const char* getProductCode() const;
    virtual const char* getProductAffinity() const;
    virtual int getMaxRowsToReturn() const;

    // Connections. 1 added (the registry owns the system), 0 one of that name is present
    // (the caller keeps it).
    virtual int defineNewConnection(CMConnectedCfgSys& system);
    // The registered system of that name, or null; see findConnectionHeld.
    virtual CMConnectedCfgSys* findConnection(const RWCString& name);
    virtual CMConnectedCfgSys* findConnection(const RWCString& name) const;
    // Removes and gives up the system of that name, and every system reached through it.
    virtual void noLongerConnected(const RWCString& name);
    // Removes the system and every system reached through it; returns the removed entry
    // (the caller now holds the registry's reference), or null.
    virtual CMConnectedCfgSys* noLongerConnected(CMConnectedCfgSys& system);
    virtual int forEachConnection(ObjectCallback fn, void* arg);
    virtual int forEachRequest(ObjectCallback fn, void* arg);

    // Partial requests: the registry owns what it holds; get removes and hands over.
    virtual void savePartialAgentRequest(CMPartialAgentRequest& request);
    virtual CMPartialAgentRequest* getPartialAgentRequest(int unitOfWorkId, int correlatorId);

    virtual unsigned isA() const { return kClassId; }

    // As locatePendingRequest, but under the registry lock the set also gets a reference
    // for the caller and a submit under way (beginSubmit): the caller adds its elements,
    // then calls endSubmit and CMSerializedObject::dropReference on the set.
    CMAgentResourceRequestSet* locatePendingRequestForSubmit(int key, const RWCString& systemName,
                                                             CMAgentRequest::_RequestType type);
    // As findConnection, with a reference for the caller (give it back with dropReference).
    CMConnectedCfgSys* findConnectionHeld(const RWCString& name);

    // The registry lock: 0 taken, 4 not taken (no wait asked and not free).
    int lock(_LockRequestType type, _WaitRequestType wait);
    void release(_LockRequestType type);

    // 1 when a pending set is aimed at the system (the same object); with null, 1 when any
    // set is pending.
    int isResourceRequestPending(const CMConnectedCfgSys* system);
    int getNumConnections() const;
    int getNumPendingRequests() const;
    int getNumPartialRequests() const;
    // 1 when the component trace took (and owns) the entry; 0 without a trace.
    int saveComponentTraceEntry(CMComponentTraceEntry* entry);
    int isComponentTraceActive() const { return m_componentTrace != nullptr ? 1 : 0; }
    CMAgentFrameworkComponentTrace* getComponentTrace() const { return m_componentTrace; }
    int forEachObject(RWSlistCollectables& list, ObjectCallback fn, void* arg);

    // The decimal value of a setting's text, clamped to int; 0 for null or text that is not
    // a number.
    static int decimalSetting(const char* text);

  protected:
    // The derived application sets the fetch row limit in its constructor.
    void setMaxRowsToReturn(int rows) { m_maxRows.store(rows, std::memory_order_relaxed); }

  private:
    // The base's removal of a system and its cascade (used by the destructor too).
    CMConnectedCfgSys* removeConnection(CMConnectedCfgSys& system, bool virtualCascade);
    void removeAllConnections(bool virtualCascade);

    mutable CMLock m_registryLock;
    RWSlistCollectables m_pending;
    std::atomic<int> m_pendingCount{0};
    std::atomic<int> m_maxRows{0};
    RWSlistCollectables m_connections;
    std::atomic<int> m_connectionCount{0};
    RWSlistCollectables m_partial;
    CMAgentFrameworkComponentTrace* m_componentTrace = nullptr;
};

// The table loader handed to the framework; registers the tables of pThisApplication.
int LoadAgents();

// The host's node name: at most 64 characters into a buffer of at least 65 bytes;
// "$UNKNOWN$" when it cannot be read.
void getAltHostName(char* buffer);
// The node name into a buffer of the given size (at most 64 characters and size - 1).
void getAltSystemName(char* buffer, int size);
int getAltSystemNameLength();
