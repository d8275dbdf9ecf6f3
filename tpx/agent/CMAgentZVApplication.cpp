/*
 * Gives the agent its queue manager specific parts: settings from the environment, the node name,
 * the request classes to create, and the matching of replies to the requests that wait for them. A
 * reply's correlation id is compared with the message ids of pending elements, in two steps:
 * collectSet gathers the request sets that could be meant, holding a reference to each, and
 * matchReply then searches them under their own locks. A match carries a reference to the element
 * and one to its set. processZVReply gives both back itself, while a caller of processZVReplyNew
 * does so through releaseZVReplyElement.
 */
#include "CMAgentZVApplication.h"

#include <sys/utsname.h>

#include <atomic>
#include <cstring>
#include <vector>

#include "CMAgentCommandRequest.h"
#include "CMAgentDiscoveryRequest.h"
#include "CMAgentLockGuard.h"
#include "CMAgentPropertiesRequest.h"
#include "CMAgentResourceRequestSet.h"
#include "CMAgentZVCommandRequest.h"
#include "CMAgentZVDiscoveryRequest.h"
#include "CMAgentZVGetResourceRequest.h"
#include "CMAgentZVPropertiesRequest.h"
#include "CMAgentZVResourceActionRequest.h"
#include "CMAgentZVResourceRequest.h"
#include "CMAgentZVUpdateResourceRequest.h"
#include "CMConnectedCfgSys.h"
#include "OvtConfig.h"
#include "TPXVentrixTrace.h"
#include "TPXVentrixTraceEntry.h"
#include "TpxConfigFile.h"
#include "WUN1.h"
#include "ZVMessage.h"
#include "ZynTrace.h"

ZYN_TRACE_UNIT("TPXCAGAP");

// Set by getHostName as a side effect, and only when no cluster name is in force.
RWCString OrigHostName;
CMAgentZVApplication* pApplication = nullptr;

namespace {

// Points to the application constructed last. It holds no reference, so it does not keep the
// object alive.
std::atomic<CMAgentZVApplication*> TPX_CurrentApplPointer{nullptr};

bool allZero(const unsigned char* bytes, int n) {
    for (int i = 0; i < n; ++i)
        if (bytes[i] != 0) return false;
    return true;
}

// Passed through the void pointer argument of forEachRequest. Each entry of sets stands for one
// reference, which matchReply must drop or hand on with the match.
struct Candidates {
    const CMConnectedCfgSys* system;
    std::vector<CMAgentResourceRequestSet*> sets;
    bool traceTargets;
};

// Under the application lock: each pending set aimed at the system, or at one reached
// through it, with a reference for the matcher.
int collectSet(CMSerializedObject* object, void* arg) {
    auto* candidates = static_cast<Candidates*>(arg);
    auto* set = dynamic_cast<CMAgentResourceRequestSet*>(object);
    // Objects of other kinds are passed over, as are sets without a target system below.
    if (set == nullptr) return 0;
    CMConnectedCfgSys* target = set->getCfgSys();
    if (candidates->traceTargets) {
        ZYN_TRACE_PRINTF("Connected cfgsys=%p", static_cast<void*>(target));
    }
    if (target == nullptr) return 0;
    // Systems are compared by name, so two objects that describe the same system count as equal.
    if (target->getName() == candidates->system->getName() ||
        target->isConnectedTo(*candidates->system) != 0) {
        // Taken while the application lock is still held; without it the set could be destroyed
        // between this walk and the search.
        set->addReference();
        candidates->sets.push_back(set);
    }
    return 0;
}

}  // namespace

CMAgentZVApplication::CMAgentZVApplication() {
    ZYN_TRACE_FN("CMAgentZVApplication::CMAgentZVApplication");
    TPX_CurrentApplPointer.store(this);

    int rows = decimalSetting(WUN1_GetEnv("TPX_ZV_MAXROWS", "50"));
    // A value below kMinRows is raised to it; no upper limit is applied here.
    setMaxRowsToReturn(rows < kMinRows ? kMinRows : rows);

    const char* trace = WUN1_GetEnv("TPX_AGENT_VENTRIX_TRACE", "YES");
    // Only the exact text NO turns the trace off; "no" leaves it on. The methods that use the
    // trace test for a null pointer because of this.
    if (trace == nullptr || std::strcmp(trace, "NO") != 0) {
        m_ventrixTrace = new TPXVentrixTrace(kVentrixTraceCapacity);
    }

    const char* variable = "TPX_RQMODEL";
    const char* model = WUN1_GetEnv(variable, nullptr);
    if (model != nullptr) {
        ZYN_TRACE_IF(VOK1_DUMP, "Agent Reply Q Model Queue setting %s = %s", variable, model);
        // strcpy checks no bounds, so the length is tested first. A name of exactly
        // kMaxReplyQModelLength is accepted; a longer one is ignored as a whole, not cut short.
        if (std::strlen(model) > static_cast<std::size_t>(kMaxReplyQModelLength)) {
            ZYN_TRACE_PRINTF("TPXRCA030I %s setting for user specified model queue %s is too long.",
                             variable, model);
            ZYN_TRACE_PRINTF("Will use system model queue instead.");
        } else {
            std::strcpy(m_replyQModel, model);
        }
    }
}

CMAgentZVApplication::~CMAgentZVApplication() {
    ZYN_TRACE_FN("CMAgentZVApplication::~CMAgentZVApplication");
    // Comes first, while the trace still exists, because work on a connection may still record
    // calls in it.
    removeAndDestroyAllConnections();
    CMAgentZVApplication* self = this;
    // Clears the pointer only if it still names this object, so a newer application stays current.
    // The exchange overwrites its first argument when the values differ, which is why a local copy
    // of this is used.
    TPX_CurrentApplPointer.compare_exchange_strong(self, nullptr);
    delete m_ventrixTrace;
    m_ventrixTrace = nullptr;
}

CMAgentZVApplication* CMAgentZVApplication::getApplication() {
    return TPX_CurrentApplPointer.load();
}

// ---- identity ----------------------------------------------------------------------

RWCString CMAgentZVApplication::getHostName(const RWCString& host) const {
    ZYN_TRACE_FN("CMAgentZVApplication::getHostName");
    RWCString result;
    // A cluster name wins over every setting. Otherwise TPX_NODENAME decides: TPX_HOSTNAME takes
    // the system's own name, TPX_DEFAULT leaves the choice to WOB_FAMILIES, and any other text is
    // itself the node name.
    if (g_clusterName != nullptr) {
        result = RWCString(g_clusterName->data());
    } else {
        const char* frameworkHost = OVT_GetHostname();
        OrigHostName = RWCString(frameworkHost != nullptr ? frameworkHost : "");
        const char* node = WUN1_GetEnv("TPX_NODENAME", "TPX_DEFAULT");
        if (node == nullptr) node = "TPX_DEFAULT";
        if (std::strcmp(node, "TPX_HOSTNAME") == 0) {
            result = getCurrentSystemName();
        } else if (std::strcmp(node, "TPX_DEFAULT") == 0) {
            const char* families = WUN1_GetEnv("WOB_FAMILIES", "SNA");
            // The caller's host is used only when WOB_FAMILIES is set to something other than SNA
            // or sna. When it is unset the default SNA applies, and the system's own name is
            // taken.
            if (families != nullptr && std::strcmp(families, "SNA") != 0 &&
                std::strcmp(families, "sna") != 0) {
                result = host;
            } else {
                result = getCurrentSystemName();
            }
        } else {
            result = RWCString(node);
        }
    }
    // Applies to a name from any of the sources above; the excess is cut from the end.
    if (result.length() > kMaxHostNameLength) {
        result = RWCString(result.data(), kMaxHostNameLength);
    }
    ZYN_TRACE_IF(VOK1_DETAIL, "Node name %s", result.data());
    return result;
}

RWCString CMAgentZVApplication::getCurrentSystemName() const {
    struct utsname name;
    // A failure gives this fixed text and not an empty string, so callers cannot tell it from a
    // real name except by comparing.
    if (::uname(&name) != 0) return RWCString("$UNKNOWN$");
    return RWCString(name.nodename);
}

const char* CMAgentZVApplication::getTableName(_Tables table) const {
    switch (table) {
        case GetResource:
            return "TPXGRCAC";
        case UpdateResource:
            return "TPXURCAC";
        case SystemCommand:
            return "TPXSRCA";
        case Connection:
            return "TPXCONN";
        case Properties:
            return "TPXPRCA";
        case ResourceAction:
            return "TPXACT";
        case UpdateEnvironment:
            ZYN_TRACE_PRINTF("DuD returning '%s'", "ZYNUENV");
            return "ZYNUENV";
    }
    // Reached only for a value that matches no case, so callers may get null.
    return nullptr;
}

// ---- requests ----------------------------------------------------------------------

CMAgentDiscoveryRequest* CMAgentZVApplication::createDiscoveryRequest() {
    // Like the other create methods, returns a new object through a pointer to its base class and
    // keeps no record of it here. The object is given this application to work with.
    return new CMAgentZVDiscoveryRequest(this);
}

CMAgentPropertiesRequest* CMAgentZVApplication::createPropertiesRequest(int kind) {
    return new CMAgentZVPropertiesRequest(kind, this);
}

CMAgentResourceRequest* CMAgentZVApplication::createGetResourceRequest(
    CMAgentGetResourceRequestSet* set, const RWCString& resourceName,
    const CMResourceType& resourceType, int correlatorId, const RWCString& userId,
    const char* qualifier) {
    return new CMAgentZVGetResourceRequest(resourceName, resourceType, correlatorId, userId, set,
                                           this, qualifier);
}

CMAgentCommandRequest* CMAgentZVApplication::createSystemCommandRequest(
    const RWCString& systemName, const RWCString& intermediateName, int commandType,
    const CMAttributeSet& attributes) {
    // The two names have the same type, so swapping them would still compile.
    return new CMAgentZVCommandRequest(commandType, systemName, intermediateName, attributes, this);
}

CMAgentResourceRequest* CMAgentZVApplication::createUpdateResourceRequest(
    CMAgentUpdateResourceRequestSet* set, const RWCString& resourceName,
    const CMResourceType& resourceType, int correlatorId, const RWCString& userId,
    const CMAttributeSet& attributes, CMAgentResourceRequest::_ResourceRequestType kind,
    const char* qualifier) {
    return new CMAgentZVUpdateResourceRequest(resourceName, resourceType, correlatorId, userId,
                                              kind, set, this, attributes, qualifier);
}

CMAgentResourceRequest* CMAgentZVApplication::createResourceActionRequest(
    CMAgentResourceActionRequestSet* set, const RWCString& resourceName,
    const CMResourceType& resourceType, int correlatorId, const RWCString& userId,
    const CMAttributeSet& attributes, int actionType, const char* qualifier) {
    // The action type goes before the resource type and the correlator id after it. Both are int,
    // so the compiler would not notice an exchange.
    return new CMAgentZVResourceActionRequest(resourceName, actionType, resourceType, correlatorId,
                                              userId, set, this, attributes, qualifier);
}

// ---- API trace ---------------------------------------------------------------------

void CMAgentZVApplication::displayException(const char* unit, const char* function) const {
    // The general report comes first, then the recorded calls that led up to it.
    CMAgentApplication::displayException(unit, function);
    if (m_ventrixTrace != nullptr) m_ventrixTrace->print();
}

int CMAgentZVApplication::saveVentrixTraceEntry(TPXVentrixTraceEntry* entry) {
    // Returns 0 when nothing was stored, either because tracing is off or because there is no
    // entry, and 1 after an insert.
    if (m_ventrixTrace == nullptr || entry == nullptr) return 0;
    // The trace serialises its own inserts. Not under the application's lock: a worker records
    // its calls while it holds its queue manager's lock, and a thread holding the
    // application's lock may wait for that queue manager's.
    m_ventrixTrace->insert(entry);
    return 1;
}

// ---- reply matching ----------------------------------------------------------------

CMAgentZVResourceRequest* CMAgentZVApplication::processZVReplyNew(ZVMessage& reply,
                                                                  const CMConnectedCfgSys& system) {
    // The element returned comes with two references, its own and its set's.
    return matchReply(reply, system, false);
}

CMAgentZVResourceRequest* CMAgentZVApplication::matchReply(ZVMessage& reply,
                                                           const CMConnectedCfgSys& system,
                                                           bool traceTargets) {
    ZYN_TRACE_FN("CMAgentZVApplication::matchReply");
    const unsigned char* correlId = reply.CorrelId();
    // Ids are all zero until a message has been put: such a reply matches nothing.
    if (allZero(correlId, CMAgentZVResourceRequest::kMessageIdLength)) return nullptr;
    Candidates candidates{&system, {}, traceTargets};
    // Only gathers the sets. They are searched afterwards, so that no set's lock is requested
    // while the application's lock is held.
    forEachRequest(collectSet, &candidates);

    CMAgentZVResourceRequest* match = nullptr;
    // Runs to the end even after a match, because every set still holds a reference. With sets A,
    // B and C and a match in B, A and C are dropped and B's reference is kept for the caller.
    for (CMAgentResourceRequestSet* set : candidates.sets) {
        if (match == nullptr) {
            // Held from the walk through to the element's addReference, so that the element cannot
            // leave the set and be destroyed in between.
            CMAgentLockGuard guard(set->objectLock(), ZYN_LOCK_EXCLUSIVE);
            RWSlistCollectablesIterator elements(set->getPendingElements());
            while (RWCollectable* item = elements()) {
                auto* element = dynamic_cast<CMAgentZVResourceRequest*>(item);
                // Only an element that points back to this set will do: releaseZVReplyElement
                // finds the set to drop through the element, and it must be the one referenced
                // here.
                if (element == nullptr || element->getRequestSet() != set) continue;
                if (!element->hasMessageId()) continue;
                // Message ids are binary and may contain zero bytes, so a string comparison could
                // stop too early.
                if (std::memcmp(element->messageId(), correlId,
                                CMAgentZVResourceRequest::kMessageIdLength) == 0) {
                    element->addReference();
                    match = element;
                    break;
                }
            }
            if (match != nullptr) continue;  // the set's reference goes with the element
        }
        // The guard's scope has ended by now. This may be the last reference, and the lock belongs
        // to the set that would go with it.
        CMSerializedObject::dropReference(set);
    }
    return match;
}

void CMAgentZVApplication::releaseZVReplyElement(CMAgentZVResourceRequest* element) {
    if (element == nullptr) return;
    // Read before the element's reference is dropped, as the element may be destroyed by that. The
    // set is let go last.
    CMAgentResourceRequestSet* set = element->getRequestSet();
    CMSerializedObject::dropReference(element);
    CMSerializedObject::dropReference(set);
}

int CMAgentZVApplication::processZVReply(ZVMessage& reply, const CMConnectedCfgSys& system) {
    ZYN_TRACE_FN("CMAgentZVApplication::processZVReply");
    CMAgentZVResourceRequest* element = matchReply(reply, system, true);
    if (element == nullptr) return ZYN_TRACE_RESULT(0);
    // Runs with no lock taken by this method; the two references keep the element and its set
    // alive until the release below. The result tells only whether a request was found, not how
    // its processing went.
    element->processZVReply(&reply, 0, 0);
    releaseZVReplyElement(element);
    return ZYN_TRACE_RESULT(1);
}
