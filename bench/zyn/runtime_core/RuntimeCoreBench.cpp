// CMLock against std::shared_mutex: uncontended shared and exclusive get/release on a thread
// that has its thread object (so the deadlock bookkeeping runs), and eight threads on one
// lock. The last lines give each CMLock time as a multiple of the std::shared_mutex time.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <set>
#include <shared_mutex>
#include <string>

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

// Console output plus the ratio of each CMLock run to its std::shared_mutex counterpart.
// With --benchmark_repetitions the ratio is that of the medians (the host may be busy).
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(std::vector<Run> const& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (Run const& run : runs) {
            bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.run_type != Run::RT_Iteration && !median) continue;
            std::string name = run.run_name.str();
            auto slash = name.find("/threads:");
            if (slash != std::string::npos) name = name.substr(0, slash);
            if (median || m_medians.count(name) == 0) m_times[name] = run.GetAdjustedRealTime();
            if (median) m_medians.insert(name);
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        for (auto const& [name, time] : m_times) {
            if (name.rfind("CMLock/", 0) != 0) continue;
            auto other = m_times.find("std::shared_mutex/" + name.substr(7));
            if (other == m_times.end() || other->second <= 0) continue;
            std::printf("ratio %-28s CMLock / std::shared_mutex = %.2f\n", name.c_str() + 7,
                        time / other->second);
        }
    }

  private:
    std::map<std::string, double> m_times;
    std::set<std::string> m_medians;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
