/*
 * Replaces the global operator new and delete with malloc and free, and throws at the allocation
 * that takes gFailIn from 1 to 0.
 */
#include "KitAllocHook.h"

#include <cstdlib>
#include <new>

std::atomic<int> gFailIn{0};

void* operator new(std::size_t size) {
    if (gFailIn.load() > 0 && gFailIn.fetch_sub(1) == 1) throw std::bad_alloc();
    // malloc(0) may return null, which would look like a failure here.
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
