// ZVQueueException: a failed API call on one queue; logs agent message 22 (queue name,
// operation, completion and reason code) once. The queue is not owned. Owned by whoever
// receives it.
#pragma once

#include "ZVException.h"

class ZVOpenQueue;

class ZVQueueException : public ZVException {
  public:
    ZVQueueException(ZVOpenQueue* queue, int operation, long completionCode, long reasonCode);
    ZVQueueException(const ZVQueueException&) = default;
    ZVQueueException& operator=(const ZVQueueException&) = default;
    ~ZVQueueException() override = default;

    void LogError() override;
    ZVOpenQueue* Queue() const { return m_queue; }

  private:
    ZVOpenQueue* m_queue;
};
