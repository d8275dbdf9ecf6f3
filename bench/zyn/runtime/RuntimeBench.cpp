// Side-by-side costs of the runtime's building blocks against their plain C++ forms.
// Each pair runs in the same program; the summary at the end prints the ratio of each pair.
#include <benchmark/benchmark.h>

#include "BenchRatio.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "CMConfigEnvironment.h"
#include "CMException.h"
#include "CMMemoryManager.h"
#include "CMMutex.h"
#include "CMRecoveryFrame.h"
#include "VOK1.h"

namespace {

struct Managed : CMMemoryManager {
    long payload[6] = {};
};

struct Plain {
    virtual ~Plain() = default;
    long payload[6] = {};
};

void BM_ClassAllocation(benchmark::State& state) {
    for (auto _ : state) {
        Managed* p = new Managed;
        benchmark::DoNotOptimize(p);
        delete p;
    }
}
BENCHMARK(BM_ClassAllocation);

void BM_GlobalAllocation(benchmark::State& state) {
    for (auto _ : state) {
        Plain* p = new Plain;
        benchmark::DoNotOptimize(p);
        delete p;
    }
}
BENCHMARK(BM_GlobalAllocation);

void BM_CMMutexGetRelease(benchmark::State& state) {
    CMMutex mutex;
    for (auto _ : state) {
        mutex.get();
        mutex.release();
    }
}
BENCHMARK(BM_CMMutexGetRelease);

void BM_RecursiveMutexLockUnlock(benchmark::State& state) {
    std::recursive_mutex mutex;
    for (auto _ : state) {
        mutex.lock();
        mutex.unlock();
    }
}
BENCHMARK(BM_RecursiveMutexLockUnlock);

// The process's environment for the recovery frames; a recoverable exception never quiesces.
class BenchEnvironment : public CMConfigEnvironment {
  public:
    int startQuiesce(CMReturnCode&) override { return 1; }
};

// A raise caught by a closing frame, display of the exception included.
void BM_RecoveryFrameRaise(benchmark::State& state) {
    static BenchEnvironment* env = new BenchEnvironment;
    benchmark::DoNotOptimize(env);
    const CMException exception(CMReturnCode::ZYN_RC_DeadlockAverted, 1, 0);
    for (auto _ : state) {
        bool done =
            CMRecoveryFrame::closing("BENCH", "raise", [&] { CMRecoveryFrame::raise(exception); });
        benchmark::DoNotOptimize(done);
    }
}
BENCHMARK(BM_RecoveryFrameRaise);

struct PlainCarrier {
    unsigned code;
};

[[gnu::noinline]] void throwPlain(unsigned code) {
    throw PlainCarrier{code};
}

void BM_CppThrowCatch(benchmark::State& state) {
    for (auto _ : state) {
        bool done = true;
        try {
            throwPlain(6157);
        } catch (const PlainCarrier& c) {
            done = c.code == 0;
        }
        benchmark::DoNotOptimize(done);
    }
}
BENCHMARK(BM_CppThrowCatch);

// Pairs whose ratio the summary prints: (measured, baseline).
const tpxbench::RatioPairs kPairs = {
    {"BM_ClassAllocation", "BM_GlobalAllocation"},
    {"BM_CMMutexGetRelease", "BM_RecursiveMutexLockUnlock"},
    {"BM_RecoveryFrameRaise", "BM_CppThrowCatch"},
};

}  // namespace

int main(int argc, char** argv) {
    // The frames' exception display writes trace lines; keep them off the terminal.
    if (std::getenv("OVT_TRACE_FILE") == nullptr) ::setenv("OVT_TRACE_FILE", "/dev/null", 1);
    ovtsvc::reloadTraceSettings();
    return tpxbench::runWithRatios(argc, argv, kPairs);
}
