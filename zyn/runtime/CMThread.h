// CMThread: the system's thread object: an entry function with its argument, run on a
// detached POSIX thread, with a state, an event posted when the thread ends, a mutex of
// its own, and the bookkeeping of the locks the thread holds (at most 50 exclusive and 50
// shared) and the lock it waits for.
//
// The creator owns the object and deletes it after the thread has ended (the destructor
// waits for that). At most one thread may wait for the end at a time. The lock bookkeeping
// is changed only by the thread itself, under CMLock's process-wide mutex; other threads
// read it under that mutex (deadlock walk, dumps). Not copyable.
#pragma once

#include <pthread.h>

#include <atomic>
#include <cstdint>

#include "CMCollectable.h"

class CMEvent;
class CMLock;
class CMMutex;
class CMThreadManager;

class CMThread : public CMCollectable {
  public:
    static constexpr RWClassID kClassId = 32753;
    static constexpr int kMaxHeldLocks = 50;

    enum _ThreadState {
        WaitingToRun = 0,
        Running = 1,
        Paused = 2,
        WaitingForLock = 3,
        WaitingForEvent = 4,
        WaitingForSQLRequest = 5,
        Suspended = 6,
        Completed = 7,
    };

    using EntryFunction = int (*)(void*, CMThread*);
    using LockCallback = void (*)(CMLock const*, CMThread const*, void*);

    class HeldLockPlaceholder {
      public:
        HeldLockPlaceholder() = default;
        HeldLockPlaceholder(CMLock const* lock, void const* token) : m_lock(lock), m_token(token) {}
        bool operator==(CMLock const* lock) const { return m_lock == lock; }
        void const* getToken() const { return m_token; }
        CMLock const* getLock() const { return m_lock; }
        void clear() { m_lock = nullptr, m_token = nullptr; }
        bool isClear() const { return m_lock == nullptr; }

      private:
        CMLock const* m_lock = nullptr;
        void const* m_token = nullptr;
    };

    // A fixed table of 50 held locks of one kind.
    class HeldLockPlaceholderTable {
      public:
        enum _Mode { Exclusive = 0, Shared = 1 };

        explicit HeldLockPlaceholderTable(_Mode mode) : m_mode(mode) {}

        // False (nothing added) when the table is full; the caller raises 6165.
        bool addNewEntry(CMLock const* lock, void const* token);
        void removeEntry(CMLock const* lock);
        void const* getTokenFor(CMLock const* lock) const;
        int isLockOwned(CMLock const* lock) const;
        int entries() const { return m_used; }
        int freeEntries() const { return m_free; }
        int highestUsed() const { return m_highest; }
        HeldLockPlaceholder const& at(int index) const { return m_slots[index]; }
        void diagDump() const;

      private:
        int search(CMLock const* lock) const;

        HeldLockPlaceholder m_slots[kMaxHeldLocks];
        int m_capacity = kMaxHeldLocks;
        int m_free = kMaxHeldLocks;
        int m_used = 0;
        mutable int m_lastHit = -1;
        int m_highest = -1;
        _Mode m_mode;
    };

    class HeldLockPlaceholderIterator {
      public:
        explicit HeldLockPlaceholderIterator(HeldLockPlaceholderTable const& table)
            : m_table(table) {}
        CMLock const* next();

      private:
        HeldLockPlaceholderTable const& m_table;
        int m_index = 0;
    };

    // An object for a thread that already runs (adoption): no done event, no mutex.
    CMThread();
    // A thread to be started. A non-zero argumentSize copies the argument.
    CMThread(EntryFunction entry, void* argument, int argumentSize);
    CMThread(CMThread const&) = delete;
    CMThread& operator=(CMThread const&) = delete;
    ~CMThread() override;

    RWClassID isA() const override { return kClassId; }

    virtual int supposedToRegister() const { return 0; }
    virtual void registerThread() {}
    virtual void deregisterThread() {}
    virtual void callThreadEP();
    // 1 when the platform thread was created and runs.
    virtual int start(CMThreadManager* manager = nullptr);
    // 1 when a running thread was cancelled, else 0.
    virtual int kill();
    virtual void waitForThreadToFinish();
    // Wakes the waiter of the thread's end; called by the thread's manager once it has taken
    // note of the end (without a manager the thread posts it itself).
    void postDoneEvent();
    virtual int threadFailed() const { return 0; }
    virtual int deleteThreadWhenFinished() const { return 0; }
    virtual void setState(_ThreadState state);
    virtual int waitForUnavailableLock(CMLock const& lock, int type);
    virtual void lockAcquired(CMLock& lock, int type, void* token);
    virtual void lockFreed(CMLock& lock, int type);
    virtual void diagDump() const;
    virtual void* getLockToken(CMLock& lock) const;
    virtual void callForEachLockHeld(LockCallback fn, void* argument) const;
    virtual void freeAllLocks();

    void enterNewThread();
    int isThisCurrentThread() const;
    pthread_t getThreadId() const { return m_threadId.load(std::memory_order_acquire); }
    _ThreadState getState() const { return m_state.load(std::memory_order_acquire); }
    CMLock const* getLockWaitedFor() const {
        return m_lockWaitedFor.load(std::memory_order_acquire);
    }
    int getResult() const { return m_result.load(std::memory_order_acquire); }
    int isRunning() const { return m_running.load(std::memory_order_acquire); }
    void* getArgument() const { return m_argument; }
    CMThreadManager* getThreadManager() const { return m_manager; }
    // Back to Running with no lock waited for (a wait that did not happen after all).
    void clearLockWait();
    // Whether one more hold of the type (0 shared, 1 exclusive) fits the thread's table.
    bool hasRoomForLock(int type) const {
        HeldLockPlaceholderTable const* table = type == 0 ? m_sharedHeld : m_exclusiveHeld;
        return table == nullptr || table->freeEntries() > 0;
    }
    // The locks held of one kind (the tables exist after the first grant).
    int heldLockCount(int type) const;

    static char const* stateText(int state);

  protected:
    void setThreadId(pthread_t id) { m_threadId.store(id, std::memory_order_release); }
    void finishThread();
    // Waits for the end of the thread and until it no longer touches this object.
    void waitUntilGone();

  private:
    std::atomic<EntryFunction> m_entry{nullptr};
    std::atomic<int> m_result{0};
    void* m_argument = nullptr;
    [[maybe_unused]] std::int32_t m_argumentSize = 0;
    bool m_argumentOwned = false;
    std::atomic<int> m_running{0};
    CMEvent* m_doneEvent = nullptr;
    CMMutex* m_threadMutex = nullptr;
    std::atomic<_ThreadState> m_state{WaitingToRun};
    HeldLockPlaceholderTable* m_exclusiveHeld = nullptr;
    HeldLockPlaceholderTable* m_sharedHeld = nullptr;
    std::atomic<CMLock const*> m_lockWaitedFor{nullptr};
    pthread_t m_platformThread{};
    pthread_attr_t m_attributes;
    bool m_attributesSet = false;
    std::atomic<pthread_t> m_threadId{pthread_t{}};
    CMThreadManager* m_manager = nullptr;
    std::atomic<bool> m_exited{true};  // that thread no longer touches the object
};

extern "C" void* ZYNThreadDispatcher(void* thread);
