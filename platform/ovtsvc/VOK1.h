// Trace facility of the remote-agent framework (our own stand-in).
//
// Each source unit owns one VOK1_UnitBlock and each traced function a static
// VOK1_EntryBlock pointing at it. VOK1_Sync returns the unit's flag word, cached in the
// entry block until the facility's change counter moves. VOK1_Printf, VOK1_Event and
// VOK1_Dump write unconditionally; callers test the flag bits first (see ZynTrace.h for the
// helpers every unit uses).
//
// Flag words come from the setting OVT_TRACE, e.g. "*=0x80,TPXCAGAP=0xff" (default: error
// lines only). Lines go to standard error, to the file named by OVT_TRACE_FILE (appended to,
// created readable by its owner only), or to an in-memory capture that tests install. All
// calls are thread-safe.
//
// Output format of one line: "UNITNAME(line) text". "%p" prints as glibc does: "0x" and
// lower-case hex digits, "(nil)" for a null pointer. A dump writes a heading line
// "title @0x...(length)" and then lines of the form
//   "00000010  30313233 34353637 38393a3b 3c3d3e3f  *0123456789:;<=>?*"
// with an eight-digit offset, up to four groups of four bytes and the printable bytes
// (others as '.').
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Flag bits of a unit's flag word.
enum : std::uint32_t {
    VOK1_DUMP = 0x01,
    VOK1_TABLE = 0x08,
    VOK1_DETAIL = 0x10,
    VOK1_FLOW = 0x40,
    VOK1_ERROR = 0x80,
};

// Event kinds of VOK1_Event.
enum : int { VOK1_ENTRY = 0, VOK1_EXIT_VALUE = 1, VOK1_EXIT = 2 };

struct VOK1_UnitBlock {
    const char* sourceFile;
    const char* buildDate;
    const char* buildTime;
    const char* unitName;
};

struct VOK1_EntryBlock {
    const VOK1_UnitBlock* unit;
    const char* label;
    int labelLength;
    int entryLine;
    // Cached flag word: change counter in the high 32 bits, flags in the low 32 bits;
    // 0 means never fetched (the counter starts at 1).
    std::atomic<std::uint64_t> cache{0};
};

namespace ovtsvc::detail {
extern std::atomic<std::uint32_t> traceChange;
std::uint32_t refetchFlags(VOK1_EntryBlock* block);
}  // namespace ovtsvc::detail

inline std::uint32_t VOK1_Sync(VOK1_EntryBlock* block) {
    std::uint64_t c = block->cache.load(std::memory_order_relaxed);
    if ((c >> 32) == ovtsvc::detail::traceChange.load(std::memory_order_relaxed)) {
        return static_cast<std::uint32_t>(c);
    }
    return ovtsvc::detail::refetchFlags(block);
}

void VOK1_Event(VOK1_EntryBlock* block, int line, int kind, long value = 0);
void VOK1_Printf(VOK1_EntryBlock* block, int line, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
void VOK1_Dump(VOK1_EntryBlock* block, int line, const void* address, int length,
               const char* title);

namespace ovtsvc {

// Replaces the trace setting (same syntax as OVT_TRACE; null reads OVT_TRACE again) and moves
// the change counter, so every cached flag word is fetched again.
void setTraceSettings(const char* settings);
// Re-reads OVT_TRACE and OVT_TRACE_FILE and moves the change counter.
void reloadTraceSettings();
// The facility's change counter and the number of flag fetches so far (for tests).
std::uint32_t traceChangeCounter();
std::uint64_t traceFetchCount();

struct TraceRecord {
    std::string unit;
    int line;
    std::string text;  // the formatted text exactly as given
};

// Captures every trace line in memory while it lives; the previous output comes back on
// destruction. Captures nest; the innermost one receives the lines.
class TraceCapture {
  public:
    TraceCapture();
    ~TraceCapture();
    TraceCapture(const TraceCapture&) = delete;
    TraceCapture& operator=(const TraceCapture&) = delete;

    std::vector<TraceRecord> records() const;
    std::vector<std::string> texts() const;
    void clear();

  private:
    friend void deliver(const VOK1_EntryBlock*, int, std::string&&);
    TraceCapture* previous_;
    std::vector<TraceRecord> records_;
};

}  // namespace ovtsvc
