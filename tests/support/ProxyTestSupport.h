// Test support of the agent's pipe link to tpxczvu1: the program put on PATH, a proxy that
// the test starts on raw pipes of its own, and a builder of request bytes. Used by one test
// thread at a time.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ZVChildProcess.h"

namespace tpxtest {

// Puts dir in front of the PATH the test started with.
inline void usePath(const std::string& dir) {
    static const std::string original = std::getenv("PATH") ? std::getenv("PATH") : "";
    std::string path = dir + ":" + original;
    ::setenv("PATH", path.c_str(), 1);
}

// Raw bytes of a request or reply.
struct Bytes {
    std::string s;
    Bytes& i32(std::int32_t v) {
        s.append(reinterpret_cast<const char*>(&v), 4);
        return *this;
    }
    Bytes& raw(const void* data, std::size_t n) {
        s.append(static_cast<const char*>(data), n);
        return *this;
    }
    Bytes& fill(std::size_t n, char c) {
        s.append(n, c);
        return *this;
    }
};

// tpxczvu1 started by the test with pipes whose other ends the test holds.
class RawProxy {
  public:
    explicit RawProxy(const std::string& program, const std::string& qm = "QM1") {
        int req[2], rep[2];
        if (::pipe2(req, O_CLOEXEC) != 0 || ::pipe2(rep, O_CLOEXEC) != 0) return;
        error_ = child_.spawn({program, qm, "3", "4"}, {{req[0], 3}, {rep[1], 4}});
        ::close(req[0]);
        ::close(rep[1]);
        toProxy_ = req[1];
        fromProxy_ = rep[0];
    }
    ~RawProxy() {
        closeRequests();
        if (fromProxy_ >= 0) ::close(fromProxy_);
    }
    RawProxy(const RawProxy&) = delete;
    RawProxy& operator=(const RawProxy&) = delete;

    int error() const { return error_; }
    pid_t pid() const { return child_.pid(); }
    ZVChildProcess& child() { return child_; }

    bool send(const std::string& bytes) {
        std::size_t done = 0;
        while (done < bytes.size()) {
            ssize_t n = ::write(toProxy_, bytes.data() + done, bytes.size() - done);
            if (n <= 0) return false;
            done += static_cast<std::size_t>(n);
        }
        return true;
    }
    void closeRequests() {
        if (toProxy_ >= 0) ::close(toProxy_);
        toProxy_ = -1;
    }
    // Up to n reply bytes; fewer when the reply pipe ends or nothing comes for 30 s.
    std::string receive(std::size_t n) {
        std::string out;
        while (out.size() < n) {
            pollfd p{fromProxy_, POLLIN, 0};
            if (::poll(&p, 1, 30000) <= 0) break;
            char buf[65536];
            ssize_t got = ::read(fromProxy_, buf, std::min(sizeof buf, n - out.size()));
            if (got <= 0) break;
            out.append(buf, static_cast<std::size_t>(got));
        }
        return out;
    }
    // Everything until the reply pipe ends.
    std::string rest() { return receive(static_cast<std::size_t>(-1) / 2); }
    // The proxy's raw wait status once it has ended, -1 when it did not end within 30 s.
    int exitStatus() {
        int status = 0;
        return child_.wait(30000, &status) == 0 ? status : -1;
    }

  private:
    ZVChildProcess child_;
    int error_ = -1;
    int toProxy_ = -1;
    int fromProxy_ = -1;
};

inline std::int32_t i32At(const std::string& s, std::size_t at) {
    std::int32_t v = 0;
    if (at + 4 <= s.size()) std::memcpy(&v, s.data() + at, 4);
    return v;
}

}  // namespace tpxtest
