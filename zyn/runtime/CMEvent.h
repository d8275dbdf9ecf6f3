// CMEvent: an auto-reset event. A post is remembered until one wait consumes it and wakes
// at most one waiting thread; posts do not accumulate. Timed waits run against an absolute
// calendar-time deadline in whole seconds. Owned by the object that embeds or creates it;
// any thread may post, wait or reset. When creation failed (OK() == 0) it does nothing.
// Not copyable.
#pragma once

#include <pthread.h>

#include <cstdint>

#include "CMCollectable.h"

class CMEvent : public CMCollectable {
  public:
    static constexpr RWClassID kClassId = 32751;

    CMEvent();
    CMEvent(CMEvent const&) = delete;
    CMEvent& operator=(CMEvent const&) = delete;
    ~CMEvent() override;

    RWClassID isA() const override { return kClassId; }

    virtual void wait();
    virtual void post();
    virtual void reset();
    // 1 when posted (the post is consumed), 0 when the deadline passed first.
    virtual int waitWithTimeout(int milliseconds);

    int OK() const { return m_ok; }
    int getErrorCode() const { return m_errorCode; }

  private:
    pthread_cond_t m_condition;
    pthread_mutex_t m_mutex;
    std::int32_t m_errorCode = 0;
    std::int32_t m_posted = 0;
    std::int32_t m_ok = 0;
};
