// A get of every queue of a simulated queue manager of 10,000 and of 100,000 local queues
// through the agent end to end: the submit row of the get table, the inquiry and its
// replies through the proxy tpxczvu1 and the queue manager's worker, and the fetch of every
// row through the paging table, in the in-process framework. Shows rows per second at both
// sizes, the cost of a queue in the large get over its cost in the small one, and the
// large get over the simulator's own time to answer the same inquiry through its API.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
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
// Codes of a fetch's status rows, and the LAST of a chunk that more chunks follow.
constexpr long long kNotComplete = 222;
constexpr long long kRowLimit = 223;
constexpr long long kComplete = 224;
constexpr long long kMoreChunks = 2;
// A loaded host may hold the agent up for a long while; only a get that sends nothing for
// this long counts as stalled.
constexpr int kStallSeconds = 300;
const std::string kQueues = "BENCH.Q*";

tpxbench::BenchSimClient& sim() {
    static tpxbench::BenchSimClient s(ZVSIMD_PATH, kQmgr);
    return s;
}

// The agent's application served by the in-process framework, connected to the queue
// manager, from the first benchmark that needs it until main ends it.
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

    // How a get ended: its queues (a result is one row, or its chunks up to the last), and
    // what stopped it when it did not complete.
    struct GetEnd {
        long rows = 0;
        std::string failure;
    };

    // Submits a get of every queue under the unit of work and fetches it to its end. A fetch
    // answers 222 (not complete) or 223 (row limit reached) when more is to come; any other
    // code but the data rows' 0 and the final 224 ends the get as a failure, and so does a
    // get that sends nothing new for kStallSeconds.
    GetEnd get(int luwid) {
        GetEnd end;
        auto fail = [&](const char* step, const ovt::DriverResult& r) {
            char text[256];
            if (!r.outcome.ok() || r.rows.empty()) {
                std::snprintf(text, sizeof text, "%s after %ld rows: no row (status %d %s)", step,
                              end.rows, static_cast<int>(r.outcome.status),
                              r.outcome.message.c_str());
            } else {
                const ovt::DriverRow& row = r.rows.back();
                std::snprintf(text, sizeof text, "%s after %ld rows: rc %lld reason %lld", step,
                              end.rows, row.number("rc"), row.number("reason"));
            }
            end.failure = text;
            return end;
        };
        const std::string list =
            "<80;0;" + std::to_string(kQueues.size()) + ";" + kQueues + ";5;1;>";
        ovt::DriverResult submit = driver->query(
            "TPXGRCAC", {OvtDriver::text("MGSYS", kQmgr), OvtDriver::integer("REQTYPE", 1),
                         OvtDriver::integer("LUWID", luwid), OvtDriver::text("ATTRBLOB", list)});
        if (!submit.outcome.ok() || submit.rows.empty() || submit.rows[0].number("rc") != 0)
            return fail("submit", submit);
        auto progress = std::chrono::steady_clock::now();
        for (;;) {
            ovt::DriverResult r = driver->query(
                "TPXGRCAC", {OvtDriver::text("MGSYS", kQmgr), OvtDriver::integer("REQTYPE", 3),
                             OvtDriver::integer("LUWID", luwid)});
            if (!r.outcome.ok() || r.rows.empty()) return fail("fetch", r);
            for (const ovt::DriverRow& row : r.rows) {
                const long long rc = row.number("rc");
                if (rc == kComplete) return end;
                if (rc == 0) {
                    if (row.number("last") != kMoreChunks) ++end.rows;
                } else if (rc != kNotComplete && rc != kRowLimit) {
                    ovt::DriverResult one;
                    one.rows.push_back(row);
                    return fail("fetch", one);
                }
            }
            if (r.rows.size() > 1) {
                progress = std::chrono::steady_clock::now();
            } else if (std::chrono::steady_clock::now() - progress >
                       std::chrono::seconds(kStallSeconds)) {
                return fail("nothing new for a while; fetch", r);
            }
        }
    }
};

// Ended by main before the program exits: its queue manager's worker must not outlive the
// statics that the agent's code makes on first use.
std::unique_ptr<Agent>& agentHolder() {
    static std::unique_ptr<Agent> a;
    return a;
}

Agent& agent() {
    if (!agentHolder()) agentHolder() = std::make_unique<Agent>();
    return *agentHolder();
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
        Agent::GetEnd got = a.get(++luwid);
        if (got.failure.empty() && got.rows != queues)
            got.failure = "complete after " + std::to_string(got.rows) + " rows";
        if (!got.failure.empty()) {
            const std::string message = "the get failed or missed queues: " + got.failure;
            std::fprintf(stderr, "%s\n", message.c_str());
            state.SkipWithError(message.c_str());
            return;
        }
        rows += got.rows;
    }
    state.counters["rows_per_s"] =
        benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_AgentGetAllQueues)
    ->Arg(10000)
    ->Arg(100000)
    ->Iterations(1)
    ->UseRealTime()  // rows per second of the clock: the work is on the agent's threads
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
    const int rc = tpxbench::runWithRatios(
        argc, argv,
        {{"BM_AgentGetAllQueues/100000", "BM_AgentGetAllQueues/10000", 100000, 10000},
         {"BM_AgentGetAllQueues/100000", "BM_SimInquireAllQueues/100000"}});
    agentHolder().reset();
    return rc;
}
