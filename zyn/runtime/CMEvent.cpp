/*
 * Builds an auto-reset event from a condition variable, a mutex and one flag that keeps a post
 * until a wait takes it. The flag is tested and changed only under the mutex, so a post made
 * before the wait begins is still seen. Waiting, posting and resetting return at once when
 * creation failed.
 */
#include "CMEvent.h"

#include <ctime>

#include "CMConfigEnvironment.h"
#include "CMInternalTraceScope.h"
#include "ZynTrace.h"

ZYN_TRACE_UNIT("ZYNCCMEV");

namespace {
constexpr char kUnit[] = "ZYNCCMEV";
constexpr int kLevel = CMConfigEnvironment::kTraceMinor;

// Holds the event mutex; unlocks also when a cancelled thread unwinds out of a wait.
class EventMutexGuard {
  public:
    explicit EventMutexGuard(pthread_mutex_t& mutex) : m_mutex(mutex) {
        pthread_mutex_lock(&m_mutex);
    }
    ~EventMutexGuard() { pthread_mutex_unlock(&m_mutex); }
    EventMutexGuard(EventMutexGuard const&) = delete;
    EventMutexGuard& operator=(EventMutexGuard const&) = delete;

  private:
    pthread_mutex_t& m_mutex;
};
}  // namespace

CMEvent::CMEvent() {
    ZYN_TRACE_FN("Constructor");
    ZYN_INTERNAL_TRACE(kUnit, "Constructor", kLevel);
    m_errorCode = pthread_cond_init(&m_condition, nullptr);
    if (m_errorCode == 0) {
        m_errorCode = pthread_mutex_init(&m_mutex, nullptr);
        // The condition has to go here, because the destructor touches neither object when m_ok is
        // 0.
        if (m_errorCode != 0) pthread_cond_destroy(&m_condition);
    }
    m_ok = m_errorCode == 0 ? 1 : 0;
}

CMEvent::~CMEvent() {
    ZYN_TRACE_FN("Destructor");
    ZYN_INTERNAL_TRACE(kUnit, "Destructor", kLevel);
    if (m_ok) {
        pthread_cond_destroy(&m_condition);
        pthread_mutex_destroy(&m_mutex);
    }
}

void CMEvent::wait() {
    ZYN_TRACE_FN("wait");
    ZYN_INTERNAL_TRACE(kUnit, "wait", kLevel);
    if (!m_ok) return;
    EventMutexGuard guard(m_mutex);
    while (m_posted == 0) pthread_cond_wait(&m_condition, &m_mutex);
    m_posted = 0;
}

void CMEvent::post() {
    ZYN_TRACE_FN("post");
    ZYN_INTERNAL_TRACE(kUnit, "post", kLevel);
    if (!m_ok) return;
    EventMutexGuard guard(m_mutex);
    // Two posts before a wait leave the same 1, so together they release one wait.
    m_posted = 1;
    pthread_cond_signal(&m_condition);
}

void CMEvent::reset() {
    ZYN_TRACE_FN("reset");
    ZYN_INTERNAL_TRACE(kUnit, "reset", kLevel);
    if (!m_ok) return;
    EventMutexGuard guard(m_mutex);
    m_posted = 0;
}

int CMEvent::waitWithTimeout(int milliseconds) {
    ZYN_TRACE_FN("waitWithTimeout");
    ZYN_INTERNAL_TRACE(kUnit, "waitWithTimeout", kLevel);
    if (!m_ok) return ZYN_INTERNAL_RESULT(ZYN_TRACE_RESULT(0));
    // Whole seconds from now; a timeout under one second has already passed.
    timespec deadline{};
    // The division drops the remainder: 2500 sets the deadline 2 seconds after the current whole
    // second.
    deadline.tv_sec = std::time(nullptr) + milliseconds / 1000;
    deadline.tv_nsec = 0;
    int posted;
    {
        EventMutexGuard guard(m_mutex);
        while (m_posted == 0) {
            // Any nonzero code ends the loop, a timeout as well as an error.
            if (pthread_cond_timedwait(&m_condition, &m_mutex, &deadline) != 0) break;
        }
        // Read after the loop, so a post that arrives while a timed-out wait is retaking the mutex
        // still returns 1.
        posted = m_posted;
        m_posted = 0;
    }
    return ZYN_INTERNAL_RESULT(ZYN_TRACE_RESULT(posted));
}
