/*
 * Finds the queue manager by going from element to set to connected system, giving null when a
 * step is missing.
 */
#include "CMZVQueueManagerOf.h"

#include "CMAgentResourceRequest.h"
#include "CMAgentResourceRequestSet.h"
#include "CMConnectedCfgSys.h"
#include "CMConnectedQmgr.h"

namespace {
constexpr RWClassID kDirectQmgr = 0x8FFF;
constexpr RWClassID kIndirectQmgr = 0x8FFE;
}  // namespace

CMConnectedQmgr* ZVQueueManagerOf(const CMAgentResourceRequest& element) {
    CMAgentResourceRequestSet* set = element.getRequestSet();
    CMConnectedCfgSys* system = set != nullptr ? set->getCfgSys() : nullptr;
    if (system == nullptr) return nullptr;
    if (system->isA() != kDirectQmgr && system->isA() != kIndirectQmgr) return nullptr;
    // CMIndirectConnectedQmgr inherits the two types as separate bases, so this cross-cast needs
    // dynamic_cast.
    return dynamic_cast<CMConnectedQmgr*>(system);
}
