// Basic system services of the remote-agent framework (our own stand-in): environment,
// sleep, system name and framework mutexes. All calls are thread-safe.
#pragma once

#include <mutex>

// Value of the environment variable, else the default (which may be null).
const char* WUN1_GetEnv(const char* name, const char* defaultValue);

// Sleeps whole seconds through the replaceable sleep function.
void WUN1_Sleep(int seconds);

// Item 0: the system's node name into buffer (at most size-1 characters and a NUL).
// Returns non-zero on success; 0 for another item, a bad buffer or a failed lookup.
int WUN1_Info(int item, char* buffer, int size);

// A framework mutex; re-entrant for the thread that holds it.
struct WUN1_Lock {
    std::recursive_mutex mutex;
};
int WUN1_GetLock(WUN1_Lock* lock);
int WUN1_ReleaseLock(WUN1_Lock* lock);

namespace ovtsvc {
using SleepFunction = void (*)(int seconds);
// Installs the function WUN1_Sleep calls (null restores the real sleep); returns the
// previous one.
SleepFunction setSleepFunction(SleepFunction fn);
}  // namespace ovtsvc
