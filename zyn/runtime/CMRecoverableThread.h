// CMRecoverableThread: a CMThread that carries what recovery frames and the internal trace
// need: the stack of recovery elements (one per open frame) and, when the internal trace
// is on, the thread's CMInternalTraceTable. Its entry point runs the thread's work inside a
// recovery frame, so a fault or exception there is displayed and ends the thread in order.
//
// Objects are either started by the system (registered in the thread table by the new
// thread; the creator deletes the object after waitForThreadToFinish) or adopted by the
// configuration environment for a thread that opens a frame without one (removed and
// deleted when its outermost frame closes). The stack and trace table are written only by
// the thread itself; other threads may dump them: elements live in storage that never
// moves and are freed only with the object, and the trace table is guarded by a mutex.
#pragma once

#include <atomic>
#include <mutex>

#include "CMInternalTraceTable.h"
#include "CMThread.h"

class CMThreadRecoveryEnvironmentElement;
class RWCString;

class CMRecoverableThread : public CMThread {
  public:
    static constexpr int kChunkSize = 32;
    static constexpr int kMaxChunks = 128;
    static constexpr int kMaxDepth = kChunkSize * kMaxChunks;

    // The object of the calling thread.
    CMRecoverableThread();
    // A thread that runs entry(argument, thread) when started.
    CMRecoverableThread(EntryFunction entry, void* argument, int argumentSize);
    ~CMRecoverableThread() override;

    bool isEqual(RWCollectable const* other) const override;
    bool operator==(CMRecoverableThread const& other) const;

    int supposedToRegister() const override { return 1; }
    void registerThread() override;
    void deregisterThread() override;
    void callThreadEP() override;
    int threadFailed() const override { return m_failed.load(std::memory_order_acquire); }
    void diagDump() const override;

    virtual int canBeDeleted() const;
    virtual CMThreadRecoveryEnvironmentElement* getCurrentRecoveryElement() const;
    virtual void prepareToDelete();
    virtual int getSourceFileAndFunctionName(RWCString& unit, RWCString& function, int level) const;

    void createTraceTable(int size);
    void pushRecoveryEnvironment(char const* unit, char const* function);
    void popRecoveryEnvironment();
    int getRecoveryDepth() const { return m_depth.load(std::memory_order_acquire); }
    // The element at index (0 outermost), null beyond the elements made so far.
    CMThreadRecoveryEnvironmentElement* elementAt(int index) const;

    void saveTraceEntry(char const* unit, char const* function, _ZYNInternalTraceType type,
                        std::int32_t const* value);
    void printInternalTrace() const;
    void printStackDump() const;
    bool hasTraceTable() const;
    // Runs fn(table) under the trace guard when the thread has a table; false otherwise.
    template <class F>
    bool withTraceTable(F&& fn) const {
        std::lock_guard<std::mutex> guard(m_traceGuard);
        if (m_traceTable == nullptr) return false;
        fn(*m_traceTable);
        return true;
    }

    int isRegistered() const { return m_registered.load(std::memory_order_acquire); }
    int isDeleting() const { return m_deleting.load(std::memory_order_acquire); }

  private:
    void initTraceTable();

    std::atomic<int> m_failed{0};
    using Chunk = std::atomic<CMThreadRecoveryEnvironmentElement*>;
    std::atomic<Chunk*> m_chunks[kMaxChunks] = {};
    std::atomic<int> m_made{0};
    std::atomic<int> m_depth{0};
    mutable std::mutex m_traceGuard;
    CMInternalTraceTable* m_traceTable = nullptr;
    std::atomic<int> m_registered{0};
    std::atomic<int> m_deleting{0};
};
