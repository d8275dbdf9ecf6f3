// tpxczvu1: the API proxy of one agent connection. Usage: tpxczvu1 <qm> <rfd> <wfd>, where
// rfd is the request pipe's read end and wfd the reply pipe's write end.
#include <fcntl.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "CMZVUnixConnection.h"

namespace {

// A descriptor number that is open in this process, else -1.
int descriptor(const char* text) {
    char* end = nullptr;
    errno = 0;
    long value = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || value < 0 || value > 1 << 20) return -1;
    int fd = static_cast<int>(value);
    return ::fcntl(fd, F_GETFD) == -1 ? -1 : fd;
}

}  // namespace

int main(int argc, char** argv) {
    CMZVUnixConnection connection(CMZVUnixConnection::PROXY_ROLE);
    if (argc < 4) {
        std::printf("Invalid argument count for tpxczvu1\n");
        std::fflush(stdout);
        std::exit(-1);
    }
    int readFd = descriptor(argv[2]);
    int writeFd = descriptor(argv[3]);
    if (readFd < 0 || writeFd < 0) {
        std::printf("Invalid descriptor for tpxczvu1\n");
        std::fflush(stdout);
        std::exit(-1);
    }
    connection.setInputOutput(readFd, writeFd);
    connection.ProcessCommands();
}
