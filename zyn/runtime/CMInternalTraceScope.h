// CMInternalTraceScope: records a traced function's entry and exit in the calling thread's
// internal trace when the environment's internal trace is on at the function's level.
// Lives on the stack of the traced function; when the trace is off it costs one test.
//
//   void f() {
//       ZYN_INTERNAL_TRACE("ZYNCCMLK", "CMLock::get", CMConfigEnvironment::kTraceMinor);
//       ...
//       return ZYN_INTERNAL_RESULT(rc);
//   }
#pragma once

#include <cstdint>

#include "CMConfigEnvironment.h"

class CMInternalTraceScope {
  public:
    CMInternalTraceScope(char const* unit, char const* function, int level)
        : m_unit(unit), m_function(function) {
        CMConfigEnvironment* env = CMConfigEnvironment::getConfigEnvironment();
        if (env != nullptr && env->isInternalTraceEnabled(level)) {
            m_env = env;
            env->saveTraceEntry(unit, function, ZYN_TRACE_ENTRY, 0);
        }
    }
    ~CMInternalTraceScope() {
        if (m_env != nullptr && CMConfigEnvironment::getConfigEnvironment() == m_env) {
            m_env->saveTraceEntry(m_unit, m_function, ZYN_TRACE_EXIT, m_value);
        }
    }
    CMInternalTraceScope(CMInternalTraceScope const&) = delete;
    CMInternalTraceScope& operator=(CMInternalTraceScope const&) = delete;

    // Records the exit value; returns it for `return scope.result(x);`.
    template <typename T>
    T result(T value) {
        m_value = static_cast<std::int32_t>(value);
        return value;
    }

  private:
    char const* m_unit;
    char const* m_function;
    CMConfigEnvironment* m_env = nullptr;
    std::int32_t m_value = 0;
};

#define ZYN_INTERNAL_TRACE(UNIT, LABEL, LEVEL) \
    ::CMInternalTraceScope zynInternalScope_((UNIT), (LABEL), (LEVEL))
#define ZYN_INTERNAL_RESULT(VALUE) zynInternalScope_.result(VALUE)
