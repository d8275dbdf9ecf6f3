// The application's handling of queue managers that quiesce or go away.
#include <vector>

#include "CMAgentLockGuard.h"
#include "CMAgentResourceRequest.h"
#include "CMAgentResourceRequestSet.h"
#include "CMAgentZVApplication.h"
#include "CMConnectedQmgr.h"
#include "CMDirectConnectedQmgr.h"
#include "CMIndirectConnectedCfgSys.h"
#include "ZynTrace.h"

ZYN_TRACE_UNIT("TPXCAGAP");

namespace {

// Class id of a queue manager reached through a direct one.
constexpr RWClassID kIndirectQmgrClassId = 0x8FFE;

// Sets whose elements complete once the outermost removal on this thread is over (and the
// application lock given up): the base's cascade calls the override under that lock.
thread_local std::vector<CMAgentResourceRequestSet*>* t_lostSets = nullptr;
// Systems the cascade removed: the last reference goes after that lock too, so that no
// destructor (a remote queue manager's, which reaches its direct queue manager's lock) runs
// under the registry's lock while that queue manager's worker waits for it.
thread_local std::vector<CMConnectedCfgSys*>* t_lostSystems = nullptr;

struct LostSets {
    const CMConnectedCfgSys* system;
    std::vector<CMAgentResourceRequestSet*>* sets;
};

int collectLostSet(CMSerializedObject* object, void* arg) {
    auto* lost = static_cast<LostSets*>(arg);
    auto* set = dynamic_cast<CMAgentResourceRequestSet*>(object);
    if (set == nullptr) return 0;
    CMConnectedCfgSys* target = set->getCfgSys();
    if (target == nullptr || !(*target == *lost->system)) return 0;
    set->addReference();
    lost->sets->push_back(set);
    set->clearConfigSys();
    return 0;
}

// Completes every element of the set that is not complete yet with 706. The set's lock is
// held only to copy the elements; each completion takes the element's lock, then the set's.
void completeLostSet(CMAgentResourceRequestSet* set) {
    std::vector<CMAgentResourceRequest*> elements;
    {
        CMAgentLockGuard guard(set->objectLock(), ZYN_LOCK_EXCLUSIVE);
        RWSlistCollectablesIterator next(set->getPendingElements());
        while (RWCollectable* item = next()) {
            auto* element = static_cast<CMAgentResourceRequest*>(item);
            element->addReference();
            elements.push_back(element);
        }
    }
    for (CMAgentResourceRequest* element : elements) {
        CMConnectedQmgr::completeOnce(*element, CMConnectedQmgr::kNoLongerConnected);
        CMSerializedObject::dropReference(element);
    }
}

int collectConnection(CMSerializedObject* object, void* arg) {
    auto* systems = static_cast<std::vector<CMConnectedCfgSys*>*>(arg);
    auto* system = static_cast<CMConnectedCfgSys*>(object);
    system->addReference();
    systems->push_back(system);
    return 0;
}

// The direct queue manager behind a system (itself or the one it is reached through).
CMDirectConnectedQmgr* directQmgrOf(CMConnectedCfgSys* system) {
    if (system == nullptr) return nullptr;
    if (system->isA() == CMDirectConnectedQmgr::kClassId) {
        return static_cast<CMDirectConnectedQmgr*>(system);
    }
    if (system->isA() == kIndirectQmgrClassId) {
        auto* through = static_cast<CMIndirectConnectedCfgSys*>(system)->getConnectedSys();
        if (through != nullptr && through->isA() == CMDirectConnectedQmgr::kClassId) {
            return static_cast<CMDirectConnectedQmgr*>(through);
        }
    }
    return nullptr;
}

}  // namespace

CMAgentResourceRequestSet* CMAgentZVApplication::locatePendingRequest(
    int key, const RWCString& systemName, CMAgentRequest::_RequestType type) {
    ZYN_TRACE_FN("CMAgentZVApplication::locatePendingRequest");
    if (CMConnectedCfgSys* system = findConnectionHeld(systemName)) {
        checkQmgrStatus(system);
        CMSerializedObject::dropReference(system);
    }
    struct Search {
        int key;
        const RWCString* name;
        CMAgentRequest::_RequestType type;
        CMAgentResourceRequestSet* found;
    } search{key, &systemName, type, nullptr};
    forEachRequest(
        [](CMSerializedObject* object, void* arg) -> int {
            auto* s = static_cast<Search*>(arg);
            auto* set = dynamic_cast<CMAgentResourceRequestSet*>(object);
            if (s->found != nullptr || set == nullptr) return 0;
            if (set->getKey() == s->key && set->getRequestType() == s->type &&
                set->getCfgSysName() == *s->name) {
                s->found = set;
            }
            return 0;
        },
        &search);
    return search.found;
}

CMConnectedCfgSys* CMAgentZVApplication::noLongerConnected(CMConnectedCfgSys& system) {
    ZYN_TRACE_FN("CMAgentZVApplication::noLongerConnected");
    std::vector<CMAgentResourceRequestSet*> sets;
    std::vector<CMConnectedCfgSys*> systems;
    bool outermost = t_lostSets == nullptr;
    if (outermost) {
        t_lostSets = &sets;
        t_lostSystems = &systems;
    }
    LostSets lost{&system, t_lostSets};
    forEachRequest(collectLostSet, &lost);
    CMConnectedCfgSys* removed = CMAgentApplication::noLongerConnected(system);
    if (!outermost && removed != nullptr) {
        removed->addReference();
        t_lostSystems->push_back(removed);
    }
    if (outermost) {
        t_lostSets = nullptr;
        t_lostSystems = nullptr;
        for (CMAgentResourceRequestSet* set : sets) {
            completeLostSet(set);
            CMSerializedObject::dropReference(set);
        }
        for (CMConnectedCfgSys* gone : systems) CMSerializedObject::dropReference(gone);
    }
    return removed;
}

void CMAgentZVApplication::checkQmgrStatus(CMConnectedCfgSys* system) {
    ZYN_TRACE_FN("CMAgentZVApplication::checkQmgrStatus");
    CMDirectConnectedQmgr* direct = nullptr;
    if (lock(ZYN_LOCK_EXCLUSIVE, ZYN_LOCK_WAIT) != 0) return;
    direct = directQmgrOf(system);
    if (direct != nullptr && direct->isQuiescing() != 0)
        direct->addReference();
    else
        direct = nullptr;
    release(ZYN_LOCK_EXCLUSIVE);
    if (direct == nullptr) return;
    ZYN_TRACE_PRINTF("Queue Manager %s is quiescing; removed", direct->getName().data());
    // The registry's reference comes back (null when another thread removed it first); the
    // last reference deletes the queue manager, here after the application lock is given up.
    CMSerializedObject::dropReference(noLongerConnected(*direct));
    CMSerializedObject::dropReference(direct);
}

void CMAgentZVApplication::processZVReplies(CMConnectedCfgSys* system) {
    ZYN_TRACE_FN("CMAgentZVApplication::processZVReplies");
    CMDirectConnectedQmgr* direct = directQmgrOf(system);
    if (direct != nullptr && direct->isQuiescing() == 0) direct->processVentrixReplies();
}

void CMAgentZVApplication::processAllZVReplies() {
    ZYN_TRACE_FN("CMAgentZVApplication::processAllZVReplies");
    std::vector<CMConnectedCfgSys*> systems;
    forEachConnection(collectConnection, &systems);
    for (CMConnectedCfgSys* system : systems) {
        processZVReplies(system);
        CMSerializedObject::dropReference(system);
    }
}

void CMAgentZVApplication::removeAndDestroyAllConnections() {
    ZYN_TRACE_FN("CMAgentZVApplication::removeAndDestroyAllConnections");
    std::vector<CMConnectedCfgSys*> systems;
    forEachConnection(collectConnection, &systems);
    for (CMConnectedCfgSys* system : systems) {
        CMSerializedObject::dropReference(noLongerConnected(*system));
        CMSerializedObject::dropReference(system);
    }
}
