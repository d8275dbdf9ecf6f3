// CMInternalTraceEntry: one record of the per-thread internal trace: the traced function's
// unit and label (cut to fixed fields), entry or exit, and a 32-bit value. A plain value,
// copied as a whole into the owning thread's CMInternalTraceTable.
#pragma once

#include <cstdint>

#include "CMMemoryManager.h"

enum _ZYNInternalTraceType { ZYN_TRACE_ENTRY = 0, ZYN_TRACE_EXIT = 1 };

class CMInternalTraceEntry : public CMMemoryManager {
  public:
    static constexpr int kUnitSize = 20;
    static constexpr int kFunctionSize = 120;

    CMInternalTraceEntry();
    CMInternalTraceEntry(char const* unit, char const* function, _ZYNInternalTraceType type,
                         std::int32_t const* value);
    CMInternalTraceEntry(CMInternalTraceEntry const&) = default;
    CMInternalTraceEntry& operator=(CMInternalTraceEntry const&) = default;
    virtual ~CMInternalTraceEntry() = default;

    void setName(char const* unit, char const* function);
    char const* getFileName() const { return m_unit; }
    char const* getFunctionName() const { return m_function; }
    _ZYNInternalTraceType getType() const { return m_type; }
    std::int32_t getParameter() const { return m_parameter; }
    // "Trace Entry: File: %s  Function: %s   Type: %s  Parm: 0X%8X "
    virtual void print() const;

  protected:
    char m_unit[kUnitSize];
    char m_function[kFunctionSize];
    _ZYNInternalTraceType m_type = ZYN_TRACE_ENTRY;
    std::int32_t m_parameter = 0;
};
