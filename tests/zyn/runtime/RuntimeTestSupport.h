// Helpers shared by the runtime tests: an environment that counts quiesces, trace
// inspection, and waiting for a condition that another thread brings about.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "CMConfigEnvironment.h"
#include "CMReturnCode.h"
#include "VOK1.h"

class TestEnvironment : public CMConfigEnvironment {
  public:
    explicit TestEnvironment(int traceMask = 0, int traceSize = 0) {
        setInternalTraceMask(traceMask);
        setInternalTraceSize(traceSize);
        setErrorRecoveryEnabled(1);
    }
    int startQuiesce(CMReturnCode& code) override {
        lastQuiesce.store(static_cast<unsigned int>(code));
        quiesces.fetch_add(1);
        return 1;
    }
    void setTraceSize(int size) { setInternalTraceSize(size); }

    std::atomic<int> quiesces{0};
    std::atomic<unsigned int> lastQuiesce{0};
};

inline int countLines(ovtsvc::TraceCapture const& capture, std::string const& part) {
    int n = 0;
    for (std::string const& text : capture.texts()) {
        if (text.find(part) != std::string::npos) ++n;
    }
    return n;
}

// Waits (without a time limit of its own: the test's timeout applies) until done() holds.
inline void waitUntil(std::function<bool()> const& done) {
    while (!done()) std::this_thread::sleep_for(std::chrono::microseconds(200));
}

constexpr unsigned int fullCode(int errorCode) {
    return 0x420000u + static_cast<unsigned>(errorCode);
}
