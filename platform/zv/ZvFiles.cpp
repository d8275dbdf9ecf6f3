/*
 * Works on raw descriptors, retries reads and writes that a signal interrupts, and carries errno
 * across the clean-up calls. A replacement is filled by writeAll, then synced, closed and renamed,
 * in that order. A failure on the way removes the temporary file and leaves the target as it was.
 */
#include "ZvFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace zvsim {

bool readWholeFile(const std::string& path, std::string& data) {
    // O_NONBLOCK keeps the open of a FIFO without a writer from waiting.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        // st starts zeroed, so mode 0 means fstat itself failed and errno holds the reason.
        int e = S_ISREG(st.st_mode) || st.st_mode == 0 ? errno : EINVAL;
        ::close(fd);
        errno = e;
        return false;
    }
    data.clear();
    char buf[4096];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            int e = errno;
            ::close(fd);
            errno = e;
            return false;
        }
        if (n == 0) break;
        data.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    return true;
}

bool writeAll(int fd, const std::string& data) {
    size_t done = 0;
    while (done < data.size()) {
        ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        // Without this a write that makes no progress would loop forever.
        if (n == 0) {
            errno = ENOSPC;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

bool writeFileAtomic(const std::string& path, const std::string& data, std::string& err) {
    static std::atomic<unsigned> serial{0};
    // '#' is in no object name, so a temporary file is never taken for an object's file.
    std::string tmp;
    int fd = -1;
    // Only a name already taken leads to another try.
    for (int tries = 0; fd < 0 && tries < 100; ++tries) {
        tmp = path + "#tmp" + std::to_string(::getpid()) + "." + std::to_string(serial++);
        fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        err = "cannot write " + tmp + ": " + std::strerror(errno);
        return false;
    }
    // Synced before the rename, so the final name does not come to stand for data not yet on disk.
    bool ok = writeAll(fd, data) && ::fsync(fd) == 0;
    int e = errno;
    // A close error counts only when nothing failed earlier; the first reason is kept.
    if (::close(fd) != 0 && ok) ok = false, e = errno;
    if (ok && ::rename(tmp.c_str(), path.c_str()) != 0) ok = false, e = errno;
    if (!ok) {
        err = "cannot write " + path + ": " + std::strerror(e);
        ::unlink(tmp.c_str());
        errno = e;
        return false;
    }
    return true;
}

}  // namespace zvsim
