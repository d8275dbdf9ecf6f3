// A get of every queue of a simulated queue manager of 10,000 and of 100,000 local queues
// through the agent end to end: the submit row of the get table, the inquiry and its
// replies through the proxy tpxczvu1 and the queue manager's worker, and the fetch of every
// row through the paging table, in the in-process framework. Shows rows per second at both
// sizes, the cost of a queue in the large get over its cost in the small one, and the
// large get over the simulator's own time to answer the same inquiry through its API.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

#include "BenchRatio.h"
#include "BenchSimClient.h"
#include "CMAgentZVApplication.h"
#include "CMAgentZVLog.h"
#include "OvtConfig.h"
#include "OvtDriver.h"

namespace {

using ovt::OvtDriver;

const char* const kQmgr = "BENCH";
const std::string kQueues = "BENCH.Q*";

tpxbench::BenchSimClient& sim() {
    static tpxbench::BenchSimClient s(ZVSIMD_PATH, kQmgr);
    return s;
}

// The agent's application served by the in-process framework, connected to the queue
// manager, for the whole program.
struct Agent {
    std::string root = sim().qm.root;
    std::unique_ptr<OvtDriver> driver;
    bool connected = false;

    Agent() {
        ::setenv("PATH", (std::string(TPXBIN_DIR) + ":" + std::getenv("PATH")).c_str(), 1);
        ::setenv("TPX_ZV_LOG_NAME", (root + "/audit").c_str(), 1);
        ::setenv("OVT_TRACE_FILE", (root + "/trace").c_str(), 1);  // a line for every reply
        Logger = new CMAgentZVLog;
        pApplication = new CMAgentZVApplication;
        ovt::resetConfig();
        driver = std::make_unique<OvtDriver>();
        if (!driver->start([] {
                static char name[] = "tpx_agent_get_bench";
                static char* argv[] = {name, nullptr};
                return pApplication->Process(1, argv);
            }))
            return;
        ovt::DriverResult r = driver->query(
            "TPXSRCA", {OvtDriver::integer("CMDTYPE", 2), OvtDriver::text("MGSYS", kQmgr)});
        connected = r.outcome.ok() && !r.rows.empty() && r.rows[0].number("rc") == 0;
    }
    ~Agent() {
        driver->stop();
        driver.reset();
        ovt::resetConfig();
        delete pApplication;
        pApplication = nullptr;
        delete Logger;
        Logger = nullptr;
    }

    // Submits a get of every queue under the unit of work and fetches it to its end; the
    // data rows, -1 when the submit or a fetch failed.
    long get(int luwid) {
        const std::string list =
            "<80;0;" + std::to_string(kQueues.size()) + ";" + kQueues + ";5;1;>";
        ovt::DriverResult submit = driver->query(
            "TPXGRCAC", {OvtDriver::text("MGSYS", kQmgr), OvtDriver::integer("REQTYPE", 1),
                         OvtDriver::integer("LUWID", luwid), OvtDriver::text("ATTRBLOB", list)});
        if (!submit.outcome.ok() || submit.rows.empty() || submit.rows[0].number("rc") != 0)
            return -1;
        long rows = 0;
        for (;;) {
            ovt::DriverResult r = driver->query(
                "TPXGRCAC", {OvtDriver::text("MGSYS", kQmgr), OvtDriver::integer("REQTYPE", 3),
                             OvtDriver::integer("LUWID", luwid)});
            if (!r.outcome.ok() || r.rows.empty()) return -1;
            for (const ovt::DriverRow& row : r.rows) {
                const long long rc = row.number("rc");
                if (rc == 224) return rows;
                if (rc == 0) {
                    ++rows;
                } else if (rc != 222) {
                    return -1;
                }
            }
        }
    }
};

Agent& agent() {
    static Agent a;
    return a;
}

void BM_AgentGetAllQueues(benchmark::State& state) {
    const int queues = static_cast<int>(state.range(0));
    sim().defineQueues(queues);
    Agent& a = agent();
    if (!a.connected) {
        state.SkipWithError("the agent did not connect");
        return;
    }
    static int luwid = 0;
    long rows = 0;
    for (auto _ : state) {
        long got = a.get(++luwid);
        if (got != queues) {
            state.SkipWithError("the get failed or missed queues");
            return;
        }
        rows += got;
    }
    state.counters["rows_per_s"] =
        benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_AgentGetAllQueues)
    ->Arg(10000)
    ->Arg(100000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// The simulator answering the same inquiry through its API library.
void BM_SimInquireAllQueues(benchmark::State& state) {
    sim().defineQueues(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        if (sim().inquireAll(kQueues) < 0) {
            state.SkipWithError("no reply");
            return;
        }
    }
}
BENCHMARK(BM_SimInquireAllQueues)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return tpxbench::runWithRatios(
        argc, argv,
        {{"BM_AgentGetAllQueues/100000", "BM_AgentGetAllQueues/10000", 100000, 10000},
         {"BM_AgentGetAllQueues/100000", "BM_SimInquireAllQueues/100000"}});
}
