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

#include "BenchQueueManager.h"
#include "BenchRatio.h"
#include "ZvSimControl.h"
#include "ZvSimPaths.h"
#include "zvapi.h"

namespace {

void setText(char* f, size_t w, const std::string& s) {
    std::memset(f, ' ', w);
    std::memcpy(f, s.data(), std::min(w, s.size()));
}

ZVMD md0() {
    ZVMD md;
    std::memset(&md, 0, sizeof md);
    std::memcpy(md.StrucId, "MD  ", 4);
    md.Version = 1;
    md.Encoding = 546;
    std::memcpy(md.Format, "ZVADMIN ", 8);
    return md;
}

// One daemon in a temporary installation for the whole program.
struct Sim {
    tpxbench::BenchQueueManager qm{ZVSIMD_PATH, "BENCH"};
    ZVHCONN h = 0;
    ZVHOBJ replyQ = 0, cmdQ = 0;
    std::string replyName;

    Sim() {
        char name[48];
        setText(name, 48, "BENCH");
        int32_t cc, rc;
        ZVCONN(name, &h, &cc, &rc);
        ZVOD od;
        std::memset(&od, 0, sizeof od);
        std::memcpy(od.StrucId, "OD  ", 4);
        od.Version = 1;
        od.ObjectType = ZVOT_Q;
        setText(od.ObjectName, 48, "SYSTEM.DEFAULT.MODEL.QUEUE");
        setText(od.DynamicQName, 48, "BENCH.*");
        ZVOPEN(h, &od, 4 | 16, &replyQ, &cc, &rc);
        replyName = std::string(od.ObjectName, 48);
        replyName.erase(replyName.find_last_not_of(' ') + 1);
        setText(od.ObjectName, 48, "SYSTEM.ADMIN.COMMAND.QUEUE");
        ZVOPEN(h, &od, 16, &cmdQ, &cc, &rc);
    }
    void put(ZVHOBJ o, const std::string& data, bool withReply) {
        ZVMD md = md0();
        if (withReply) setText(md.ReplyToQ, 48, replyName);
        ZVPMO pmo;
        std::memset(&pmo, 0, sizeof pmo);
        std::memcpy(pmo.StrucId, "PMO ", 4);
        pmo.Version = 1;
        pmo.Options = 4;
        int32_t cc, rc;
        std::string buf = data;
        ZVPUT(h, o, &md, &pmo, static_cast<ZVLONG>(buf.size()), buf.data(), &cc, &rc);
    }

    // One reply (waiting for it); returns its Control field, -1 when none came.
    int32_t getReply(std::string& buf) {
        ZVMD md = md0();
        ZVGMO gmo;
        std::memset(&gmo, 0, sizeof gmo);
        std::memcpy(gmo.StrucId, "GMO ", 4);
        gmo.Version = 1;
        gmo.Options = 0x6004 | ZVGMO_WAIT;
        gmo.WaitInterval = 60000;
        int32_t len = 0, cc, rc;
        ZVGET(h, replyQ, &md, &gmo, static_cast<ZVLONG>(buf.size()), buf.data(), &len, &cc, &rc);
        if (cc == ZVCC_FAILED || len < 36) return -1;
        int32_t control;
        std::memcpy(&control, buf.data() + 20, 4);
        return control;
    }
};

Sim& sim() {
    static Sim s;
    return s;
}

std::string pcf(int32_t command, const std::string& name, int32_t qtype) {
    std::string out;
    auto put = [&](int32_t v) { out.append(reinterpret_cast<const char*>(&v), 4); };
    int32_t count = qtype ? 2 : 1;
    for (int32_t v : {1, 36, 1, command, 1, 1, 0, 0, count}) put(v);
    std::string s = name;
    s.resize((s.size() + 3) / 4 * 4, ' ');
    put(4), put(static_cast<int32_t>(20 + s.size())), put(2016), put(0);
    put(static_cast<int32_t>(s.size()));
    out += s;
    if (qtype) put(3), put(16), put(20), put(qtype);
    return out;
}

void BM_PutGetRoundTrip(benchmark::State& state) {
    Sim& s = sim();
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

// Queues in the queue manager so far (the inquiry benchmark only adds).
int defined = 0;

void BM_InquireAllQueues(benchmark::State& state) {
    Sim& s = sim();
    std::string buf(65536, '\0');
    const int want = static_cast<int>(state.range(0));
    for (; defined < want; ++defined) {
        char name[32];
        std::snprintf(name, sizeof name, "BENCH.Q%06d", defined);
        s.put(s.cmdQ, pcf(11, name, 1), false);
    }
    s.put(s.cmdQ, pcf(13, "NONE.AT.ALL", 0), true);  // the server works in order: wait for it
    s.getReply(buf);
    int64_t replies = 0;
    for (auto _ : state) {
        s.put(s.cmdQ, pcf(13, "BENCH.*", 0), true);
        for (;;) {
            int32_t control = s.getReply(buf);
            if (control < 0) {
                state.SkipWithError("no reply");
                break;
            }
            ++replies;
            if (control == 1) break;
        }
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
