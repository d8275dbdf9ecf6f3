// CMAgentZVSubmitRequest: one item of work for a direct queue manager's worker thread, with
// its two kinds: CMAgentZVSubmitPutRequest (a command message for a queue manager's command
// queue, completed through its element) and CMAgentZVSubmitOpenCloseRequest (open or close
// a command queue of another queue manager, completed through the waiting request).
//
// The work list of the queue manager owns its items. An item keeps a reference on the
// request it completes (and a put item on the element's set too), so that no fetch or
// disconnect frees them while the item waits; the destructor gives them back. The queue is
// not owned. Items are created by any thread and run and destroyed on the worker, or by
// the path that completes lost work.
#pragma once

#include "CMCollectable.h"
#include "RWCString.h"

class CMAgentRequest;
class CMAgentZVResourceRequest;
class CMConnectedQmgr;
class ZVMessage;
class ZVOpenQueue;

class CMAgentZVSubmitRequest : public CMCollectable {
  public:
    static constexpr RWClassID kClassId = 0x8FFC;
    enum _SubmitRequestType { Put = 0, OpenClose = 1 };

    CMAgentZVSubmitRequest(_SubmitRequestType type, ZVOpenQueue* queue);
    CMAgentZVSubmitRequest(const CMAgentZVSubmitRequest& other) = default;
    CMAgentZVSubmitRequest& operator=(const CMAgentZVSubmitRequest& other) = default;
    ~CMAgentZVSubmitRequest() override;

    RWClassID isA() const override { return kClassId; }
    _SubmitRequestType getRequestType() const { return m_type; }
    ZVOpenQueue* getQueue() const { return m_queue; }

    // Completes the item's request as lost (return code `code`) without running it.
    virtual void completeLost(int code) = 0;

  private:
    _SubmitRequestType m_type;
    ZVOpenQueue* m_queue;
};

class CMAgentZVSubmitPutRequest : public CMAgentZVSubmitRequest {
  public:
    // The item owns the message; target is null for a put to the direct queue manager
    // itself, the remote queue manager for a put on its behalf.
    CMAgentZVSubmitPutRequest(ZVMessage* message, ZVOpenQueue* queue,
                              CMAgentZVResourceRequest* element, const CMConnectedQmgr* target);
    CMAgentZVSubmitPutRequest(const CMAgentZVSubmitPutRequest&) = delete;
    CMAgentZVSubmitPutRequest& operator=(const CMAgentZVSubmitPutRequest&) = delete;
    ~CMAgentZVSubmitPutRequest() override;

    ZVMessage* getMessage() const { return m_message; }
    CMAgentZVResourceRequest* getResourceRequest() const { return m_element; }
    const CMConnectedQmgr* getTargetQMGR() const { return m_target; }
    void completeLost(int code) override;

  private:
    ZVMessage* m_message;
    CMAgentZVResourceRequest* m_element;
    const CMConnectedQmgr* m_target;
};

class CMAgentZVSubmitOpenCloseRequest : public CMAgentZVSubmitRequest {
  public:
    CMAgentZVSubmitOpenCloseRequest(ZVOpenQueue* queue, const RWCString& queueName,
                                    const RWCString& qmgrName, CMAgentRequest* request, int open);
    CMAgentZVSubmitOpenCloseRequest(const CMAgentZVSubmitOpenCloseRequest&) = delete;
    CMAgentZVSubmitOpenCloseRequest& operator=(const CMAgentZVSubmitOpenCloseRequest&) = delete;
    ~CMAgentZVSubmitOpenCloseRequest() override;

    RWCString getQueueName() const { return m_queueName; }
    RWCString getQmgrName() const { return m_qmgrName; }
    CMAgentRequest* getRequest() const { return m_request; }
    int isOpenRequested() const { return m_open; }
    // Sets the request's return code and completes it (nothing without a request).
    void complete(int code);
    void completeLost(int code) override { complete(code); }

  private:
    RWCString m_queueName;
    RWCString m_qmgrName;
    CMAgentRequest* m_request;
    int m_open;
};
