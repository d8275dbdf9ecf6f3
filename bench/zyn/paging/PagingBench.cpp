// Fetching a finished unit of work of 10,000 and of 100,000 results of about 400 bytes of
// text through the in-process framework and the agent's get-resource table, 50 rows a
// fetch. Shows rows per second for both sizes and the cost of a result in the large unit
// over its cost in the small one: paging should cost the same per row however many wait.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "BenchRatio.h"
#include "OvtConfig.h"
#include "OvtDriver.h"
#include "TestAgentApplication.h"

namespace {

using ovt::OvtDriver;

constexpr int kResultsPerElement = 100;

void BM_FetchAllResults(benchmark::State& state) {
    const int results = static_cast<int>(state.range(0));
    auto app = std::make_unique<TestAgentApplication>();
    app->connect("QM1");
    app->setMaxRows(50);
    TestAgentApplication::ElementScript script;
    script.completeInProcess = false;
    app->setElementScript(script);
    ovt::resetConfig();
    auto driver = std::make_unique<OvtDriver>();
    if (!driver->start([&] {
            static char name[] = "zyn_paging_bench";
            static char* argv[] = {name, nullptr};
            return app->Process(1, argv);
        })) {
        state.SkipWithError("framework did not start");
        return;
    }
    // One result: an attribute of key 2 with a 384-byte value, 400 bytes of text in all.
    const std::vector<TestAgentApplication::Result> batch(
        kResultsPerElement,
        TestAgentApplication::Result{"Q", 1, "<2;0;1;" + std::string(384, 'x') + ";>"});
    const int elements = results / kResultsPerElement;
    long rows = 0;
    double seconds = 0;
    int luwid = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ++luwid;
        std::string list;
        for (int e = 1; e <= elements; ++e)
            list += "<80;0;3;Q" + std::to_string(e) + ";1;" + std::to_string(e) + ";>";
        driver->query("TPXGRCAC",
                      {OvtDriver::text("MGSYS", "QM1"), OvtDriver::integer("REQTYPE", 1),
                       OvtDriver::integer("LUWID", luwid), OvtDriver::text("ATTRBLOB", list)});
        for (int e = 1; e <= elements; ++e) app->complete(luwid, e, 0, 0, batch);
        state.ResumeTiming();

        auto begin = std::chrono::steady_clock::now();
        for (bool complete = false; !complete;) {
            ovt::DriverResult r = driver->query(
                "TPXGRCAC", {OvtDriver::text("MGSYS", "QM1"), OvtDriver::integer("REQTYPE", 3),
                             OvtDriver::integer("LUWID", luwid)});
            if (r.rows.empty()) break;
            rows += static_cast<long>(r.rows.size());
            complete = r.rows.back().number("rc") == 224;
        }
        const double fetch =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        state.SetIterationTime(fetch);
        seconds += fetch;
    }
    driver->stop();
    driver.reset();
    app.reset();
    state.counters["rows_per_s"] = benchmark::Counter(static_cast<double>(rows) / seconds);
}
BENCHMARK(BM_FetchAllResults)
    ->Arg(10000)
    ->Arg(100000)
    ->Iterations(2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return tpxbench::runWithRatios(
        argc, argv, {{"BM_FetchAllResults/100000", "BM_FetchAllResults/10000", 100000, 10000}});
}
