// CMAgentRequest: one unit of work that a table sample asks of the agent: a request type, a
// completion event, a done flag and the return and reason codes. Derived requests override
// process; whoever carries the work out stores the codes and then calls setRequestComplete
// once, from any thread; a waiter blocks in waitForRequestToFinish until then.
//
// The creator owns the request (see CMSerializedObject for shared use). The done flag
// changes under the request's own lock; flag and codes are atomics, so they may be read
// without the lock from any thread.
#pragma once

#include <atomic>

#include "CMEvent.h"
#include "CMSerializedObject.h"

class CMAgentApplication;
class CMConnectedCfgSys;

class CMAgentRequest : public CMSerializedObject {
  public:
    static constexpr RWClassID kClassId = 0x7EFF;

    enum _RequestType {
        ConnectRequest = 0,
        DiscoveryRequest = 1,
        SystemCommandRequest = 2,
        PropertiesRequest = 3,
        GetResourceRequestSet = 4,
        UpdateResourceRequestSet = 5,
        ResourceActionRequestSet = 5,
        ResourceRequest = 6,
    };

    // A plain request (a completion token): not done, codes 0, no application.
    CMAgentRequest();
    CMAgentRequest(_RequestType type, CMAgentApplication* app);
    // Copies type, codes and application; the copy has its own lock and event, not done.
    CMAgentRequest(const CMAgentRequest& other);
    CMAgentRequest& operator=(const CMAgentRequest&) = delete;
    ~CMAgentRequest() override;

    RWClassID isA() const override { return kClassId; }

    // Does nothing here.
    virtual void process();
    // Blocks until the request is done; returns at once when it is. Call it without
    // holding the request's lock.
    virtual void waitForRequestToFinish();
    // Marks the request done and wakes one waiter.
    virtual void setRequestComplete();
    // The configured system the request is aimed at; null here.
    virtual CMConnectedCfgSys* getCfgSys() const;

    void setReturnCode(int code) { m_returnCode.store(code, std::memory_order_relaxed); }
    void setReasonCode(int code) { m_reasonCode.store(code, std::memory_order_relaxed); }
    int getReturnCode() const { return m_returnCode.load(std::memory_order_relaxed); }
    int getReasonCode() const { return m_reasonCode.load(std::memory_order_relaxed); }
    int isDone() const { return m_done.load(std::memory_order_acquire); }
    _RequestType getRequestType() const { return m_type; }
    CMAgentApplication* getApplication() const { return m_application; }

  protected:
    // For request sets that are re-opened by a new element (under the request's lock).
    void reopen();
    CMEvent& completionEvent() { return m_event; }
    void markDone() { m_done.store(1, std::memory_order_release); }

  private:
    _RequestType m_type;
    CMEvent m_event;
    std::atomic<int> m_done{0};
    std::atomic<int> m_returnCode{0};
    std::atomic<int> m_reasonCode{0};
    CMAgentApplication* m_application;
};
