/*
 * Keeps a component's latest trace entries in a queue that owns them and writes them to the trace,
 * oldest first. A new entry goes to the tail, and the head is deleted while the queue is over
 * capacity. The two printing methods walk the same queue and let each entry write itself.
 * Inserting and printing share one mutex, so no entry is trimmed away while it is being printed.
 */
#include "CMComponentTrace.h"

#include <cstdio>
#include <string>

#include "CMComponentTraceEntry.h"
#include "CMMutexHandle.h"
#include "CMRecoveryFrame.h"
#include "ZynTrace.h"

ZYN_TRACE_UNIT("ZYNCCMCT");

namespace {
constexpr char kUnit[] = "ZYNCCMCT";
}

CMComponentTrace::CMComponentTrace(int capacity) : m_capacity(capacity) {}

CMComponentTrace::~CMComponentTrace() {
    // The queue holds bare pointers, so the remaining entries must be destroyed here. No mutex is
    // taken: other threads must have stopped using the trace.
    clearAndDestroy();
}

RWCollectable* CMComponentTrace::insert(RWCollectable* entry) {
    if (entry == nullptr) return nullptr;
    bool dropped = false;
    CMMutexHandle hold(m_mutex);
    CMRecoveryFrame::passingOn(kUnit, "CMComponentTrace::insert", [&] {
        RWSlistCollectablesQueue::insert(entry);
        // Compared unsigned, as the queue counts.
        while (entries() > static_cast<std::uint32_t>(m_capacity)) {
            // With capacity 3, a fourth entry makes one pass remove the head. With capacity 0 the
            // head is the new entry itself, and the caller gets null instead of a dangling
            // pointer.
            RWCollectable* oldest = get();
            if (oldest == entry) dropped = true;
            delete oldest;
        }
    });
    return dropped ? nullptr : entry;
}

RWCString CMComponentTrace::getTraceTitle() const {
    return RWCString("");
}

void CMComponentTrace::print() {
    CMMutexHandle hold(m_mutex);
    CMRecoveryFrame::passingOn(kUnit, "CMComponentTrace::print", [&] {
        RWCString title = getTraceTitle();
        ZYN_TRACE_PRINTF("%s", title.data());
        RWSlistCollectablesIterator next(*this);
        while (RWCollectable* item = next()) {
            // insert accepts any RWCollectable, so items of another class are passed over.
            if (auto* entry = dynamic_cast<CMComponentTraceEntry*>(item)) entry->print();
        }
    });
}

void CMComponentTrace::printForThread(const unsigned long* threadId) {
    CMMutexHandle hold(m_mutex);
    CMRecoveryFrame::passingOn(kUnit, "CMComponentTrace::printForThread", [&] {
        // A null pointer selects id 0.
        unsigned long id = threadId != nullptr ? *threadId : 0;
        RWCString title = getTraceTitle();
        char suffix[64];
        std::snprintf(suffix, sizeof suffix, " for thread id %lx ", id);
        std::string heading = std::string(title.data(), title.length()) + suffix;
        ZYN_TRACE_PRINTF("%s", heading.c_str());
        RWSlistCollectablesIterator next(*this);
        while (RWCollectable* item = next()) {
            auto* entry = dynamic_cast<CMComponentTraceEntry*>(item);
            if (entry != nullptr && *entry->getThreadId() == id) entry->print();
        }
    });
}
