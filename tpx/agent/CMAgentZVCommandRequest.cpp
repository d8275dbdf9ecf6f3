/*
 * Runs life-cycle commands on queue managers by chaining CMZVTasks control programs with connects,
 * and reports the outcome as return and reason codes. process() sends a request with an
 * intermediate name to the remote connect and anything else to runCommand, whose steps run in
 * order until one returns nonzero. The application's registry of connections is the shared state:
 * findConnectionHeld hands back a reference that has to be dropped again. A stop takes the
 * registered connection out before the program runs, and a delete uses a trial connect to learn
 * whether an unregistered queue manager is up.
 */
#include "CMAgentZVCommandRequest.h"

#include "CMAgentApplication.h"
#include "CMAgentZVApplication.h"
#include "CMAttribute.h"
#include "CMConnectedCfgSys.h"
#include "CMDirectConnectedQmgr.h"
#include "CMIndirectConnectedQmgr.h"
#include "CMSerializedObject.h"
#include "ZVConstants.h"
#include "ZynTrace.h"

ZYN_TRACE_UNIT("TPXCASCR");

namespace {

// The pointer leads into value, so the strings in performCreate must live until crtzvm returns.
// Null keeps an absent attribute apart from one that is present but empty.
const char* orNull(bool present, const RWCString& value) {
    return present ? value.data() : nullptr;
}

// A connect that registered nothing because one of that name was registered meanwhile.
constexpr int kServedByAnother = -1;

// Registers a queue manager just made: its failure code (reason kept in the request, the
// object freed), 0 registered, or kServedByAnother (the object freed with its worker or
// queues; the registered one serves).
template <class Qmgr>
int registerConnection(CMAgentZVCommandRequest& request, CMAgentApplication& app, Qmgr* qmgr) {
    int rc = qmgr->getReturnCode();
    if (rc != 0) {
        // The reason is copied before the reference is dropped, since the drop may free the
        // object.
        request.setReasonCode(qmgr->getReasonCode());
        CMSerializedObject::dropReference(qmgr);
        return rc;
    }
    // The attributes are stored before the registration, because other threads can find the object
    // as soon as it is registered.
    qmgr->saveConnectAttributes(request.getAttributes());
    // Nonzero means registered. The reference from new is then not dropped here; it stays with the
    // registry until noLongerConnected hands the object back.
    if (app.defineNewConnection(*qmgr) != 0) return 0;
    ZYN_TRACE_PRINTF("Queue Manager %s connected twice; the second connection ends",
                     request.getSystemName().data());
    CMSerializedObject::dropReference(qmgr);
    return kServedByAnother;
}

}  // namespace

CMAgentZVCommandRequest::CMAgentZVCommandRequest(int commandType, const RWCString& system,
                                                 const RWCString& intermediate,
                                                 const CMAttributeSet& attributes,
                                                 CMAgentApplication* app)
    : CMAgentCommandRequest(commandType, system, intermediate, attributes, app) {}

CMAgentZVCommandRequest::~CMAgentZVCommandRequest() = default;

// Null comes back both for kStop and for a type that is no stop at all, so the result cannot tell
// the two apart.
const char* CMAgentZVCommandRequest::stopMode(int commandType) {
    switch (commandType) {
        case kStopControlled:
            return "c ";
        case kStopWait:
            return "w ";
        case kStopImmediate:
            return "i ";
        case kStopPreemptive:
            return "p ";
        default:
            return nullptr;
    }
}

// Absent and zero look the same to the callers, which compare with kYes or with 1 and 2, so an
// option counts as not chosen unless it is stated.
int CMAgentZVCommandRequest::number(short key) const {
    const CMAttribute* attribute = getAttributes().findAttrKey(key, kAttrType);
    if (attribute == nullptr) return 0;
    int valid = 0;
    return attribute->getValue(valid, 0);
}

// When the attribute is absent, value stays as the caller made it. performStartServices ignores
// the result and passes an empty queue name, while performCreate uses it to pass null.
bool CMAgentZVCommandRequest::text(short key, RWCString& value) const {
    const CMAttribute* attribute = getAttributes().findAttrKey(key, kAttrType);
    if (attribute == nullptr) return false;
    attribute->getValue(value, 0);
    return true;
}

void CMAgentZVCommandRequest::process() {
    ZYN_TRACE_FN("CMAgentZVCommandRequest::process");
    int rc = 0;
    if (!getIntermediateSystemName().isNull()) {
        // Only a connect can be made through another queue manager.
        rc = getCommandType() == kConnect ? performRemoteConnect() : kNotRemoteConnect;
    } else {
        ZYN_TRACE_IF(VOK1_DETAIL, "Command Type=%d", getCommandType());
        rc = runCommand();
    }
    // The code is in place before the request is marked complete, so that whoever sees it complete
    // also finds its result.
    setReturnCode(rc);
    setRequestComplete();
}

int CMAgentZVCommandRequest::runCommand() {
    int rc = 0;
    switch (getCommandType()) {
        // Here the start leaves the command server out (0) and the connect asks for it (1); kStart
        // does it the other way round. Each of the two sequences asks for the command server once.
        case kCreate:
            rc = performCreate();
            if (rc == 0) rc = performStartQmgr(0);
            if (rc == 0) rc = performConnect(1);
            if (rc == 0) rc = performStartServices();
            break;
        case kConnect:
            rc = performConnect(0);
            break;
        case kStart:
            rc = performStartQmgr(1);
            if (rc == 0) rc = performConnect(0);
            if (rc == 0) rc = performStartServices();
            break;
        case kStop:
        case kStopControlled:
        case kStopWait:
        case kStopImmediate:
        case kStopPreemptive:
            rc = stopCommand();
            break;
        case kDelete:
            rc = deleteCommand();
            break;
        default:
            break;
    }
    return rc;
}

// The pending test comes before the class test, so a queue manager that is reached through another
// one and still has requests waiting is refused with 725, not 726. After either refusal the
// connection stays registered and the stop program does not run. A queue manager that is not
// registered goes straight to the program.
int CMAgentZVCommandRequest::stopCommand() {
    CMAgentApplication* app = getApplication();
    CMConnectedCfgSys* system = app->findConnectionHeld(getSystemName());
    if (system != nullptr) {
        int refusal = 0;
        if (app->isResourceRequestPending(system) != 0) {
            refusal = kRequestsPending;
        } else if (system->isA() != kDirectQmgrClassId) {
            refusal = kNotDirect;
        } else {
            // Removing the last reference ends the connection's worker and proxy.
            CMSerializedObject::dropReference(app->noLongerConnected(*system));
        }
        // This gives back the look-up's reference, on the refusal paths too; the one dropped above
        // came from the registry.
        CMSerializedObject::dropReference(system);
        if (refusal != 0) return refusal;
    }
    return performStop(stopMode(getCommandType()));
}

// Relies on the reason code that registerConnection copied from the failed connection, so it means
// something only right after a performConnect that returned nonzero.
bool CMAgentZVCommandRequest::connectShowsStopped() const {
    int reason = getReasonCode();
    return reason == ZVRC_Q_MGR_NOT_AVAILABLE;
}

// A registered queue manager is judged by its class and quiescing state, without a trial connect.
// For an unregistered one the connect decides: 0 gives 720 and leaves the new connection
// registered, a failure with ZVRC_Q_MGR_NOT_AVAILABLE lets the delete run, and another failure
// comes back with the connect's own code.
int CMAgentZVCommandRequest::deleteCommand() {
    CMAgentApplication* app = getApplication();
    CMConnectedCfgSys* system = app->findConnectionHeld(getSystemName());
    if (system != nullptr) {
        // A connected queue manager runs, unless it is quiescing; one reached through another
        // queue manager is taken as running.
        auto* direct = system->isA() == kDirectQmgrClassId
                           ? dynamic_cast<CMDirectConnectedQmgr*>(system)
                           : nullptr;
        bool quiescing = direct != nullptr && direct->isQuiescing() != 0;
        // The state had to be read while the reference was held. From here on the pointer must not
        // be used, which is why the removal below goes by name.
        CMSerializedObject::dropReference(system);
        if (!quiescing) return kDeleteRefused;
        app->noLongerConnected(getSystemName());
        return performDelete();
    }
    int rc = performConnect(0);
    if (rc == 0) return kDeleteRefused;
    // Only a queue manager that is not available may go; any other failure of the connect
    // says nothing about whether it runs.
    if (!connectShowsStopped()) return rc;
    return performDelete();
}

// startCommandServer reaches only a newly made connection. When a registered one already serves,
// the call returns 0 and the flag has no effect.
int CMAgentZVCommandRequest::performConnect(int startCommandServer) {
    ZYN_TRACE_FN("CMAgentZVCommandRequest::performConnect");
    CMAgentZVApplication* app = CMAgentZVApplication::getApplication();
    if (app == nullptr) return ZYN_TRACE_RESULT(CMAgentZVApplication::kNoQueueManager);
    // A registered queue manager that quiesced is dropped first, so that a restarted one is
    // connected again instead of reported on a dead connection.
    CMConnectedCfgSys* system = app->findConnectionHeld(getSystemName());
    if (system != nullptr) {
        app->checkQmgrStatus(system);
        CMSerializedObject::dropReference(system);
        // checkQmgrStatus may have removed the connection, and the old pointer does not show that.
        // The registry is therefore asked again: a hit means connected, null means a new
        // connection is made below.
        system = app->findConnectionHeld(getSystemName());
        if (system != nullptr) {
            CMSerializedObject::dropReference(system);
            return ZYN_TRACE_RESULT(0);
        }
    }
    auto* qmgr = new CMDirectConnectedQmgr(getSystemName(), 0, getAttributes(), startCommandServer);
    qmgr->initialize();
    // registerConnection reads the return code next, and that is settled only when the
    // initialization has finished.
    qmgr->waitForInitializationToFinish();
    int rc = registerConnection(*this, *app, qmgr);
    // Losing the race to another connect counts as success, since the queue manager is connected
    // either way.
    return ZYN_TRACE_RESULT(rc == kServedByAnother ? 0 : rc);
}

// On success the look-up's reference passes to the caller, who must drop it. When the class does
// not fit, it is dropped here and the caller gets null, the same answer as for an unknown name.
CMDirectConnectedQmgr* CMAgentZVCommandRequest::heldDirectQmgr(const RWCString& name) {
    CMConnectedCfgSys* system = getApplication()->findConnectionHeld(name);
    if (system == nullptr) return nullptr;
    if (system->isA() == kDirectQmgrClassId) {
        if (auto* direct = dynamic_cast<CMDirectConnectedQmgr*>(system)) return direct;
    }
    CMSerializedObject::dropReference(system);
    return nullptr;
}

int CMAgentZVCommandRequest::performRemoteConnect() {
    ZYN_TRACE_FN("CMAgentZVCommandRequest::performRemoteConnect");
    CMAgentZVApplication* app = CMAgentZVApplication::getApplication();
    if (app == nullptr) return ZYN_TRACE_RESULT(kNoIntermediate);
    // One registered under that name already serves.
    if (CMConnectedCfgSys* known = app->findConnectionHeld(getSystemName())) {
        CMSerializedObject::dropReference(known);
        return ZYN_TRACE_RESULT(0);
    }
    const RWCString& intermediate = getIntermediateSystemName();
    CMDirectConnectedQmgr* direct = heldDirectQmgr(intermediate);
    if (direct == nullptr) {
        // The intermediate queue manager is connected first; its own codes are not kept.
        CMAgentZVCommandRequest connect(kConnect, intermediate, intermediate, getAttributes(), app);
        // performConnect is called directly because this local request has an intermediate name,
        // which process() would take as another remote connect. Its result is not looked at; the
        // second look-up decides.
        connect.performConnect(0);
        direct = heldDirectQmgr(intermediate);
    }
    if (direct == nullptr) return ZYN_TRACE_RESULT(kNoIntermediate);

    // PCF is on unless the attribute turns it off: absent or 0 gives pcf 1, and only the value 1
    // gives 0.
    int pcf = number(kNoPCFKey) == kYes ? 0 : 1;
    auto* remote = new CMIndirectConnectedQmgr(getSystemName(), 0, direct, pcf, getAttributes());
    CMSerializedObject::dropReference(direct);  // the remote queue manager holds its own
    int rc = registerConnection(*this, *app, remote);
    if (rc != 0) return ZYN_TRACE_RESULT(rc == kServedByAnother ? 0 : rc);
    // The version is asked for after the registration, so a failure has to take the queue manager
    // out of the registry again. The reason is copied first, as the drop may free the object.
    rc = remote->determineVersionLevel();
    if (rc != 0) {
        setReasonCode(remote->getReasonCode());
        CMSerializedObject::dropReference(app->noLongerConnected(*remote));
    }
    return ZYN_TRACE_RESULT(rc);
}

// Only the start of the queue manager decides the result. The command server is not tried after a
// failed start, and what its own start returns is not looked at.
int CMAgentZVCommandRequest::performStartQmgr(int withCommandServer) {
    int rc = m_tasks.strzvm(getSystemName().data());
    if (rc != 0) {
        setReasonCode(m_tasks.getErrorCode());
    } else if (withCommandServer != 0) {
        m_tasks.strzvcsv(getSystemName().data());
    }
    return rc;
}

int CMAgentZVCommandRequest::performCreate() {
    int makeDefault = number(kDefaultQmgrKey) == kYes ? 1 : 0;
    CMZVTasks::_ZVLogType logType = CMZVTasks::ZVLOG_DEFAULT;
    // 1 selects circular and 2 linear logging; an absent attribute or another value keeps
    // ZVLOG_DEFAULT.
    switch (number(kLogTypeKey)) {
        case 1:
            logType = CMZVTasks::ZVLOG_CIRCULAR;
            break;
        case 2:
            logType = CMZVTasks::ZVLOG_LINEAR;
            break;
        default:
            break;
    }
    RWCString path, size, primary, secondary;
    bool hasPath = text(kLogPathKey, path);
    bool hasSize = text(kLogSizeKey, size);
    bool hasPrimary = text(kLogPrimaryKey, primary);
    bool hasSecondary = text(kLogSecondaryKey, secondary);
    int rc = m_tasks.crtzvm(getSystemName().data(), makeDefault, nullptr, nullptr, logType,
                            orNull(hasPath, path), orNull(hasSize, size),
                            orNull(hasPrimary, primary), orNull(hasSecondary, secondary));
    if (rc != 0) setReasonCode(m_tasks.getErrorCode());
    return rc;
}

// The services start one after the other, and a failed channel initiator keeps the trigger monitor
// from starting. A wanted listener gives 760 only after the others have started; as runCommand
// calls this method last, the queue manager is by then running and connected in spite of the
// nonzero code.
int CMAgentZVCommandRequest::performStartServices() {
    const char* name = getSystemName().data();
    int rc = 0;
    bool listener = number(kAutoListenKey) == kYes;
    if (number(kAutoChannelInitKey) == kYes) {
        RWCString queue;
        text(kChannelInitQueueKey, queue);
        rc = m_tasks.runzvchi(name, queue.data());
    }
    if (rc == 0 && number(kAutoTriggerMonitorKey) == kYes) {
        RWCString queue;
        text(kTriggerMonitorQueueKey, queue);
        rc = m_tasks.runzvtrm(name, queue.data());
    }
    if (rc != 0) {
        setReasonCode(m_tasks.getErrorCode());
        return rc;
    }
    if (listener) {
        // The host has no listener program the agent could run: say so rather than report
        // a listener that does not exist.
        ZYN_TRACE_PRINTF("No listener started for Queue Manager %s", name);
        return kListenerNotStarted;
    }
    return 0;
}

int CMAgentZVCommandRequest::performStop(const char* mode) {
    return m_tasks.endzvm(getSystemName().data(), mode);
}

int CMAgentZVCommandRequest::performDelete() {
    return m_tasks.dltzvm(getSystemName().data());
}
