/*
 * Passes handle releases on to one replaceable function held in an atomic pointer.
 */
#include "YOV1.h"

#include <atomic>

namespace {
std::atomic<ovtsvc::DropFunction> dropFunction{nullptr};
}

void YOV1_Drop(unsigned long handle) {
    // One load serves test and call, so a concurrent removal cannot make fn null in between.
    if (ovtsvc::DropFunction fn = dropFunction.load()) fn(handle);
}

namespace ovtsvc {
DropFunction setDropFunction(DropFunction fn) {
    return dropFunction.exchange(fn);
}
}  // namespace ovtsvc
