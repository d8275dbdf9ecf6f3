/*
 * Runs the agent process and keeps its registry of connected systems, pending request sets and
 * partial requests. Process sets pThisApplication and registers LoadAgents before it enters
 * drumain, because LoadAgents takes no arguments and finds the application through that pointer.
 * The lists change under m_registryLock; atomic counters mirror the connection and pending lists
 * so their sizes can be read without it. Those two lists hold one reference per entry, and whoever
 * takes an entry off must drop that reference. Methods call each other with the lock held, so one
 * thread must be able to take it repeatedly.
 */
#include "CMAgentApplication.h"

#include <sys/utsname.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "CMAgentCommandRequest.h"
#include "CMAgentConnectRequest.h"
#include "CMAgentDiscoveryRequest.h"
#include "CMAgentFrameworkComponentTrace.h"
#include "CMAgentLockGuard.h"
#include "CMAgentPropertiesRequest.h"
#include "CMAgentResourceRequestSet.h"
#include "CMComponentTraceEntry.h"
#include "CMConnectedCfgSys.h"
#include "CMInternalTraceScope.h"
#include "CMPartialAgentRequest.h"
#include "CMRecoveryFrame.h"
#include "OvtConfig.h"
#include "WUN1.h"
#include "ZynTables.h"
#include "ZynTrace.h"

ZYN_TRACE_UNIT("ZYNCAGAP");

namespace {

constexpr char kUnit[] = "ZYNCAGAP";
constexpr int kPublic = CMConfigEnvironment::kTracePublic;
constexpr int kPrivate = CMConfigEnvironment::kTracePrivate;
constexpr int kMinor = CMConfigEnvironment::kTraceMinor;
constexpr int kDefaultMaxRows = 50;

const char* env(const char* name, const char* fallback) {
    const char* value = WUN1_GetEnv(name, fallback);
    // Callers pass the result straight to strcmp, which must not get a null pointer.
    return value != nullptr ? value : fallback;
}

// The entries of a list, for walks whose steps may change the list.
std::vector<RWCollectable*> snapshot(RWSlistCollectables& list) {
    // The copied pointers carry no reference, so an entry may be destroyed during the walk.
    // Callers test each pointer with containsReference before they use it.
    std::vector<RWCollectable*> items;
    items.reserve(list.entries());
    RWSlistCollectablesIterator it(list);
    while (RWCollectable* item = it()) items.push_back(item);
    return items;
}

}  // namespace

// Set by Process and read by LoadAgents; the destructor clears it only when it still points to the
// object being destroyed.
CMAgentApplication* CMAgentApplication::pThisApplication = nullptr;

// Reads leading decimal digits with an optional sign and ignores what follows: "12abc" gives 12.
// Null or text without a number gives 0, and a value outside the int range is held at the nearest
// limit.
int CMAgentApplication::decimalSetting(const char* text) {
    if (text == nullptr) return 0;
    errno = 0;
    char* end = nullptr;
    long value = std::strtol(text, &end, 10);
    if (end == text) return 0;
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

CMAgentApplication::CMAgentApplication() : m_registryLock(nullptr) {
    // Only the exact text NO turns recovery off; any other setting, or none, leaves it on.
    setErrorRecoveryEnabled(std::strcmp(env("ZYN_RECOVERY", "YES"), "NO") == 0 ? 0 : 1);
    int mask = traceMaskFromSetting(env("ZYN_INTERNAL_TRACE", "NO"));
    setInternalTraceMask(mask);
    if (mask != 0) {
        int size = decimalSetting(env("ZYN_INTERNAL_TRACE_SIZE", "500"));
        // A size of 0 stands for "use the default", so a setting that is not a number ends up
        // there too, since decimalSetting returns 0 for it.
        setInternalTraceSize(size == 0 ? kDefaultTraceSize : size);
    }
    // With NO there is no trace object, which is why displayException and saveComponentTraceEntry
    // test the pointer for null.
    if (std::strcmp(env("ZYN_AGENT_COMPONENT_TRACE", "YES"), "NO") != 0) {
        m_componentTrace = new CMAgentFrameworkComponentTrace;
    }
    m_maxRows.store(kDefaultMaxRows);
    ZYN_INTERNAL_TRACE(kUnit, "CMAgentApplication::CMAgentApplication", kMinor);
}

// Empties the three lists under the lock. The inner block ends the trace scope and releases the
// lock before the component trace is deleted.
CMAgentApplication::~CMAgentApplication() {
    {
        ZYN_INTERNAL_TRACE(kUnit, "CMAgentApplication::~CMAgentApplication", kMinor);
        CMAgentLockGuard guard(m_registryLock, ZYN_LOCK_EXCLUSIVE);
        // get takes the first set off the list, so the loop ends when the list is empty; the
        // reference the list held is dropped for each set.
        while (RWCollectable* set = m_pending.get()) {
            CMSerializedObject::dropReference(static_cast<CMAgentResourceRequestSet*>(set));
        }
        m_pendingCount.store(0);
        // With false the cascade calls removeConnection directly instead of noLongerConnected, as
        // any derived part of this object is already destroyed at this point.
        removeAllConnections(false);
        m_partial.clearAndDestroy();
    }
    delete m_componentTrace;
    m_componentTrace = nullptr;
    if (pThisApplication == this) pThisApplication = nullptr;
}

// ---- start-up ----------------------------------------------------------------------

int CMAgentApplication::Process(int argc, char** argv) {
    ZYN_INTERNAL_TRACE(kUnit, "CMAgentApplication::Process", kMinor);
    OVT_SetAffinity("0000000000000000000000000000000000000008000");
    OVT_SetAffinity("AFF_FEAT_AGENT_MGMT");
    OVT_SetAffinity(getProductAffinity());
    const char* frameworkHost = OVT_GetHostname();
    // The framework's own host name goes through getHostName and the result is set back, so that
    // method decides the name the agent uses.
    RWCString hostName = getHostName(frameworkHost != nullptr ? frameworkHost : "");
    OVT_SetHostname(hostName.data());
    OVT_SetSeparator("::");
    OVT_SetNodeType("RCACFG");
    // Must come before drumain runs: LoadAgents returns without loading a table while this pointer
    // is null.
    pThisApplication = this;
    OVT_RegisterAgentLoader(LoadAgents);
    OVT_SetCurrency(2, 100);
    char version[9];
    std::memset(version, 0, sizeof version);
    // A nonzero result means the version was not set from the product code, so the product is
    // registered with the version from getVersion instead.
    if (OVT_SetVersionUsingProduct(getProductCode(), version, sizeof version) != 0) {
        OVT_SetProduct(getProductCode(), getVersion());
    }

    int result = 0;
    CMException caught;
    // The main loop runs inside a recovery frame. When an exception cuts it short, closing returns
    // false, result keeps its initial 0 and the exception is left in caught.
    bool ran = CMRecoveryFrame::closing(
        kUnit, "CMAgentApplication::Process", [&] { result = drumain(argc, argv); }, &caught);
    if (!ran) {
        // The main loop was cut short: never report success.
        int code = static_cast<int>(caught.getErrorCode());
        // The exception may itself carry code 0, which would read as success, so a fixed nonzero
        // reason replaces it.
        result = code != 0 ? code : CMReturnCode::ZYN_RC_QuiesceAfterException;
    }
    return ZYN_INTERNAL_RESULT(result);
}

int LoadAgents() {
    ZYN_INTERNAL_TRACE(kUnit, "LoadAgents", kMinor);
    CMAgentApplication* app = CMAgentApplication::pThisApplication;
    // Without an application there are no table names and nothing to pass to the init functions,
    // so nothing is loaded.
    if (app == nullptr) return 0;
    using Init = int (*)(const char*, CMAgentApplication*);
    struct Table {
        CMAgentApplication::_Tables id;
        Init init;
    };
    // Pairs each table identifier with the function that sets the table up. A new table needs a
    // row here as well as a name in getTableName.
    const Table tables[] = {
        {CMAgentApplication::SystemCommand, zyn_zynsrca_init},
        {CMAgentApplication::Connection, zyn_zynconn_init},
        {CMAgentApplication::Properties, zyn_zynprca_init},
        {CMAgentApplication::GetResource, zyn_zyngrcac_init},
        {CMAgentApplication::UpdateResource, zyn_zynurcac_init},
        {CMAgentApplication::ResourceAction, zyn_zynact_init},
    };
    for (const Table& table : tables) {
        const char* name = app->getTableName(table.id);
        // A null name means the application does not offer this table, so its init function is
        // skipped.
        if (name != nullptr) table.init(name, app);
    }
    // Takes no table name and so runs whatever getTableName returned.
    zyn_rnodests_init(app);
    return 0;
}

void CMAgentApplication::displayException(const char* unit, const char* function) const {
    ZYN_INTERNAL_TRACE(kUnit, "CMAgentApplication::displayException", kMinor);
    CMConfigEnvironment::displayException(unit, function);
    // Printed after the base class has shown the exception, so the recorded component entries
    // follow the error they belong to.
    if (m_componentTrace != nullptr) m_componentTrace->print();
}

// Asks the framework to shut down and reports 1; the return code passed in is neither read nor
// changed.
int CMAgentApplication::startQuiesce(CMReturnCode&) {
    ZYN_INTERNAL_TRACE(kUnit, "CMAgentApplication::startQuiesce", kMinor);
    OVT_Shutdown(1);
    return ZYN_INTERNAL_RESULT(1);
}

// ---- identity ----------------------------------------------------------------------

RWCString CMAgentApplication::getHostName(const RWCString& hostName) const {
    // Hands the name back unchanged, so by default the agent keeps the framework's host name.
    ZYN_INTERNAL_TRACE(kUnit, "CMAgentApplication::getHostName", kMinor);
    return hostName;
}

const char* CMAgentApplication::getTableName(_Tables table) const {
    ZYN_INTERNAL_TRACE(kUnit, "CMAgentApplication::getTableName", kMinor);
    static const char* const GetResourceTable = "zyngrcac";
    static const char* const UpdateResourceTable = "zynurcac";
    static const char* const SystemCommandTable = "zynsrca";
    static const char* const ConnectionTable = "zynconn";
    static const char* const PropertiesTable = "zynprca";
    static const char* const ActionTable = "zynact";
    static const char* const UpdateEnvTable = "zynuenv";
    // No default case: a value outside the enumeration falls through to the null below, which
    // LoadAgents treats as a table to skip.
    switch (table) {
        case GetResource:
            return GetResourceTable;
        case UpdateResource:
            return UpdateResourceTable;
        case SystemCommand:
            return SystemCommandTable;
        case Connection:
            return ConnectionTable;
        case Properties:
            return PropertiesTable;
        case ResourceAction:
            return ActionTable;
        case UpdateEnvironment:
            ZYN_TRACE_IF(VOK1_DETAIL, "Update environment table name %s", UpdateEnvTable);
            return UpdateEnvTable;
    }
    return nullptr;
}

// Process uses this only when the version could not be set from the product code.
const char* CMAgentApplication::getVersion() const {
    return "";
}
const char* CMAgentApplication::getProductCode() const {
    return "";
}
const char* CMAgentApplication::getProductAffinity() const {
    return "";
}
int CMAgentApplication::getMaxRowsToReturn() const {
    // An atomic read, so the limit can be asked for without the registry lock.
    return m_maxRows.load();
}

// ---- factories ---------------------------------------------------------------------

CMAgentPropertiesRequest* CMAgentApplication::createPropertiesRequest(int kind) {
    ZYN_INTERNAL_TRACE(kUnit, "CMAgentApplication::createPropertiesRequest", kPublic);
    return new CMAgentPropertiesRequest(kind, this);
}

CMAgentConnectRequest* CMAgentApplication::createConnectionRequest(const RWCString& systemName) {
    ZYN_INTERNAL_TRACE(kUnit, "CMAgentApplication::createConnectionRequest", kPublic);
    return new CMAgentConnectRequest(systemName, this);
}

CMAgentDiscoveryRequest* CMAgentApplication::createDiscoveryRequest() {
    ZYN_INTERNAL_TRACE(kUnit, "CMAgentApplication::createDiscoveryRequest", kPublic);
    return new CMAgentDiscoveryRequest(this);
}

CMAgentCommandRequest* CMAgentApplication::createSystemCommandRequest(
    const RWCString& systemName, const RWCString& intermediateName, int commandType,
    const CMAttributeSet& attributes) {
    ZYN_INTERNAL_TRACE(kUnit, "CMAgentApplication::createSystemCommandRequest", kPublic);
    return new CMAgentCommandRequest(commandType, systemName, intermediateName, attributes, this);
}

CMAgentGetResourceRequestSet* CMAgentApplication::createGetResourceRequestSet(
    const RWCString& systemName, int key) {
    // The new set is not registered here. Only after definePendingRequest has been given it can
    // locatePendingRequest find it by key and system name.
    ZYN_INTERNAL_TRACE(kUnit, "CMAgentApplication::createGetResourceRequestSet", kPublic);
    return new CMAgentGetResourceRequestSet(key, systemName, this);
}

CMAgentResourceRequest* CMAgentApplication::createGetResourceRequest(
    CMAgentGetResourceRequestSet* set, const RWCString& resourceName,
    const CMResourceType& resourceType, int correlatorId, const RWCString& userId,
    const char* qualifier) {
    ZYN_INTERNAL_TRACE(kUnit, "CMAgentApplication::createGetResourceRequest", kPublic);
    // A get request carries no attributes, but it shares its constructor with updates and actions,
    // which do; an empty set fills that place.
    CMAttributeSet none;
    return new CMAgentResourceRequest(resourceName, resourceType, correlatorId, userId,
                                      CMAgentResourceRequest::Get, set, this, none, qualifier);
}

CMAgentUpdateResourceRequestSet* CMAgentApplication::createUpdateResourceRequestSet(
    const RWCString& systemName, int key) {
    ZYN_INTERNAL_TRACE(kUnit, "CMAgentApplication::createUpdateResourceRequestSet", kPublic);
    return new CMAgentUpdateResourceRequestSet(key, systemName, this);
}

CMAgentResourceRequest* CMAgentApplication::createUpdateResourceRequest(
    CMAgentUpdateResourceRequestSet* set, const RWCString& resourceName,
    const CMResourceType& resourceType, int correlatorId, const RWCString& userId,
    const CMAttributeSet& attributes, CMAgentResourceRequest::_ResourceRequestType kind,
    const char* qualifier) {
    // The caller's kind is passed on, so this one factory serves the different kinds of update,
    // whereas the get and action factories fix theirs.
    ZYN_INTERNAL_TRACE(kUnit, "CMAgentApplication::createUpdateResourceRequest", kPublic);
    return new CMAgentResourceRequest(resourceName, resourceType, correlatorId, userId, kind, set,
                                      this, attributes, qualifier);
}

CMAgentResourceActionRequestSet* CMAgentApplication::createResourceActionRequestSet(
    const RWCString& systemName, int key) {
    ZYN_INTERNAL_TRACE(kUnit, "CMAgentApplication::createResourceActionRequestSet", kPublic);
    return new CMAgentResourceActionRequestSet(key, systemName, this);
}

CMAgentResourceRequest* CMAgentApplication::createResourceActionRequest(
    CMAgentResourceActionRequestSet* set, const RWCString& resourceName,
    const CMResourceType& resourceType, int correlatorId, const RWCString& userId,
    const CMAttributeSet& attributes, int, const char* qualifier) {
    // The unnamed int parameter has no effect on the request that is built.
    ZYN_INTERNAL_TRACE(kUnit, "CMAgentApplication::createResourceActionRequest", kPublic);
    return new CMAgentResourceRequest(resourceName, resourceType, correlatorId, userId,
                                      CMAgentResourceRequest::ResourceAction, set, this, attributes,
                                      qualifier);
}

// ---- registry lock -----------------------------------------------------------------

int CMAgentApplication::lock(_LockRequestType type, _WaitRequestType wait) {
    ZYN_INTERNAL_TRACE(kUnit, "CMAgentApplication::lock", kMinor);
    // Gives outside callers the same lock the methods here use. The result of get must be checked,
    // and each lock obtained needs a release of the same type.
    return ZYN_INTERNAL_RESULT(m_registryLock.get(type, wait));
}

void CMAgentApplication::release(_LockRequestType type) {
    ZYN_INTERNAL_TRACE(kUnit, "CMAgentApplication::release", kMinor);
    m_registryLock.release(type);
}

// ---- pending request sets ----------------------------------------------------------

void CMAgentApplication::definePendingRequest(CMAgentResourceRequestSet& set) {
    ZYN_INTERNAL_TRACE(kUnit, "CMAgentApplication::definePendingRequest", kPublic);
    CMAgentLockGuard guard(m_registryLock, ZYN_LOCK_EXCLUSIVE);
    if (!guard) return;
    // No reference is added: the list takes over the one the set came with, which the destructor
    // or the caller of removePendingRequest drops later.
    m_pending.insert(&set);
    // Changed under the same lock as the list, so that the count and the number of entries stay in
    // step.
    m_pendingCount.fetch_add(1);
}

CMAgentResourceRequestSet* CMAgentApplication::locatePendingRequest(
    int key, const RWCString& systemName, CMAgentRequest::_RequestType type) {
    ZYN_INTERNAL_TRACE(kUnit, "CMAgentApplication::locatePendingRequest", kPublic);
    // A temporary set that only serves as the search key; it is neither inserted nor counted. It
    // is built before the lock is taken, which keeps the locked part short.
    CMAgentResourceRequestSet probe(key, type, systemName, this);
    CMAgentLockGuard guard(m_registryLock, ZYN_LOCK_EXCLUSIVE);
    if (!guard) return nullptr;
    // The set comes back without an added reference, so it stays valid only while something else
    // keeps it alive. Use locatePendingRequestForSubmit to hold it beyond the lock.
    return static_cast<CMAgentResourceRequestSet*>(m_pending.find(&probe));
}

CMAgentResourceRequestSet* CMAgentApplication::locatePendingRequestForSubmit(
    int key, const RWCString& systemName, CMAgentRequest::_RequestType type) {
    ZYN_INTERNAL_TRACE(kUnit, "CMAgentApplication::locatePendingRequestForSubmit", kPublic);
    // Held across both the search and addReference. locatePendingRequest takes the lock again
    // inside; releasing it between the two steps would let another thread remove and destroy the
    // set.
    CMAgentLockGuard guard(m_registryLock, ZYN_LOCK_EXCLUSIVE);
    if (!guard) return nullptr;
    CMAgentResourceRequestSet* set = locatePendingRequest(key, systemName, type);
    if (set != nullptr) {
        set->addReference();
        // Marked while the lock is still held, so no other thread can take the set from the list
        // between finding it and marking it. The caller owns the added reference and has to drop
        // it.
        set->beginSubmit();
    }
    return set;
}

CMAgentResourceRequestSet* CMAgentApplication::removePendingRequest(
    CMAgentResourceRequestSet& set) {
    ZYN_INTERNAL_TRACE(kUnit, "CMAgentApplication::removePendingRequest", kPublic);
    CMAgentLockGuard guard(m_registryLock, ZYN_LOCK_EXCLUSIVE);
    if (!guard) return nullptr;
    // The list's own entry is returned, along with the list's reference to it. Null means it was
    // not listed, for instance because another thread removed it first, and the count then stays
    // as it is.
    auto* removed = static_cast<CMAgentResourceRequestSet*>(m_pending.remove(&set));
    if (removed != nullptr) m_pendingCount.fetch_sub(1);
    return removed;
}

int CMAgentApplication::isResourceRequestPending(const CMConnectedCfgSys* system) {
    ZYN_INTERNAL_TRACE(kUnit, "CMAgentApplication::isResourceRequestPending", kMinor);
    // Null asks about any system, and the atomic count answers that without taking the lock.
    if (system == nullptr) return ZYN_INTERNAL_RESULT(m_pendingCount.load() > 0 ? 1 : 0);
    // A shared lock is enough because the walk only reads the list.
    CMAgentLockGuard guard(m_registryLock, ZYN_LOCK_SHARED);
    if (!guard) return 0;
    RWSlistCollectablesIterator it(m_pending);
    while (RWCollectable* item = it()) {
        // Compares addresses, not names: a different object for a system of the same name does not
        // match.
        if (static_cast<CMAgentResourceRequestSet*>(item)->getCfgSys() == system) {
            return ZYN_INTERNAL_RESULT(1);
        }
    }
    return ZYN_INTERNAL_RESULT(0);
}

int CMAgentApplication::getNumPendingRequests() const {
    return m_pendingCount.load();
}

// ---- connections -------------------------------------------------------------------

int CMAgentApplication::defineNewConnection(CMConnectedCfgSys& system) {
    ZYN_INTERNAL_TRACE(kUnit, "CMAgentApplication::defineNewConnection", kPublic);
    CMAgentLockGuard guard(m_registryLock, ZYN_LOCK_EXCLUSIVE);
    if (!guard) return 0;
    // A system that is already registered is refused with 0 and the list stays as it was, so the
    // caller still holds its object. Search and insert share one lock, so two threads cannot both
    // add the same system.
    if (m_connections.find(&system) != nullptr) return ZYN_INTERNAL_RESULT(0);
    m_connections.insert(&system);
    m_connectionCount.fetch_add(1);
    return ZYN_INTERNAL_RESULT(1);
}

CMConnectedCfgSys* CMAgentApplication::findConnection(const RWCString& name) {
    ZYN_INTERNAL_TRACE(kUnit, "CMAgentApplication::findConnection", kPublic);
    // Serves only as the search key for the name and goes away on return.
    CMConnectedCfgSys probe(name, 0);
    CMAgentLockGuard guard(m_registryLock, ZYN_LOCK_EXCLUSIVE);
    if (!guard) return nullptr;
    // No reference is added for the caller; findConnectionHeld does that for a pointer that is
    // kept after the lock is released.
    return static_cast<CMConnectedCfgSys*>(m_connections.find(&probe));
}

CMConnectedCfgSys* CMAgentApplication::findConnection(const RWCString& name) const {
    ZYN_INTERNAL_TRACE(kUnit, "CMAgentApplication::findConnection(const)", kPublic);
    // The search changes no entry, but the non-const version takes the registry lock, hence the
    // cast.
    return const_cast<CMAgentApplication*>(this)->findConnection(name);
}

CMConnectedCfgSys* CMAgentApplication::findConnectionHeld(const RWCString& name) {
    // Keeps the lock from the search until the reference is added. Otherwise another thread could
    // remove and destroy the system in between.
    CMAgentLockGuard guard(m_registryLock, ZYN_LOCK_EXCLUSIVE);
    if (!guard) return nullptr;
    CMConnectedCfgSys* system = findConnection(name);
    if (system != nullptr) system->addReference();
    return system;
}

void CMAgentApplication::noLongerConnected(const RWCString& name) {
    ZYN_INTERNAL_TRACE(kUnit, "CMAgentApplication::noLongerConnected(name)", kPublic);
    CMConnectedCfgSys probe(name, 0);
    // The probe only names the system; the object removed is the registered one. Its list
    // reference comes back from the call and is dropped here, as the caller gets no pointer.
    CMSerializedObject::dropReference(noLongerConnected(probe));
}

CMConnectedCfgSys* CMAgentApplication::noLongerConnected(CMConnectedCfgSys& system) {
    ZYN_INTERNAL_TRACE(kUnit, "CMAgentApplication::noLongerConnected", kPublic);
    // With true, dependent systems are removed through noLongerConnected as well, so they take the
    // same path as this one.
    return removeConnection(system, true);
}

CMConnectedCfgSys* CMAgentApplication::removeConnection(CMConnectedCfgSys& system,
                                                        bool virtualCascade) {
    CMAgentLockGuard guard(m_registryLock, ZYN_LOCK_EXCLUSIVE);
    if (!guard) return nullptr;
    // Taken off the list before the cascade starts. If A and B are connected to each other,
    // removing A leads to B, and B's own cascade no longer finds A, so the recursion ends.
    auto* removed = static_cast<CMConnectedCfgSys*>(m_connections.remove(&system));
    if (removed == nullptr) return nullptr;
    m_connectionCount.fetch_sub(1);
    // Remove the systems reached through the removed one. Each pass handles the entries
    // connected to it; a pass that removes nothing ends the cascade, whatever the count.
    while (removed->getConnectCount() != 0) {
        int handled = 0;
        // Walks a copy because each removal may take further entries off. With B attached to A and
        // C to B, removing A removes B, whose cascade removes C, although C is still in this copy.
        for (RWCollectable* item : snapshot(m_connections)) {
            // Has to come before the entry is used: the pointer may belong to an object already
            // destroyed, so only its address may be compared.
            if (!m_connections.containsReference(item)) continue;  // gone meanwhile
            auto* entry = static_cast<CMConnectedCfgSys*>(item);
            if (entry->isConnectedTo(*removed) == 0) continue;
            CMConnectedCfgSys* gone =
                virtualCascade ? noLongerConnected(*entry) : removeConnection(*entry, false);
            // The removal found nothing, yet this object is still listed. It is taken off here,
            // and the count is lowered here too, since removeConnection returned before doing so.
            if (gone == nullptr && m_connections.containsReference(entry)) {
                m_connections.remove(entry);  // an entry that does not answer for itself
                m_connectionCount.fetch_sub(1);
                gone = entry;
            }
            // Drops the list's reference to the removed entry, which may destroy it; entry must
            // not be used after this.
            CMSerializedObject::dropReference(gone);
            ++handled;
        }
        // The count claims attached systems but no listed entry is connected to the removed one.
        // Another pass would find the same, so the loop would not end without this break.
        if (handled == 0) {
            ZYN_TRACE_IF(VOK1_ERROR,
                         "%d system(s) attached to %s are not registered; removal goes on",
                         removed->getConnectCount(), removed->getName().data());
            break;
        }
    }
    // The list's reference passes to the caller, which must drop it.
    return removed;
}

void CMAgentApplication::removeAndDestroyAllConnections() {
    ZYN_INTERNAL_TRACE(kUnit, "CMAgentApplication::removeAndDestroyAllConnections", kMinor);
    // With true each system leaves through noLongerConnected, unlike in the destructor.
    removeAllConnections(true);
}

void CMAgentApplication::removeAllConnections(bool virtualCascade) {
    CMAgentLockGuard guard(m_registryLock, ZYN_LOCK_EXCLUSIVE);
    if (!guard) return;
    // Starts again from the head each time, because one removal may take any number of attached
    // systems along. With B attached to A and C on its own, the first round removes A and B, the
    // second C.
    while (RWCollectable* item = m_connections.first()) {
        auto* first = static_cast<CMConnectedCfgSys*>(item);
        CMConnectedCfgSys* gone =
            virtualCascade ? noLongerConnected(*first) : removeConnection(*first, false);
        // Without this step an entry that cannot be removed by search would stay at the head and
        // the loop would run forever. It is taken off by position and counted down here.
        if (gone == nullptr && m_connections.first() == first) {
            m_connections.removeFirst();
            m_connectionCount.fetch_sub(1);
            gone = first;
        }
        CMSerializedObject::dropReference(gone);
    }
}

int CMAgentApplication::getNumConnections() const {
    return m_connectionCount.load();
}

int CMAgentApplication::forEachConnection(ObjectCallback fn, void* arg) {
    ZYN_INTERNAL_TRACE(kUnit, "CMAgentApplication::forEachConnection", kMinor);
    // The lock stays held while the callbacks run, so other threads wait for the registry until
    // the walk is over; callbacks should be short. A callback may remove entries itself, on this
    // same thread.
    CMAgentLockGuard guard(m_registryLock, ZYN_LOCK_EXCLUSIVE);
    if (!guard) return 0;
    return forEachObject(m_connections, fn, arg);
}

int CMAgentApplication::forEachRequest(ObjectCallback fn, void* arg) {
    ZYN_INTERNAL_TRACE(kUnit, "CMAgentApplication::forEachRequest", kMinor);
    CMAgentLockGuard guard(m_registryLock, ZYN_LOCK_EXCLUSIVE);
    if (!guard) return 0;
    return forEachObject(m_pending, fn, arg);
}

// Calls fn for each entry that is still listed and returns the last callback's result. A result of
// 1 ends the walk early; an empty list or a null fn gives 0.
int CMAgentApplication::forEachObject(RWSlistCollectables& list, ObjectCallback fn, void* arg) {
    ZYN_INTERNAL_TRACE(kUnit, "CMAgentApplication::forEachObject", kMinor);
    int result = 0;
    if (fn == nullptr) return 0;
    // Entries added by a callback are not visited, because the copy is made before the first call.
    for (RWCollectable* item : snapshot(list)) {
        if (!list.containsReference(item)) continue;  // removed by an earlier callback
        result = fn(static_cast<CMSerializedObject*>(item), arg);
        if (result == 1) break;
    }
    return ZYN_INTERNAL_RESULT(result);
}

// ---- partial requests --------------------------------------------------------------

void CMAgentApplication::savePartialAgentRequest(CMPartialAgentRequest& request) {
    ZYN_INTERNAL_TRACE(kUnit, "CMAgentApplication::savePartialAgentRequest", kMinor);
    CMAgentLockGuard guard(m_registryLock, ZYN_LOCK_EXCLUSIVE);
    if (!guard) return;
    // The list owns the request until getPartialAgentRequest takes it out; whatever is left is
    // destroyed with the application.
    m_partial.insert(&request);
}

CMPartialAgentRequest* CMAgentApplication::getPartialAgentRequest(int unitOfWorkId,
                                                                  int correlatorId) {
    ZYN_INTERNAL_TRACE(kUnit, "CMAgentApplication::getPartialAgentRequest", kMinor);
    CMPartialAgentRequest probe(unitOfWorkId, correlatorId);
    CMAgentLockGuard guard(m_registryLock, ZYN_LOCK_EXCLUSIVE);
    if (!guard) return nullptr;
    // Taken off the list, not just looked up, so the request now belongs to the caller. A second
    // call with the same two numbers gives null unless another such request was saved.
    return static_cast<CMPartialAgentRequest*>(m_partial.remove(&probe));
}

int CMAgentApplication::getNumPartialRequests() const {
    CMAgentLockGuard guard(m_registryLock, ZYN_LOCK_EXCLUSIVE);
    return static_cast<int>(m_partial.entries());
}

// ---- component trace ---------------------------------------------------------------

int CMAgentApplication::saveComponentTraceEntry(CMComponentTraceEntry* entry) {
    ZYN_INTERNAL_TRACE(kUnit, "CMAgentApplication::saveComponentTraceEntry", kMinor);
    // The result 0 tells the caller that the entry was not stored, either because component
    // tracing is off or because there is no entry.
    if (m_componentTrace == nullptr || entry == nullptr) return 0;
    m_componentTrace->insert(entry);
    return 1;
}

// ---- host names --------------------------------------------------------------------

void getAltHostName(char* buffer) {
    ZYN_INTERNAL_TRACE("ZYNCAGHN", "getAltHostName", kPrivate);
    if (buffer == nullptr) return;
    struct utsname name;
    if (uname(&name) != 0) {
        std::strcpy(buffer, "$UNKNOWN$");
    } else {
        std::strncpy(buffer, name.nodename, 65);
    }
    // strncpy adds no terminator when the name has 65 characters or more, so the last byte is set
    // here and at most 64 characters remain.
    buffer[64] = '\0';
}

// Like getAltHostName, but for a buffer of any positive size, which includes the terminator: size
// 5 turns server01 into serv, and size 1 gives an empty text.
void getAltSystemName(char* buffer, int size) {
    ZYN_INTERNAL_TRACE("ZYNCAGHN", "getAltSystemName", kPrivate);
    if (buffer == nullptr || size <= 0) return;
    // getAltHostName writes 65 bytes whatever the caller's size is, so it gets this larger local
    // buffer and only what fits is copied.
    char host[72] = {};
    getAltHostName(host);
    int i = 0;
    while (i < 65 && i < size - 1 && host[i] != '\0') {
        buffer[i] = host[i];
        ++i;
    }
    buffer[i] = '\0';
}

// The length leaves out the terminator, so getAltSystemName needs a size of this result plus 1 to
// return the whole name.
int getAltSystemNameLength() {
    ZYN_INTERNAL_TRACE("ZYNCAGHN", "getAltSystemNameLength", kMinor);
    char host[72] = {};
    getAltHostName(host);
    return static_cast<int>(std::strlen(host));
}
