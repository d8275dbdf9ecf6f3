// One API call through CMZVUnixConnection and tpxczvu1, beside a raw pipe ping-pong of the
// same request and reply sizes between two processes: an INQ of 3 selectors, and a PUT and
// GET of 1 KB. The proxy runs over an answer-at-once API stand-in (the pipe layer alone)
// and over the simulated queue manager (the whole call).
#include <benchmark/benchmark.h>

#include "BenchPipeLink.h"
#include "BenchQueueManager.h"
#include "BenchRatio.h"

namespace {

using tpxbench::BM_RawPingPong_Inq;
using tpxbench::BM_StubProxy_Inq;
using tpxbench::Link;
using tpxbench::PingPong;
using tpxbench::stubLink;

void BM_RawPingPong_PutGet(benchmark::State& state) {
    PingPong p(tpxbench::kPipePutGet);
    for (auto _ : state) p.round();
}

Link& simLink() {
    static tpxbench::BenchQueueManager sim(ZVSIMD_PATH, "BENCH");
    static Link link(TPXBIN_DIR);
    return link;
}

void BM_StubProxy_PutGet(benchmark::State& state) {
    Link& l = stubLink();
    for (auto _ : state) l.putGet();
    if (l.c.isBroken()) state.SkipWithError("link broken");
}
void BM_ZvsimdProxy_Inq(benchmark::State& state) {
    Link& l = simLink();
    for (auto _ : state) l.inq();
    if (l.c.isBroken() || l.cc != 0) state.SkipWithError("inquiry failed");
}
void BM_ZvsimdProxy_PutGet(benchmark::State& state) {
    Link& l = simLink();
    for (auto _ : state) l.putGet();
    if (l.c.isBroken() || l.cc != 0) state.SkipWithError("put or get failed");
}

BENCHMARK(BM_RawPingPong_Inq);
BENCHMARK(BM_StubProxy_Inq);
BENCHMARK(BM_ZvsimdProxy_Inq);
BENCHMARK(BM_RawPingPong_PutGet);
BENCHMARK(BM_StubProxy_PutGet);
BENCHMARK(BM_ZvsimdProxy_PutGet);

}  // namespace

int main(int argc, char** argv) {
    return tpxbench::runWithRatios(argc, argv,
                                   {{"BM_StubProxy_Inq", "BM_RawPingPong_Inq"},
                                    {"BM_StubProxy_PutGet", "BM_RawPingPong_PutGet"},
                                    {"BM_ZvsimdProxy_Inq", "BM_RawPingPong_Inq"},
                                    {"BM_ZvsimdProxy_PutGet", "BM_RawPingPong_PutGet"}});
}
