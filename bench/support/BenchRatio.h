// A console reporter that, after the usual table, prints the ratio of each pair of
// benchmarks given (measured / baseline, by real time), so one run shows how the system's
// classes compare with their plain C++ counterparts. Used from the benchmark's main thread.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace tpxbench {

using RatioPairs = std::vector<std::pair<std::string, std::string>>;  // (measured, baseline)

class RatioReporter : public benchmark::ConsoleReporter {
  public:
    explicit RatioReporter(RatioPairs pairs) : pairs_(std::move(pairs)) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (!run.error_occurred) times_[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        for (const auto& [measured, baseline] : pairs_) {
            auto m = times_.find(measured);
            auto b = times_.find(baseline);
            if (m == times_.end() || b == times_.end() || b->second <= 0) continue;
            std::printf("ratio %s / %s = %.2f\n", measured.c_str(), baseline.c_str(),
                        m->second / b->second);
        }
    }

  private:
    RatioPairs pairs_;
    std::map<std::string, double> times_;
};

// The body of a benchmark program's main: runs the selected benchmarks and prints the ratios.
inline int runWithRatios(int argc, char** argv, RatioPairs pairs) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter(std::move(pairs));
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

}  // namespace tpxbench
