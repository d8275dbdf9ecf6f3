#include "TpxShutdownWatch.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>

#include "OvtConfig.h"
#include "OvtSignal.h"
#include "ZynTrace.h"
#include "zyn_rnodests.h"

ZYN_TRACE_UNIT("TPXRCA");

namespace {

// The pipe lives as long as the process, so a late signal never writes to a closed one.
std::atomic<int> g_signalPipe[2] = {-1, -1};
// Written by stop(): the byte that ends the watch's thread.
constexpr unsigned char kStopByte = 0;
// How often the stop request is repeated while the main loop still runs.
constexpr int kRepeatMilliseconds = 100;

bool openPipe() {
    if (g_signalPipe[0].load() >= 0) return true;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return false;
    ::fcntl(fds[1], F_SETFL, O_NONBLOCK);
    g_signalPipe[0].store(fds[0]);
    g_signalPipe[1].store(fds[1]);
    return true;
}

void writeByte(unsigned char byte) {
    int fd = g_signalPipe[1].load();
    if (fd < 0) return;
    while (::write(fd, &byte, 1) < 0 && errno == EINTR) {
    }
}

}  // namespace

extern "C" void QuiesceHandler(int signal) {
    int saved = errno;
    writeByte(static_cast<unsigned char>(signal));
    errno = saved;
}

TpxShutdownWatch::~TpxShutdownWatch() {
    stop();
}

bool TpxShutdownWatch::start() {
    ZYN_TRACE_FN("TpxShutdownWatch::start");
    if (m_thread.joinable()) return true;
    if (!openPipe()) {
        ZYN_TRACE_IF(VOK1_ERROR, "Signal pipe not created - errno = %d", errno);
        return false;
    }
    DEZ1_Signal(SIGPIPE, SIG_IGN);
    TEB1_ActionRecord action{};
    action.handler = SIG_IGN;
    action.flags = 0x1000;
    if (TEB1_Action(SIGPIPE, &action, nullptr) != 0) {
        ZYN_TRACE_IF(VOK1_ERROR, "TEB1_Action for SIGPIPE failed - errno = %d", errno);
    }
    try {
        m_thread = std::thread([this] { run(); });
    } catch (...) {
        ZYN_TRACE_IF(VOK1_ERROR, "Signal watch thread not started");
        return false;
    }
    for (int signal : {SIGTERM, SIGINT, SIGABRT}) DEZ1_Signal(signal, QuiesceHandler);
    return true;
}

void TpxShutdownWatch::stop() {
    if (!m_thread.joinable()) return;
    writeByte(kStopByte);
    m_thread.join();
}

void TpxShutdownWatch::run() {
    int fd = g_signalPipe[0].load();
    bool stopping = false;
    for (;;) {
        struct pollfd p = {fd, POLLIN, 0};
        int ready = ::poll(&p, 1, stopping ? kRepeatMilliseconds : -1);
        if (ready < 0 && errno != EINTR) break;
        if (ready > 0) {
            unsigned char byte = 0;
            if (::read(fd, &byte, 1) != 1) continue;
            if (byte == kStopByte) break;
            ZYN_TRACE_PRINTF("Signal captured: %d\n", byte);
            if (stopping) continue;
            const char* name = TEB1_SignalName(byte);
            ZYN_TRACE_PRINTF("Signal %s cause agent quiescence. ", name != nullptr ? name : "");
            zyn_rnodests_agent::SetOffline();
            stopping = true;
        }
        // Repeated, since a request made before the main loop runs would be lost.
        if (stopping) OVT_Shutdown(0);
    }
}
