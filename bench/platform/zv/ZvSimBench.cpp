// Throughput of the simulated queue manager through the API library: put-and-get round
// trips against the same bytes sent to an echoing thread over a socket and back, and one
// inquiry answering every object of a queue manager of 100,000 queues against one of 10,000
// (per object: the larger should cost no more an object).
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "BenchRatio.h"
#include "BenchSimClient.h"
#include "ZvSimControl.h"
#include "ZvSimPaths.h"
#include "zvapi.h"

namespace {

using tpxbench::md0;

// One daemon in a temporary installation for the whole program.
tpxbench::BenchSimClient& sim() {
    static tpxbench::BenchSimClient s(ZVSIMD_PATH, "BENCH");
    return s;
}

void BM_PutGetRoundTrip(benchmark::State& state) {
    tpxbench::BenchSimClient& s = sim();
    std::string data(static_cast<size_t>(state.range(0)), 'x'), buf(data.size() + 64, '\0');
    for (auto _ : state) {
        s.put(s.replyQ, data, false);
        ZVMD md = md0();
        ZVGMO gmo;
        std::memset(&gmo, 0, sizeof gmo);
        std::memcpy(gmo.StrucId, "GMO ", 4);
        gmo.Version = 1;
        gmo.Options = 0x6004;
        int32_t len, cc, rc;
        ZVGET(s.h, s.replyQ, &md, &gmo, static_cast<ZVLONG>(buf.size()), buf.data(), &len, &cc,
              &rc);
        if (cc != ZVCC_OK) state.SkipWithError("get failed");
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PutGetRoundTrip)->Arg(64)->Arg(4096);

// Writes all of n bytes, or reads exactly n; false when the peer went.
bool moveAll(int fd, char* data, size_t n, bool write) {
    for (size_t done = 0; done < n;) {
        ssize_t k = write ? ::write(fd, data + done, n - done) : ::read(fd, data + done, n - done);
        if (k <= 0) return false;
        done += static_cast<size_t>(k);
    }
    return true;
}

// The reference of a round trip: the message's bytes to a thread over a socket and back.
void BM_RawSocketRoundTrip(benchmark::State& state) {
    const size_t n = static_cast<size_t>(state.range(0));
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) {
        state.SkipWithError("socketpair failed");
        return;
    }
    std::thread echo([fd = fds[1], n] {
        std::string buf(n, '\0');
        while (moveAll(fd, buf.data(), n, false) && moveAll(fd, buf.data(), n, true)) {
        }
    });
    std::string data(n, 'x'), buf(n, '\0');
    for (auto _ : state) {
        if (!moveAll(fds[0], data.data(), n, true) || !moveAll(fds[0], buf.data(), n, false))
            state.SkipWithError("echo failed");
    }
    ::close(fds[0]);
    echo.join();
    ::close(fds[1]);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RawSocketRoundTrip)->Arg(64)->Arg(4096);

void BM_InquireAllQueues(benchmark::State& state) {
    tpxbench::BenchSimClient& s = sim();
    const int want = static_cast<int>(state.range(0));
    s.defineQueues(want);
    int64_t replies = 0;
    for (auto _ : state) {
        int64_t n = s.inquireAll("BENCH.*");
        if (n < 0) {
            state.SkipWithError("no reply");
            break;
        }
        replies += n;
    }
    state.SetItemsProcessed(replies);
    state.counters["objects"] = want;
}
BENCHMARK(BM_InquireAllQueues)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

}  // namespace

int main(int argc, char** argv) {
    return tpxbench::runWithRatios(
        argc, argv,
        {{"BM_PutGetRoundTrip/64", "BM_RawSocketRoundTrip/64"},
         {"BM_PutGetRoundTrip/4096", "BM_RawSocketRoundTrip/4096"},
         {"BM_InquireAllQueues/100000", "BM_InquireAllQueues/10000", 100000, 10000}});
}
