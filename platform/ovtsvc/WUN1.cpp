/*
 * Thin wrappers over the C library and the standard library, with one piece of shared state: an
 * atomic function pointer that each sleep goes through.
 */
#include "WUN1.h"

#include <sys/utsname.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

void realSleep(int seconds) {
    // Zero or a negative count returns at once.
    if (seconds > 0) std::this_thread::sleep_for(std::chrono::seconds(seconds));
}

std::atomic<ovtsvc::SleepFunction> sleepFunction{&realSleep};

}  // namespace

const char* WUN1_GetEnv(const char* name, const char* defaultValue) {
    if (name == nullptr) return defaultValue;
    const char* value = std::getenv(name);
    return value != nullptr ? value : defaultValue;
}

void WUN1_Sleep(int seconds) {
    sleepFunction.load()(seconds);
}

int WUN1_Info(int item, char* buffer, int size) {
    if (item != 0 || buffer == nullptr || size <= 0) return 0;
    buffer[0] = '\0';
    struct utsname names;
    if (::uname(&names) != 0) return 0;
    std::size_t n = std::strlen(names.nodename);
    // A name that does not fit is cut, not refused: with size 4, "agent" gives "age" and the
    // result is still 1.
    if (n >= static_cast<std::size_t>(size)) n = static_cast<std::size_t>(size) - 1;
    std::memcpy(buffer, names.nodename, n);
    buffer[n] = '\0';
    return n > 0 ? 1 : 0;
}

int WUN1_GetLock(WUN1_Lock* lock) {
    if (lock == nullptr) return 1;
    lock->mutex.lock();
    return 0;
}

int WUN1_ReleaseLock(WUN1_Lock* lock) {
    if (lock == nullptr) return 1;
    lock->mutex.unlock();
    return 0;
}

namespace ovtsvc {

SleepFunction setSleepFunction(SleepFunction fn) {
    // Null is replaced here, so the pointer is never null and WUN1_Sleep can call it untested.
    return sleepFunction.exchange(fn != nullptr ? fn : &realSleep);
}

}  // namespace ovtsvc
