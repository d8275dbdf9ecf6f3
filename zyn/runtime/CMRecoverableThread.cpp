/*
 * Runs a thread's work inside a closing recovery frame and keeps what such frames need: a stack of
 * recovery elements and an optional trace table. Elements sit in chunks of 32 slots made on
 * demand; push and pop only move m_depth, so an element once made is reused until the destructor
 * frees it. Slots, chunks and depth are published with release stores and read with acquire loads,
 * which lets another thread walk the stack for a dump. The trace table pointer is swapped and used
 * under m_traceGuard instead.
 */
#include "CMRecoverableThread.h"

#include <cstdlib>

#include "CMConfigEnvironment.h"
#include "CMRecoveryFrame.h"
#include "CMThreadRecoveryEnvironmentElement.h"
#include "HUX.h"
#include "RWCString.h"
#include "ZynTrace.h"

ZYN_TRACE_UNIT("ZYNCCMTR");

namespace {
constexpr char kUnit[] = "ZYNCCMTR";
}

CMRecoverableThread::CMRecoverableThread() {
    // This object stands for the thread that constructs it, so it must be constructed on that very
    // thread.
    setThreadId(pthread_self());
    initTraceTable();
}

CMRecoverableThread::CMRecoverableThread(EntryFunction entry, void* argument, int argumentSize)
    : CMThread(entry, argument, argumentSize) {
    initTraceTable();
}

CMRecoverableThread::~CMRecoverableThread() {
    // The thread must have ended before its object goes (the base waits too late for us).
    waitUntilGone();
    delete m_traceTable;
    // Depth grows one step at a time, so chunks are made in index order and the first null slot
    // ends the list. Elements never made are null, which delete ignores.
    for (auto& chunkSlot : m_chunks) {
        Chunk* chunk = chunkSlot.load(std::memory_order_acquire);
        if (chunk == nullptr) break;
        for (int i = 0; i < kChunkSize; ++i) delete chunk[i].load(std::memory_order_relaxed);
        delete[] chunk;
    }
}

void CMRecoverableThread::initTraceTable() {
    CMConfigEnvironment* env = CMConfigEnvironment::getConfigEnvironment();
    if (env != nullptr && env->isInternalTraceEnabled()) createTraceTable(env->internalTraceSize());
}

// A size of zero or less selects the default. The table is built before the guard is taken and the
// old one deleted after it is released; no reader can still hold the old table, since readers use
// it only under the guard. Its entries are not carried over.
void CMRecoverableThread::createTraceTable(int size) {
    auto* table =
        new CMInternalTraceTable(size > 0 ? size : CMConfigEnvironment::kDefaultTraceSize);
    CMInternalTraceTable* old;
    {
        std::lock_guard<std::mutex> guard(m_traceGuard);
        old = m_traceTable;
        m_traceTable = table;
    }
    delete old;
}

bool CMRecoverableThread::hasTraceTable() const {
    std::lock_guard<std::mutex> guard(m_traceGuard);
    return m_traceTable != nullptr;
}

bool CMRecoverableThread::isEqual(RWCollectable const* other) const {
    // The cast yields null for a null pointer or another type, and both compare as unequal.
    auto const* thread = dynamic_cast<CMRecoverableThread const*>(other);
    return thread != nullptr && pthread_equal(thread->getThreadId(), getThreadId()) != 0;
}

bool CMRecoverableThread::operator==(CMRecoverableThread const& other) const {
    return pthread_equal(other.getThreadId(), getThreadId()) != 0;
}

CMThreadRecoveryEnvironmentElement* CMRecoverableThread::elementAt(int index) const {
    if (index < 0 || index >= kMaxDepth) return nullptr;
    // Index 40, for example, is slot 8 of chunk 1.
    Chunk* chunk = m_chunks[index / kChunkSize].load(std::memory_order_acquire);
    return chunk != nullptr ? chunk[index % kChunkSize].load(std::memory_order_acquire) : nullptr;
}

void CMRecoverableThread::pushRecoveryEnvironment(char const* unit, char const* function) {
    int depth = m_depth.load(std::memory_order_relaxed);
    if (depth >= kMaxDepth) {
        ZYN_TRACE_PRINTF("Recovery stack of thread %lx is full at %d frames",
                         static_cast<unsigned long>(getThreadId()), depth);
        std::abort();
    }
    CMThreadRecoveryEnvironmentElement* element = elementAt(depth);
    // An element left here by an earlier pop is overwritten in place, so its address stays the
    // same.
    if (element != nullptr) {
        *element = CMThreadRecoveryEnvironmentElement(unit, function);
    } else {
        std::atomic<Chunk*>& chunkSlot = m_chunks[depth / kChunkSize];
        Chunk* chunk = chunkSlot.load(std::memory_order_relaxed);
        if (chunk == nullptr) {
            chunk = new Chunk[kChunkSize];
            // The slots must be null before the chunk is published, because elementAt takes a
            // non-null slot for an element.
            for (int i = 0; i < kChunkSize; ++i) chunk[i].store(nullptr, std::memory_order_relaxed);
            chunkSlot.store(chunk, std::memory_order_release);
        }
        element = new CMThreadRecoveryEnvironmentElement(unit, function);
        if (element == nullptr) {
            ZYN_TRACE_PRINTF("No storage for a recovery element");
            std::abort();
        }
        chunk[depth % kChunkSize].store(element, std::memory_order_release);
    }
    // The depth is raised last, so a thread that reads the new depth also finds the element below
    // it.
    m_depth.store(depth + 1, std::memory_order_release);
}

void CMRecoverableThread::popRecoveryEnvironment() {
    int depth = m_depth.load(std::memory_order_relaxed);
    if (depth > 0) m_depth.store(depth - 1, std::memory_order_release);
}

CMThreadRecoveryEnvironmentElement* CMRecoverableThread::getCurrentRecoveryElement() const {
    int depth = m_depth.load(std::memory_order_acquire);
    return depth > 0 ? elementAt(depth - 1) : nullptr;
}

void CMRecoverableThread::registerThread() {
    CMConfigEnvironment* env = CMConfigEnvironment::getConfigEnvironment();
    if (env == nullptr) return;
    env->registerThread(this);
    m_registered.store(1, std::memory_order_release);
}

void CMRecoverableThread::deregisterThread() {
    CMConfigEnvironment* env = CMConfigEnvironment::getConfigEnvironment();
    if (env == nullptr) return;
    // Locks are freed while the thread is still registered, and the flag is cleared last, so
    // canBeDeleted cannot return 1 before the environment has finished.
    freeAllLocks();
    env->deregisterThread(this);
    m_registered.store(0, std::memory_order_release);
}

int CMRecoverableThread::canBeDeleted() const {
    return !isRegistered() && !isDeleting() && getRecoveryDepth() == 0 ? 1 : 0;
}

void CMRecoverableThread::prepareToDelete() {
    // Set first, so that canBeDeleted answers 0 from here on. Once the table is detached below,
    // saveTraceEntry drops its entries.
    m_deleting.store(1, std::memory_order_release);
    freeAllLocks();
    CMInternalTraceTable* table;
    {
        std::lock_guard<std::mutex> guard(m_traceGuard);
        table = m_traceTable;
        m_traceTable = nullptr;
    }
    delete table;
}

void CMRecoverableThread::saveTraceEntry(char const* unit, char const* function,
                                         _ZYNInternalTraceType type, std::int32_t const* value) {
    std::lock_guard<std::mutex> guard(m_traceGuard);
    if (m_traceTable != nullptr) m_traceTable->newTraceEntry(unit, function, type, value);
}

void CMRecoverableThread::printInternalTrace() const {
    // The lambda runs with m_traceGuard held, and that mutex is not recursive: it must not call
    // saveTraceEntry or hasTraceTable on this object.
    withTraceTable([this](CMInternalTraceTable const& table) {
        ZYN_TRACE_PRINTF("   Internal Trace for thread id %lx follows",
                         static_cast<unsigned long>(getThreadId()));
        table.print();
    });
}

void CMRecoverableThread::printStackDump() const {
    withTraceTable([this](CMInternalTraceTable const& table) {
        ZYN_TRACE_PRINTF("   Stack dump for thread id %lx follows",
                         static_cast<unsigned long>(getThreadId()));
        table.printStackDump();
    });
}

void CMRecoverableThread::diagDump() const {
    CMThread::diagDump();
    ZYN_TRACE_PRINTF("   Recovery stack follows");
    // Innermost frame first: depth 3 lists elements 2, 1 and 0.
    for (int i = getRecoveryDepth() - 1; i >= 0; --i) {
        CMThreadRecoveryEnvironmentElement const* element = elementAt(i);
        if (element == nullptr) continue;
        char const* unit = element->getUnit();
        char const* function = element->getFunction();
        ZYN_TRACE_PRINTF("%s %s", unit != nullptr ? unit : "(null)",
                         function != nullptr ? function : "(null)");
    }
    printStackDump();
}

int CMRecoverableThread::getSourceFileAndFunctionName(RWCString& unit, RWCString& function,
                                                      int level) const {
    // Stays 0 when the thread has no trace table; unit and function are then left untouched.
    int found = 0;
    withTraceTable([&](CMInternalTraceTable const& table) {
        found = table.getSourceFileAndFunctionName(unit, function, level);
    });
    return found;
}

void CMRecoverableThread::callThreadEP() {
    huxercm();
    int word = 0;
    huxerfdi("zynccmtr", -1, &word, &word, 0, 0, 1, 265, 0);
    // The base call is qualified because a virtual call would come back here without end. A raise
    // or trapped fault has already been handled when closing returns false, so only the failure is
    // recorded for threadFailed and huxerdm still runs.
    if (!CMRecoveryFrame::closing(kUnit, "CMRecoverableThread::callThreadEP",
                                  [this] { CMThread::callThreadEP(); })) {
        m_failed.store(1, std::memory_order_release);
    }
    huxerdm();
}
