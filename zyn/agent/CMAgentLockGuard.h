// CMAgentLockGuard: holds one level of a CMLock for the guard's scope and gives it up when
// the scope ends, also when an exception unwinds through it. A guard whose get was refused
// (deadlock refused without a recovery frame, or a no-wait request that would wait) holds
// nothing; test it with held(). Lives on the stack of the thread that took the lock.
#pragma once

#include "CMLock.h"

class CMAgentLockGuard {
  public:
    CMAgentLockGuard(CMLock& lock, _LockRequestType type, _WaitRequestType wait = ZYN_LOCK_WAIT)
        : m_lock(lock), m_type(type), m_held(lock.get(type, wait) == CMLock::kGranted) {}
    ~CMAgentLockGuard() { unlock(); }
    CMAgentLockGuard(const CMAgentLockGuard&) = delete;
    CMAgentLockGuard& operator=(const CMAgentLockGuard&) = delete;

    bool held() const { return m_held; }
    explicit operator bool() const { return m_held; }
    // Gives the level up before the end of the scope.
    void unlock() {
        if (m_held) {
            m_held = false;
            m_lock.release(m_type);
        }
    }

  private:
    CMLock& m_lock;
    _LockRequestType m_type;
    bool m_held;
};
