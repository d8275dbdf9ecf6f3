/*
 * Runs programs as child processes for the tests and gives each test an installation folder of its
 * own under /tmp. run() forks, passes stdin and collects both output streams through pipes, then
 * folds the wait status into one exit number. SetUp() sets two environment variables to paths in
 * the fresh folder, and programs started by run() inherit them. TearDown() must kill the daemons
 * before it deletes the folder, since it finds them by the pid files in it.
 */
#include "ZvToolRun.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "ZvSimPaths.h"

namespace zvtest {

std::vector<std::string> RunResult::lines() const {
    std::vector<std::string> v;
    std::istringstream in(out);
    std::string l;
    while (std::getline(in, l)) v.push_back(l);
    return v;
}

std::string binDir() {
    const char* b = std::getenv("TPX_BUILD_DIR");
    return std::string(b != nullptr ? b : ".") + "/zvbin";
}

bool haveDaemon() {
    return ::access((binDir() + "/zvsimd").c_str(), X_OK) == 0;
}

RunResult run(const std::string& prog, const std::vector<std::string>& args,
              const std::string& stdinText) {
    RunResult r;
    int in[2], out[2], err[2];
    // Close-on-exec keeps the spare pipe ends out of the program; holding the write end of its own
    // stdin, it would never see end of file. The dup2 copies lose the flag and stay open.
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0)
        return r;
    std::string path = prog.find('/') == std::string::npos ? binDir() + "/" + prog : prog;
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(prog.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(in[0], 0);
        ::dup2(out[1], 1);
        ::dup2(err[1], 2);
        ::execv(path.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    signal(SIGPIPE, SIG_IGN);
    (void)!::write(in[1], stdinText.data(), stdinText.size());
    ::close(in[1]);
    struct pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    int open = 2;
    while (open > 0) {
        if (::poll(fds, 2, -1) < 0) continue;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            char buf[4096];
            ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
            // A read of 0 means every write end is closed, which is why the parent gave up its own
            // copies above.
            if (n <= 0) {
                ::close(fds[i].fd);
                // poll() ignores entries with a negative descriptor, so a finished stream no
                // longer wakes the loop.
                fds[i].fd = -1;
                --open;
            } else {
                (i == 0 ? r.out : r.err).append(buf, static_cast<size_t>(n));
            }
        }
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Death by a signal is reported as in a shell: SIGKILL, 9, gives 137.
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return r;
}

void TempInstall::SetUp() {
    char tmpl[] = "/tmp/zvtools-test-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    ::setenv("ZEV_ZVS_INI_LOCATION", (root_ + "/zvs.ini").c_str(), 1);
    ::setenv("ZEV_INSTALL_DIR", (root_ + "/install").c_str(), 1);
}

namespace {

bool alive(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(in, line)) return false;
    // The program name stands in parentheses and may itself hold ')' or blanks, so the last ')' is
    // sought; the state letter follows one blank later. A zombie, 'Z', counts as dead.
    size_t close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
}

}  // namespace

void TempInstall::stopDaemons() {
    std::error_code ec;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root_, ec)) {
        if (e.path().filename() != "zvsimd.pid") continue;
        std::ifstream pidFile(e.path());
        pid_t pid = 0;
        // Zero or a negative number would make kill() signal whole process groups.
        if (pidFile >> pid && pid > 0) {
            ::kill(pid, SIGKILL);
            // kill() returns before the process is gone; wait up to 500 times 10 ms, 5 seconds.
            for (int i = 0; i < 500 && alive(pid); ++i) ::usleep(10000);
        }
    }
}

void TempInstall::TearDown() {
    stopDaemons();
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
    ::unsetenv("ZEV_ZVS_INI_LOCATION");
    ::unsetenv("ZEV_INSTALL_DIR");
}

}  // namespace zvtest
