/*
 * Runs an entry function on a detached POSIX thread and tracks the thread's life and the locks it
 * holds. start creates the platform thread, which goes through ZYNThreadDispatcher and
 * enterNewThread to callThreadEP; finishThread then closes the run, after a normal return as well
 * as after a cancel. m_running, changed under the thread mutex, tells waiters and kill whether the
 * thread is active, while m_exited tells the destructor when the object may be freed. lockAcquired
 * fills the held-lock tables, and lockFreed and freeAllLocks empty them.
 */
#include "CMThread.h"

#include <sched.h>

#include <cstring>
#include <new>

#include "CMConfigEnvironment.h"
#include "CMEvent.h"
#include "CMInternalTraceScope.h"
#include "CMLock.h"
#include "CMMutex.h"
#include "CMMutexHandle.h"
#include "CMRecoveryFrame.h"
#include "ZynTrace.h"

#include "CMThreadManager.h"
#include "CM_Log.h"

ZYN_TRACE_UNIT("ZYNCCMTH");

namespace {
constexpr char kUnit[] = "ZYNCCMTH";
constexpr int kPublic = CMConfigEnvironment::kTracePublic;
constexpr int kPrivate = CMConfigEnvironment::kTracePrivate;
constexpr int kMinor = CMConfigEnvironment::kTraceMinor;

// Takes the thread mutex when the object has one.
class ThreadMutexHold {
  public:
    explicit ThreadMutexHold(CMMutex* mutex) : m_mutex(mutex) {
        if (m_mutex != nullptr) m_mutex->get();
    }
    ~ThreadMutexHold() {
        if (m_mutex != nullptr) m_mutex->release();
    }
    ThreadMutexHold(ThreadMutexHold const&) = delete;
    ThreadMutexHold& operator=(ThreadMutexHold const&) = delete;

  private:
    CMMutex* m_mutex;
};
}  // namespace

// --- held-lock tables ---------------------------------------------------------------------

int CMThread::HeldLockPlaceholderTable::search(CMLock const* lock) const {
    if (m_lastHit >= 0 && m_slots[m_lastHit] == lock) return m_lastHit;
    for (int i = 0; i <= m_highest; ++i) {
        if (m_slots[i] == lock && lock != nullptr) {
            m_lastHit = i;
            return i;
        }
    }
    return -1;
}

// Takes the lowest clear slot and does not look for an existing entry, so a lock held twice fills
// two slots, and removeEntry clears one of them per call. With 50 slots in use m_free is 0 and the
// next add fails without a change.
bool CMThread::HeldLockPlaceholderTable::addNewEntry(CMLock const* lock, void const* token) {
    if (m_free == 0) return false;
    for (int i = 0; i < m_capacity; ++i) {
        if (m_slots[i].isClear()) {
            m_slots[i] = HeldLockPlaceholder(lock, token);
            --m_free;
            ++m_used;
            m_lastHit = i;
            if (i > m_highest) m_highest = i;
            return true;
        }
    }
    return false;
}

void CMThread::HeldLockPlaceholderTable::removeEntry(CMLock const* lock) {
    auto clearAt = [this](int i) {
        m_slots[i].clear();
        ++m_free;
        --m_used;
        // m_highest drops by one at most, so it is an upper bound and not the exact last used
        // slot. With slots 0 to 2 filled, removing 1 and then 2 leaves it at 1, a clear slot;
        // readers therefore skip clear slots.
        if (i == m_highest) --m_highest;
    };
    if (m_lastHit >= 0 && m_slots[m_lastHit] == lock && lock != nullptr) {
        clearAt(m_lastHit);
        // The slot is clear now, and a remembered index must not point at it: search would match
        // it against a null lock.
        m_lastHit = -1;
        return;
    }
    for (int i = 0; i <= m_highest; ++i) {
        if (m_slots[i] == lock && lock != nullptr) {
            clearAt(i);
            return;
        }
    }
}

void const* CMThread::HeldLockPlaceholderTable::getTokenFor(CMLock const* lock) const {
    int i = search(lock);
    return i >= 0 ? m_slots[i].getToken() : nullptr;
}

int CMThread::HeldLockPlaceholderTable::isLockOwned(CMLock const* lock) const {
    return search(lock) >= 0 ? 1 : 0;
}

void CMThread::HeldLockPlaceholderTable::diagDump() const {
    ZYN_TRACE_FN("CMThread::HeldLockPlaceholderTable::diagDump");
    ZYN_INTERNAL_TRACE(kUnit, "CMThread::HeldLockPlaceholderTable::diagDump", kPrivate);
    for (int i = 0; i <= m_highest; ++i) {
        if (m_slots[i].isClear()) continue;
        ZYN_TRACE_PRINTF(m_mode == Exclusive ? "   The following lock is held exclusively"
                                             : "   The following lock is held shared");
        m_slots[i].getLock()->diagDump();
    }
}

CMLock const* CMThread::HeldLockPlaceholderIterator::next() {
    while (m_index <= m_table.highestUsed()) {
        HeldLockPlaceholder const& slot = m_table.at(m_index++);
        if (!slot.isClear()) return slot.getLock();
    }
    return nullptr;
}

// --- thread object -----------------------------------------------------------------------

CMThread::CMThread() {
    ZYN_INTERNAL_TRACE(kUnit, "Default Constructor", kMinor);
}

// With a size above 0 the bytes are copied; with size 0 the pointer itself is kept and must stay
// valid while the entry function uses it. The copy is made with memcpy and freed without a
// destructor call, so it fits only trivially copyable data.
CMThread::CMThread(EntryFunction entry, void* argument, int argumentSize)
    : m_entry(entry), m_argument(argument), m_argumentSize(argumentSize) {
    ZYN_TRACE_FN("Constructor");
    ZYN_INTERNAL_TRACE(kUnit, "Constructor", kPublic);
    if (argumentSize > 0 && argument != nullptr) {
        m_argument = ::operator new(static_cast<std::size_t>(argumentSize));
        std::memcpy(m_argument, argument, static_cast<std::size_t>(argumentSize));
        m_argumentOwned = true;
    }
    m_doneEvent = new CMEvent;
    m_threadMutex = new CMMutex;
}

CMThread::~CMThread() {
    ZYN_INTERNAL_TRACE(kUnit, "Destructor", kMinor);
    // Must come first: a thread still on its way out uses the mutex and the event that are freed
    // below.
    waitUntilGone();
    if (m_attributesSet) pthread_attr_destroy(&m_attributes);
    if (m_argumentOwned) ::operator delete(m_argument);
    delete m_exclusiveHeld;
    delete m_sharedHeld;
    delete m_doneEvent;
    delete m_threadMutex;
}

// Runs on the new thread. A null entry function, or a cancel before it returns, leaves m_result as
// it was, which is 0 on a first run.
void CMThread::callThreadEP() {
    ZYN_INTERNAL_TRACE(kUnit, "start", kMinor);
    EntryFunction entry = m_entry.load(std::memory_order_acquire);
    if (entry != nullptr) m_result.store(entry(m_argument, this), std::memory_order_release);
}

int CMThread::start(CMThreadManager* manager) {
    ZYN_TRACE_FN("start");
    ZYN_INTERNAL_TRACE(kUnit, "start", kPublic);
    // Held until the return value has been read. The new thread needs this mutex in finishThread
    // to set m_running to 0, so even one that ends at once cannot do so before the 1 below is
    // stored, and start still reports 1.
    ThreadMutexHold hold(m_threadMutex);
    CMRecoveryFrame::passingOn(kUnit, "start", [&] {
        m_manager = manager;
        if (m_doneEvent == nullptr) m_doneEvent = new CMEvent;
        // Clears a post left from an earlier run. A manager can start an object again after a
        // failed start, which is also why old attributes are destroyed before the new init.
        m_doneEvent->reset();
        if (m_attributesSet) pthread_attr_destroy(&m_attributes);
        pthread_attr_init(&m_attributes);
        pthread_attr_setdetachstate(&m_attributes, PTHREAD_CREATE_DETACHED);
        m_attributesSet = true;
        // Set before the thread exists, so that it cannot overwrite the true that finishThread
        // stores at the end.
        m_exited.store(false, std::memory_order_relaxed);
        int rc = pthread_create(&m_platformThread, &m_attributes, ZYNThreadDispatcher, this);
        if (rc == 0) {
            m_running.store(1, std::memory_order_release);
            return;
        }
        // No thread came into being that could set this, and the destructor would otherwise spin
        // in waitUntilGone forever.
        m_exited.store(true, std::memory_order_relaxed);
        if (manager != nullptr && manager->getLog() != nullptr) {
            manager->getLog()->LogMessage(4, 15, CM_Log::getEnvErrorText(15), "CMThread::start",
                                          rc);
        }
    });
    return ZYN_INTERNAL_RESULT(ZYN_TRACE_RESULT(isRunning()));
}

// Asks the platform thread to cancel; 1 means that the request was accepted, not that the thread
// has ended.
int CMThread::kill() {
    ZYN_TRACE_FN("kill");
    ZYN_INTERNAL_TRACE(kUnit, "kill", kMinor);
    int killed = 0;
    ThreadMutexHold hold(m_threadMutex);
    CMRecoveryFrame::passingOn(kUnit, "kill", [&] {
        // A detached thread's id must not be used once the thread has ended. finishThread lowers
        // m_running under the same mutex, so a 1 seen here means the thread has not left yet. A
        // thread that was never started returns here with 0.
        if (!isRunning()) return;
        // The cancelled thread finishes itself while it unwinds (frees its locks, posts the
        // done event), so a waiter never deletes the object under it.
        if (pthread_cancel(m_platformThread) == 0) {
            m_state.store(Completed, std::memory_order_release);
            killed = 1;
        }
    });
    return ZYN_INTERNAL_RESULT(ZYN_TRACE_RESULT(killed));
}

void CMThread::waitForThreadToFinish() {
    ZYN_TRACE_FN("waitForThreadToFinish");
    ZYN_INTERNAL_TRACE(kUnit, "waitForThreadToFinish", kPublic);
    if (m_threadMutex == nullptr) return;
    m_threadMutex->get();
    while (isRunning() && m_doneEvent != nullptr) {
        // finishThread needs the mutex to set m_running to 0, so it has to be free during the
        // wait; the condition is checked again once it is held.
        m_threadMutex->release();
        m_doneEvent->wait();
        m_threadMutex->get();
    }
    m_threadMutex->release();
}

void CMThread::postDoneEvent() {
    // The event is made before the thread starts and lives as long as the object.
    if (m_doneEvent != nullptr) m_doneEvent->post();
}

void CMThread::waitUntilGone() {
    CMThread::waitForThreadToFinish();
    // The thread may still be on its way out (telling its manager); wait until it has left.
    while (!m_exited.load(std::memory_order_acquire)) sched_yield();
}

void CMThread::enterNewThread() {
    ZYN_TRACE_FN("enterNewThread");
    ZYN_INTERNAL_TRACE(kUnit, "enterNewThread", kPublic);
    // The thread records its own id, since pthread_create may not have filled m_platformThread yet
    // when this runs.
    setThreadId(pthread_self());
    // Finishes the thread also when it is cancelled and unwinds.
    struct Finish {
        CMThread* thread;
        ~Finish() { thread->finishThread(); }
    } finish{this};
    // The finish object already exists here, so a cancel inside registerThread still leads to
    // deregisterThread; overrides must cope with a registration that was only begun.
    if (supposedToRegister()) registerThread();
    setState(Running);
    callThreadEP();
}

void CMThread::finishThread() {
    int oldState;
    // Keeps a later cancel from breaking into the cleanup, which could leave waiters without an
    // event or m_exited unset.
    pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &oldState);
    bool deleteIt = false;
    CMThreadManager* manager;
    {
        ThreadMutexHold hold(m_threadMutex);
        m_state.store(Completed, std::memory_order_release);
        if (supposedToRegister()) deregisterThread();
        m_running.store(0, std::memory_order_release);
        manager = m_manager;
        // Without a manager the thread posts its own end and may delete itself; with one,
        // deleteThreadWhenFinished is not asked and the post comes from ThreadIsDone.
        if (manager == nullptr) {
            deleteIt = deleteThreadWhenFinished() != 0;
            if (m_doneEvent != nullptr) m_doneEvent->post();
        }
    }
    // The manager is told after the thread mutex is released: the manager takes a thread's
    // mutex while holding its own when it starts a waiting thread, so the two are never
    // held the other way round. The manager owns the object and keeps it until then.
    if (manager != nullptr) manager->ThreadIsDone(*this);
    // deleteIt is a local because another thread may destroy the object after this store. The
    // store also has to precede the delete: the destructor waits for m_exited and would otherwise
    // wait for its own thread.
    m_exited.store(true, std::memory_order_release);  // the last touch of the object
    if (deleteIt) delete this;
}

extern "C" void* ZYNThreadDispatcher(void* thread) {
    static_cast<CMThread*>(thread)->enterNewThread();
    return nullptr;
}

int CMThread::isThisCurrentThread() const {
    ZYN_INTERNAL_TRACE(kUnit, "isThisCurrentThread", kMinor);
    return ZYN_INTERNAL_RESULT(pthread_equal(getThreadId(), pthread_self()) != 0 ? 1 : 0);
}

void CMThread::setState(_ThreadState state) {
    ZYN_INTERNAL_TRACE(kUnit, "CMThread::setState", kMinor);
    m_state.store(state, std::memory_order_release);
}

// Records the wait and returns 1 without blocking. The lock is stored first, so that it is already
// visible to a reader that finds the state WaitingForLock.
int CMThread::waitForUnavailableLock(CMLock const& lock, int) {
    ZYN_INTERNAL_TRACE(kUnit, "CMThread::waitForUnavailableLock", kMinor);
    m_lockWaitedFor.store(&lock, std::memory_order_release);
    m_state.store(WaitingForLock, std::memory_order_release);
    return ZYN_INTERNAL_RESULT(1);
}

void CMThread::clearLockWait() {
    // Most grants find the thread running and waiting for nothing: no stores then.
    if (m_state.load(std::memory_order_relaxed) != Running) {
        m_state.store(Running, std::memory_order_release);
    }
    if (m_lockWaitedFor.load(std::memory_order_relaxed) != nullptr) {
        m_lockWaitedFor.store(nullptr, std::memory_order_release);
    }
}

int CMThread::heldLockCount(int type) const {
    HeldLockPlaceholderTable const* table =
        type == ZYN_LOCK_SHARED ? m_sharedHeld : m_exclusiveHeld;
    return table != nullptr ? table->entries() : 0;
}

void CMThread::lockAcquired(CMLock& lock, int type, void* token) {
    clearLockWait();
    // The two tables are created together, so other methods test one pointer for both; a thread
    // that never takes a lock needs neither.
    if (m_exclusiveHeld == nullptr) {
        m_exclusiveHeld = new HeldLockPlaceholderTable(HeldLockPlaceholderTable::Exclusive);
        m_sharedHeld = new HeldLockPlaceholderTable(HeldLockPlaceholderTable::Shared);
    }
    HeldLockPlaceholderTable* table = type == ZYN_LOCK_SHARED ? m_sharedHeld : m_exclusiveHeld;
    if (!table->addNewEntry(&lock, type == ZYN_LOCK_SHARED ? token : nullptr)) {
        // CMLock checks for room before it grants; this is a caller outside CMLock.
        ZYN_TRACE_PRINTF("Thread %lx: table of held locks is full",
                         static_cast<unsigned long>(getThreadId()));
        CMRecoveryFrame::raise(CMException(CMReturnCode::ZYN_RC_LockTableFull, 0, 0));
    }
}

void CMThread::lockFreed(CMLock& lock, int type) {
    HeldLockPlaceholderTable* table = type == ZYN_LOCK_SHARED ? m_sharedHeld : m_exclusiveHeld;
    if (table != nullptr) table->removeEntry(&lock);
}

void* CMThread::getLockToken(CMLock& lock) const {
    if (m_sharedHeld == nullptr) return nullptr;
    return const_cast<void*>(m_sharedHeld->getTokenFor(&lock));
}

void CMThread::callForEachLockHeld(LockCallback fn, void* argument) const {
    ZYN_INTERNAL_TRACE(kUnit, "CMThread::callForEachLockHeld", kMinor);
    if (m_exclusiveHeld == nullptr) return;
    HeldLockPlaceholderIterator exclusive(*m_exclusiveHeld);
    while (CMLock const* lock = exclusive.next()) fn(lock, this, argument);
    HeldLockPlaceholderIterator shared(*m_sharedHeld);
    while (CMLock const* lock = shared.next()) {
        // A lock held both ways was already reported from the exclusive table. Several entries for
        // a lock within one table are reported one by one.
        if (!m_exclusiveHeld->isLockOwned(lock)) fn(lock, this, argument);
    }
}

void CMThread::freeAllLocks() {
    ZYN_TRACE_FN("CMThread::freeAllLocks");
    ZYN_INTERNAL_TRACE(kUnit, "CMThread::freeAllLocks", kPublic);
    if (m_exclusiveHeld == nullptr) return;
    // Each release ends every hold of its kind; an entry the lock does not know is dropped.
    auto drain = [](HeldLockPlaceholderTable* table, _LockRequestType type) {
        while (table->entries() > 0) {
            HeldLockPlaceholderIterator it(*table);
            CMLock const* lock = it.next();
            if (lock == nullptr) break;
            const_cast<CMLock*>(lock)->release(ZYN_LOCK_RELEASE_ALL);
            // Without this removal an entry that the release left behind would be found again on
            // the next pass, and the loop would not end.
            if (table->isLockOwned(lock)) {
                CMMutexHandle hold(CMLock::lockMutex());
                table->removeEntry(lock);
            }
        }
        (void)type;
    };
    drain(m_exclusiveHeld, ZYN_LOCK_EXCLUSIVE);
    drain(m_sharedHeld, ZYN_LOCK_SHARED);
}

// The texts stand in the order of _ThreadState, so 3 gives "Waiting for lock" and 8 gives
// "Unknown"; a new state needs a text here and a higher limit below.
char const* CMThread::stateText(int state) {
    static char const* const kTexts[] = {
        "Waiting to run",       "Running",   "Paused",   "Waiting for lock", "Waiting for event",
        "WaitingForSQLRequest", "Suspended", "Completed"};
    return state >= 0 && state <= 7 ? kTexts[state] : "Unknown";
}

void CMThread::diagDump() const {
    ZYN_TRACE_FN("CMThread::diagDump");
    ZYN_INTERNAL_TRACE(kUnit, "CMThread::diagDump", kMinor);
    CMMutexHandle hold(CMLock::lockMutex());
    ZYN_TRACE_PRINTF("   CMThread at %p   Thread id %lx  Current State %s",
                     static_cast<void const*>(this), static_cast<unsigned long>(getThreadId()),
                     stateText(getState()));
    CMLock const* waited = getLockWaitedFor();
    if (getState() == WaitingForLock && waited != nullptr) {
        ZYN_TRACE_PRINTF("   Dump of lock waiting for follows");
        waited->diagDump();
    }
    if (m_exclusiveHeld != nullptr &&
        (m_exclusiveHeld->entries() > 0 || m_sharedHeld->entries() > 0)) {
        ZYN_TRACE_PRINTF("   Dump of locks held follows");
        m_exclusiveHeld->diagDump();
        m_sharedHeld->diagDump();
    }
}
