// The whole agent as a user drives it: ovtctl against the running tpxrca on the simulated
// host of the end-to-end tests, with QM1 connected. An inquiry of one queue, from the submit
// row of its get to its reply row from the fetch, beside the same inquiry made directly
// through the simulator's API library; and a get of 10,000 and of 100,000 queues, every row
// fetched through the paging table: rows per second at both sizes, and the cost of a queue in
// the large get over its cost in the small one. Beside them, as the proxy's benchmark has it,
// one API call through the agent's pipe link against a raw pipe ping-pong of its bytes.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "AgentHostTest.h"
#include "BenchPipeLink.h"
#include "BenchRatio.h"
#include "BenchSimClient.h"

namespace {

using tpxtest::describe;
using tpxtest::num;
using tpxtest::Row;

const char* const kQmgr = "QM1";
const std::string kQueues = "BENCH.Q*";
const std::string kOneQueue = "BENCH.Q000000";
// The longest an ovtctl run may take before the watchdog ends it (the brief run takes seconds).
constexpr auto kRunLimit = std::chrono::minutes(4);

// Ends the ovtctl runs of this program that outlast their limit, so that a request the agent
// never answers fails its benchmark instead of hanging the program with every process of the
// host still running. Armed by the main thread around each run; its own thread does the rest.
class Watchdog {
  public:
    Watchdog() : thread_([this] { watch(); }) {}
    ~Watchdog() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        changed_.notify_one();
        thread_.join();
    }
    void arm() {
        std::lock_guard<std::mutex> lock(mutex_);
        armed_ = true;
        fired_ = false;
        deadline_ = std::chrono::steady_clock::now() + kRunLimit;
        changed_.notify_one();
    }
    // Whether the run since arm() was ended by the watchdog.
    bool disarm() {
        std::lock_guard<std::mutex> lock(mutex_);
        armed_ = false;
        return fired_;
    }

  private:
    void watch() {
        std::unique_lock<std::mutex> lock(mutex_);
        while (!stop_) {
            if (!armed_) {
                changed_.wait(lock);
            } else if (changed_.wait_until(lock, deadline_) == std::cv_status::timeout && armed_ &&
                       std::chrono::steady_clock::now() >= deadline_) {
                fired_ = true;
                armed_ = false;
                killOurOvtctls();
            }
        }
    }
    static void killOurOvtctls() {
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator("/proc", ec)) {
            // "pid (comm) state ppid ..."
            std::string stat = tpxtest::readFile(e.path() / "stat");
            std::size_t open = stat.find('('), close = stat.rfind(')');
            if (open == std::string::npos || close == std::string::npos) continue;
            if (stat.substr(open + 1, close - open - 1) != "ovtctl") continue;
            if (std::atol(stat.c_str() + close + 4) != ::getpid()) continue;
            ::kill(std::atoi(stat.c_str()), SIGKILL);
        }
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::chrono::steady_clock::time_point deadline_;
    bool armed_ = false;
    bool fired_ = false;
    bool stop_ = false;
    std::thread thread_;
};

// The rows a get brought, or what ended it otherwise.
struct GetEnd {
    long rows = 0;
    std::string failure;
};

// The end-to-end tests' host for the whole program: the simulated host, tpxrca on it with
// QM1 connected, and a connection of our own to QM1 through the API library. A failed step
// is a failure of the fixture, printed at once; the traces of every process are printed when
// the host ends after one.
class Host : public tpxtest::AgentHostTest {
  public:
    Host() {
        SetUp();
        if (!HasFatalFailure()) startTpxrca();
        if (!HasFatalFailure()) {
            Row connected = systemCommand(2, kQmgr);
            if (num(connected, "rc") != 0)
                fail("the connect row of " + std::string(kQmgr) + ": " + describe({connected}));
        }
        if (!HasFailure()) {
            ::setenv("ZEV_ZVS_INI_LOCATION", (host_ + "/zvs.ini").c_str(), 1);
            sim = std::make_unique<tpxbench::BenchSimConnection>(kQmgr);
            if (!sim->connected) fail("no connection to QM1 through the API library");
        }
    }
    ~Host() override {
        sim.reset();
        TearDown();
    }
    void TestBody() override {}

    // What failed so far, empty when nothing did.
    std::string failure() const {
        std::string out;
        const ::testing::TestResult& r = ::testing::UnitTest::GetInstance()->ad_hoc_test_result();
        for (int i = 0; i < r.total_part_count(); ++i)
            if (r.GetTestPartResult(i).failed())
                out += std::string(out.empty() ? "" : "; ") + r.GetTestPartResult(i).message();
        return out;
    }

    // Local queues BENCH.Q000000 on until `want` exist on QM1.
    void defineQueues(int want) {
        if (!sim->defineQueues(want))
            fail("QM1 did not answer after the definition of " + std::to_string(want) + " queues");
    }

    void fail(const std::string& what) { ADD_FAILURE() << what; }

    // A get of the queues of the name under a new unit of work, submitted and fetched to its
    // end by two runs of ovtctl.
    GetEnd get(const std::string& name) {
        const std::string unit = "LUWID:i=" + std::to_string(++luwid_);
        const std::string list = "<80;0;" + std::to_string(name.size()) + ";" + name + ";5;1;>";
        GetEnd end;
        Run submit = run({"--json", "query", "TPXGRCAC", "REQTYPE:i=1", unit,
                          "MGSYS=" + std::string(kQmgr), "ATTRBLOB=" + list});
        Row accepted = tpxtest::parseJsonRow(submit.out);
        if (submit.status != 0 || num(accepted, "rc") != 0) {
            end.failure = "the submit of " + unit + " was not accepted (ovtctl status " +
                          std::to_string(submit.status) + "): " + describe({accepted}) + submit.err;
            return end;
        }
        // A pause of a millisecond after each answer of "more pending", and fetches enough
        // for 100,000 rows, 50 at a time, even while the queue manager is slow to answer.
        fetched_ = run({"--json", "--wait", "1", "--max", "100000", "fetch", "TPXGRCAC",
                        "REQTYPE:i=3", unit, "MGSYS=" + std::string(kQmgr)});
        fetchUnit_ = unit;
        return end;
    }

    // Counts the data rows of the last fetch; its failure names the row that ended it
    // otherwise than complete, or the first error row.
    GetEnd countFetched() {
        GetEnd end;
        std::vector<std::string> lines = tpxtest::lines(fetched_.out);
        Row last;
        for (const std::string& l : lines) {
            Row r = tpxtest::parseJsonRow(l);
            const long rc = num(r, "rc");
            if (rc == 0) {
                ++end.rows;
            } else if (rc != 222 && rc != 223 && rc != 224 && end.failure.empty()) {
                end.failure = "the fetch of " + fetchUnit_ + " brought an error row after " +
                              std::to_string(end.rows) + " rows: " + describe({r});
            }
            last = r;
        }
        if (end.failure.empty() && (fetched_.status != 0 || num(last, "rc") != 224))
            end.failure = "the fetch of " + fetchUnit_ + " did not complete after " +
                          std::to_string(end.rows) + " rows (ovtctl status " +
                          std::to_string(fetched_.status) + "), its last row: " + describe({last}) +
                          fetched_.err;
        return end;
    }

    std::unique_ptr<tpxbench::BenchSimConnection> sim;

  private:
    Run run(const std::vector<std::string>& args) {
        watchdog_.arm();
        Run r = ovtctl(args);
        if (watchdog_.disarm())
            r.err += "ovtctl ended after " +
                     std::to_string(
                         std::chrono::duration_cast<std::chrono::seconds>(kRunLimit).count()) +
                     " s without an answer\n";
        return r;
    }

    Watchdog watchdog_;
    int luwid_ = 0;
    Run fetched_{};
    std::string fetchUnit_;
};

std::unique_ptr<Host> host;

// The host, made at the first call, with the queues; null after a failure, this one's or an
// earlier one's, which ends the benchmark.
Host* ready(benchmark::State& state, int queues) {
    if (!host) host = std::make_unique<Host>();
    if (host->failure().empty()) host->defineQueues(queues);
    const std::string failure = host->failure();
    if (failure.empty()) return host.get();
    state.SkipWithError(failure.c_str());
    return nullptr;
}

void skip(benchmark::State& state, const std::string& failure) {
    host->fail(failure);
    state.SkipWithError(failure.c_str());
}

void BM_AgentInquireQueue(benchmark::State& state) {
    Host* h = ready(state, 1);
    if (h == nullptr) return;
    for (auto _ : state) {
        GetEnd got = h->get(kOneQueue);
        state.PauseTiming();
        if (got.failure.empty()) got = h->countFetched();
        if (got.failure.empty() && got.rows != 1)
            got.failure =
                "the get of " + kOneQueue + " brought " + std::to_string(got.rows) + " rows, not 1";
        state.ResumeTiming();
        if (!got.failure.empty()) return skip(state, got.failure);
    }
}
// A fixed count, also in a brief run: the queue manager's worker sleeps a second after a
// cycle that found no reply yet, which a few inquiries in every hundred meet.
BENCHMARK(BM_AgentInquireQueue)->Iterations(40)->UseRealTime()->Unit(benchmark::kMillisecond);

// The same inquiry put to QM1's command queue and its reply got, on a connection made once.
void BM_SimInquireQueue(benchmark::State& state) {
    Host* h = ready(state, 1);
    if (h == nullptr) return;
    for (auto _ : state) {
        if (h->sim->inquireAll(kOneQueue) != 1) return skip(state, "no reply to the inquiry");
    }
}
BENCHMARK(BM_SimInquireQueue)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_AgentGetAllQueues(benchmark::State& state) {
    const int queues = static_cast<int>(state.range(0));
    Host* h = ready(state, queues);
    if (h == nullptr) return;
    long rows = 0;
    for (auto _ : state) {
        GetEnd got = h->get(kQueues);
        state.PauseTiming();
        if (got.failure.empty()) got = h->countFetched();
        if (got.failure.empty() && got.rows != queues) {
            const int64_t held = h->sim->inquireAll(kQueues);
            got.failure = "the get of " + std::to_string(queues) + " queues brought " +
                          std::to_string(got.rows) + " rows; QM1 answers " + std::to_string(held) +
                          " replies to the same inquiry";
        }
        state.ResumeTiming();
        if (!got.failure.empty()) return skip(state, got.failure);
        rows += got.rows;
    }
    state.counters["rows_per_s"] =
        benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kIsRate);
}
// The small get five times: a get meets the worker's one-second sleeps a few times, which
// weighs more in a get of a second than in one of many.
BENCHMARK(BM_AgentGetAllQueues)
    ->Arg(10000)
    ->Iterations(5)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AgentGetAllQueues)
    ->Arg(100000)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

using tpxbench::BM_RawPingPong_Inq;
using tpxbench::BM_StubProxy_Inq;
BENCHMARK(BM_RawPingPong_Inq);
BENCHMARK(BM_StubProxy_Inq);

}  // namespace

int main(int argc, char** argv) {
    const int status = tpxbench::runWithRatios(
        argc, argv,
        {{"BM_AgentInquireQueue", "BM_SimInquireQueue"},
         {"BM_AgentGetAllQueues/100000", "BM_AgentGetAllQueues/10000", 100000, 10000},
         {"BM_StubProxy_Inq", "BM_RawPingPong_Inq"}});
    host.reset();  // ends every process of the host, printing their traces after a failure
    if (::testing::UnitTest::GetInstance()->ad_hoc_test_result().Failed()) return 1;
    return status;
}
