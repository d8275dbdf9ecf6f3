// CMComponentTrace: a small bounded in-memory record of the latest significant operations of
// one component, printed into the trace log when an exception is displayed. Entries are
// queued oldest first; beyond the capacity the oldest ones are deleted. A derived trace
// supplies its heading through getTraceTitle.
//
// The trace owns its entries (those it drops and, at the end, all that remain). insert,
// print and printForThread hold the trace's own recursive mutex for their whole run, so any
// thread may insert while another prints. Each runs in a passing-on recovery frame.
#pragma once

#include <cstddef>
#include <cstdint>

#include "CMMemoryManager.h"
#include "CMMutex.h"
#include "RWCString.h"
#include "RWSlistCollectablesQueue.h"

class CMComponentTrace : public RWSlistCollectablesQueue, public CMMemoryManager {
  public:
    explicit CMComponentTrace(int capacity);
    CMComponentTrace(const CMComponentTrace&) = delete;
    CMComponentTrace& operator=(const CMComponentTrace&) = delete;
    ~CMComponentTrace() override;

    // Appends the entry (a CMComponentTraceEntry) and takes ownership; deletes the oldest
    // entries beyond the capacity. Returns the entry, valid while the trace holds it, or
    // null when it was dropped at once (capacity 0).
    RWCollectable* insert(RWCollectable* entry) override;

    // The heading printed above the entries; "" in the base.
    virtual RWCString getTraceTitle() const;
    // Writes the heading and every entry, oldest first.
    virtual void print();
    // Writes the heading " for thread id <hex> " and the entries of that thread only.
    virtual void printForThread(const unsigned long* threadId);

    int getCapacity() const { return m_capacity; }

    static void* operator new(std::size_t size) noexcept {
        return CMMemoryManager::operator new(size);
    }
    static void operator delete(void* block, std::size_t size) noexcept {
        CMMemoryManager::operator delete(block, size);
    }

  private:
    CMMutex m_mutex;
    std::int32_t m_capacity;
};
