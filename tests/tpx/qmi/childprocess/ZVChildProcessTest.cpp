// The spawner: argument vectors, exec failures, hand-over and closing of descriptors, both
// outputs read together, bounded runs and waits by pid only.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "TestChild.h"
#include "ZVChildProcess.h"

namespace {

std::vector<std::string> sh(const std::string& script) {
    return {"sh", "-c", script};
}

// Reads a pipe's read end until its end.
std::string readAll(int fd) {
    std::string out;
    char buf[4096];
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
    return out;
}

TEST(ZVChildProcess, ForegroundRunKeepsBothOutputsAndTheStatus) {
    auto r = ZVChildProcess::run(sh("echo one; echo two >&2; echo three; exit 3"), 60000);
    EXPECT_EQ(r.error, 0);
    EXPECT_EQ(r.output, "one\nthree\n");
    EXPECT_EQ(r.errorOutput, "two\n");
    EXPECT_EQ(r.exitCode(), 3);
    EXPECT_EQ(r.status, 3 * 256);
    // Arguments reach the program as they stand: no shell splits or expands them.
    auto args = ZVChildProcess::run({"printf", "[%s]", "a b", "$HOME", "-x;y"}, 60000);
    EXPECT_EQ(args.output, "[a b][$HOME][-x;y]");
    // Standard input is empty.
    auto in = ZVChildProcess::run({"cat"}, 60000);
    EXPECT_EQ(in.error, 0);
    EXPECT_EQ(in.output, "");
}

TEST(ZVChildProcess, ExecFailureIsReportedAsAnErrorNumber) {
    auto missing = ZVChildProcess::run({"/nonexistent/tpx-no-such-program"}, 60000);
    EXPECT_EQ(missing.error, ENOENT);
    EXPECT_FALSE(missing.exited());
    auto onPath = ZVChildProcess::run({"tpx-no-such-program-on-path"}, 60000);
    EXPECT_EQ(onPath.error, ENOENT);
    std::string plain = std::filesystem::temp_directory_path() / "tpx-not-executable";
    std::ofstream(plain) << "data\n";
    EXPECT_EQ(ZVChildProcess::run({plain}, 60000).error, EACCES);
    EXPECT_EQ(ZVChildProcess::startBackground({"/nonexistent/tpx-no-such-program"}), ENOENT);
    std::filesystem::remove(plain);
    ZVChildProcess empty;
    EXPECT_EQ(empty.spawn({}), EINVAL);
    EXPECT_FALSE(empty.started());
}

TEST(ZVChildProcess, ChildGetsOnlyTheDescriptorsHandedToIt) {
    int a[2], b[2];
    ASSERT_EQ(::pipe(a), 0);  // without close-on-exec: still must not leak
    ASSERT_EQ(::pipe2(b, O_CLOEXEC), 0);
    // a's write end appears as 4 and b's as 3, whatever their numbers here.
    ZVChildProcess child;
    ASSERT_EQ(child.spawn(sh("echo to-three >&3; echo to-four >&4; ls /proc/self/fd/ >&4"),
                          {{b[1], 3}, {a[1], 4}}, true),
              0);
    ::close(a[1]);
    ::close(b[1]);
    std::string out, err;
    EXPECT_EQ(child.collect(out, err, 60000), 0);
    EXPECT_EQ(readAll(b[0]), "to-three\n");
    std::string four = readAll(a[0]);
    ::close(a[0]);
    ::close(b[0]);
    // ls itself opens one directory descriptor beside 0-4.
    EXPECT_EQ(four.substr(0, 9), "to-four\n0") << four;
    std::vector<std::string> fds;
    std::stringstream s(four.substr(8));
    for (std::string l; std::getline(s, l);) fds.push_back(l);
    ASSERT_GE(fds.size(), 5u) << four;
    EXPECT_EQ(std::vector<std::string>(fds.begin(), fds.begin() + 5),
              (std::vector<std::string>{"0", "1", "2", "3", "4"}));
    EXPECT_LE(fds.size(), 6u) << four;
}

TEST(ZVChildProcess, LargeOutputsOnBothStreamsDoNotBlockEachOther) {
    auto r = ZVChildProcess::run(sh("head -c 300000 /dev/zero | tr '\\0' a; "
                                    "head -c 300000 /dev/zero | tr '\\0' b >&2; "
                                    "head -c 300000 /dev/zero | tr '\\0' c"),
                                 60000);
    EXPECT_EQ(r.error, 0);
    EXPECT_EQ(r.output.size(), 600000u);
    EXPECT_EQ(r.errorOutput, std::string(300000, 'b'));
}

TEST(ZVChildProcess, RunEndsWhenTheChildEndsEvenIfADescendantKeepsThePipes) {
    // The background sleep holds both pipes open; the run still ends with the shell.
    auto r = ZVChildProcess::run(sh("sleep 5 & echo started"), 60000);
    EXPECT_EQ(r.error, 0);
    EXPECT_EQ(r.output, "started\n");
    EXPECT_EQ(r.exitCode(), 0);
}

TEST(ZVChildProcess, TimeBoundKillsAndReapsTheChild) {
    ZVChildProcess child;
    ASSERT_EQ(child.spawn({"sleep", "60"}, {}, true), 0);
    pid_t pid = child.pid();
    std::string out, err;
    EXPECT_EQ(child.collect(out, err, 100), ETIMEDOUT);
    EXPECT_TRUE(WIFSIGNALED(child.status()));
    EXPECT_FALSE(child.started());
    EXPECT_NE(::kill(pid, 0), 0);  // reaped: the pid is gone

    ZVChildProcess waited;
    ASSERT_EQ(waited.spawn({"sleep", "60"}), 0);
    EXPECT_EQ(waited.wait(50), ETIMEDOUT);
    EXPECT_TRUE(waited.started());
    EXPECT_EQ(waited.kill(SIGTERM), 0);
    int status = 0;
    EXPECT_EQ(waited.wait(-1, &status), 0);
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    EXPECT_EQ(waited.kill(SIGTERM), ESRCH);
}

TEST(ZVChildProcess, WaitReapsOnlyItsOwnChild) {
    ZVChildProcess quick, slow;
    ASSERT_EQ(quick.spawn(sh("exit 7")), 0);
    ASSERT_EQ(slow.spawn(sh("sleep 0.3; exit 9")), 0);
    int status = 0;
    EXPECT_EQ(slow.wait(-1, &status), 0);
    EXPECT_EQ(WEXITSTATUS(status), 9);
    // The quick child ended first, yet it is still there for its own wait.
    EXPECT_EQ(quick.wait(-1, &status), 0);
    EXPECT_EQ(WEXITSTATUS(status), 7);
}

TEST(ZVChildProcess, DestroyingAnObjectEndsItsRunningChild) {
    pid_t pid;
    {
        ZVChildProcess child;
        ASSERT_EQ(child.spawn({"sleep", "60"}), 0);
        pid = child.pid();
    }
    EXPECT_NE(::kill(pid, 0), 0);
}

TEST(ZVChildProcess, BackgroundStartLeavesNoZombie) {
    std::string mark =
        std::filesystem::temp_directory_path() / ("tpx-bg-" + std::to_string(::getpid()));
    pid_t pid = 0;
    ASSERT_EQ(ZVChildProcess::startBackground(sh("echo ran > '" + mark + "'"), &pid), 0);
    ASSERT_GT(pid, 0);
    // Once it has ended it is reaped: its /proc entry goes away instead of staying a zombie.
    EXPECT_TRUE(tpxtest::eventually(
        [&] { return !std::filesystem::exists("/proc/" + std::to_string(pid)); }));
    std::ifstream in(mark);
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "ran");
    std::filesystem::remove(mark);
}

TEST(ZVChildProcess, IgnoredSignalsAreDefaultAgainInTheChild) {
    struct sigaction ignore {
    }, old{};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &old);
    auto r = ZVChildProcess::run(sh("kill -PIPE $$; echo survived"), 60000);
    sigaction(SIGPIPE, &old, nullptr);
    EXPECT_EQ(r.error, 0);
    EXPECT_EQ(r.output, "");
    EXPECT_TRUE(WIFSIGNALED(r.status));
    EXPECT_EQ(WTERMSIG(r.status), SIGPIPE);
}

}  // namespace
