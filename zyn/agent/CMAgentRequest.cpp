// The request base, requests aimed at a system, and the connect, discovery, properties and
// system-command requests.
#include "CMAgentRequest.h"

#include <sched.h>

#include "CMAgentApplication.h"
#include "CMAgentCfgSysRequest.h"
#include "CMAgentCommandRequest.h"
#include "CMAgentConnectRequest.h"
#include "CMAgentDiscoveryRequest.h"
#include "CMAgentPropertiesRequest.h"
#include "CMConnectedCfgSys.h"
#include "CMInternalTraceScope.h"

namespace {
constexpr int kPublic = CMConfigEnvironment::kTracePublic;
}

// ---- CMAgentRequest ----------------------------------------------------------------

CMAgentRequest::CMAgentRequest() : m_type(ConnectRequest), m_application(nullptr) {
    ZYN_INTERNAL_TRACE("ZYNCAGAR", "CMAgentRequest::CMAgentRequest", kPublic);
}

CMAgentRequest::CMAgentRequest(_RequestType type, CMAgentApplication* app)
    : m_type(type), m_application(app) {
    ZYN_INTERNAL_TRACE("ZYNCAGAR", "CMAgentRequest::CMAgentRequest", kPublic);
}

// Copies the type, both codes and the application pointer. The done flag and the event are not
// taken from the source, so a copy does not inherit its completion.
CMAgentRequest::CMAgentRequest(const CMAgentRequest& other)
    : CMSerializedObject(other),
      m_type(other.m_type),
      m_returnCode(other.getReturnCode()),
      m_reasonCode(other.getReasonCode()),
      m_application(other.m_application) {
    ZYN_INTERNAL_TRACE("ZYNCAGAR", "CMAgentRequest::CMAgentRequest(copy)", kPublic);
}

CMAgentRequest::~CMAgentRequest() {
    ZYN_INTERNAL_TRACE("ZYNCAGAR", "CMAgentRequest::~CMAgentRequest", kPublic);
}

// Only traces: a request whose class does not override this is not completed here, and a waiter
// stays blocked until setRequestComplete is called elsewhere.
void CMAgentRequest::process() {
    ZYN_INTERNAL_TRACE("ZYNCAGAR", "CMAgentRequest::process", kPublic);
}

void CMAgentRequest::waitForRequestToFinish() {
    ZYN_INTERNAL_TRACE("ZYNCAGAR", "CMAgentRequest::waitForRequestToFinish", kPublic);
    lock(ZYN_LOCK_EXCLUSIVE, ZYN_LOCK_WAIT);
    while (isDone() == 0) {
        // The lock must be free during the wait, because setRequestComplete needs it to mark the
        // request done. The flag decides, not the event: after every wake-up it is tested again
        // under the lock.
        release(ZYN_LOCK_EXCLUSIVE);
        if (m_event.OK() != 0) {
            m_event.wait();
        } else {
            sched_yield();  // no event: poll the flag
        }
        lock(ZYN_LOCK_EXCLUSIVE, ZYN_LOCK_WAIT);
    }
    release(ZYN_LOCK_EXCLUSIVE);
}

void CMAgentRequest::setRequestComplete() {
    ZYN_INTERNAL_TRACE("ZYNCAGAR", "CMAgentRequest::setRequestComplete", kPublic);
    lock(ZYN_LOCK_EXCLUSIVE, ZYN_LOCK_WAIT);
    // Marking and posting share one exclusive section, so a waiter, which tests the flag under the
    // same lock, cannot return and delete the request while the event is still being posted.
    markDone();
    m_event.post();
    release(ZYN_LOCK_EXCLUSIVE);
}

CMConnectedCfgSys* CMAgentRequest::getCfgSys() const {
    return nullptr;
}

// Takes no lock, so it must not overlap a completion, whose done mark the store could wipe out.
// The event is reset first, so that a thread that sees the cleared flag does not meet the earlier
// post.
void CMAgentRequest::reopen() {
    m_event.reset();
    m_done.store(0, std::memory_order_release);
}

// ---- CMAgentCfgSysRequest ----------------------------------------------------------

CMAgentCfgSysRequest::CMAgentCfgSysRequest(_RequestType type, const RWCString& systemName,
                                           CMAgentApplication* app)
    : CMAgentRequest(type, app), m_systemName(systemName) {
    ZYN_INTERNAL_TRACE("ZYNCAGSR", "CMAgentCfgSysRequest::CMAgentCfgSysRequest", kPublic);
    // The reference arrives with the pointer, so none is added here. The lookup happens once: a
    // system registered later under this name does not become the target.
    if (app != nullptr) m_target.store(app->findConnectionHeld(systemName));
}

CMAgentCfgSysRequest::CMAgentCfgSysRequest(const CMAgentCfgSysRequest& other)
    : CMAgentRequest(other), m_systemName(other.m_systemName) {
    ZYN_INTERNAL_TRACE("ZYNCAGSR", "CMAgentCfgSysRequest::CMAgentCfgSysRequest(copy)", kPublic);
    CMConnectedCfgSys* target = other.m_target.load();
    // Each request gives back one reference, so the copy needs its own. The source must keep its
    // target until this call has run.
    if (target != nullptr) target->addReference();
    m_target.store(target);
}

CMAgentCfgSysRequest::~CMAgentCfgSysRequest() {
    ZYN_INTERNAL_TRACE("ZYNCAGSR", "CMAgentCfgSysRequest::~CMAgentCfgSysRequest", kPublic);
    CMSerializedObject::dropReference(m_target.exchange(nullptr));
}

// The pointer comes without a reference of its own. A caller that uses it beyond clearConfigSys or
// the request's life must hold one.
CMConnectedCfgSys* CMAgentCfgSysRequest::getCfgSys() const {
    return m_target.load();
}

void CMAgentCfgSysRequest::clearConfigSys() {
    ZYN_INTERNAL_TRACE("ZYNCAGSR", "CMAgentCfgSysRequest::clearConfigSys", kPublic);
    // The exchange hands the pointer to one caller only, so the reference is given back once, even
    // if two threads clear or the destructor follows.
    CMSerializedObject::dropReference(m_target.exchange(nullptr));
}

// ---- CMAgentConnectRequest ---------------------------------------------------------

CMAgentConnectRequest::CMAgentConnectRequest(const RWCString& systemName, CMAgentApplication* app)
    : CMAgentCfgSysRequest(ConnectRequest, systemName, app), m_version(0) {
    ZYN_INTERNAL_TRACE("ZYNCAGCN", "CMAgentConnectRequest::CMAgentConnectRequest", kPublic);
    CMConnectedCfgSys* target = getCfgSys();
    // The version is a snapshot from construction; process does not read it again.
    if (target != nullptr) m_version = target->getVersionNumber();
}

CMAgentConnectRequest::~CMAgentConnectRequest() {
    ZYN_INTERNAL_TRACE("ZYNCAGCN", "CMAgentConnectRequest::~CMAgentConnectRequest", kPublic);
}

void CMAgentConnectRequest::process() {
    ZYN_INTERNAL_TRACE("ZYNCAGCN", "CMAgentConnectRequest::process", kPublic);
    // The code is set before completion so that a woken waiter finds it. The target is tested
    // afresh: after clearConfigSys the code is 4, although a version such as 5 taken at
    // construction remains.
    if (getCfgSys() == nullptr) setReturnCode(4);
    setRequestComplete();
}

// ---- CMAgentDiscoveryRequest -------------------------------------------------------

CMAgentDiscoveryRequest::CMAgentDiscoveryRequest(CMAgentApplication* app)
    : CMAgentRequest(DiscoveryRequest, app) {
    ZYN_INTERNAL_TRACE("ZYNCAGAR", "CMAgentDiscoveryRequest::CMAgentDiscoveryRequest", kPublic);
}

CMAgentDiscoveryRequest::~CMAgentDiscoveryRequest() {
    ZYN_INTERNAL_TRACE("ZYNCAGAR", "CMAgentDiscoveryRequest::~CMAgentDiscoveryRequest", kPublic);
    // The list holds pointers, so the names are deleted here along with their entries.
    m_names.clearAndDestroy();
}

// ---- CMAgentPropertiesRequest ------------------------------------------------------

CMAgentPropertiesRequest::CMAgentPropertiesRequest(int kind, CMAgentApplication* app)
    : CMAgentRequest(PropertiesRequest, app), m_kind(kind) {
    ZYN_INTERNAL_TRACE("ZYNCAGPR", "CMAgentPropertiesRequest::CMAgentPropertiesRequest", kPublic);
}

CMAgentPropertiesRequest::~CMAgentPropertiesRequest() {
    ZYN_INTERNAL_TRACE("ZYNCAGPR", "CMAgentPropertiesRequest::~CMAgentPropertiesRequest", kPublic);
    m_sets.clearAndDestroy();
}

void CMAgentPropertiesRequest::returnAttributeSet(CMAttributeSet& set) {
    ZYN_INTERNAL_TRACE("ZYNCAGPR", "CMAgentPropertiesRequest::returnAttributeSet", kPublic);
    lock(ZYN_LOCK_EXCLUSIVE, ZYN_LOCK_WAIT);
    // Stores the address, not a copy: the set must be on the heap, since the destructor deletes
    // it. Add every set before completing the request, because getAttributeSets hands out the list
    // without locking.
    m_sets.insert(&set);
    release(ZYN_LOCK_EXCLUSIVE);
}

// ---- CMAgentCommandRequest ---------------------------------------------------------

CMAgentCommandRequest::CMAgentCommandRequest(int commandType, const RWCString& systemName,
                                             const RWCString& intermediateSystemName,
                                             const CMAttributeSet& attributes,
                                             CMAgentApplication* app)
    : CMAgentRequest(SystemCommandRequest, app),
      m_commandType(commandType),
      m_systemName(systemName),
      m_intermediateSystemName(intermediateSystemName),
      m_attributes(attributes) {
    // Both names are kept as plain text: no connection is looked up and no reference held, so
    // getCfgSys stays null for a command.
    ZYN_INTERNAL_TRACE("ZYNCAGSC", "CMAgentCommandRequest::CMAgentCommandRequest", kPublic);
}

CMAgentCommandRequest::~CMAgentCommandRequest() {
    ZYN_INTERNAL_TRACE("ZYNCAGSC", "CMAgentCommandRequest::~CMAgentCommandRequest", kPublic);
}
