// TpxShutdownWatch: the agent's signal handling. SIGTERM, SIGINT and SIGABRT only write the
// signal's number to a pipe (QuiesceHandler); the watch's thread reads it, traces it, sends
// the node-status row marked offline and asks the framework to stop until the main loop has
// ended, so the program leaves through its normal end (objects deleted on the main thread,
// exit status 0). SIGPIPE is ignored: a write to a dead peer fails with EPIPE where it was
// made. The handlers of SIGSEGV, SIGBUS, SIGFPE and SIGILL are the recovery frames' and stay
// untouched.
//
// One watch per process, owned by main: start before the framework runs, stop after it has
// returned. A signal that arrives after stop is still only written to the pipe.
#pragma once

#include <thread>

// The handler of SIGTERM, SIGINT and SIGABRT: writes the number to the watch's pipe.
extern "C" void QuiesceHandler(int signal);

class TpxShutdownWatch {
  public:
    TpxShutdownWatch() = default;
    TpxShutdownWatch(const TpxShutdownWatch&) = delete;
    TpxShutdownWatch& operator=(const TpxShutdownWatch&) = delete;
    ~TpxShutdownWatch();

    // Installs the handlers and starts the thread; false (traced) when the pipe or the
    // thread cannot be had, the handlers are then the system's defaults.
    bool start();
    // Ends the thread; call once the framework's main loop has returned.
    void stop();

  private:
    void run();

    std::thread m_thread;
};
