#include "ZvsIniLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace zvtools {

ZvsIniLock::ZvsIniLock(const std::string& dataRoot) {
    std::string path = dataRoot + "/.zvs.ini.lock";
    // Never through a link, and never waiting on something that is not a plain file.
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd_ < 0) return;
    struct stat st {};
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd_);
        fd_ = -1;
        errno = EINVAL;
        return;
    }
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
