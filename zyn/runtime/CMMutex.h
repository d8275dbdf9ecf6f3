// CMMutex: a recursive mutex on a POSIX mutex. The holding thread may take it again; it is
// free once that thread has released it as often as it took it. Any thread may call get and
// release; release must come from the holder (not checked). The owner is the full thread
// id, kept atomic because get reads it without holding the mutex. Not copyable.
#pragma once

#include <pthread.h>

#include <atomic>
#include <cstdint>

#include "CMMemoryManager.h"

class CMMutex : public CMMemoryManager {
  public:
    CMMutex();
    CMMutex(CMMutex const&) = delete;
    CMMutex& operator=(CMMutex const&) = delete;
    virtual ~CMMutex();

    void get();
    void release();

    int OK() const { return m_ok; }
    int getErrorCode() const { return m_errorCode; }

    // True when the calling thread holds the mutex.
    bool heldByCaller() const;

  private:
    pthread_mutex_t m_mutex;
    std::atomic<pthread_t> m_owner{pthread_t{}};
    std::int32_t m_depth = 0;
    std::int32_t m_ok = 1;
    std::int32_t m_errorCode = 0;
};
