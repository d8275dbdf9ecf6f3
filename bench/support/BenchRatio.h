// A console reporter that, after the usual table, prints for each pair of benchmarks given
// the cost of ours over the cost of its reference (real time), so one run shows how the
// system's code compares with a plain counterpart measured beside it. With
// --benchmark_repetitions the ratio is that of the medians. Colours only on a terminal.
// Used from the benchmark's main thread.
#pragma once

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace tpxbench {

// One comparison. A benchmark is named by its name and arguments ("BM_Get/4096"), without
// its thread count, time type or iteration count. The counts divide each time first, for a
// cost per object when the two runs handle different numbers of objects.
struct RatioPair {
    std::string ours;
    std::string reference;
    double oursCount = 1;
    double referenceCount = 1;
};
using RatioPairs = std::vector<RatioPair>;

class RatioReporter : public benchmark::ConsoleReporter {
  public:
    explicit RatioReporter(RatioPairs pairs)
        : ConsoleReporter(::isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular),
          pairs_(std::move(pairs)) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.run_type != Run::RT_Iteration && !median) continue;
            std::string name = run.run_name.function_name;
            if (!run.run_name.args.empty()) name += "/" + run.run_name.args;
            // A repetition counts until the median of the repetitions arrives.
            if (median || medians_.count(name) == 0) times_[name] = run.GetAdjustedRealTime();
            if (median) medians_.insert(name);
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        std::ostream& out = GetOutputStream();
        for (const RatioPair& p : pairs_) {
            auto ours = times_.find(p.ours);
            auto reference = times_.find(p.reference);
            if (ours == times_.end() || reference == times_.end() || reference->second <= 0)
                continue;
            const bool perObject = p.oursCount != 1 || p.referenceCount != 1;
            const double ratio =
                (ours->second / p.oursCount) / (reference->second / p.referenceCount);
            char line[64];
            std::snprintf(line, sizeof line, " = %.2f", ratio);
            out << "ratio " << p.ours << " / " << p.reference << (perObject ? " per object" : "")
                << line << "\n";
        }
        out.flush();
    }

  private:
    RatioPairs pairs_;
    std::map<std::string, double> times_;
    std::set<std::string> medians_;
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
