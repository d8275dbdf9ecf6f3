/*
 * Collects the text of one request piece by piece and turns the whole into an attribute set. The
 * object is identified by its unit of work id and correlator id, which alone decide equality;
 * resource name and type are just carried along. Callers append the pieces in order and call
 * createAttributeSet after the last one. No method takes a lock, so threads sharing an object must
 * coordinate their calls.
 */
#include "CMPartialAgentRequest.h"

#include "CMInternalTraceScope.h"

namespace {
constexpr char kUnit[] = "ZYNCAGPA";
constexpr int kPublic = CMConfigEnvironment::kTracePublic;
constexpr int kMinor = CMConfigEnvironment::kTraceMinor;
}  // namespace

// Leaves name and text empty and the resource type at 0. That is enough for comparing, since
// equality looks at the two ids only.
CMPartialAgentRequest::CMPartialAgentRequest(int unitOfWorkId, int correlatorId)
    : m_unitOfWorkId(unitOfWorkId), m_correlatorId(correlatorId), m_resourceType(0) {
    ZYN_INTERNAL_TRACE(kUnit, "CMPartialAgentRequest::CMPartialAgentRequest", kMinor);
}

CMPartialAgentRequest::CMPartialAgentRequest(int unitOfWorkId, int correlatorId,
                                             const RWCString& resourceName,
                                             const CMResourceType& resourceType)
    : m_unitOfWorkId(unitOfWorkId),
      m_correlatorId(correlatorId),
      m_resourceName(resourceName),
      m_resourceType(resourceType) {
    ZYN_INTERNAL_TRACE(kUnit, "CMPartialAgentRequest::CMPartialAgentRequest", kPublic);
}

// The text gathered so far is copied too, so a copy made between two pieces continues from the
// same point.
CMPartialAgentRequest::CMPartialAgentRequest(const CMPartialAgentRequest& other)
    : CMCollectable(other),
      m_unitOfWorkId(other.m_unitOfWorkId),
      m_correlatorId(other.m_correlatorId),
      m_resourceName(other.m_resourceName),
      m_resourceType(other.m_resourceType),
      m_text(other.m_text) {
    ZYN_INTERNAL_TRACE(kUnit, "CMPartialAgentRequest::CMPartialAgentRequest(copy)", kPublic);
}

CMPartialAgentRequest& CMPartialAgentRequest::operator=(const CMPartialAgentRequest& other) {
    ZYN_INTERNAL_TRACE(kUnit, "CMPartialAgentRequest::operator=", kPublic);
    if (this != &other) {
        m_unitOfWorkId = other.m_unitOfWorkId;
        m_correlatorId = other.m_correlatorId;
        m_resourceName = other.m_resourceName;
        m_resourceType = other.m_resourceType;
        m_text = other.m_text;
    }
    return *this;
}

CMPartialAgentRequest::~CMPartialAgentRequest() = default;

bool CMPartialAgentRequest::isEqual(const RWCollectable* other) const {
    ZYN_INTERNAL_TRACE(kUnit, "CMPartialAgentRequest::isEqual", kPublic);
    // The class id must match exactly before the cast; null or another class gives false.
    if (other == nullptr || other->isA() != kClassId) return false;
    return *this == *static_cast<const CMPartialAgentRequest*>(other);
}

int CMPartialAgentRequest::operator==(const CMPartialAgentRequest& other) const {
    ZYN_INTERNAL_TRACE(kUnit, "CMPartialAgentRequest::operator==", kPublic);
    // Both ids must match: unit 5 with correlator 1 differs from unit 5 with correlator 2,
    // whatever text each has gathered.
    return m_unitOfWorkId == other.m_unitOfWorkId && m_correlatorId == other.m_correlatorId ? 1 : 0;
}

void CMPartialAgentRequest::append(const RWCString& piece) {
    ZYN_INTERNAL_TRACE(kUnit, "CMPartialAgentRequest::append", kPublic);
    // Pieces are joined in call order with nothing between them, so a value split across two
    // pieces becomes whole again.
    m_text += piece;
}

void CMPartialAgentRequest::createAttributeSet(CMAttributeSet& target) const {
    ZYN_INTERNAL_TRACE(kUnit, "CMPartialAgentRequest::createAttributeSet", kPublic);
    // The set is built in a local object first, so the target is untouched if construction throws.
    // The assignment then replaces the target's value; the gathered text stays, and a later call
    // starts from all of it again.
    CMAttributeSet parsed(m_text.data(), 1);
    target = parsed;
}
