/*
 * Implements the work items that wait for a queue manager's worker and keeps the objects they
 * refer to alive meanwhile. The constructors take references on the request, and for a put also on
 * its set, and the destructors give them back. Completion goes through completeOnce and is
 * separate from destruction, so deleting an item does not complete its request.
 */
#include "CMAgentZVSubmitRequest.h"

#include "CMAgentResourceRequestSet.h"
#include "CMAgentZVApplication.h"
#include "CMAgentZVResourceRequest.h"
#include "CMConnectedQmgr.h"
#include "ZVMessage.h"

CMAgentZVSubmitRequest::CMAgentZVSubmitRequest(_SubmitRequestType type, ZVOpenQueue* queue)
    : m_type(type), m_queue(queue) {}

CMAgentZVSubmitRequest::~CMAgentZVSubmitRequest() = default;

CMAgentZVSubmitPutRequest::CMAgentZVSubmitPutRequest(ZVMessage* message, ZVOpenQueue* queue,
                                                     CMAgentZVResourceRequest* element,
                                                     const CMConnectedQmgr* target)
    : CMAgentZVSubmitRequest(Put, queue), m_message(message), m_element(element), m_target(target) {
    if (m_element != nullptr) {
        m_element->addReference();
        // The set owns the element, so a reference on the element alone would not keep the set
        // alive.
        if (CMAgentResourceRequestSet* set = m_element->getRequestSet()) set->addReference();
    }
}

CMAgentZVSubmitPutRequest::~CMAgentZVSubmitPutRequest() {
    // The pointer from getMessage is valid only as long as the item.
    delete m_message;
    CMAgentZVApplication::releaseZVReplyElement(m_element);
}

void CMAgentZVSubmitPutRequest::completeLost(int code) {
    if (m_element != nullptr) CMConnectedQmgr::completeOnce(*m_element, code);
}

CMAgentZVSubmitOpenCloseRequest::CMAgentZVSubmitOpenCloseRequest(ZVOpenQueue* queue,
                                                                 const RWCString& queueName,
                                                                 const RWCString& qmgrName,
                                                                 CMAgentRequest* request, int open)
    : CMAgentZVSubmitRequest(OpenClose, queue),
      m_queueName(queueName),
      m_qmgrName(qmgrName),
      m_request(request),
      m_open(open) {
    if (m_request != nullptr) m_request->addReference();
}

CMAgentZVSubmitOpenCloseRequest::~CMAgentZVSubmitOpenCloseRequest() {
    CMSerializedObject::dropReference(m_request);
}

// Serves both the normal outcome and, through completeLost, lost work; only the code differs.
void CMAgentZVSubmitOpenCloseRequest::complete(int code) {
    if (m_request != nullptr) CMConnectedQmgr::completeOnce(*m_request, code);
}
