// CMLock: the re-entrant shared/exclusive lock of every serialized object. The exclusive
// holder and each shared holder may take it again; the only shared holder may convert its
// hold to exclusive; a caller may ask not to wait (result 4). A wait that would close a
// cycle of waiting threads raises the recoverable exception 6157 instead of waiting.
//
// All state of all locks is changed under one process-wide recursive mutex (a function-local
// static, so locks work also in a process without a configuration environment). Re-entry and
// release by the holder itself run without that mutex on atomics. Which locks a thread
// holds and waits for is kept in its thread object (CMThread). Any thread may call every
// operation; a lock must be free and without waiters when it is destroyed. Not copyable.
// Taking and releasing a lock allocates nothing in the common case: the wait queues link
// nodes on the waiting threads' stacks, and the first holders are kept in the lock itself.
#pragma once

#include <pthread.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "CMCollectable.h"

class CMEvent;
class CMMutex;
class CMThread;

enum _LockRequestType { ZYN_LOCK_SHARED = 0, ZYN_LOCK_EXCLUSIVE = 1, ZYN_LOCK_RELEASE_ALL = 2 };
enum _WaitRequestType { ZYN_LOCK_WAIT = 0, ZYN_LOCK_NO_WAIT = 1 };

// One thread's shared hold of a lock; owned by the lock, also the thread's token for it.
class LockHolder : public CMCollectable {
  public:
    static constexpr RWClassID kClassId = 32748;

    LockHolder(pthread_t threadId, int count) : m_count(count), m_threadId(threadId) {}
    RWClassID isA() const override { return kClassId; }
    bool isEqual(RWCollectable const* other) const override;

    // Only the holding thread changes the count; other threads may read it.
    int getReqCount() const { return m_count.load(std::memory_order_relaxed); }
    void incrReqCount() { m_count.store(getReqCount() + 1, std::memory_order_relaxed); }
    int decrReqCount() {
        int const count = getReqCount() - 1;
        m_count.store(count, std::memory_order_relaxed);
        return count;
    }
    pthread_t getThreadId() const { return m_threadId; }
    // Makes the holder stand for a new hold (holders are reused by their thread).
    void reset(pthread_t threadId, int count) {
        m_threadId = threadId;
        m_count.store(count, std::memory_order_relaxed);
    }

  private:
    std::atomic<int> m_count;
    pthread_t m_threadId;
};

// The events of threads waiting for a lock, oldest first; guarded by the lock mutex. Each
// node lives on its waiting thread's stack and is linked only while that thread waits.
class LockWaitQueue {
  public:
    struct Node {
        CMEvent* event = nullptr;
        Node* next = nullptr;
        bool queued = false;
    };

    bool empty() const { return m_head == nullptr; }
    int size() const { return m_size; }
    void push_back(Node& node);
    // The oldest node, unlinked; null when empty.
    Node* pop_front();
    // Unlinks the node if it is still queued.
    void remove(Node& node);

  private:
    Node* m_head = nullptr;
    Node* m_tail = nullptr;
    int m_size = 0;
};

// The shared holders of a lock in order of grant; guarded by the lock mutex. The first few
// live in the list itself; more move to the heap. Never shrinks, so a holder that was taken
// out can always be put back without allocating.
class LockHolderList {
  public:
    LockHolderList() = default;
    LockHolderList(LockHolderList const&) = delete;
    LockHolderList& operator=(LockHolderList const&) = delete;
    ~LockHolderList();

    bool empty() const { return m_size == 0; }
    std::size_t size() const { return m_size; }
    LockHolder* const* begin() const { return m_data; }
    LockHolder* const* end() const { return m_data + m_size; }
    void push_back(LockHolder* holder) {
        if (m_size == m_capacity) grow();
        m_data[m_size++] = holder;
    }
    // Takes the holder out, keeping the order of the others.
    void remove(LockHolder const* holder) {
        if (m_size > 0 && m_data[m_size - 1] == holder) {
            --m_size;
        } else {
            removeInside(holder);
        }
    }

  private:
    static constexpr std::size_t kInline = 4;
    void grow();
    void removeInside(LockHolder const* holder);

    LockHolder* m_inline[kInline] = {};
    LockHolder** m_data = m_inline;
    std::size_t m_size = 0;
    std::size_t m_capacity = kInline;
};

class CMLock : public CMCollectable {
  public:
    static constexpr RWClassID kClassId = 32725;
    static constexpr int kGranted = 0;
    static constexpr int kNotGranted = 4;

    explicit CMLock(char const* name = nullptr);
    CMLock(CMLock const&) = delete;
    CMLock& operator=(CMLock const&) = delete;
    ~CMLock() override;

    // Makes sure the process-wide lock mutex exists; safe to call any number of times.
    static void init();
    // The process-wide mutex that guards every lock's state.
    static CMMutex& lockMutex();

    RWClassID isA() const override { return kClassId; }
    bool isEqual(RWCollectable const* other) const override { return this == other; }

    // 0 granted, 4 not granted (no wait asked, or the thread refused to wait);
    // raises 6157 when the wait would close a cycle.
    int get(_LockRequestType type, _WaitRequestType wait);
    // Ends one hold of the calling thread, or all of them with ZYN_LOCK_RELEASE_ALL.
    void release(_LockRequestType type);
    int getErrorCode() const;

    virtual CMThread* getCurrentThread() const;
    virtual int testDeadlockCondition();
    virtual void deadlockFound(CMThread const* current, CMThread const* other,
                               CMLock const* otherLock);
    virtual void diagDump() const;
    virtual int getLockLevel() const { return 0; }

    char const* getName() const { return m_name; }
    // Snapshot readers for dumps and tests (take the lock mutex).
    int getExclusiveCount() const { return m_exclusiveCount.load(std::memory_order_acquire); }
    int sharedHolderCount() const;
    int waiterCount() const;
    int upgradeWaiterCount() const;

  private:
    enum Step {
        kConvert,
        kConvertWait,
        kWaiting,
        kPosted,
        kGrantExcl,
        kGrantShared,
        kReleaseExcl,
        kReleaseShared
    };

    class MutexHold;

    // Grants a free lock (or a share of a lock nobody holds exclusively) to the caller.
    void grant(_LockRequestType type, CMThread* thread, pthread_t self, bool detail);
    // The rest of get for a lock that is not free, the lock mutex held: converts, grants,
    // refuses or waits and decides again.
    int decide(_LockRequestType type, _WaitRequestType wait, CMThread* thread, LockHolder* token,
               pthread_t self, bool detail, MutexHold& hold);
    LockHolder* findHolder(pthread_t id) const;
    void getThreadsHoldingLocks(std::vector<CMLock const*> const& locks,
                                std::vector<CMThread const*>& threads,
                                CMThread const* caller) const;
    void traceStep(Step step, CMThread const* thread) const;
    int deadlockOrRefuse(CMThread* thread, int type, int wait, bool& raise);
    int raiseDeadlock();

    std::atomic<int> m_exclusiveCount{0};
    std::atomic<pthread_t> m_owner{pthread_t{}};
    LockWaitQueue m_waiters;
    LockHolderList m_holders;
    LockWaitQueue m_upgradeWaiters;
    char const* m_name;
};

// Callback of the deadlock walk: inserts the lock into the std::vector<CMLock const*>
// that collection points to.
void BuildContainerOfLocksHeld(CMLock const* lock, CMThread const* thread, void* collection);
