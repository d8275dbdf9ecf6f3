// CMLock against std::shared_mutex: uncontended shared and exclusive get/release on a thread
// that has its thread object (so the deadlock bookkeeping runs), and eight threads on one
// lock. The last lines give each CMLock time as a multiple of the std::shared_mutex time.
#include <benchmark/benchmark.h>

#include <shared_mutex>

#include "BenchRatio.h"
#include "CMConfigEnvironment.h"
#include "CMLock.h"
#include "CMRecoveryFrame.h"

namespace {

CMConfigEnvironment& environment() {
    static CMConfigEnvironment* env = new CMConfigEnvironment;
    return *env;
}

CMLock gLock;
std::shared_mutex gMutex;

template <_LockRequestType Type>
void BM_CMLock(benchmark::State& state) {
    environment();
    // Inside a frame the thread has its object in the thread table, as framework threads do.
    CMRecoveryFrame::closing("BENCH", "lock", [&] {
        for (auto _ : state) {
            gLock.get(Type, ZYN_LOCK_WAIT);
            gLock.release(Type);
        }
    });
}

template <bool Shared>
void BM_SharedMutex(benchmark::State& state) {
    for (auto _ : state) {
        if constexpr (Shared) {
            gMutex.lock_shared();
            gMutex.unlock_shared();
        } else {
            gMutex.lock();
            gMutex.unlock();
        }
    }
}

BENCHMARK(BM_CMLock<ZYN_LOCK_SHARED>)->Name("CMLock/shared");
BENCHMARK(BM_SharedMutex<true>)->Name("std::shared_mutex/shared");
BENCHMARK(BM_CMLock<ZYN_LOCK_EXCLUSIVE>)->Name("CMLock/exclusive");
BENCHMARK(BM_SharedMutex<false>)->Name("std::shared_mutex/exclusive");
BENCHMARK(BM_CMLock<ZYN_LOCK_SHARED>)->Name("CMLock/shared/8threads")->Threads(8)->UseRealTime();
BENCHMARK(BM_SharedMutex<true>)
    ->Name("std::shared_mutex/shared/8threads")
    ->Threads(8)
    ->UseRealTime();
BENCHMARK(BM_CMLock<ZYN_LOCK_EXCLUSIVE>)
    ->Name("CMLock/exclusive/8threads")
    ->Threads(8)
    ->UseRealTime();
BENCHMARK(BM_SharedMutex<false>)
    ->Name("std::shared_mutex/exclusive/8threads")
    ->Threads(8)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    return tpxbench::runWithRatios(
        argc, argv,
        {{"CMLock/shared", "std::shared_mutex/shared"},
         {"CMLock/exclusive", "std::shared_mutex/exclusive"},
         {"CMLock/shared/8threads", "std::shared_mutex/shared/8threads"},
         {"CMLock/exclusive/8threads", "std::shared_mutex/exclusive/8threads"}});
}
