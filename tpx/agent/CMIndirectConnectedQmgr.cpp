#include "CMIndirectConnectedQmgr.h"

#include <atomic>
#include <chrono>
#include <thread>

#include "CMAgentLockGuard.h"
#include "CMAgentResourceRequest.h"
#include "CMAgentResourceRequestSet.h"
#include "CMAgentResourceResult.h"
#include "CMAgentZVApplication.h"
#include "CMAgentZVGetResourceRequest.h"
#include "CMAgentZVLog.h"
#include "CMAgentZVResourceRequest.h"
#include "CMAgentZVSubmitRequest.h"
#include "CMAttribute.h"
#include "CMDirectConnectedQmgr.h"
#include "ZVMessage.h"
#include "ZVOpenQueue.h"
#include "ZynTrace.h"

ZYN_TRACE_UNIT("TPXCAGIC");

namespace {

constexpr RWClassID kPlainConnectedSystem = 0x7EFB;
constexpr short kCommandLevelKey = 31;
constexpr short kPlatformKey = 32;
constexpr short kReplyType = 1;
constexpr long kPlatformNeedingLevel = 13;
constexpr long kLevelOfUnixPlatform = 511;
constexpr long kUnixPlatform = 993;

std::atomic<int> g_versionWaitSeconds{CMIndirectConnectedQmgr::kVersionWaitSeconds};
// Keys of the version checks' sets: below every key a management server gives a unit of
// work, and one of its own for every check.
std::atomic<int> g_nextVersionKey{-1};

// A completion token whose wait is bounded.
class CompletionToken : public CMAgentRequest {
  public:
    // 1 when done within the given seconds.
    int waitDone(int seconds) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (isDone() == 0 && std::chrono::steady_clock::now() < deadline)
            completionEvent().waitWithTimeout(1000);
        return isDone() != 0 ? 1 : 0;
    }
};

// The close of a remote command queue, run by the direct queue manager's worker. The item
// owns the queue object and frees it when it is done with it, after the close or when the
// work is lost, always under the direct queue manager's lock, so that nobody waits for it.
class RemoteQueueClose : public CMAgentZVSubmitOpenCloseRequest {
  public:
    RemoteQueueClose(ZVOpenQueue* queue, CMAgentRequest* token, const RWCString& remoteName)
        : CMAgentZVSubmitOpenCloseRequest(queue, "", "", token, 0),
          m_token(token),
          m_remoteName(remoteName) {}
    ~RemoteQueueClose() override {
        ZYN_TRACE_FN("RemoteQueueClose::~RemoteQueueClose");
        if (m_token->isDone() != 0 && m_token->getReturnCode() != 0) {
            ZYN_TRACE_PRINTF(
                "Close of the remote command queue of Queue Manager %s failed: status %d, "
                "reason %d",
                m_remoteName.data(), CMIndirectConnectedQmgr::kQueueFailed,
                m_token->getReturnCode());
        }
        delete getQueue();
    }

  private:
    CMAgentRequest* m_token;  // held by the base item
    RWCString m_remoteName;
};

// What a put item tells the worker about its remote queue manager (its PCF flag, and that
// it is a remote one), held by the item itself: the remote queue manager may be gone before
// the worker runs the item.
class RemoteFace : public CMConnectedQmgr {
  public:
    explicit RemoteFace(int pcf) : CMConnectedQmgr(CMAttributeSet()) { setPCFSupported(pcf); }
    void submitRequest(ZVMessage* message, CMAgentZVResourceRequest*) override { delete message; }
};

struct RemoteFaceHolder {
    explicit RemoteFaceHolder(int pcf) : face(pcf) {}
    RemoteFace face;
};

// A put for the remote queue manager; its face is made before the item that points at it.
class RemotePut : private RemoteFaceHolder, public CMAgentZVSubmitPutRequest {
  public:
    RemotePut(ZVMessage* message, ZVOpenQueue* queue, CMAgentZVResourceRequest* element, int pcf)
        : RemoteFaceHolder(pcf), CMAgentZVSubmitPutRequest(message, queue, element, &face) {}
};

}  // namespace

CMIndirectConnectedQmgr::CMIndirectConnectedQmgr(const RWCString& name, int version,
                                                 CMDirectConnectedQmgr* direct, int pcf,
                                                 const CMAttributeSet& connectAttributes)
    : CMIndirectConnectedCfgSys(name, version, direct), CMConnectedQmgr(connectAttributes) {
    ZYN_TRACE_FN("CMIndirectConnectedQmgr::CMIndirectConnectedQmgr");
    setPCFSupported(pcf);
    m_remoteCommandQueue = new ZVOpenQueue();
    const char* queueName = pcf != 0 ? kPcfCommandQueue : kTextCommandQueue;
    if (direct == nullptr) {
        m_returnCode = kNoDirectQmgr;
    } else {
        auto* token = new CompletionToken();
        direct->submitOpenRequest(m_remoteCommandQueue, queueName, name, token, 1);
        if (token->waitDone(kOpenWaitSeconds) == 0) {
            // The item still points at the queue: it stays with the direct queue manager,
            // whose connection closes it when it goes.
            ZYN_TRACE_PRINTF("Open of %s at %s not done within %d seconds", queueName, name.data(),
                             kOpenWaitSeconds);
            m_returnCode = kQueueFailed;
            m_reasonCode = CMConnectedQmgr::kNoLongerConnected;
            m_remoteCommandQueue = nullptr;
        } else if (token->getReturnCode() != 0) {
            m_returnCode = kQueueFailed;
            m_reasonCode = token->getReturnCode();
        }
        CMSerializedObject::dropReference(token);
    }
    if (m_returnCode != 0) {
        if (m_remoteCommandQueue != nullptr && direct != nullptr) {
            // Its connection may still list it: taken off under the queue manager's lock.
            CMAgentLockGuard guard(direct->objectLock(), ZYN_LOCK_EXCLUSIVE);
            delete m_remoteCommandQueue;
        } else {
            delete m_remoteCommandQueue;
        }
        m_remoteCommandQueue = nullptr;
        return;
    }
    if (Logger != nullptr) Logger->LogMessage(27, name.data(), direct->getName().data());
}

CMIndirectConnectedQmgr::~CMIndirectConnectedQmgr() {
    ZYN_TRACE_FN("CMIndirectConnectedQmgr::~CMIndirectConnectedQmgr");
    if (m_remoteCommandQueue == nullptr) return;
    CMDirectConnectedQmgr* direct = getDirectQmgr();
    if (direct == nullptr) {
        delete m_remoteCommandQueue;
        m_remoteCommandQueue = nullptr;
        return;
    }
    // The worker closes and frees the queue; work it no longer takes is completed (and the
    // queue freed) at once. The removal may run under the registry's lock, which the worker
    // needs for an API call while it holds its own lock: so its lock is only tried, for a
    // bounded time, and never waited for.
    for (int tries = 0; tries < kCloseHandOffTries; ++tries) {
        CMAgentLockGuard guard(direct->objectLock(), ZYN_LOCK_EXCLUSIVE, ZYN_LOCK_NO_WAIT);
        if (guard) {
            auto* token = new CMAgentRequest();
            direct->addRequest(new RemoteQueueClose(m_remoteCommandQueue, token, getName()));
            CMSerializedObject::dropReference(token);
            m_remoteCommandQueue = nullptr;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Left to the direct queue manager's connection, which closes it when it goes (the
    // object itself is not freed: only the worker may touch it now).
    ZYN_TRACE_PRINTF("Remote command queue of Queue Manager %s left open on %s", getName().data(),
                     direct->getName().data());
    m_remoteCommandQueue = nullptr;
}

CMDirectConnectedQmgr* CMIndirectConnectedQmgr::getDirectQmgr() const {
    CMDirectConnectedCfgSys* through = getConnectedSys();
    if (through == nullptr || through->isA() != CMDirectConnectedQmgr::kClassId) return nullptr;
    return static_cast<CMDirectConnectedQmgr*>(through);
}

bool CMIndirectConnectedQmgr::isEqual(const RWCollectable* other) const {
    if (other == nullptr) return false;
    if (other->isA() != kClassId && other->isA() != kPlainConnectedSystem) return false;
    return static_cast<const CMConnectedCfgSys*>(other)->getName() == getName();
}

void CMIndirectConnectedQmgr::submitRequest(ZVMessage* message, CMAgentZVResourceRequest* element) {
    ZYN_TRACE_FN("CMIndirectConnectedQmgr::submitRequest");
    CMDirectConnectedQmgr* direct = getDirectQmgr();
    if (direct == nullptr || m_remoteCommandQueue == nullptr) {
        delete message;
        if (element != nullptr) completeOnce(*element, kNoLongerConnected);
        return;
    }
    if (element != nullptr && element->getUserId().length() != 0) {
        // The command runs as the remote configuration user; who asked for it is kept here.
        ZYN_TRACE_PRINTF("Command for remote Queue Manager %s requested by %s", getName().data(),
                         element->getUserId().data());
    }
    direct->addRequest(new RemotePut(message, m_remoteCommandQueue, element, isPCFSupported()));
}

void CMIndirectConnectedQmgr::setVersionWaitSeconds(int seconds) {
    g_versionWaitSeconds.store(seconds > 0 ? seconds : kVersionWaitSeconds);
}

int CMIndirectConnectedQmgr::determineVersionLevel() {
    ZYN_TRACE_FN("CMIndirectConnectedQmgr::determineVersionLevel");
    CMAgentZVApplication* app = CMAgentZVApplication::getApplication();
    if (app == nullptr) return ZYN_TRACE_RESULT(m_returnCode);
    CMAgentGetResourceRequestSet* set =
        app->createGetResourceRequestSet(getName(), g_nextVersionKey.fetch_sub(1));
    set->addReference();  // ours; the registry keeps the one of its creation
    app->definePendingRequest(*set);
    auto* element = dynamic_cast<CMAgentZVGetResourceRequest*>(
        app->createGetResourceRequest(set, "", CMResourceType(1, 0), 0, "", nullptr));
    element->addReference();
    set->processResourceRequest(*element);

    if (element->waitDone(g_versionWaitSeconds.load()) == 0) {
        m_returnCode = kVersionTimeout;
    } else {
        CMAgentLockGuard setGuard(set->objectLock(), ZYN_LOCK_EXCLUSIVE);
        CMAgentLockGuard elementGuard(element->objectLock(), ZYN_LOCK_EXCLUSIVE);
        auto* result = static_cast<CMAgentResourceResult*>(element->getResults().first());
        if (element->getReturnCode() == 0 && element->getReasonCode() == 0 && result != nullptr) {
            long level = result->getAttributes().getNumericAttributeValue(
                CMAttributeKey(kCommandLevelKey, kReplyType));
            long platform = result->getAttributes().getNumericAttributeValue(
                CMAttributeKey(kPlatformKey, kReplyType));
            if (platform == kPlatformNeedingLevel && level >= kLevelOfUnixPlatform)
                platform = kUnixPlatform;
            m_version = getVersionLevel(platform, level, 0);
        } else if (element->getReturnCode() != 0 || element->getReasonCode() != 0) {
            m_returnCode = element->getReturnCode() != 0 ? element->getReturnCode() : 2;
            m_reasonCode = element->getReasonCode();
        }
    }
    // Out of the registry and freed once every holder (a put item, a reply handler) is done
    // with it; an element still waiting is completed as lost first.
    CMSerializedObject::dropReference(app->removePendingRequest(*set));
    CMConnectedQmgr::completeOnce(*element, kNoLongerConnected);
    CMSerializedObject::dropReference(element);
    CMSerializedObject::dropReference(set);
    return ZYN_TRACE_RESULT(m_returnCode);
}
