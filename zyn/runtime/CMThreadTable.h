// CMThreadTable: maps platform thread ids to their CMRecoverableThread objects in 512
// fixed slots. A thread that needs a slot while all are taken waits until one is freed
// (one removal wakes one waiter, oldest first). Insert and remove run under the table's
// mutex; lookups take no lock and read the slots through atomics. Owned by the
// configuration environment; it does not own the thread objects.
#pragma once

#include <pthread.h>

#include <atomic>
#include <deque>
#include <memory>

#include "CMMemoryManager.h"
#include "CMMutex.h"

class CMEvent;
class CMRecoverableThread;

class CMThreadTable : public CMMemoryManager {
  public:
    static constexpr int kCapacity = 512;

    explicit CMThreadTable(int unused = kCapacity);
    CMThreadTable(CMThreadTable const&) = delete;
    CMThreadTable& operator=(CMThreadTable const&) = delete;
    virtual ~CMThreadTable();

    // Puts t in a free slot, waiting while the table is full; returns t.
    CMRecoverableThread* insert(CMRecoverableThread* t);
    // Empties t's slot and wakes the oldest waiter; the remaining count, 0 when t was absent.
    int remove(CMRecoverableThread* t);
    int find(pthread_t const* id) const;
    CMRecoverableThread* findThread(pthread_t const* id) const;
    CMRecoverableThread* findCurrentThread() const;
    void nullify(int index);
    void lock() { m_mutex.get(); }
    void release() { m_mutex.release(); }
    void diagDump() const;

    int count() const { return m_count.load(std::memory_order_acquire); }
    int waiterCount() const;
    int capacity() const { return m_capacity; }

  private:
    struct Slot {
        std::atomic<pthread_t> id{pthread_t{}};
        std::atomic<CMRecoverableThread*> thread{nullptr};
    };

    CMRecoverableThread* slotThread(int index, pthread_t id) const;

    std::unique_ptr<Slot[]> m_slots;
    mutable CMMutex m_mutex;
    int m_capacity = kCapacity;
    mutable std::atomic<int> m_lastIndex{-1};
    std::atomic<int> m_used{0};
    std::atomic<int> m_count{0};
    pthread_t const m_emptyId{};
    std::deque<CMEvent*> m_waiters;
};
