/*
 * Moves length-prefixed frames over a connected socket and opens Unix-domain connections. A send
 * joins length and payload into one buffer and loops until all of it is written; a receive reads
 * the length first, then exactly that many bytes. Both refuse sizes above kMaxFrame, and after a
 * failure the stream may stand in the middle of a frame.
 */
#include "ZvWire.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <cerrno>

namespace zvsim {

namespace {

bool writeAll(int fd, const char* p, size_t n) {
    while (n > 0) {
        // MSG_NOSIGNAL makes a closed peer show up as an error return instead of a SIGPIPE that
        // could end the process.
        ssize_t w = ::send(fd, p, n, MSG_NOSIGNAL);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        p += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

bool readAll(int fd, char* p, size_t n) {
    while (n > 0) {
        ssize_t r = ::recv(fd, p, n, 0);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        p += r;
        n -= static_cast<size_t>(r);
    }
    return true;
}

}  // namespace

bool sendFrame(int fd, const std::string& payload) {
    if (payload.size() > kMaxFrame) return false;
    uint32_t n = static_cast<uint32_t>(payload.size());
    std::string frame(reinterpret_cast<const char*>(&n), sizeof n);
    frame += payload;
    return writeAll(fd, frame.data(), frame.size());
}

bool recvFrame(int fd, std::string& payload) {
    uint32_t n = 0;
    if (!readAll(fd, reinterpret_cast<char*>(&n), sizeof n)) return false;
    if (n > kMaxFrame) return false;
    payload.assign(n, '\0');
    return n == 0 || readAll(fd, payload.data(), n);
}

int connectUnix(const std::string& path) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // Equality is refused too, as the terminating NUL needs a byte of its own.
    if (path.size() >= sizeof addr.sun_path) return -1;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    int rc;
    do {
        rc = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    } while (rc < 0 && errno == EINTR);
    if (rc < 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace zvsim
