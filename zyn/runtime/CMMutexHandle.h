// CMMutexHandle: holds a CMMutex for the lifetime of a scope. Used on one thread only.
#pragma once

#include "CMMutex.h"

class CMMutexHandle : public CMMemoryManager {
  public:
    explicit CMMutexHandle(CMMutex& mutex) : m_mutex(mutex) { m_mutex.get(); }
    CMMutexHandle(CMMutexHandle const&) = delete;
    CMMutexHandle& operator=(CMMutexHandle const&) = delete;
    virtual ~CMMutexHandle() { m_mutex.release(); }

  private:
    CMMutex& m_mutex;
};
