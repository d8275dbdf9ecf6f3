// Fetching a finished unit of work of 10,000 and of 100,000 results of 400 bytes of text
// through the in-process framework, 50 rows a fetch. Prints rows per second for both sizes
// and their ratio: paging should cost the same per row however many results wait.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "CMConfigEnvironment.h"
#include "OvtConfig.h"
#include "OvtDriver.h"
#include "PagingFakes.h"
#include "PagingTables.h"

namespace {

using ovt::OvtDriver;

constexpr int kResultsPerElement = 100;

class QuietEnvironment : public CMConfigEnvironment {
  public:
    int startQuiesce(CMReturnCode&) override { return 1; }
};

std::map<long, double> rowsPerSecond;

void BM_FetchAllResults(benchmark::State& state) {
    const int results = static_cast<int>(state.range(0));
    QuietEnvironment environment;
    paging_test::FakeHost host;
    host.connect("QM1");
    host.setMaxRows(50);
    ovt::resetConfig();
    paging_test::useHost(&host);
    OVT_RegisterAgentLoader(&paging_test::loadTables);
    OvtDriver driver;
    if (!driver.start()) {
        state.SkipWithError("framework did not start");
        return;
    }
    const std::string text(400, 'x');
    long rows = 0;
    double seconds = 0;
    int luwid = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ++luwid;
        std::string corrids;
        for (int e = 0; e < results / kResultsPerElement; ++e) corrids += std::to_string(e) + " ";
        driver.query("TPXGRCAC",
                     {OvtDriver::text("MGSYS", "QM1"), OvtDriver::integer("REQTYPE", 1),
                      OvtDriver::integer("LUWID", luwid), OvtDriver::text("ATTRBLOB", corrids)});
        paging_test::FakeSet* set = host.set(ZynPagingTable::Get, luwid);
        for (int e = 0; e < set->elementCount(); ++e) {
            for (int r = 0; r < kResultsPerElement; ++r) set->at(e).addResult(text, 1);
            set->at(e).complete();
        }
        state.ResumeTiming();

        auto begin = std::chrono::steady_clock::now();
        for (bool complete = false; !complete;) {
            ovt::DriverResult r = driver.query(
                "TPXGRCAC", {OvtDriver::text("MGSYS", "QM1"), OvtDriver::integer("REQTYPE", 3),
                             OvtDriver::integer("LUWID", luwid)});
            if (r.rows.empty()) break;
            rows += static_cast<long>(r.rows.size());
            complete = r.rows.back().number("rc") == 224;
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    }
    driver.stop();
    state.counters["rows_per_s"] = benchmark::Counter(static_cast<double>(rows) / seconds);
    rowsPerSecond[results] = static_cast<double>(rows) / seconds;
}
BENCHMARK(BM_FetchAllResults)
    ->Arg(10000)
    ->Arg(100000)
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (rowsPerSecond.count(10000) != 0 && rowsPerSecond.count(100000) != 0) {
        std::printf("fetch 10000 results:  %.0f rows/s\n", rowsPerSecond[10000]);
        std::printf("fetch 100000 results: %.0f rows/s\n", rowsPerSecond[100000]);
        std::printf("ratio (100000 / 10000): %.2f\n", rowsPerSecond[100000] / rowsPerSecond[10000]);
    }
    return 0;
}
