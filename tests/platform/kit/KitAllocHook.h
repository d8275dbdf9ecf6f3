// Allocation failure injection for the kit tests: when set to n > 0, the n-th allocation
// through the global operator new from then on throws std::bad_alloc.
#pragma once

#include <atomic>

extern std::atomic<int> gFailIn;
