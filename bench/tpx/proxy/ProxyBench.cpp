// One API call through CMZVUnixConnection and tpxczvu1, beside a raw pipe ping-pong of the
// same request and reply sizes between two processes: an INQ of 3 selectors, and a PUT and
// GET of 1 KB. The proxy runs over an answer-at-once API stand-in (the pipe layer alone)
// and over the simulated queue manager (the whole call).
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "BenchQueueManager.h"
#include "BenchRatio.h"
#include "CMZVUnixConnection.h"
#include "ZvDefaultImages.h"
#include "zvapi.h"

namespace {

constexpr int kMessage = 1024;
// Request and reply bytes of the measured calls.
const std::vector<std::pair<int, int>> kInq = {{4 + 4 + 4 + 12 + 4 + 12 + 4, 12 + 8}};
const std::vector<std::pair<int, int>> kPutGet = {
    {4 + 4 + 364 + 176 + 4 + kMessage, 364 + 176 + 8},
    {4 + 4 + 364 + 112 + 4, 364 + 112 + kMessage + 12}};

bool readAll(int fd, char* buf, int n) {
    for (int done = 0; done < n;) {
        ssize_t r = ::read(fd, buf + done, static_cast<std::size_t>(n - done));
        if (r <= 0) return false;
        done += static_cast<int>(r);
    }
    return true;
}

// A second process that answers each request of the given sizes with a reply of its size.
struct PingPong {
    int toPeer = -1, fromPeer = -1;
    pid_t pid = -1;
    std::vector<std::pair<int, int>> steps;
    std::vector<char> buf = std::vector<char>(1 << 16);

    explicit PingPong(std::vector<std::pair<int, int>> s) : steps(std::move(s)) {
        int req[2], rep[2];
        if (::pipe(req) != 0 || ::pipe(rep) != 0) std::abort();
        pid = ::fork();
        if (pid == 0) {
            ::close(req[1]);
            ::close(rep[0]);
            for (;;)
                for (auto [in, out] : steps) {
                    if (!readAll(req[0], buf.data(), in)) ::_exit(0);
                    if (::write(rep[1], buf.data(), static_cast<std::size_t>(out)) != out)
                        ::_exit(0);
                }
        }
        ::close(req[0]);
        ::close(rep[1]);
        toPeer = req[1];
        fromPeer = rep[0];
    }
    ~PingPong() {
        ::close(toPeer);
        ::close(fromPeer);
        ::waitpid(pid, nullptr, 0);
    }
    void round() {
        for (auto [in, out] : steps) {
            if (::write(toPeer, buf.data(), static_cast<std::size_t>(in)) != in) std::abort();
            if (!readAll(fromPeer, buf.data(), out)) std::abort();
        }
    }
};

void setText(char* f, std::size_t w, const std::string& s) {
    std::memset(f, ' ', w);
    std::memcpy(f, s.data(), std::min(w, s.size()));
}

// A connection through the proxy found in dir, with a queue to put to and get from.
struct Link {
    CMZVUnixConnection c;
    std::int32_t hconn = 0, in = 0, out = 0, qm = 0, cc = 0, rc = 0;
    std::vector<unsigned char> message = std::vector<unsigned char>(kMessage, 'm');

    explicit Link(const std::string& dir) {
        std::string path = dir + ":" + std::getenv("PATH");
        ::setenv("PATH", path.c_str(), 1);
        c.ZV_ZVCONN("BENCH", &hconn, &cc, &rc);
        ZVOD od = zvtest::defaultOd();
        setText(od.ObjectName, 48, "SYSTEM.DEFAULT.MODEL.QUEUE");
        setText(od.DynamicQName, 48, "BENCH.*");
        in = open(od, ZVOO_INPUT_EXCLUSIVE);
        out = open(od, ZVOO_OUTPUT);  // the dynamic queue's name came back in od
        od.ObjectType = ZVOT_Q_MGR;
        std::memset(od.ObjectName, 0, 48);
        qm = open(od, ZVOO_INQUIRE);
    }
    std::int32_t open(ZVOD& od, std::int32_t options) {
        tagZVOD wire;
        std::memcpy(&wire, &od, sizeof wire);
        std::int32_t h = 0;
        c.ZV_ZVOPEN(hconn, &wire, options, &h, &cc, &rc);
        std::memcpy(&od, &wire, sizeof od);
        return h;
    }
    void inq() {
        std::int32_t selectors[3] = {ZVIA_COMMAND_LEVEL, ZVIA_PLATFORM, ZVIA_CODED_CHAR_SET_ID};
        std::int32_t ints[3];
        c.ZV_ZVINQ(hconn, qm, 3, selectors, 3, ints, 0, nullptr, &cc, &rc);
    }
    void putGet() {
        ZVMD d = zvtest::defaultMd();
        tagZVMD md;
        std::memcpy(&md, &d, sizeof md);
        ZVPMO p = zvtest::defaultPmo(ZVPMO_NO_SYNCPOINT);
        tagZVPMO pmo;
        std::memcpy(&pmo, &p, sizeof pmo);
        c.ZV_ZVPUT(hconn, out, &md, &pmo, kMessage, message.data(), &cc, &rc);
        ZVGMO g = zvtest::defaultGmo(0x6004);
        tagZVGMO gmo;
        std::memcpy(&gmo, &g, sizeof gmo);
        std::int32_t length = 0;
        c.ZV_ZVGET(hconn, in, &md, &gmo, kMessage, message.data(), &length, &cc, &rc);
    }
};

void BM_RawPingPong_Inq(benchmark::State& state) {
    PingPong p(kInq);
    for (auto _ : state) p.round();
}
void BM_RawPingPong_PutGet(benchmark::State& state) {
    PingPong p(kPutGet);
    for (auto _ : state) p.round();
}

Link& stubLink() {
    static Link link(STUBBIN_DIR);
    return link;
}
Link& simLink() {
    static tpxbench::BenchQueueManager sim(ZVSIMD_PATH, "BENCH");
    static Link link(TPXBIN_DIR);
    return link;
}

void BM_StubProxy_Inq(benchmark::State& state) {
    Link& l = stubLink();
    for (auto _ : state) l.inq();
    if (l.c.isBroken()) state.SkipWithError("link broken");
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
