// CMMemoryManager: the empty base whose class-level operators allocate every framework
// object. It keeps process-wide totals of the bytes in use and, when ZYN_HEAP_DEBUG is
// "YES" (any case) at the first allocation, puts a tracking prefix in front of every block
// so that a heap report can list what is held and by whom.
//
// The caller owns each block; a block goes back through the sized operator delete, which
// is given the object's size by the deleting destructor (so every base that is deleted
// through needs a virtual destructor, as this class has). Any thread may allocate, release
// and report; the totals are atomic and the list of tracked blocks has its own mutex.
#pragma once

#include <cstddef>
#include <cstdint>

class CMMemoryManager {
  public:
    // The record in front of every tracked block; the caller's block starts right after it.
    // On this 64-bit host it takes 176 bytes, a multiple of 16, so blocks keep the
    // platform allocator's alignment.
    struct alignas(16) _AllocPrefix {
        _AllocPrefix* next;    // older record, or the list head
        _AllocPrefix* prev;    // newer record, or the list head
        std::uint32_t size;    // bytes of the whole allocation, prefix included
        std::int32_t printed;  // 255 once listed by the short report
        char unit[32];
        char function[120];
    };
    static constexpr std::size_t kAllocPrefixSize = 176;

    enum _HeapPrintOption {
        HEAP_PRINT_FULL = 0,       // full report into the trace
        HEAP_PRINT_SHORT_ALL = 1,  // short report of every block on standard output
        HEAP_PRINT_SHORT_NEW = 2,  // short report of the blocks not yet listed
    };

    CMMemoryManager() = default;
    CMMemoryManager(const CMMemoryManager&) = default;
    CMMemoryManager& operator=(const CMMemoryManager&) = default;
    virtual ~CMMemoryManager() = default;

    // Null when the allocation fails (the new-expression then constructs nothing).
    static void* operator new(std::size_t size) noexcept;
    static void operator delete(void* block, std::size_t size) noexcept;

    // Writes the current and high-water totals when force is set or the total changed
    // since the last report; with the dump flag 0x01 also the full heap report.
    static void displayMemoryUse(int force);
    // Lists the tracked blocks (oldest first) whose unit begins with filter (null: all).
    static void heapWalk(const char* filter, _HeapPrintOption option);
    static void heapWalkFull(_AllocPrefix* block);
    static void heapWalkShort(_AllocPrefix* block, int index, _HeapPrintOption option);
    static int getStorageInfo(int);

    // Totals in bytes, prefixes included.
    static std::uint64_t getCurrentAllocation();
    static std::uint64_t getHighWaterMark();
    // True when blocks carry the tracking prefix (decided at the first allocation).
    static bool isHeapTracking();
};

static_assert(sizeof(CMMemoryManager::_AllocPrefix) == CMMemoryManager::kAllocPrefixSize);
static_assert(CMMemoryManager::kAllocPrefixSize % 16 == 0);
