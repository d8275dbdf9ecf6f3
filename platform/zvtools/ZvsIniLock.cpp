#include "ZvsIniLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

namespace zvtools {

ZvsIniLock::ZvsIniLock(const std::string& dataRoot) {
    std::string path = dataRoot + "/.zvs.ini.lock";
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ < 0) return;
    while (::flock(fd_, LOCK_EX) != 0) {
        if (errno != EINTR) {
            ::close(fd_);
            fd_ = -1;
            return;
        }
    }
}

ZvsIniLock::~ZvsIniLock() {
    if (fd_ >= 0) ::close(fd_);
}

}  // namespace zvtools
