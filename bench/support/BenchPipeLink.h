// The two sides of the pipe-link benchmarks: PingPong, a second process answering each request
// of given sizes with a reply of its size over a raw pair of pipes, and Link, a connection
// through CMZVUnixConnection and the proxy tpxczvu1 found in a given folder, with a queue to
// put to and get from and the queue manager open for inquiry; and the benchmarks of an inquiry
// through the proxy over the answer-at-once API stand-in (the pipe layer alone), found in
// STUBBIN_DIR, beside a raw ping-pong of its bytes. Made, used and destroyed by the
// benchmark's main thread.
#pragma once

#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "BenchSimClient.h"
#include "CMZVUnixConnection.h"
#include "ZvDefaultImages.h"
#include "zvapi.h"

namespace tpxbench {

constexpr int kPipeMessage = 1024;
// Request and reply bytes of the measured calls: an INQ of 3 selectors, a PUT and a GET of 1 KB.
const std::vector<std::pair<int, int>> kPipeInq = {{4 + 4 + 4 + 12 + 4 + 12 + 4, 12 + 8}};
const std::vector<std::pair<int, int>> kPipePutGet = {
    {4 + 4 + 364 + 176 + 4 + kPipeMessage, 364 + 176 + 8},
    {4 + 4 + 364 + 112 + 4, 364 + 112 + kPipeMessage + 12}};

inline bool readAll(int fd, char* buf, int n) {
    for (int done = 0; done < n;) {
        ssize_t r = ::read(fd, buf + done, static_cast<std::size_t>(n - done));
        if (r <= 0) return false;
        done += static_cast<int>(r);
    }
    return true;
}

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

struct Link {
    CMZVUnixConnection c;
    std::int32_t hconn = 0, in = 0, out = 0, qm = 0, cc = 0, rc = 0;
    std::vector<unsigned char> message = std::vector<unsigned char>(kPipeMessage, 'm');

    // The proxy is started from dir, put first on the path for the connect only.
    explicit Link(const std::string& dir) {
        const std::string path = std::getenv("PATH");
        ::setenv("PATH", (dir + ":" + path).c_str(), 1);
        c.ZV_ZVCONN("BENCH", &hconn, &cc, &rc);
        ::setenv("PATH", path.c_str(), 1);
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
        c.ZV_ZVPUT(hconn, out, &md, &pmo, kPipeMessage, message.data(), &cc, &rc);
        ZVGMO g = zvtest::defaultGmo(0x6004);
        tagZVGMO gmo;
        std::memcpy(&gmo, &g, sizeof gmo);
        std::int32_t length = 0;
        c.ZV_ZVGET(hconn, in, &md, &gmo, kPipeMessage, message.data(), &length, &cc, &rc);
    }
};

inline Link& stubLink() {
    static Link link(STUBBIN_DIR);
    return link;
}

inline void BM_RawPingPong_Inq(benchmark::State& state) {
    PingPong p(kPipeInq);
    for (auto _ : state) p.round();
}
inline void BM_StubProxy_Inq(benchmark::State& state) {
    Link& l = stubLink();
    for (auto _ : state) l.inq();
    if (l.c.isBroken()) state.SkipWithError("link broken");
}

}  // namespace tpxbench
