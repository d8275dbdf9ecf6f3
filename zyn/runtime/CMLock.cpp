/*
 * Implements a re-entrant shared/exclusive lock with conversion from shared to exclusive and
 * deadlock detection. One process-wide mutex guards the holder lists and wait queues of all locks;
 * only repeated holds by the same thread are counted without it. A request that cannot be granted
 * at once queues a node with its own event, gives up the mutex and waits; a release takes nodes
 * off the queues and posts their events, and each woken thread decides again from the current
 * state. Before a wait, the chain of waiting holders is followed to see whether it leads back to
 * the caller.
 */
#include "CMLock.h"

#include "ZynSelf.h"

#include <algorithm>
#include <memory>
#include <new>

#include "CMConfigEnvironment.h"
#include "CMEvent.h"
#include "CMInternalTraceScope.h"
#include "CMMutex.h"
#include "CMMutexHandle.h"
#include "CMRecoverableThread.h"
#include "CMRecoveryFrame.h"
#include "CMThread.h"
#include "ZynTrace.h"

ZYN_TRACE_UNIT("ZYNCCMLK");

namespace {
constexpr char kUnit[] = "ZYNCCMLK";
constexpr int kMinor = CMConfigEnvironment::kTraceMinor;
constexpr int kPublic = CMConfigEnvironment::kTracePublic;
// Outcomes of get's decision besides 0 and 4; 2 marks a request not yet decided.
constexpr int kUndecided = 2;
constexpr int kDeadlock = -1;
constexpr int kTableFull = -2;

char const* nameOf(char const* name) {
    return name != nullptr ? name : "(null)";
}

// One holder kept by each thread for its next shared grant, so that taking and releasing
// a shared hold allocates nothing in the common case.
struct SpareHolder {
    LockHolder* holder = nullptr;
    ~SpareHolder() { delete holder; }
};
thread_local SpareHolder tlSpare;

// The event of a waiting get, made only when the request really waits.
class LazyEvent {
  public:
    LazyEvent() = default;
    ~LazyEvent() {
        // The event was built by placement new in m_storage, so its destructor has to be called by
        // hand.
        if (m_made) get()->~CMEvent();
    }
    // Later calls return the same object, so one event serves all waits of a request.
    CMEvent* get() {
        if (!m_made) {
            ::new (static_cast<void*>(m_storage)) CMEvent;
            m_made = true;
        }
        return std::launder(reinterpret_cast<CMEvent*>(m_storage));
    }
    CMEvent* operator->() { return get(); }
    LazyEvent(LazyEvent const&) = delete;
    LazyEvent& operator=(LazyEvent const&) = delete;

  private:
    alignas(CMEvent) unsigned char m_storage[sizeof(CMEvent)];
    bool m_made = false;
};

// The process-wide lock mutex, made on first use. Never destroyed: detached threads may
// still use locks while the process exits.
inline CMMutex& theLockMutex() {
    alignas(CMMutex) static unsigned char storage[sizeof(CMMutex)];
    // Initialization of a function-local static runs once even when several threads arrive
    // together, so they all get the same mutex.
    static CMMutex* mutex = ::new (static_cast<void*>(storage)) CMMutex;
    return *mutex;
}
}  // namespace

// The lock mutex as get holds it: given up around each wait, released on every way out.
class CMLock::MutexHold {
  public:
    explicit MutexHold(CMMutex& mutex) : m_mutex(mutex) { take(); }
    ~MutexHold() {
        if (m_held) m_mutex.release();
    }
    void take() {
        m_mutex.get();
        m_held = true;
    }
    void drop() {
        // Cleared before the release, so that the destructor does not release the mutex a second
        // time when a thread unwinds out of the wait that follows.
        m_held = false;
        m_mutex.release();
    }
    MutexHold(MutexHold const&) = delete;
    MutexHold& operator=(MutexHold const&) = delete;

  private:
    CMMutex& m_mutex;
    bool m_held = false;
};

bool LockHolder::isEqual(RWCollectable const* other) const {
    // Holders are equal when they belong to the same thread, whatever their counts; null or an
    // object of another class compares unequal.
    auto const* holder = dynamic_cast<LockHolder const*>(other);
    return holder != nullptr && pthread_equal(holder->m_threadId, m_threadId) != 0;
}

// Callback for callForEachLockHeld; collection must point to a std::vector<CMLock const*>, because
// the cast is unchecked.
void BuildContainerOfLocksHeld(CMLock const* lock, CMThread const*, void* collection) {
    ZYN_INTERNAL_TRACE(kUnit, "BuildContainerOfLocksHeld", kMinor);
    static_cast<std::vector<CMLock const*>*>(collection)->push_back(lock);
}

CMMutex& CMLock::lockMutex() {
    return theLockMutex();
}

void CMLock::init() {
    ZYN_TRACE_FN("CMLock::init");
    ZYN_INTERNAL_TRACE(kUnit, "CMLock::init", kPublic);
    // Called only for its side effect: the first call constructs the mutex.
    lockMutex();
}

CMLock::CMLock(char const* name) : m_name(name) {
    ZYN_INTERNAL_TRACE(kUnit, "Constructor", kMinor);
}

CMLock::~CMLock() {
    ZYN_INTERNAL_TRACE(kUnit, "Destructor", kMinor);
}

int CMLock::getErrorCode() const {
    ZYN_INTERNAL_TRACE(kUnit, "getErrorCode", kMinor);
    // The code belongs to the shared mutex, so every lock reports the same value.
    return ZYN_INTERNAL_RESULT(lockMutex().getErrorCode());
}

CMThread* CMLock::getCurrentThread() const {
    // What CMConfigEnvironment::getActiveThread gives, one call shorter.
    CMConfigEnvironment* env = CMConfigEnvironment::getConfigEnvironment();
    return env != nullptr ? env->getThreadTable().findCurrentThread() : nullptr;
}

// Scans the list by thread id; the caller must hold the lock mutex, since other threads add and
// remove holders under it.
LockHolder* CMLock::findHolder(pthread_t id) const {
    for (LockHolder* holder : m_holders) {
        if (pthread_equal(holder->getThreadId(), id)) return holder;
    }
    return nullptr;
}

// The queue links nodes that live on the waiting threads' stacks and owns none of them. The node
// must not be queued already, because its next pointer is overwritten.
void LockWaitQueue::push_back(Node& node) {
    node.next = nullptr;
    node.queued = true;
    if (m_tail != nullptr) {
        m_tail->next = &node;
    } else {
        m_head = &node;
    }
    m_tail = &node;
    ++m_size;
}

LockWaitQueue::Node* LockWaitQueue::pop_front() {
    Node* node = m_head;
    if (node == nullptr) return nullptr;
    m_head = node->next;
    if (m_head == nullptr) m_tail = nullptr;
    node->next = nullptr;
    // The cleared mark turns the woken thread's own later remove into a no-op.
    node->queued = false;
    --m_size;
    return node;
}

void LockWaitQueue::remove(Node& node) {
    // A node in another queue passes this test, but the search below does not find it and leaves
    // it unchanged.
    if (!node.queued) return;
    Node* previous = nullptr;
    for (Node* at = m_head; at != nullptr; previous = at, at = at->next) {
        if (at != &node) continue;
        (previous != nullptr ? previous->next : m_head) = node.next;
        if (m_tail == &node) m_tail = previous;
        node.next = nullptr;
        node.queued = false;
        --m_size;
        return;
    }
}

LockHolderList::~LockHolderList() {
    // Only a heap array is freed, never the inline one; the holders it points to are not deleted.
    if (m_data != m_inline) delete[] m_data;
}

void LockHolderList::grow() {
    std::size_t capacity = m_capacity * 2;
    // Allocated before any member changes, so the list stays intact if the allocation throws.
    auto* data = new LockHolder*[capacity];
    std::copy(m_data, m_data + m_size, data);
    if (m_data != m_inline) delete[] m_data;
    m_data = data;
    m_capacity = capacity;
}

// Closes the gap by moving later holders down one place, which keeps their order; a holder that is
// not listed changes nothing.
void LockHolderList::removeInside(LockHolder const* holder) {
    LockHolder** at = std::find(m_data, m_data + m_size, holder);
    if (at == m_data + m_size) return;
    std::copy(at + 1, m_data + m_size, at);
    --m_size;
}

void CMLock::traceStep(Step step, CMThread const* thread) const {
    // Indexed by Step, so the order of these texts must follow that of the enumerators. Each text
    // takes the same three arguments: thread id, lock name and lock address.
    static char const* const kLines[] = {
        "Thread %lX convert shared to exclusive access for lock %s at %p",
        "Thread %lX must wait to convert shared to exclusive access for lock %s at %p",
        "Thread %lX waiting for lock %s at %p",
        "Thread %lX posted for lock %s at %p",
        "Thread %lX acquiring exclusive lock %s at %p",
        "Thread %lX acquiring shared lock %s at %p",
        "Thread %lX releasing exclusive lock %s at %p",
        "Thread %lX releasing shared lock %s at %p",
    };
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    VOK1_Printf(&zynTraceBlock_, __LINE__, kLines[step],
                static_cast<unsigned long>(zyn_runtime::self()), nameOf(m_name),
                static_cast<void const*>(this));
#pragma GCC diagnostic pop
    if (thread != nullptr) thread->diagDump();
}

// Records a new hold for the calling thread. The caller must hold the lock mutex and must already
// have checked that the lock can be granted and that the thread has room for it.
void CMLock::grant(_LockRequestType type, CMThread* thread, pthread_t self, bool detail) {
    if (type == ZYN_LOCK_EXCLUSIVE) {
        if (detail) traceStep(kGrantExcl, thread);
        // The owner is stored before the count: a thread that sees the count above 0 through its
        // acquire load then also sees this owner.
        m_owner.store(self, std::memory_order_relaxed);
        m_exclusiveCount.store(1, std::memory_order_release);
        if (thread != nullptr) thread->lockAcquired(*this, ZYN_LOCK_EXCLUSIVE, nullptr);
        return;
    }
    LockHolder* holder = tlSpare.holder;
    if (holder != nullptr) {
        holder->reset(self, 1);
        // The spare pointer is cleared only after the insertion, so the holder still has an owner
        // if push_back throws. The new holder below stays in its unique_ptr for the same reason.
        m_holders.push_back(holder);
        tlSpare.holder = nullptr;
    } else {
        auto made = std::make_unique<LockHolder>(self, 1);
        m_holders.push_back(made.get());
        holder = made.release();
    }
    if (thread != nullptr) thread->lockAcquired(*this, ZYN_LOCK_SHARED, holder);
    if (detail) traceStep(kGrantShared, thread);
}

// Tries the cheapest way first: a repeated hold without the mutex, then a free lock under it, then
// the full decision in decide. Returns kGranted or kNotGranted unless a raise takes control away.
int CMLock::get(_LockRequestType type, _WaitRequestType wait) {
    ZYN_TRACE_FN("CMLock::get");
    ZYN_INTERNAL_TRACE(kUnit, "CMLock::get", kMinor);
    std::uint32_t const flags = VOK1_Sync(&zynTraceBlock_);
    if ((flags & VOK1_FLOW) != 0) {
        VOK1_Printf(&zynTraceBlock_, __LINE__, "Locking %p", static_cast<void*>(this));
    }
    bool const detail = (flags & VOK1_DETAIL) != 0;
    pthread_t const self = zyn_runtime::self();

    // Re-entry of the exclusive holder, also for a shared request: only the owner changes
    // the count while it is above 0.
    int const count = m_exclusiveCount.load(std::memory_order_acquire);
    // A thread clears its own id at its last release, so it cannot later mistake another thread's
    // hold for its own. A count of 1 becomes 2 here, and two releases are then needed.
    if (count > 0 && pthread_equal(m_owner.load(std::memory_order_relaxed), self)) {
        m_exclusiveCount.store(count + 1, std::memory_order_relaxed);
        return ZYN_INTERNAL_RESULT(ZYN_TRACE_RESULT(kGranted));
    }

    CMThread* thread = getCurrentThread();
    LockHolder* token = nullptr;
    // Re-entry of a shared holder through its own holder.
    if (type == ZYN_LOCK_SHARED && thread != nullptr) {
        token = static_cast<LockHolder*>(thread->getLockToken(*this));
        if (token != nullptr) {
            // Needs no mutex, because the holder is the calling thread's own and the holder list
            // does not change.
            token->incrReqCount();
            return ZYN_INTERNAL_RESULT(ZYN_TRACE_RESULT(kGranted));
        }
    }

    int result;
    {
        MutexHold hold(lockMutex());
        // Free lock: granted at once. Without holders the caller holds no share of it.
        if (m_exclusiveCount.load(std::memory_order_relaxed) == 0 && m_holders.empty() &&
            (thread == nullptr || thread->hasRoomForLock(type))) {
            // The wait queues are not consulted, so a newcomer can take a free lock ahead of a
            // thread that was woken but has not yet run.
            grant(type, thread, self, detail);
            return ZYN_INTERNAL_RESULT(ZYN_TRACE_RESULT(kGranted));
        }
        result = decide(type, wait, thread, token, self, detail, hold);
    }
    // Both raises come after the block above, so the lock mutex has been given up before control
    // can leave through them.
    if (result == kDeadlock) return ZYN_INTERNAL_RESULT(ZYN_TRACE_RESULT(raiseDeadlock()));
    if (result == kTableFull) {
        CMRecoveryFrame::raise(CMException(CMReturnCode::ZYN_RC_LockTableFull, 0, 0));
        ZYN_TRACE_PRINTF("Lock %p not granted: the thread holds %d locks of that kind",
                         static_cast<void*>(this), CMThread::kMaxHeldLocks);
        // Reached only when the raise returns; the caller then sees an ordinary refusal.
        result = kNotGranted;
    }
    return ZYN_INTERNAL_RESULT(ZYN_TRACE_RESULT(result));
}

// Decides a request that get could not settle, and waits as often as needed. The lock mutex is
// held on entry and on normal return, but not during a wait, so each pass of the loop tests the
// lock's state afresh.
__attribute__((noinline)) int CMLock::decide(_LockRequestType type, _WaitRequestType wait,
                                             CMThread* thread, LockHolder* token, pthread_t self,
                                             bool detail, MutexHold& hold) {
    int result = kUndecided;
    bool deadlock = false;
    bool tableFull = false;
    LazyEvent event;  // made for the first wait; each post is consumed by one wait
    // The caller's shared hold, if any: it matters only while the lock has holders, and
    // it does not change while the caller is in here. A hold taken while the thread had
    // no object (or before it was adopted) is found by the thread id.
    if (token == nullptr && !m_holders.empty()) {
        if (thread != nullptr && type == ZYN_LOCK_EXCLUSIVE) {
            token = static_cast<LockHolder*>(thread->getLockToken(*this));
        }
        if (token == nullptr) token = findHolder(self);
        if (token != nullptr && type == ZYN_LOCK_SHARED) {
            // The thread already has a share under its id, so it is counted there instead of
            // adding a second holder.
            token->incrReqCount();
            result = kGranted;
        }
    }
    // Takes the event out of the queues if the thread is cancelled while it waits.
    LockWaitQueue::Node node;
    // Declared after the event and the node, so it is destroyed first, and the node leaves the
    // queues while both still exist. It takes the mutex itself because the wait runs without it.
    // Both queues are tried, since remove ignores a node it does not find.
    struct QueuedCleanup {
        CMLock& lock;
        LockWaitQueue::Node& node;
        LockHolder* outHolder = nullptr;
        bool queued = false;
        ~QueuedCleanup() {
            if (!queued) return;
            CMMutexHandle again(lockMutex());
            lock.m_waiters.remove(node);
            lock.m_upgradeWaiters.remove(node);
            if (outHolder != nullptr) lock.m_holders.push_back(outHolder);
        }
    } cleanup{*this, node};

    while (result == kUndecided) {
        // Conversion of the caller's shared hold to an exclusive one.
        if (type == ZYN_LOCK_EXCLUSIVE && !m_holders.empty() && token != nullptr) {
            // The caller has a listed share, so a size of 1 means it is the only holder. That
            // share stays listed beneath the exclusive hold and is still there when the exclusive
            // hold ends.
            if (m_holders.size() == 1) {
                if (thread != nullptr && !thread->hasRoomForLock(ZYN_LOCK_EXCLUSIVE)) {
                    tableFull = true;
                    break;
                }
                m_owner.store(self, std::memory_order_relaxed);
                m_exclusiveCount.store(1, std::memory_order_release);
                if (thread != nullptr) thread->lockAcquired(*this, ZYN_LOCK_EXCLUSIVE, nullptr);
                if (detail) traceStep(kConvert, thread);
                result = kGranted;
                break;
            }
            // The no-wait case is tested first, so such a request ends before
            // waitForUnavailableLock is called.
            if (wait == ZYN_LOCK_NO_WAIT ||
                (thread != nullptr && !thread->waitForUnavailableLock(*this, type))) {
                result = kNotGranted;
                break;
            }
            if (testDeadlockCondition()) {
                deadlock = true;
                break;
            }
            if (detail) traceStep(kConvertWait, thread);
            // The waiting converter takes its share off the list so that two converters do not
            // block each other: with A and B sharing, A steps out and waits, B then counts 1
            // holder and converts. Meanwhile another thread may hold the lock exclusively, so data
            // read under the share may have changed once get returns.
            m_holders.remove(token);
            cleanup.outHolder = token;
            do {
                node.event = event.get();
                m_upgradeWaiters.push_back(node);
                cleanup.queued = true;
                // The node is queued before the mutex is dropped, so a release in between finds
                // it. The event remembers that post, and the wait below then returns at once.
                hold.drop();
                event->wait();
                hold.take();
                m_upgradeWaiters.remove(node);  // still queued when the wait failed at once
                cleanup.queued = false;
            } while (m_exclusiveCount.load(std::memory_order_relaxed) > 0);
            // Put back only when no thread holds the lock exclusively, so a share is never listed
            // beside another thread's exclusive hold. The next pass then tests the conversion
            // again.
            m_holders.push_back(token);
            cleanup.outHolder = nullptr;
            continue;
        }
        // Grant: nobody holds it exclusively, and it is free or the request is shared.
        if (m_exclusiveCount.load(std::memory_order_relaxed) == 0 &&
            (m_holders.empty() || type == ZYN_LOCK_SHARED)) {
            // Checked before anything changes, so a refusal for lack of room leaves the lock as it
            // was.
            if (thread != nullptr && !thread->hasRoomForLock(type)) {
                tableFull = true;
                break;
            }
            grant(type, thread, self, detail);
            result = kGranted;
            break;
        }
        // The caller must wait.
        if (wait == ZYN_LOCK_NO_WAIT ||
            (thread != nullptr && !thread->waitForUnavailableLock(*this, type))) {
            result = kNotGranted;
            break;
        }
        if (testDeadlockCondition()) {
            deadlock = true;
            break;
        }
        if (detail) traceStep(kWaiting, thread);
        node.event = event.get();
        // Queued under the mutex for the same reason as a converter: a release between the drop
        // and the wait must find the node.
        m_waiters.push_back(node);
        cleanup.queued = true;
        hold.drop();
        event->wait();
        if (detail) traceStep(kPosted, thread);
        hold.take();
        m_waiters.remove(node);  // still queued when the wait failed at once
        cleanup.queued = false;
    }
    if ((deadlock || tableFull) && thread != nullptr) {
        // Not waiting after all: other threads' walks must not see a wait that is not.
        thread->clearLockWait();
    }
    if (deadlock) return kDeadlock;
    if (tableFull) return kTableFull;
    return result;
}

int CMLock::raiseDeadlock() {
    // Raised as recoverable, the second argument being 1, unlike the full lock table in get, which
    // passes 0.
    CMRecoveryFrame::raise(CMException(CMReturnCode::ZYN_RC_DeadlockAverted, 1, 0));
    // No recovery element to raise on: refuse the request instead of waiting for good.
    ZYN_TRACE_PRINTF("Deadlock on lock %p not raised: no recovery frame; request refused",
                     static_cast<void*>(this));
    return kNotGranted;
}

// Gives back one request, or all requests of one kind with ZYN_LOCK_RELEASE_ALL, then wakes
// waiters if no exclusive hold is left. When another thread holds the lock exclusively, the call
// changes nothing.
void CMLock::release(_LockRequestType type) {
    ZYN_TRACE_FN("CMLock::release");
    ZYN_INTERNAL_TRACE(kUnit, "CMLock::release", kMinor);
    std::uint32_t const flags = VOK1_Sync(&zynTraceBlock_);
    if ((flags & VOK1_FLOW) != 0) {
        VOK1_Printf(&zynTraceBlock_, __LINE__, "Leaving %p", static_cast<void*>(this));
    }
    bool const detail = (flags & VOK1_DETAIL) != 0;
    pthread_t const self = zyn_runtime::self();

    // Only the owner changes the count while it is above 0.
    int const held = m_exclusiveCount.load(std::memory_order_acquire);
    // The last hold is left to the part under the mutex, because it frees the lock and must wake
    // waiters: 3 becomes 2 here, but 1 goes on. A shared release counts too, as a shared request
    // by the owner raised this same count.
    if (type != ZYN_LOCK_RELEASE_ALL && held > 1 &&
        pthread_equal(m_owner.load(std::memory_order_relaxed), self)) {
        m_exclusiveCount.store(held - 1, std::memory_order_relaxed);
        return;
    }
    CMThread* thread = getCurrentThread();
    LockHolder* token = nullptr;
    // With an exclusive count above 0, the owner's shared requests were added to that count, so
    // the holder must not be touched.
    if (type == ZYN_LOCK_SHARED && thread != nullptr &&
        m_exclusiveCount.load(std::memory_order_acquire) == 0) {
        token = static_cast<LockHolder*>(thread->getLockToken(*this));
        // A count of 2 or more leaves the share in place, so the holder list does not change and
        // the mutex is not needed.
        if (token != nullptr && token->getReqCount() >= 2) {
            token->decrReqCount();
            return;
        }
    }

    MutexHold hold(lockMutex());
    bool exclusiveReleased = false;
    int count = m_exclusiveCount.load(std::memory_order_relaxed);
    if (count > 0) {
        if (pthread_equal(m_owner.load(std::memory_order_relaxed), self)) {
            exclusiveReleased = true;
            count = type == ZYN_LOCK_RELEASE_ALL ? 0 : count - 1;
            // The owner is cleared before the count drops to 0, while the lock mutex still keeps
            // other threads from being granted the lock.
            if (count == 0) m_owner.store(pthread_t{}, std::memory_order_relaxed);
            m_exclusiveCount.store(count, std::memory_order_release);
            if (count == 0) {
                if (thread != nullptr) thread->lockFreed(*this, ZYN_LOCK_EXCLUSIVE);
                if (detail) traceStep(kReleaseExcl, thread);
            }
        }
    } else {
        if (token == nullptr && thread != nullptr) {
            token = static_cast<LockHolder*>(thread->getLockToken(*this));
        }
        // Finds a share taken while the thread had no object, which only the id can identify.
        if (token == nullptr) token = findHolder(self);
    }
    // One call ends one kind of hold. After a conversion, the release of the exclusive hold leaves
    // the earlier share, and a further release gives that up.
    if (count == 0 && !exclusiveReleased && token != nullptr) {
        int left = type == ZYN_LOCK_RELEASE_ALL ? 0 : token->decrReqCount();
        if (left <= 0) {
            m_holders.remove(token);
            // The holder becomes this thread's spare for its next share; it is deleted only when a
            // spare is already kept.
            if (tlSpare.holder == nullptr) {
                tlSpare.holder = token;
            } else {
                delete token;
            }
            if (thread != nullptr) thread->lockFreed(*this, ZYN_LOCK_SHARED);
            if (detail) traceStep(kReleaseShared, thread);
        }
    }
    // Wake-up: a converting holder first; after an exclusive release every plain waiter
    // queued now, otherwise the first one. Woken threads decide again.
    if (m_exclusiveCount.load(std::memory_order_relaxed) == 0) {
        if (!m_upgradeWaiters.empty()) {
            // Posted while the mutex is still held: the event lives on the waiter's stack, and the
            // waiter must retake the mutex before it can leave decide and destroy it.
            m_upgradeWaiters.pop_front()->event->post();
        } else if (!m_waiters.empty()) {
            // After an exclusive release, several shared requests may be grantable together, so
            // all are woken. None can queue again during the loop, because that needs the mutex
            // held here.
            int wake = exclusiveReleased ? m_waiters.size() : 1;
            while (wake-- > 0 && !m_waiters.empty()) m_waiters.pop_front()->event->post();
        }
    }
}

// Appends the waiting threads that hold one of the given locks, leaving out the caller and those
// already listed. The lock mutex must be held: an exclusive count moves between 0 and 1 only under
// it, so all locks are seen in one consistent state.
void CMLock::getThreadsHoldingLocks(std::vector<CMLock const*> const& locks,
                                    std::vector<CMThread const*>& threads,
                                    CMThread const* caller) const {
    ZYN_INTERNAL_TRACE(kUnit, "CMLock::getThreadsHoldingLocks", kMinor);
    CMConfigEnvironment* env = CMConfigEnvironment::getConfigEnvironment();
    if (env == nullptr) return;
    auto consider = [&](pthread_t id) {
        CMThread const* t = env->findThread(&id);
        // A holder that is not waiting for a lock cannot be a link in a cycle of waits, so it is
        // passed over.
        if (t == nullptr || t == caller || t->getState() != CMThread::WaitingForLock) return;
        if (std::find(threads.begin(), threads.end(), t) == threads.end()) threads.push_back(t);
    };
    for (CMLock const* lock : locks) {
        if (lock->m_exclusiveCount.load(std::memory_order_relaxed) > 0) {
            consider(lock->m_owner.load(std::memory_order_relaxed));
        } else {
            for (LockHolder const* holder : lock->m_holders) consider(holder->getThreadId());
        }
    }
}

// Follows the waits outward from this lock, level by level, and returns 1 when a thread on the way
// waits for a lock the caller holds. Example: the caller holds A and wants B, while T2 holds B and
// waits for A; B leads to T2, T2 to A, and A is among the held locks.
int CMLock::testDeadlockCondition() {
    ZYN_TRACE_FN("CMLock::testDeadlockCondition");
    ZYN_INTERNAL_TRACE(kUnit, "CMLock::testDeadlockCondition", kPublic);
    CMThread* current = getCurrentThread();
    if (current == nullptr) return ZYN_INTERNAL_RESULT(0);
    std::vector<CMLock const*> held;
    current->callForEachLockHeld(BuildContainerOfLocksHeld, &held);
    // A caller that holds no lock blocks nobody, so its wait cannot close a cycle.
    if (held.empty()) return ZYN_INTERNAL_RESULT(0);

    std::vector<CMThread const*> threads;
    std::vector<CMLock const*> toCheck{this};
    for (;;) {
        std::size_t before = threads.size();
        getThreadsHoldingLocks(toCheck, threads, current);
        // Each thread is listed once, so the walk ends when a round adds none, even if the other
        // threads wait in a circle among themselves.
        if (threads.size() == before) return ZYN_INTERNAL_RESULT(0);
        toCheck.clear();
        for (std::size_t i = before; i < threads.size(); ++i) {
            CMLock const* waited = threads[i]->getLockWaitedFor();
            if (waited == nullptr) continue;
            if (std::find(held.begin(), held.end(), waited) != held.end()) {
                deadlockFound(current, threads[i], waited);
                return ZYN_INTERNAL_RESULT(1);
            }
            toCheck.push_back(waited);
        }
    }
}

void CMLock::deadlockFound(CMThread const* current, CMThread const* other,
                           CMLock const* otherLock) {
    ZYN_TRACE_FN("CMLock::deadlockFound");
    ZYN_INTERNAL_TRACE(kUnit, "CMLock::deadlockFound", kPublic);
    // Lock 1 is the one the current thread holds and the other waits for; Lock 2 is the one the
    // current thread asked for.
    ZYN_TRACE_PRINTF(
        "Deadlock condition detected between thread %lu and thread %lu  Lock 1 = %p  Lock 2 = %p",
        static_cast<unsigned long>(current->getThreadId()),
        static_cast<unsigned long>(other->getThreadId()), static_cast<void const*>(otherLock),
        static_cast<void const*>(this));
    if (CMConfigEnvironment* env = CMConfigEnvironment::getConfigEnvironment()) env->diagDump();
}

void CMLock::diagDump() const {
    ZYN_TRACE_FN("CMLock::diagDump");
    ZYN_INTERNAL_TRACE(kUnit, "CMLock::diagDump", kMinor);
    CMMutexHandle hold(lockMutex());
    ZYN_TRACE_PRINTF("      CMLock at %p  Lock name = %s", static_cast<void const*>(this),
                     nameOf(m_name));
    int count = m_exclusiveCount.load(std::memory_order_relaxed);
    if (count == 0 && m_holders.empty()) {
        ZYN_TRACE_PRINTF("      Lock is available");
        return;
    }
    // A converted share is still in the holder list, but only the exclusive hold is printed.
    if (count > 0) {
        ZYN_TRACE_PRINTF("      Lock is held exclusively by threadid %lx",
                         static_cast<unsigned long>(m_owner.load(std::memory_order_relaxed)));
    } else {
        for (LockHolder const* holder : m_holders) {
            ZYN_TRACE_PRINTF("      Lock is held shared by threadid %lx",
                             static_cast<unsigned long>(holder->getThreadId()));
        }
    }
    // Counts plain waiters only; threads waiting to convert are in the other queue and are not
    // shown.
    if (!m_waiters.empty()) {
        ZYN_TRACE_PRINTF("      %i threads are waiting for this lock",
                         static_cast<int>(m_waiters.size()));
    }
}

int CMLock::sharedHolderCount() const {
    CMMutexHandle hold(lockMutex());
    // Threads waiting to convert are not counted, because their holders are off the list during
    // the wait. The number may be out of date once the mutex is released.
    return static_cast<int>(m_holders.size());
}

int CMLock::waiterCount() const {
    CMMutexHandle hold(lockMutex());
    // A woken thread has already been taken off the queue, so it is not counted even if it has not
    // run yet.
    return static_cast<int>(m_waiters.size());
}

int CMLock::upgradeWaiterCount() const {
    CMMutexHandle hold(lockMutex());
    return static_cast<int>(m_upgradeWaiters.size());
}
