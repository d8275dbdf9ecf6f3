/*
 * Supplies the class-level allocation operators on top of malloc and free, keeps a running total
 * and a peak of the bytes handed out, and can print both. When ZYN_HEAP_DEBUG is YES, each block
 * also gets a prefix in front of it, linked into a circular list that the heap walk prints. The
 * choice is made once, at the first allocation or query, and then stays fixed, because a block's
 * layout depends on it and operator delete must undo what operator new did. The list is guarded by
 * one mutex, while the totals are plain atomics updated outside it.
 */
#include "CMMemoryManager.h"

#include <strings.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#include "CMConfigEnvironment.h"
#include "CMInternalTraceScope.h"
#include "CMMutex.h"
#include "CMMutexHandle.h"
#include "RWCString.h"
#include "SnapHex.h"
#include "WUN1.h"
#include "ZynTrace.h"

ZYN_TRACE_UNIT("CMMEMORYMANAGER");

namespace {

// The state leaves kUndecided once and then does not change, so blocks with and without a prefix
// never exist side by side.
enum : int { kUndecided = 0, kTracking = 1, kNotTracking = 2 };

std::atomic<int> heapTrace{kUndecided};
std::once_flag decideOnce;
CMMemoryManager::_AllocPrefix* firstAllocPrefix = nullptr;  // list head, never freed

// These totals count the prefix too while tracking is on, so they exceed the sum of the requested
// sizes.
std::atomic<std::uint64_t> currentAllocation{0};
std::atomic<std::uint64_t> highWaterMark{0};
// The total at the last report; displayMemoryUse compares against it to skip unchanged figures.
std::atomic<std::uint64_t> priorAllocation{0};

constexpr const char* kUnit = "CMMEMORYMANAGER";

// Guards the list of tracked blocks. Built in static storage rather than through the class
// operator (which is deciding when this is first called), never tracked and never
// destroyed: blocks may be released at exit.
CMMutex& heapTraceMutex() {
    alignas(CMMutex) static unsigned char storage[sizeof(CMMutex)];
    static CMMutex* mutex = ::new (storage) CMMutex;
    return *mutex;
}

void decideTracking() {
    const char* value = WUN1_GetEnv("ZYN_HEAP_DEBUG", "NO");
    int state = kNotTracking;
    if (value != nullptr && strcasecmp(value, "YES") == 0) {
        // Builds the mutex before tracking is announced, so the first tracked block finds it
        // ready.
        heapTraceMutex();
        void* head = std::malloc(sizeof(CMMemoryManager::_AllocPrefix));
        // Without memory for the list head the state stays kNotTracking, and the program runs on
        // with plain blocks.
        if (head != nullptr) {
            firstAllocPrefix = new (head) CMMemoryManager::_AllocPrefix{};
            // The head points to itself when the list is empty, so linking and unlinking a block
            // need no null checks.
            firstAllocPrefix->next = firstAllocPrefix;
            firstAllocPrefix->prev = firstAllocPrefix;
            state = kTracking;
        }
    }
    // The release store pairs with the acquire loads: a thread that sees kTracking also sees the
    // finished list head.
    heapTrace.store(state, std::memory_order_release);
}

// The tracking state, decided once at the first call; other threads wait for the decision.
int trackingState() {
    int state = heapTrace.load(std::memory_order_acquire);
    if (state == kUndecided) {
        std::call_once(decideOnce, decideTracking);
        state = heapTrace.load(std::memory_order_acquire);
    }
    return state;
}

void copyCut(char* to, std::size_t capacity, const char* from, bool upper);

// Unit and function of the calling thread's latest call-stack entry, when the environment
// names them (only with the internal trace on); otherwise both stay empty.
void callerOfAllocation(char (&unit)[32], char (&function)[120]) {
    CMConfigEnvironment* env = CMConfigEnvironment::getConfigEnvironment();
    if (env == nullptr) return;
    RWCString u, f;
    if (env->getSourceFileAndFunctionName(u, f, 0) == 0) return;
    copyCut(unit, sizeof unit, u.data(), true);
    copyCut(function, sizeof function, f.data(), false);
}

// The one place where a failed allocation is reported. The class operator is noexcept, so
// a recovery frame cannot be resumed from inside it (exception 6158); the failure is traced
// and the new-expression yields null.
void allocationFailed(std::size_t size) {
    ZYN_TRACE_IF(VOK1_ERROR, "Memory allocation of %zu bytes failed", size);
}

// Raises the peak with a retry loop. A failed exchange reloads high, so the loop ends as soon as
// another thread has recorded a peak at least as large. With now 150 and high 120, the peak
// becomes 150; with high 200 nothing is written.
void addToTotals(std::uint64_t size) {
    std::uint64_t now = currentAllocation.fetch_add(size, std::memory_order_relaxed) + size;
    std::uint64_t high = highWaterMark.load(std::memory_order_relaxed);
    while (now > high &&
           !highWaterMark.compare_exchange_weak(high, now, std::memory_order_relaxed)) {
    }
}

void subtractFromTotals(std::uint64_t size) {
    std::uint64_t cur = currentAllocation.load(std::memory_order_relaxed);
    std::uint64_t next;
    do {
        // Stops at zero instead of wrapping the unsigned total: 100 minus 120 gives 0.
        next = size >= cur ? 0 : cur - size;
    } while (!currentAllocation.compare_exchange_weak(cur, next, std::memory_order_relaxed));
}

// Copies at most capacity - 1 characters and always terminates, so a 32-byte unit keeps 31
// characters. The capacity must be at least 1. The cast to unsigned char is needed because toupper
// is undefined for negative values.
void copyCut(char* to, std::size_t capacity, const char* from, bool upper) {
    std::size_t i = 0;
    for (; from[i] != '\0' && i + 1 < capacity; ++i)
        to[i] =
            upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(from[i]))) : from[i];
    to[i] = '\0';
}

}  // namespace

void* CMMemoryManager::operator new(std::size_t size) noexcept {
    bool tracking = trackingState() == kTracking;
    std::size_t extra = tracking ? kAllocPrefixSize : 0;
    // The prefix keeps the size in 32 bits: larger requests fail.
    void* raw = size <= UINT32_MAX - kAllocPrefixSize ? std::malloc(size + extra) : nullptr;
    if (raw == nullptr) {
        allocationFailed(size);
        return nullptr;
    }
    // From here on size includes the prefix, which is what both the prefix and the totals record.
    size += extra;
    void* block = raw;
    if (tracking) {
        auto* prefix = new (raw) _AllocPrefix{};
        prefix->size = static_cast<std::uint32_t>(size);
        // Done before the mutex is taken, so the environment lookup does not run under the list
        // lock.
        callerOfAllocation(prefix->unit, prefix->function);
        {
            CMMutexHandle lock(heapTraceMutex());
            // Links the block directly after the head, so next leads from newest to oldest and
            // prev from oldest to newest.
            prefix->next = firstAllocPrefix->next;
            prefix->prev = firstAllocPrefix;
            firstAllocPrefix->next->prev = prefix;
            firstAllocPrefix->next = prefix;
        }
        block = static_cast<char*>(raw) + kAllocPrefixSize;
    }
    addToTotals(size);
    return block;
}

// The size must equal the one given to operator new, since it is subtracted from the totals; the
// prefix length is added back below when tracking is on.
void CMMemoryManager::operator delete(void* block, std::size_t size) noexcept {
    if (block == nullptr) return;
    void* raw = block;
    // Reading the state without deciding it is enough, because operator new settled it before any
    // block existed.
    if (heapTrace.load(std::memory_order_acquire) == kTracking) {
        auto* prefix =
            reinterpret_cast<_AllocPrefix*>(static_cast<char*>(block) - kAllocPrefixSize);
        {
            CMMutexHandle lock(heapTraceMutex());
            prefix->prev->next = prefix->next;
            prefix->next->prev = prefix->prev;
        }
        size += kAllocPrefixSize;
        raw = prefix;
    }
    std::free(raw);
    subtractFromTotals(size);
}

void CMMemoryManager::displayMemoryUse(int force) {
    ZYN_TRACE_FN("CMMemoryManager::displayMemoryUse");
    ZYN_INTERNAL_TRACE(kUnit, "CMMemoryManager::displayMemoryUse",
                       CMConfigEnvironment::kTracePublic);
    std::uint64_t current = currentAllocation.load(std::memory_order_relaxed);
    if (force != 0 || current != priorAllocation.load(std::memory_order_relaxed)) {
        priorAllocation.store(current, std::memory_order_relaxed);
        ZYN_TRACE_PRINTF("The current amount of memory in use is  %9llu",
                         static_cast<unsigned long long>(current));
        ZYN_TRACE_PRINTF("The high water amount of memory used is %9llu",
                         static_cast<unsigned long long>(highWaterMark.load()));
    }
    // Independent of the check above: the heap is walked even when the total has not changed.
    if (ZYN_TRACE_ON(VOK1_DUMP)) heapWalk(nullptr, HEAP_PRINT_FULL);
}

void CMMemoryManager::heapWalk(const char* filter, _HeapPrintOption option) {
    ZYN_TRACE_FN("CMMemoryManager::heapWalk");
    ZYN_INTERNAL_TRACE(kUnit, "CMMemoryManager::heapWalk", CMConfigEnvironment::kTracePrivate);
    if (heapTrace.load(std::memory_order_acquire) != kTracking) return;
    if (option == HEAP_PRINT_FULL) ZYN_TRACE_PRINTF("Contents of configuration heap follows:");
    int n = 0;
    {
        // Held for the whole walk, so no block can be unlinked and freed while it is being
        // printed.
        CMMutexHandle lock(heapTraceMutex());
        std::size_t filterLength = filter != nullptr ? std::strlen(filter) : 0;
        // Starts at the oldest block and ends on returning to the head, which is not a real
        // allocation.
        for (_AllocPrefix* p = firstAllocPrefix->prev; p != firstAllocPrefix; p = p->prev) {
            // The filter matches the start of the unit name. Units are stored in upper case, so a
            // lower-case filter finds nothing.
            if (filter != nullptr && std::strncmp(p->unit, filter, filterLength) != 0) continue;
            if (option != HEAP_PRINT_FULL)
                heapWalkShort(p, n, option);
            else
                heapWalkFull(p);
            ++n;
        }
    }
    if (n == 0)
        ZYN_TRACE_PRINTF(" No Storage found allocated by filter '%s'",
                         filter != nullptr ? filter : "");
    else if (option != HEAP_PRINT_FULL)
        heapWalkShort(nullptr, n, option);
    else
        ZYN_TRACE_PRINTF("End contents of configuration heap");
}

void CMMemoryManager::heapWalkFull(_AllocPrefix* block) {
    ZYN_TRACE_FN("CMMemoryManager::heapWalkFull");
    ZYN_INTERNAL_TRACE(kUnit, "CMMemoryManager::heapWalkFull", CMConfigEnvironment::kTracePrivate);
    if (block == nullptr) return;
    ZYN_TRACE_PRINTF("%i bytes of storage allocated by %s : %s", static_cast<int>(block->size),
                     block->unit, block->function);
    // The stored size includes the prefix, so it is taken off first. A request of 100 bytes shows
    // 64, one of 10 bytes shows 10.
    std::uint32_t userBytes = block->size > kAllocPrefixSize ? block->size - kAllocPrefixSize : 0;
    int shown = static_cast<int>(std::min<std::uint32_t>(64, userBytes));
    char title[64];
    std::snprintf(title, sizeof title, "%i bytes displayed from this allocation", shown);
    SnapHex(reinterpret_cast<char*>(block) + kAllocPrefixSize, shown, title);
}

// Serves both as row printer and as footer: index 0 prints the column titles first, and a null
// block prints the count passed in index with the current total.
void CMMemoryManager::heapWalkShort(_AllocPrefix* block, int index, _HeapPrintOption option) {
    ZYN_TRACE_FN("CMMemoryManager::heapWalkShort");
    ZYN_INTERNAL_TRACE(kUnit, "CMMemoryManager::heapWalkShort", CMConfigEnvironment::kTracePrivate);
    if (index == 0)
        std::printf("--Bytes- :  Address : --File--            : --------Function--------");
    if (block == nullptr) {
        ZYN_TRACE_PRINTF("Allocation Count=%i Current=%llu", index,
                         static_cast<unsigned long long>(currentAllocation.load()));
        return;
    }
    if (option == HEAP_PRINT_SHORT_ALL || (option == HEAP_PRINT_SHORT_NEW && block->printed == 0)) {
        std::printf("%8i : %016" PRIXPTR " : %19s : %s", static_cast<int>(block->size),
                    reinterpret_cast<std::uintptr_t>(block) + kAllocPrefixSize, block->unit,
                    block->function);
        // Marks the block as listed, so a later HEAP_PRINT_SHORT_NEW walk prints only blocks not
        // shown by a short listing before. Skipped blocks still count in the footer.
        block->printed = 255;
    }
}

int CMMemoryManager::getStorageInfo(int) {
    return 0;
}

std::uint64_t CMMemoryManager::getCurrentAllocation() {
    return currentAllocation.load();
}

std::uint64_t CMMemoryManager::getHighWaterMark() {
    return highWaterMark.load();
}

bool CMMemoryManager::isHeapTracking() {
    // May itself make the decision if nothing has been allocated yet.
    return trackingState() == kTracking;
}
