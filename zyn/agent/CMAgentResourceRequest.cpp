// Element requests and their results.
#include "CMAgentResourceRequest.h"

#include "CMAgentLockGuard.h"
#include "CMAgentResourceRequestSet.h"
#include "CMAgentResourceResult.h"
#include "CMInternalTraceScope.h"
#include "ZynTrace.h"

ZYN_TRACE_UNIT("ZYNCAGRR");

namespace {
constexpr char kUnit[] = "ZYNCAGRR";
constexpr int kPublic = CMConfigEnvironment::kTracePublic;
constexpr int kMinor = CMConfigEnvironment::kTraceMinor;
}  // namespace

// The element only stores the set pointer: it neither adds itself to the set nor takes a reference
// on it; processResourceRequest does the adding. A null qualifier is stored as an empty string, so
// getResourceQualifier can return a reference in either case.
CMAgentResourceRequest::CMAgentResourceRequest(
    const RWCString& resourceName, const CMResourceType& resourceType, int correlatorId,
    const RWCString& userId, _ResourceRequestType kind, CMAgentResourceRequestSet* set,
    CMAgentApplication* app, const CMAttributeSet& attributes, const char* qualifier)
    : CMAgentRequest(ResourceRequest, app),
      m_correlatorId(correlatorId),
      m_kind(kind),
      m_resourceName(resourceName),
      m_resourceType(resourceType),
      m_attributes(attributes),
      m_set(set),
      m_userId(userId),
      m_qualifier(qualifier != nullptr ? qualifier : "") {
    ZYN_INTERNAL_TRACE(kUnit, "CMAgentResourceRequest::CMAgentResourceRequest", kMinor);
}

// Correlator id 0 and the null set are only starting values; the assignment in the body overwrites
// them at once. Attributes, results and result attributes start empty, because neither the
// initializers nor the assignment copy them.
CMAgentResourceRequest::CMAgentResourceRequest(const CMAgentResourceRequest& other)
    : CMAgentRequest(other),
      m_correlatorId(0),
      m_kind(other.m_kind),
      m_resourceType(other.m_resourceType),
      m_set(nullptr) {
    ZYN_INTERNAL_TRACE(kUnit, "CMAgentResourceRequest::CMAgentResourceRequest(copy)", kMinor);
    *this = other;
}

// The base class deletes its assignment, so type, codes, done flag and application of the target
// stay as they were. A new member has to be added here as well, since the copy constructor relies
// on this method.
CMAgentResourceRequest& CMAgentResourceRequest::operator=(const CMAgentResourceRequest& other) {
    ZYN_INTERNAL_TRACE(kUnit, "CMAgentResourceRequest::operator=", kMinor);
    if (this == &other) return *this;
    m_correlatorId = other.m_correlatorId;
    m_kind = other.m_kind;
    // An atomic cannot be assigned from another atomic, so the flag is loaded from one and stored
    // in the other.
    m_returned.store(other.hasBeenReturned(), std::memory_order_relaxed);
    m_resourceName = other.m_resourceName;
    m_resourceType = other.m_resourceType;
    m_set = other.m_set;
    m_userId = other.m_userId;
    m_qualifier = other.m_qualifier;
    return *this;
}

CMAgentResourceRequest::~CMAgentResourceRequest() {
    ZYN_INTERNAL_TRACE(kUnit, "CMAgentResourceRequest::~CMAgentResourceRequest", kMinor);
    // The list holds pointers only, so its results must be deleted here. Results that a fetch has
    // already taken out are no longer in the list and are not touched.
    m_results.clearAndDestroy();
}

bool CMAgentResourceRequest::isEqual(const RWCollectable* other) const {
    if (other == nullptr || other->isA() != kClassId) return false;
    return *this == *static_cast<const CMAgentResourceRequest*>(other);
}

int CMAgentResourceRequest::operator==(const CMAgentResourceRequest& other) const {
    ZYN_INTERNAL_TRACE(kUnit, "CMAgentResourceRequest::operator==", kMinor);
    // The set is compared by address, not by key: correlator id 3 in one set and 3 in another are
    // different elements.
    return m_correlatorId == other.m_correlatorId && m_set == other.m_set ? 1 : 0;
}

void CMAgentResourceRequest::setRequestComplete() {
    ZYN_INTERNAL_TRACE(kUnit, "CMAgentResourceRequest::setRequestComplete", kMinor);
    {
        // Testing and marking under one lock lets a single caller through when two threads
        // complete the element together; the second finds it done and returns.
        CMAgentLockGuard guard(objectLock(), ZYN_LOCK_EXCLUSIVE);
        if (isDone() != 0) {
            // Completed before: only the first completion counts for the set.
            ZYN_TRACE_IF(VOK1_DETAIL, "Element %d of set %p completed again; ignored",
                         m_correlatorId, static_cast<void*>(m_set));
            return;
        }
        // The flag is set before the post, so a waiter that wakes up finds the request done.
        markDone();
        completionEvent().post();
    }
    // The element's lock is released by now. requestElementIsComplete takes the set's lock, and
    // holding the element's lock across that call would reverse the lock order of set before
    // element.
    CMAgentResourceRequestSet* set = m_set;
    if (set != nullptr) {
        // The set may complete (and a fetch delete it) while this call still runs; the
        // reference keeps it, and with it this element, until the call is over.
        set->addReference();
        set->requestElementIsComplete(*this);
        // This may drop the last reference. The set's destructor then drops its elements too,
        // possibly this one, so no member may be used after this line.
        CMSerializedObject::dropReference(set);
    }
}

// The result must be allocated with new, because the destructor deletes whatever is still in the
// list. The done flag is not tested, so add every result before completing the element; a fetch
// may already have run by the time a later one arrives.
void CMAgentResourceRequest::newResult(CMAgentResourceResult& result) {
    ZYN_INTERNAL_TRACE(kUnit, "CMAgentResourceRequest::newResult", kPublic);
    CMAgentLockGuard guard(objectLock(), ZYN_LOCK_EXCLUSIVE);
    m_results.insert(&result);
}

// ---- CMAgentResourceResult ---------------------------------------------------------

CMAgentResourceResult::CMAgentResourceResult(const RWCString& resourceName,
                                             const CMResourceType& resourceType,
                                             const CMAttributeSet& attributes)
    : m_resourceName(resourceName), m_resourceType(resourceType), m_attributes(attributes) {
    ZYN_INTERNAL_TRACE("ZYNCAGRE", "CMAgentResourceResult::CMAgentResourceResult", kPublic);
}

CMAgentResourceResult::CMAgentResourceResult(const CMAgentResourceResult& other)
    : CMCollectable(other),
      m_resourceName(other.m_resourceName),
      m_resourceType(other.m_resourceType),
      m_attributes(other.m_attributes) {
    ZYN_INTERNAL_TRACE("ZYNCAGRE", "CMAgentResourceResult::CMAgentResourceResult(copy)", kPublic);
}

// Name, type and attributes are replaced; the assignment of the CMCollectable base is not called.
CMAgentResourceResult& CMAgentResourceResult::operator=(const CMAgentResourceResult& other) {
    ZYN_INTERNAL_TRACE("ZYNCAGRE", "CMAgentResourceResult::operator=", kPublic);
    if (this != &other) {
        m_resourceName = other.m_resourceName;
        m_resourceType = other.m_resourceType;
        m_attributes = other.m_attributes;
    }
    return *this;
}

CMAgentResourceResult::~CMAgentResourceResult() {
    ZYN_INTERNAL_TRACE("ZYNCAGRE", "CMAgentResourceResult::~CMAgentResourceResult", kPublic);
}
