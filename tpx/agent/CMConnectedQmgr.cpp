#include "CMConnectedQmgr.h"

#include "CMAgentLockGuard.h"
#include "CMAgentRequest.h"
#include "CMAgentZVResourceRequest.h"
#include "CMAttribute.h"
#include "ZynTrace.h"

ZYN_TRACE_UNIT("TPXCAGDC");

namespace {

// One row of the capability table: platforms, inclusive command-level range, sublevel
// condition (0 any, 1 above 0, -1 at 0 or below) and the mask.
struct CapabilityRow {
    int platforms[4];
    long lowLevel;
    long highLevel;
    int subLevel;
    int mask;
};

constexpr long kTop = 0x7FFFFFFF;
constexpr long kBottom = -kTop - 1;

constexpr CapabilityRow kCapabilities[] = {
    {{1}, 701, kTop, 0, 0x76A3},
    {{1}, 700, 700, 0, 0x36A3},
    {{1}, 600, 699, 0, 0x16A3},
    {{1}, 531, 599, 0, 0x06A3},
    {{1}, 530, 530, 0, 0x02A3},
    {{1}, 220, 529, 0, 0x00A3},
    {{1}, 210, 219, 0, 0x0023},
    {{1}, 120, 209, 0, 0x0003},
    {{1}, 114, 119, 0, 0},
    {{1}, kBottom, 113, 0, 0x0008},
    {{2}, 510, kTop, 0, 0x0026},
    {{2}, 500, 509, 0, 0x0006},
    {{3, 993, 11, 996}, 701, kTop, 0, 0x7326},
    {{3, 993, 11, 996}, 700, 700, 0, 0x3326},
    {{3, 993, 11, 996}, 600, 699, 0, 0x1326},
    {{3, 993, 11, 996}, 530, 599, 1, 0x0B26},
    {{3, 993, 11, 996}, 530, 599, -1, 0x0326},
    {{3, 993, 11, 996}, 520, 529, 0, 0x0126},
    {{3, 993, 11, 996}, 510, 519, 0, 0x0026},
    {{3, 993, 11, 996}, 500, 509, 0, 0x0006},
    {{11, 996}, 110, 499, 0, 0x0010},
    {{4}, 701, kTop, 0, 0x7326},
    {{4}, 700, 700, 0, 0x3326},
    {{4}, 600, 699, 0, 0x1326},
    {{4}, 530, 599, 0, 0x0326},
    {{4}, 520, 529, 0, 0x0126},
    {{4}, 510, 519, 0, 0x0026},
    {{4}, 420, 509, 0, 0x0006},
};

bool holds(const CapabilityRow& row, long platform) {
    for (int p : row.platforms)
        if (p != 0 && p == platform) return true;
    return false;
}

}  // namespace

CMConnectedQmgr::CMConnectedQmgr(const CMAttributeSet&) {}

bool CMConnectedQmgr::connectValue(const CMAttributeSet& attributes, short key, int& value) {
    const CMAttribute* attribute = attributes.findAttrKey(key, kConnectAttrType);
    if (attribute == nullptr) return false;
    int valid = 0;
    value = attribute->getValue(valid, 0);
    return valid != 0;
}

void CMConnectedQmgr::saveConnectAttributes(const CMAttributeSet& attributes) {
    m_dynamicQueues = 0;
    int value = 0;
    if (connectValue(attributes, kDynamicQueuesKey, value) && value == 1) m_dynamicQueues = 1;
}

int CMConnectedQmgr::getVersionLevel(long platform, long commandLevel, long subLevel) {
    ZYN_TRACE_FN("CMConnectedQmgr::getVersionLevel");
    int mask = 0;
    for (const CapabilityRow& row : kCapabilities) {
        if (!holds(row, platform)) continue;
        if (commandLevel < row.lowLevel || commandLevel > row.highLevel) continue;
        if (row.subLevel > 0 && subLevel <= 0) continue;
        if (row.subLevel < 0 && subLevel > 0) continue;
        mask = row.mask;
        break;
    }
    ZYN_TRACE_IF(VOK1_DETAIL, "Queue Manager: Platform = %ld, Command level=%ld, Sublevel=%ld",
                 platform, commandLevel, subLevel);
    ZYN_TRACE_IF(VOK1_DETAIL, "Capabilities Version = 0x'%X'", static_cast<unsigned>(mask));
    return mask;
}

void CMConnectedQmgr::completeOnce(CMAgentRequest& request, int code) {
    ZYN_TRACE_FN("CMConnectedQmgr::completeOnce");
    {
        // The codes are set under the element's lock, so that a reply handled at the same
        // time sees them; the lock is released before the completion tells the set (a
        // fetch holds the set's lock while it takes the element's). A completion in between
        // wins: the second one is ignored.
        CMAgentLockGuard guard(request.objectLock(), ZYN_LOCK_EXCLUSIVE);
        if (request.isDone() != 0) return;
        request.setReturnCode(code);
        request.setReasonCode(0);
    }
    request.setRequestComplete();
}
