/*
 * Decides when a group of element requests is finished, from two counters and the element list,
 * which share the set's lock. An element enters the list and counts as a running submit before its
 * process starts; its completion comes back through requestElementIsComplete, on whatever thread
 * finishes it. That call and endSubmit both run the same test, so whichever comes last completes
 * the set. Adding an element or beginning a submit opens a done set again.
 */
#include "CMAgentResourceRequestSet.h"

#include "CMAgentLockGuard.h"
#include "CMAgentResourceRequest.h"
#include "CMInternalTraceScope.h"

namespace {
constexpr char kUnit[] = "ZYNCAGRS";
constexpr int kPublic = CMConfigEnvironment::kTracePublic;
}  // namespace

CMAgentResourceRequestSet::CMAgentResourceRequestSet(int key, _RequestType type,
                                                     const RWCString& systemName,
                                                     CMAgentApplication* app)
    : CMAgentCfgSysRequest(type, systemName, app), m_key(key) {
    ZYN_INTERNAL_TRACE(kUnit, "CMAgentResourceRequestSet::CMAgentResourceRequestSet", kPublic);
}

CMAgentResourceRequestSet::~CMAgentResourceRequestSet() {
    ZYN_INTERNAL_TRACE(kUnit, "CMAgentResourceRequestSet::~CMAgentResourceRequestSet", kPublic);
    // get takes the first element out of the list and returns null once it is empty. Elements are
    // dropped rather than deleted, so one that another thread still references outlives the set.
    while (RWCollectable* element = m_elements.get()) {
        CMSerializedObject::dropReference(static_cast<CMAgentResourceRequest*>(element));
    }
}

bool CMAgentResourceRequestSet::isEqual(const RWCollectable* other) const {
    // The derived set kinds do not override isA, so a get set and an update set with key 7 compare
    // equal.
    if (other == nullptr || other->isA() != kClassId) return false;
    return *this == *static_cast<const CMAgentResourceRequestSet*>(other);
}

void CMAgentResourceRequestSet::processResourceRequest(CMAgentResourceRequest& element) {
    ZYN_INTERNAL_TRACE(kUnit, "CMAgentResourceRequestSet::processResourceRequest", kPublic);
    {
        CMAgentLockGuard guard(objectLock(), ZYN_LOCK_EXCLUSIVE);
        m_elements.insert(&element);
        reopen();
        ++m_submitting;  // not done before the element has been started
    }
    // The element's process runs outside the set's lock, with the set held by reference.
    addReference();
    element.process();
    endSubmit();
    // endSubmit may have completed the set and let a fetch remove it, so this reference can be the
    // last; nothing may use the set afterwards.
    CMSerializedObject::dropReference(this);
}

void CMAgentResourceRequestSet::requestElementIsComplete(CMAgentResourceRequest&) {
    ZYN_INTERNAL_TRACE(kUnit, "CMAgentResourceRequestSet::requestElementIsComplete", kPublic);
    CMAgentLockGuard guard(objectLock(), ZYN_LOCK_EXCLUSIVE);
    ++m_completed;
    completeIfAllDone();
}

void CMAgentResourceRequestSet::beginSubmit() {
    CMAgentLockGuard guard(objectLock(), ZYN_LOCK_EXCLUSIVE);
    // This is a count, not a flag, so submits may overlap; the set stays open until the last one
    // ends.
    ++m_submitting;
    reopen();
}

void CMAgentResourceRequestSet::endSubmit() {
    CMAgentLockGuard guard(objectLock(), ZYN_LOCK_EXCLUSIVE);
    // An unmatched call must not take the count to -1, where the test for 0 would fail and keep
    // the set open.
    if (m_submitting > 0) --m_submitting;
    completeIfAllDone();
}

int CMAgentResourceRequestSet::getCompletedCount() const {
    CMAgentLockGuard guard(objectLock(), ZYN_LOCK_EXCLUSIVE);
    return m_completed;
}

// Under the set's lock. Completion of every element counts once, so the count can only
// reach the number of elements; >= keeps the set completable whatever happens.
void CMAgentResourceRequestSet::completeIfAllDone() {
    // With 3 elements and 2 completed the set stays open; the third completion finishes it, unless
    // a submit is running, in which case endSubmit does. A submit that adds nothing to an empty
    // set completes it, as 0 >= 0. The isDone test prevents a second completion.
    if (m_submitting == 0 && isDone() == 0 &&
        m_completed >= static_cast<int>(m_elements.entries())) {
        setRequestComplete();
    }
}
