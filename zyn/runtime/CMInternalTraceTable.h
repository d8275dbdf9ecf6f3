// CMInternalTraceTable: a thread's internal trace: a ring of the last `size` entries into
// and exits from traced functions, and a shadow call stack of at most `size` entries built
// from them. Owned by the thread's CMRecoverableThread, which guards every use with a
// mutex of its own (the thread records, other threads may print it in a dump). Recording
// allocates nothing.
#pragma once

#include <memory>

#include "CMStackTraceEntry.h"

class RWCString;

class CMInternalTraceTable : public CMMemoryManager {
  public:
    explicit CMInternalTraceTable(int size);
    virtual ~CMInternalTraceTable() = default;

    void newTraceEntry(char const* unit, char const* function, _ZYNInternalTraceType type,
                       std::int32_t const* value);
    // Every stored entry once, oldest first.
    void print() const;
    // The stack from the top down.
    void printStackDump() const;
    // Unit and function of the stack entry `level` places below the top: 1, else 0.
    int getSourceFileAndFunctionName(RWCString& unit, RWCString& function, int level) const;

    int size() const { return m_size; }
    int stackHeight() const { return m_top; }
    bool wrapped() const { return m_wrapped; }
    // Entries oldest first into out (at most `size`), for dumps and tests; returns count.
    int snapshot(CMInternalTraceEntry* out, int capacity) const;
    CMStackTraceEntry const& stackAt(int index) const { return m_stack[index]; }

  private:
    int m_size;
    std::unique_ptr<CMInternalTraceEntry[]> m_entries;
    int m_next = 0;
    bool m_wrapped = false;
    std::unique_ptr<CMStackTraceEntry[]> m_stack;
    int m_top = 0;
};
