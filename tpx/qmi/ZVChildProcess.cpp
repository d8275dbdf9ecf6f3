/*
 * Starts programs with posix_spawnp, gathers their output through pipes and reaps them by pid.
 * spawn plans the child's descriptors in a SpawnSetup, then fills pid_, pidFd_ and the pipe ends,
 * which wait and collect work on. reap is where an owned child is forgotten, so started() turns
 * false once it has run to an end. A process descriptor lets the waits sleep in poll; where none
 * can be had, they look at the child at short intervals instead. startBackground passes the pid to
 * a detached thread in place of the object.
 */
#include "ZVChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Setting the number to -1 makes a second close harmless and marks the descriptor as gone for the
// fd >= 0 tests.
void closeFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// Milliseconds left until the deadline (-1: no deadline), never below 0.
int remainingMs(bool bounded, Clock::time_point deadline) {
    if (!bounded) return -1;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    // The cast drops fractions, so less than one millisecond left counts as 0, which the callers
    // take as expired.
    return static_cast<int>(std::max<long long>(0, left.count()));
}

// Reads what the descriptor holds now; false at its end or on an error (then it is closed).
bool drain(int& fd, std::string& into) {
    char buf[8192];
    // The loop ends only at end of file, an error or EAGAIN, so the descriptor must be
    // non-blocking; otherwise read would hang once the pipe is empty.
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0) {
            into.append(buf, static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
        closeFd(fd);
        return false;
    }
}

// The descriptors and spawn attributes of one start; releases them when it goes.
class SpawnSetup {
  public:
    SpawnSetup() {
        posix_spawn_file_actions_init(&actions_);
        posix_spawnattr_init(&attr_);
    }
    ~SpawnSetup() {
        for (int fd : temporary_) ::close(fd);
        posix_spawn_file_actions_destroy(&actions_);
        posix_spawnattr_destroy(&attr_);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    // Plans `from` to appear as `to`: a close-on-exec copy above every target number is
    // made first, so hand-overs that swap or overlap numbers cannot clobber one another.
    int hand(int from, int to) {
        // To swap 5 and 6, the floor is 7: the copies become 7 and 8, and the child then runs dup2
        // from 7 to 6 and from 8 to 5. As copy and target always differ, dup2 really duplicates
        // and the target loses the close-on-exec flag.
        int copy = ::fcntl(from, F_DUPFD_CLOEXEC, floor_);
        if (copy < 0) return errno;
        temporary_.push_back(copy);
        targets_.push_back(to);
        return posix_spawn_file_actions_adddup2(&actions_, copy, to);
    }

    void setFloor(int floor) { floor_ = floor; }

    // Call this after the last hand(): it reads targets_ to know what to leave open, and file
    // actions run in the order added, so the closes must follow the dup2 calls that still need the
    // copies.
    int finish(int highestTarget) {
        // Gaps between the standard descriptors and the highest target are closed too; a
        // close of a descriptor that is not open is no failure in the child.
        for (int fd = 3; fd <= highestTarget; ++fd) {
            if (std::find(targets_.begin(), targets_.end(), fd) == targets_.end())
                posix_spawn_file_actions_addclose(&actions_, fd);
        }
        int rc = posix_spawn_file_actions_addclosefrom_np(&actions_, highestTarget + 1);
        if (rc != 0) return rc;
        // A blocked mask and ignored signals survive an exec, so the child is given an empty mask
        // and default actions. SIGKILL and SIGSTOP are taken out because their action cannot be
        // set.
        sigset_t none, all;
        sigemptyset(&none);
        sigfillset(&all);
        sigdelset(&all, SIGKILL);
        sigdelset(&all, SIGSTOP);
        posix_spawnattr_setsigmask(&attr_, &none);
        posix_spawnattr_setsigdefault(&attr_, &all);
        return posix_spawnattr_setflags(&attr_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    }

    const posix_spawn_file_actions_t* actions() const { return &actions_; }
    const posix_spawnattr_t* attr() const { return &attr_; }

  private:
    posix_spawn_file_actions_t actions_;
    posix_spawnattr_t attr_;
    std::vector<int> temporary_;
    std::vector<int> targets_;
    int floor_ = 3;
};

}  // namespace

bool ZVChildProcess::Result::exited() const {
    // The error test comes first because a failed start leaves status 0, which WIFEXITED would
    // read as a normal end with exit code 0.
    return error == 0 && WIFEXITED(status);
}

int ZVChildProcess::Result::exitCode() const {
    return exited() ? WEXITSTATUS(status) : -1;
}

ZVChildProcess::~ZVChildProcess() {
    if (started()) {
        ::kill(pid_, SIGKILL);
        reap(0);
    }
    closePipes();
}

void ZVChildProcess::closePipes() {
    closeFd(outFd_);
    closeFd(errFd_);
}

int ZVChildProcess::spawn(const std::vector<std::string>& argv,
                          const std::vector<ZVChildDescriptor>& descriptors, bool captureOutput) {
    // There is room for one pid only; a second start would lose track of the running child.
    if (started()) return EBUSY;
    closePipes();
    if (argv.empty() || argv[0].empty()) return EINVAL;
    status_ = 0;

    // Starting at 2 keeps the standard descriptors out of the range finish() closes, even when
    // nothing is handed over.
    int highest = 2;
    bool handed[3] = {false, false, false};
    for (const ZVChildDescriptor& d : descriptors) {
        if (d.to < 0 || d.from < 0) return EBADF;
        highest = std::max(highest, d.to);
        if (d.to < 3) handed[d.to] = true;
    }

    SpawnSetup setup;
    setup.setFloor(highest + 1);
    int rc = 0;
    for (const ZVChildDescriptor& d : descriptors) {
        if ((rc = setup.hand(d.from, d.to)) != 0) return rc;
    }
    if (!handed[0]) {
        int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (null < 0) return errno;
        // hand() has made its own duplicate, so the original can be closed at once.
        rc = setup.hand(null, 0);
        ::close(null);
        if (rc != 0) return rc;
    }
    int* ends[3] = {nullptr, &outFd_, &errFd_};
    for (int to = 1; to <= 2 && captureOutput; ++to) {
        if (handed[to]) continue;
        int p[2];
        if (::pipe2(p, O_CLOEXEC) != 0) {
            rc = errno;
            closePipes();
            return rc;
        }
        *ends[to] = p[0];
        ::fcntl(p[0], F_SETFL, ::fcntl(p[0], F_GETFL) | O_NONBLOCK);
        // Only the read end was made non-blocking; the child's end still blocks on a full pipe as
        // programs expect. The agent's copies of the write end go with the close below and with
        // setup's destructor, and without that the read end would never report end of file.
        rc = setup.hand(p[1], to);
        ::close(p[1]);
        if (rc != 0) {
            closePipes();
            return rc;
        }
    }
    if ((rc = setup.finish(highest)) != 0) {
        closePipes();
        return rc;
    }

    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    // The result is the error number itself, not -1 with errno. The pointers in args refer to
    // argv's strings, which outlive the call.
    rc = ::posix_spawnp(&pid, args[0], setup.actions(), setup.attr(), args.data(), environ);
    if (rc != 0) {
        closePipes();
        return rc;
    }
    pid_ = pid;
    // When the kernel gives no process descriptor this is -1, and wait and collect fall back to
    // timed checks.
    pidFd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    return 0;
}

int ZVChildProcess::reap(int options) {
    int st = 0;
    pid_t r;
    do {
        r = ::waitpid(pid_, &st, options);
    } while (r < 0 && errno == EINTR);
    // With WNOHANG, waitpid gives 0 for a child that still runs; EAGAIN passes that on and leaves
    // pid_ in place.
    if (r == 0) return EAGAIN;
    if (r < 0) {
        int err = errno;
        // The child is gone in any case (ECHILD): forget it.
        pid_ = -1;
        closeFd(pidFd_);
        return err;
    }
    status_ = st;
    pid_ = -1;
    closeFd(pidFd_);
    return 0;
}

int ZVChildProcess::wait(int timeoutMs, int* status) {
    if (!started()) return ECHILD;
    bool bounded = timeoutMs >= 0;
    Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
    for (;;) {
        // The child is looked at before the clock, so a timeout of 0 still reaps one that has
        // already ended.
        int rc = reap(WNOHANG);
        if (rc != EAGAIN) {
            if (rc == 0 && status != nullptr) *status = status_;
            return rc;
        }
        int left = remainingMs(bounded, deadline);
        if (left == 0) return ETIMEDOUT;
        if (pidFd_ >= 0) {
            pollfd p{pidFd_, POLLIN, 0};
            ::poll(&p, 1, left);
        } else {
            std::this_thread::sleep_for(
                std::chrono::milliseconds(left < 0 ? 10 : std::min(left, 10)));
        }
    }
}

int ZVChildProcess::kill(int signal) {
    if (!started()) return ESRCH;
    return ::kill(pid_, signal) == 0 ? 0 : errno;
}

int ZVChildProcess::collect(std::string& output, std::string& errorOutput, int timeoutMs) {
    if (!started()) return ECHILD;
    bool bounded = timeoutMs >= 0;
    Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
    bool ended = false;
    while (!ended && (outFd_ >= 0 || errFd_ >= 0)) {
        pollfd p[3];
        int n = 0;
        if (outFd_ >= 0) p[n++] = {outFd_, POLLIN, 0};
        if (errFd_ >= 0) p[n++] = {errFd_, POLLIN, 0};
        int childAt = -1;
        if (pidFd_ >= 0) {
            childAt = n;
            p[n++] = {pidFd_, POLLIN, 0};
        }
        int left = remainingMs(bounded, deadline);
        if (left == 0) break;
        // Without a process descriptor nothing wakes poll when the child ends, so the sleep is cut
        // into slices of at most 50 ms, each followed by a reap attempt.
        int ready = ::poll(p, static_cast<nfds_t>(n),
                           pidFd_ >= 0 ? left : std::min(left < 0 ? 50 : left, 50));
        if (ready < 0 && errno != EINTR) break;
        if (outFd_ >= 0) drain(outFd_, output);
        if (errFd_ >= 0) drain(errFd_, errorOutput);
        if (childAt >= 0 && (p[childAt].revents & POLLIN) != 0) ended = true;
        if (pidFd_ < 0 && reap(WNOHANG) == 0) {
            // Without a process descriptor the child was reaped here already.
            if (outFd_ >= 0) drain(outFd_, output);
            if (errFd_ >= 0) drain(errFd_, errorOutput);
            closePipes();
            return 0;
        }
    }
    // If the bound has just passed, 0 is handed on and wait still makes one check, so a child that
    // ended in time is not reported as ETIMEDOUT. A child that closed both outputs but runs on is
    // waited for here.
    int rc = wait(remainingMs(bounded, deadline));
    if (rc == ETIMEDOUT) {
        ::kill(pid_, SIGKILL);
        // wait leaves pid_ set on ETIMEDOUT, so the killed child can be reaped here, and status_
        // then shows how it ended.
        reap(0);
    }
    // What the child wrote before it ended is in the pipes; descendants that keep them open
    // are not waited for.
    if (outFd_ >= 0) drain(outFd_, output);
    if (errFd_ >= 0) drain(errFd_, errorOutput);
    closePipes();
    return rc;
}

ZVChildProcess::Result ZVChildProcess::run(const std::vector<std::string>& argv, int timeoutMs,
                                           const std::vector<ZVChildDescriptor>& descriptors) {
    Result result;
    ZVChildProcess child;
    result.error = child.spawn(argv, descriptors, true);
    if (result.error != 0) return result;
    result.error = child.collect(result.output, result.errorOutput, timeoutMs);
    result.status = child.status();
    return result;
}

int ZVChildProcess::startBackground(const std::vector<std::string>& argv, pid_t* pid,
                                    const std::vector<ZVChildDescriptor>& descriptors) {
    ZVChildProcess child;
    int rc = child.spawn(argv, descriptors, false);
    if (rc != 0) return rc;
    // The thread captures this copy, because the object is gone by the time the program ends.
    pid_t started = child.pid();
    if (pid != nullptr) *pid = started;
    // The reaper waits for this pid only; the object gives the child up to it.
    closeFd(child.pidFd_);
    // Without this the destructor would kill the program just started.
    child.pid_ = -1;
    std::thread([started] {
        int st = 0;
        while (::waitpid(started, &st, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return 0;
}
