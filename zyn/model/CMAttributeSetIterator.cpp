/*
 * Brackets a walk over a set: okToUse() is called on construction and doneWith() on destruction,
 * with the same lock type.
 */
#include "CMAttributeSetIterator.h"

#include "CMConfigEnvironment.h"
#include "CMInternalTraceScope.h"

namespace {

constexpr char kUnit[] = "ZYNCCMAS";
constexpr int kMinor = CMConfigEnvironment::kTraceMinor;

}  // namespace

CMAttributeSetIterator::CMAttributeSetIterator(CMAttributeSet& set, _LockRequestType type)
    : RWHashTableIterator(set), m_set(&set), m_lockType(type) {
    ZYN_INTERNAL_TRACE(kUnit, "CMAttributeSetIterator constructor", kMinor);
    // The result is not looked at, so the walk goes ahead whatever the set answers.
    m_set->okToUse(m_lockType, ZYN_LOCK_WAIT);
}

CMAttributeSetIterator::~CMAttributeSetIterator() {
    ZYN_INTERNAL_TRACE(kUnit, "CMAttributeSetIterator destructor", kMinor);
    m_set->doneWith(m_lockType);
}
