#include "CMMutex.h"

#include "ZynSelf.h"

CMMutex::CMMutex() {
    // Default attributes: re-entry is counted here, not by the platform mutex.
    m_errorCode = pthread_mutex_init(&m_mutex, nullptr);
    m_ok = m_errorCode == 0 ? 1 : 0;
}

CMMutex::~CMMutex() {
    if (m_ok) pthread_mutex_destroy(&m_mutex);
}

bool CMMutex::heldByCaller() const {
    // Only the owning thread can find its own id here.
    return pthread_equal(m_owner.load(std::memory_order_relaxed), zyn_runtime::self()) != 0;
}

void CMMutex::get() {
    if (!m_ok) return;
    pthread_t self = zyn_runtime::self();
    if (!pthread_equal(m_owner.load(std::memory_order_relaxed), self)) {
        pthread_mutex_lock(&m_mutex);
        m_owner.store(self, std::memory_order_relaxed);
    }
    ++m_depth;
}

void CMMutex::release() {
    if (!m_ok) return;
    if (--m_depth == 0) {
        m_owner.store(pthread_t{}, std::memory_order_relaxed);
        pthread_mutex_unlock(&m_mutex);
    }
}
