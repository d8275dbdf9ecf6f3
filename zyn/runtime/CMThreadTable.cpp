/*
 * Registers thread objects under their pthread ids and finds them again without a lock. A slot is
 * published pointer first and id last, and emptied in the opposite order; slotThread relies on
 * this when it reads id, pointer and id again. The thread-local values and m_lastIndex only
 * shorten the search, and a remembered slot is checked against the id before it is used. insert
 * queues an event when no slot is free, and remove posts the oldest one.
 */
#include "CMThreadTable.h"

#include "ZynSelf.h"

#include <algorithm>

#include "CMEvent.h"
#include "CMMutexHandle.h"
#include "CMRecoverableThread.h"

namespace {
// The calling thread's own slot in the table it was last found in, checked first.
thread_local int tlOwnSlot = -1;
// Only a hint: the slot may since have been emptied or given to another thread, so
// findCurrentThread passes it through slotThread.
thread_local CMThreadTable const* tlOwnTable = nullptr;
// The table in which the calling thread was last found absent, and its insertion count
// then: until something is inserted the answer stays the same.
thread_local CMThreadTable const* tlAbsentTable = nullptr;
thread_local unsigned tlAbsentInsertions = 0;
// Insertions into any table (a table may take the address of an earlier one).
std::atomic<unsigned> gInsertions{0};
}  // namespace

CMThreadTable::CMThreadTable(int) : m_slots(new Slot[kCapacity]) {}

CMThreadTable::~CMThreadTable() = default;

CMRecoverableThread* CMThreadTable::slotThread(int index, pthread_t id) const {
    Slot const& slot = m_slots[static_cast<std::size_t>(index)];
    if (!pthread_equal(slot.id.load(std::memory_order_acquire), id)) return nullptr;
    CMRecoverableThread* thread = slot.thread.load(std::memory_order_acquire);
    // The slot may have been emptied and taken again between the two loads.
    if (!pthread_equal(slot.id.load(std::memory_order_acquire), id)) return nullptr;
    return thread;
}

// The first empty slot below m_used is reused before the used range grows. With three slots used
// and slot 1 empty, t goes to slot 1 and m_used stays 3; with none empty it takes slot 3 and
// m_used becomes 4.
CMRecoverableThread* CMThreadTable::insert(CMRecoverableThread* t) {
    CMEvent wakeUp;
    for (;;) {
        m_mutex.get();
        int index = -1;
        int used = m_used.load(std::memory_order_relaxed);
        for (int i = 0; i < used; ++i) {
            if (pthread_equal(
                    m_slots[static_cast<std::size_t>(i)].id.load(std::memory_order_relaxed),
                    m_emptyId)) {
                index = i;
                break;
            }
        }
        if (index < 0 && used < m_capacity) {
            index = used;
            m_used.store(used + 1, std::memory_order_release);
        }
        if (index >= 0) {
            Slot& slot = m_slots[static_cast<std::size_t>(index)];
            // The pointer goes in before the id, so a reader that sees the new id also sees the
            // pointer stored for it.
            slot.thread.store(t, std::memory_order_release);
            slot.id.store(t->getThreadId(), std::memory_order_release);
            m_count.fetch_add(1, std::memory_order_acq_rel);
            // Outdates the remembered "absent" answer of every thread, so their next lookup
            // searches again.
            gInsertions.fetch_add(1, std::memory_order_release);
            m_lastIndex.store(index, std::memory_order_relaxed);
            if (pthread_equal(t->getThreadId(), zyn_runtime::self())) {
                tlOwnSlot = index;
                tlOwnTable = this;
            }
            m_mutex.release();
            return t;
        }
        // All slots taken: wait until a removal wakes this thread, then try again.
        m_waiters.push_back(&wakeUp);
        // The event is queued before the mutex is released, so a removal in between already finds
        // it. Waking reserves no slot: if another insert is quicker, this thread queues again at
        // the back.
        m_mutex.release();
        wakeUp.wait();
    }
}

int CMThreadTable::remove(CMRecoverableThread* t) {
    CMMutexHandle hold(m_mutex);
    pthread_t id = t->getThreadId();
    int index = find(&id);
    // A different object registered under the same id is left alone. A result of 0 can also mean
    // that the last entry was removed.
    if (index < 0 || m_slots[static_cast<std::size_t>(index)].thread.load() != t) return 0;
    nullify(index);
    int count = m_count.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (!m_waiters.empty()) {
        CMEvent* waiter = m_waiters.front();
        m_waiters.pop_front();
        waiter->post();
    }
    return count;
}

void CMThreadTable::nullify(int index) {
    Slot& slot = m_slots[static_cast<std::size_t>(index)];
    // Clearing the id first makes the second id check in slotThread fail for a reader that already
    // sees the null pointer. The count and the waiters are left to remove.
    slot.id.store(m_emptyId, std::memory_order_release);
    slot.thread.store(nullptr, std::memory_order_release);
}

int CMThreadTable::find(pthread_t const* id) const {
    // The empty id marks free slots, so searching for it would match one of them.
    if (id == nullptr || pthread_equal(*id, m_emptyId)) return -1;
    int last = m_lastIndex.load(std::memory_order_relaxed);
    if (last >= 0 && slotThread(last, *id) != nullptr) return last;
    int used = m_used.load(std::memory_order_acquire);
    for (int i = 0; i < used; ++i) {
        if (pthread_equal(m_slots[static_cast<std::size_t>(i)].id.load(std::memory_order_acquire),
                          *id)) {
            m_lastIndex.store(i, std::memory_order_relaxed);
            if (pthread_equal(*id, zyn_runtime::self())) {
                tlOwnSlot = i;
                tlOwnTable = this;
            }
            return i;
        }
    }
    return -1;
}

CMRecoverableThread* CMThreadTable::findThread(pthread_t const* id) const {
    int index = find(id);
    return index >= 0 ? slotThread(index, *id) : nullptr;
}

CMRecoverableThread* CMThreadTable::findCurrentThread() const {
    pthread_t self = zyn_runtime::self();
    if (tlOwnTable == this && tlOwnSlot >= 0) {
        if (CMRecoverableThread* thread = slotThread(tlOwnSlot, self)) return thread;
    }
    // Read before the search: if the count is 7 here and an insertion makes it 8 meanwhile, 7 is
    // remembered and the next call searches again.
    unsigned insertions = gInsertions.load(std::memory_order_acquire);
    if (tlAbsentTable == this && tlAbsentInsertions == insertions) return nullptr;
    CMRecoverableThread* thread = findThread(&self);
    if (thread == nullptr) {
        tlAbsentTable = this;
        tlAbsentInsertions = insertions;
    }
    return thread;
}

int CMThreadTable::waiterCount() const {
    CMMutexHandle hold(m_mutex);
    return static_cast<int>(m_waiters.size());
}

void CMThreadTable::diagDump() const {
    int used = m_used.load(std::memory_order_acquire);
    for (int i = 0; i < used; ++i) {
        Slot const& slot = m_slots[static_cast<std::size_t>(i)];
        pthread_t id = slot.id.load(std::memory_order_acquire);
        if (pthread_equal(id, m_emptyId)) continue;
        if (CMRecoverableThread* thread = slotThread(i, id)) thread->diagDump();
    }
}
