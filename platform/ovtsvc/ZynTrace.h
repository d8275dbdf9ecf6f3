// Tracing helpers for C++ units: one way for every unit to trace.
//
//   ZYN_TRACE_UNIT("ZYNCCMFR");          // once per source file, at namespace scope
//   void f() {
//       ZYN_TRACE_FN("f");               // entry and exit events under flag 0x40
//       ZYN_TRACE_IF(VOK1_DETAIL, "count %d", n);
//       ZYN_TRACE_TEXT(VOK1_ERROR, someText);   // user text always goes through "%s"
//   }
//
// ZYN_TRACE_UNIT also gives the unit a block of its own, so the line macros work outside
// traced functions too. When a bit is off, the cost is one cached flag test.
#pragma once

#include "VOK1.h"

namespace ovtsvc {

// Writes the entry event on construction and the exit event on destruction when the
// flow bit is on at entry. Lives on the stack of the traced function's thread.
class TraceScope {
  public:
    TraceScope(VOK1_EntryBlock& block, int line) : block_(block), line_(line) {
        active_ = (VOK1_Sync(&block_) & VOK1_FLOW) != 0;
        if (active_) VOK1_Event(&block_, line_, VOK1_ENTRY);
    }
    ~TraceScope() {
        if (active_) {
            if (hasValue_)
                VOK1_Event(&block_, line_, VOK1_EXIT_VALUE, value_);
            else
                VOK1_Event(&block_, line_, VOK1_EXIT);
        }
    }
    TraceScope(const TraceScope&) = delete;
    TraceScope& operator=(const TraceScope&) = delete;

    // Records the value shown by the exit event; returns it for `return scope.result(x);`.
    template <typename T>
    T result(T value) {
        hasValue_ = true;
        value_ = static_cast<long>(value);
        return value;
    }

  private:
    VOK1_EntryBlock& block_;
    int line_;
    bool active_ = false;
    bool hasValue_ = false;
    long value_ = 0;
};

}  // namespace ovtsvc

#define ZYN_TRACE_UNIT(NAME)                                                                   \
    namespace {                                                                                \
    [[maybe_unused]] const ::VOK1_UnitBlock zynTraceUnit_{__FILE__, __DATE__, __TIME__, NAME}; \
    [[maybe_unused]] ::VOK1_EntryBlock zynTraceBlock_{&zynTraceUnit_, "", 0, __LINE__};        \
    }                                                                                          \
    static_assert(true, "")

#define ZYN_TRACE_FN(LABEL)                                                                 \
    static ::VOK1_EntryBlock zynTraceBlock_{&zynTraceUnit_, LABEL,                          \
                                            static_cast<int>(sizeof(LABEL) - 1), __LINE__}; \
    ::ovtsvc::TraceScope zynTraceScope_(zynTraceBlock_, __LINE__)

// Exit value of the current traced function: `return ZYN_TRACE_RESULT(rc);`
#define ZYN_TRACE_RESULT(VALUE) zynTraceScope_.result(VALUE)

// True when the current block's flag word has any of the given bits.
#define ZYN_TRACE_ON(BITS) ((VOK1_Sync(&zynTraceBlock_) & (BITS)) != 0)

// One line with a fixed format, written when the bits are on.
#define ZYN_TRACE_IF(BITS, ...)                                                      \
    do {                                                                             \
        if (ZYN_TRACE_ON(BITS)) VOK1_Printf(&zynTraceBlock_, __LINE__, __VA_ARGS__); \
    } while (0)

// One line of caller text, passed through "%s", written when the bits are on.
#define ZYN_TRACE_TEXT(BITS, TEXT)                                                    \
    do {                                                                              \
        if (ZYN_TRACE_ON(BITS)) VOK1_Printf(&zynTraceBlock_, __LINE__, "%s", (TEXT)); \
    } while (0)

// One line written whatever the flags.
#define ZYN_TRACE_PRINTF(...) VOK1_Printf(&zynTraceBlock_, __LINE__, __VA_ARGS__)
