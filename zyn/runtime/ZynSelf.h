// Private to the runtime: the calling thread's id, read once per thread and then kept.
#pragma once

#include <pthread.h>

namespace zyn_runtime {

inline pthread_t self() {
    // A running thread's id is never 0; a forked child keeps its parent thread's id.
    static thread_local pthread_t id{};
    if (id == pthread_t{}) id = pthread_self();
    return id;
}

}  // namespace zyn_runtime
