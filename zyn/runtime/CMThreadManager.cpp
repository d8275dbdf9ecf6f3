/*
 * Starts thread objects up to a bound and moves them between three lists: waiting, executing and
 * finished. executeNewThread starts or queues a thread; ThreadIsDone, called by the ending thread,
 * files it under finished and may start the next one waiting. killAllThreads sets the bound to 0,
 * cancels what runs, waits for those reports and only then turns m_ok off. The manager mutex
 * guards the lists but is released around waits and kills, since both depend on ThreadIsDone being
 * able to take it.
 */
#include "CMThreadManager.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <mutex>

#include "CMConfigEnvironment.h"
#include "CMInternalTraceScope.h"
#include "CMRecoveryFrame.h"
#include "CMThread.h"
#include "CM_Log.h"
#include "WUN1.h"

namespace {

constexpr char kUnit[] = "ZYNCCMTM";

// A maximum of -1 becomes 4294967295; 0 admits nothing, which killAllThreads relies on to stop
// further starts.
bool underBound(std::size_t executing, std::int32_t maximum) {
    // Compared unsigned, so a negative maximum sets no bound.
    return static_cast<std::uint32_t>(executing) < static_cast<std::uint32_t>(maximum);
}

void removeIdentity(std::vector<CMThread*>& list, CMThread* thread) {
    auto it = std::find(list.begin(), list.end(), thread);
    if (it != list.end()) list.erase(it);
}

}  // namespace

// Holds the manager mutex for a scope; can let it go and take it again in between.
class CMThreadManager::Hold {
  public:
    explicit Hold(CMMutex& mutex) : m_mutex(mutex) { m_mutex.get(); }
    Hold(Hold const&) = delete;
    Hold& operator=(Hold const&) = delete;
    ~Hold() {
        if (m_held) m_mutex.release();
    }
    void release() {
        if (m_held) m_mutex.release();
        m_held = false;
    }
    void get() {
        if (!m_held) m_mutex.get();
        m_held = true;
    }

  private:
    CMMutex& m_mutex;
    bool m_held = true;
};

// Text that does not begin with a number reads as 0 and gives 20; "8x" gives 8. The clamp comes
// before the cast because, with a 64-bit long, 4294967296 would narrow to a bound of 0.
int CMThreadManager::maxThreadsFromSetting(const char* text) {
    if (text == nullptr || text[0] == '\0') return kDefaultMaxThreads;
    long n = std::strtol(text, nullptr, 10);
    if (n > INT_MAX) n = INT_MAX;
    if (n < INT_MIN) n = INT_MIN;
    return n == 0 ? kDefaultMaxThreads : static_cast<int>(n);
}

int CMThreadManager::DefaultMaxExecutingThreads() {
    static const int value = maxThreadsFromSetting(WUN1_GetEnv("ZYN_MAX_TM_THREADS", ""));
    return value;
}

CMThreadManager::CMThreadManager(CM_Log const* log, int maxExecutingThreads) : m_log(log) {
    ZYN_INTERNAL_TRACE(kUnit, "Constructor", CMConfigEnvironment::kTracePublic);
    m_ok = m_allDone.OK() ? 1 : 0;
    if (m_ok) {
        m_max = maxExecutingThreads >= 1 ? maxExecutingThreads : DefaultMaxExecutingThreads();
    } else if (m_log != nullptr) {
        m_log->LogMessage(4, 16, CM_Log::getEnvErrorText(16), "CMThreadManager Constructor",
                          m_allDone.getErrorCode());
    }
}

CMThreadManager::~CMThreadManager() {
    ZYN_INTERNAL_TRACE(kUnit, "Destructor", CMConfigEnvironment::kTraceMinor);
    killAllThreads();
    std::vector<CMThread*> owned;
    {
        Hold hold(m_mutex);
        owned.swap(m_finished);
        owned.insert(owned.end(), m_waiting.begin(), m_waiting.end());
        m_waiting.clear();
    }
    // Deleted without the mutex: the CMThread destructor waits for its thread to leave, and that
    // thread may still need the mutex on its way out.
    for (CMThread* thread : owned) delete thread;
}

// Runs under the manager mutex, so a thread that ends at once has to wait in ThreadIsDone until it
// is listed in m_executing.
bool CMThreadManager::startOrRequeue(CMThread& thread) {
    if (thread.start(this)) {
        m_executing.push_back(&thread);
        return false;
    }
    m_waiting.push_back(&thread);
    if (m_executing.empty()) return true;
    // A failed start is taken as the limit reached: with a bound of 20 and 7 executing, the bound
    // drops to 7, and the thread, now last in the queue, is tried again as others end. With none
    // executing, no end would ever trigger that, hence the true above.
    m_max = static_cast<std::int32_t>(m_executing.size());
    return false;
}

void CMThreadManager::executeNewThread(CMThread& thread) {
    ZYN_INTERNAL_TRACE(kUnit, "executeNewThread", CMConfigEnvironment::kTracePublic);
    if (!m_ok) return;
    bool giveUp = false;
    {
        Hold hold(m_mutex);
        CMRecoveryFrame::passingOn(kUnit, "executeNewThread", [&] {
            m_allDone.reset();
            if (underBound(m_executing.size(), m_max)) {
                giveUp = startOrRequeue(thread);
            } else {
                m_waiting.push_back(&thread);
            }
        });
    }
    // Called after the hold is gone, since killAllThreads takes the mutex itself.
    if (giveUp) killAllThreads();
}

void CMThreadManager::ThreadIsDone(CMThread& thread) {
    ZYN_INTERNAL_TRACE(kUnit, "ThreadIsDone", CMConfigEnvironment::kTracePublic);
    if (!m_ok) return;
    bool giveUp = false;
    {
        Hold hold(m_mutex);
        CMRecoveryFrame::passingOn(kUnit, "ThreadIsDone", [&] {
            removeIdentity(m_executing, &thread);
            m_finished.push_back(&thread);
            thread.postDoneEvent();
            if (!m_waiting.empty() && underBound(m_executing.size(), m_max)) {
                CMThread* next = m_waiting.front();
                m_waiting.erase(m_waiting.begin());
                giveUp = startOrRequeue(*next);
            }
            if (m_waiting.empty() && m_executing.empty()) m_allDone.post();
        });
    }
    if (giveUp) killAllThreads();
}

void CMThreadManager::waitForAllThreads() {
    ZYN_INTERNAL_TRACE(kUnit, "waitForAllThreads", CMConfigEnvironment::kTracePublic);
    if (!m_ok) return;
    Hold hold(m_mutex);
    CMRecoveryFrame::passingOn(kUnit, "waitForAllThreads", [&] {
        while (!m_executing.empty() || !m_waiting.empty()) {
            hold.release();
            m_allDone.wait();
            hold.get();
        }
        m_allDone.reset();
    });
}

void CMThreadManager::killAllThreads() {
    ZYN_INTERNAL_TRACE(kUnit, "killAllThreads", CMConfigEnvironment::kTracePublic);
    bool needWait = false;
    {
        Hold hold(m_mutex);
        CMRecoveryFrame::passingOn(kUnit, "killAllThreads", [&] {
            m_max = 0;
            while (!m_waiting.empty()) {
                CMThread* thread = m_waiting.back();
                m_waiting.pop_back();
                hold.release();
                thread->kill();
                hold.get();
                m_finished.push_back(thread);
            }
            // A killed thread reports its end (ThreadIsDone) while it unwinds, possibly after
            // kill has returned; the manager stays usable until the last one has.
            std::vector<CMThread*> targets(m_executing.rbegin(), m_executing.rend());
            needWait = !targets.empty();
            // Walks a copy, as ThreadIsDone shrinks m_executing while the mutex is free; the
            // pointers stay valid because ended threads move to m_finished.
            for (CMThread* thread : targets) {
                hold.release();
                thread->kill();
                hold.get();
            }
            while (!m_executing.empty()) {
                hold.release();
                m_allDone.wait();
                hold.get();
            }
            // Turned off only now: with m_ok at 0 ThreadIsDone returns at once, so m_executing
            // would never empty and the loop above would not end.
            m_ok = 0;
            // With nothing executing, no ThreadIsDone will post, so a caller in waitForAllThreads,
            // for example after a lone thread failed to start, is woken here.
            if (!needWait) m_allDone.post();
        });
    }
}

// The bound can be lower than the one given to the constructor, after a failed start, and is 0
// after killAllThreads.
int CMThreadManager::getMaxExecutingThreads() const {
    Hold hold(m_mutex);
    return m_max;
}

int CMThreadManager::executingCount() const {
    Hold hold(m_mutex);
    return static_cast<int>(m_executing.size());
}

int CMThreadManager::waitingCount() const {
    Hold hold(m_mutex);
    return static_cast<int>(m_waiting.size());
}

int CMThreadManager::finishedCount() const {
    Hold hold(m_mutex);
    return static_cast<int>(m_finished.size());
}
