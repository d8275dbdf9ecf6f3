#include "RWCollectable.h"

#include <cstdint>
#include <functional>

int RWCollectable::compareTo(const RWCollectable* other) const {
    std::less<const RWCollectable*> before;
    if (this == other) return 0;
    return before(this, other) ? -1 : 1;
}

unsigned RWCollectable::hash() const {
    auto address = reinterpret_cast<std::uintptr_t>(this);
    // Fold the whole address; the low bits of heap addresses are mostly zero.
    return static_cast<unsigned>((address >> 4) ^ (address >> 32));
}
