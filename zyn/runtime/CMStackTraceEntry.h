// CMStackTraceEntry: one entry of the shadow call stack that the internal trace builds:
// a trace entry and the number of entries below it. Owned by a CMInternalTraceTable.
#pragma once

#include "CMInternalTraceEntry.h"

class CMStackTraceEntry : public CMInternalTraceEntry {
  public:
    CMStackTraceEntry() = default;
    CMStackTraceEntry(char const* unit, char const* function, int level);
    CMStackTraceEntry(CMInternalTraceEntry const& entry, int level)
        : CMInternalTraceEntry(entry), m_level(level) {}

    // Equal unit and function texts; type, value and level are ignored.
    bool operator==(CMStackTraceEntry const& other) const;
    int getLevel() const { return m_level; }
    // "%3i %s %s" (level, unit, function)
    void print() const override;

  private:
    std::int32_t m_level = 0;
};
