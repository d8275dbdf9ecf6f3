// The agent's socket end to end: a small agent program serving the dummy tables, driven
// with the real ovtctl program and stopped with "ovtctl command SHUTDOWN".
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <cstdlib>
#include <cstring>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "OvtctlSocketTest.h"

namespace {

using tpxtest::Child;
using tpxtest::lines;
using tpxtest::readFile;

// Fixture whose tests run the ovtctl program against an agent process of their own. Each test that
// starts an agent must also send SHUTDOWN before it calls wait() on it, since the agent keeps
// serving until then.
class Socket : public tpxtest::OvtctlSocketTest {
  protected:
    Socket() : OvtctlSocketTest(OVTCTL_PATH, "ovt-socket-test") {}
    // Hides the base's startAgent with one that fixes the program, the table and the environment.
    // The caller owns the returned Child and has to keep it for the final exit status check.
    std::unique_ptr<Child> startAgent() {
        return OvtctlSocketTest::startAgent(OVT_TEST_AGENT_PATH, "DUMMY", {"OVT_SAMPLE_THREADS=2"});
    }
    // Sends raw lines on a connection of our own and returns the first answer line of each.
    std::vector<std::string> raw(const std::vector<std::string>& requests) {
        int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strcpy(addr.sun_path, socket_.c_str());
        EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        std::vector<std::string> answers;
        // Bytes read but not yet used stay here between requests, because a stream read can stop
        // in the middle of a line or bring more than one.
        std::string input;
        for (const std::string& r : requests) {
            std::string line = r + "\n";
            // The next request goes out only when the previous answer has been taken, so
            // answers[i] belongs to requests[i].
            EXPECT_EQ(::write(fd, line.data(), line.size()), static_cast<ssize_t>(line.size()));
            std::size_t pos;
            while ((pos = input.find('\n')) == std::string::npos) {
                char buf[4096];
                ssize_t n = ::read(fd, buf, sizeof buf);
                if (n <= 0) break;
                input.append(buf, static_cast<std::size_t>(n));
            }
            // The agent closed the connection, or the read failed, before a whole line came. The
            // result is then shorter than the request list, which is why callers check its size
            // first.
            if (pos == std::string::npos) break;
            answers.push_back(input.substr(0, pos));
            // Drop the rest of a table answer.
            if (answers.back().rfind("TABLE", 0) == 0) {
                // The TABLE line is still in the input here, so its own newline can serve as the
                // one before "END " even when no row lies between. Asking for that newline keeps
                // an "END " inside a row from ending the loop.
                while (input.find("\nEND ") == std::string::npos) {
                    char buf[4096];
                    ssize_t n = ::read(fd, buf, sizeof buf);
                    if (n <= 0) break;
                    input.append(buf, static_cast<std::size_t>(n));
                }
                input.erase(0, input.find('\n', input.find("\nEND ") + 1) + 1);
            } else {
                // A one-line answer ends at its newline; whatever follows it is kept for the next
                // request.
                input.erase(0, pos + 1);
            }
        }
        ::close(fd);
        return answers;
    }
};

TEST_F(Socket, OvtctlDrivesTheAgentUntilShutdown) {
    std::unique_ptr<Child> agent = startAgent();

    // No ROWS filter is sent, so the table makes its default single row while the "rows" column
    // shows 0. In the same way rc and pending are 0 without PENDING, and sampleno is 1 because the
    // counter belongs to a new instance.
    Run q = ovtctl({"--json", "query", "DUMMY", "name=abc", "NUMBER:i=7", "note=two words"});
    ASSERT_EQ(q.status, 0) << q.err;
    EXPECT_EQ(q.out,
              "{\"name\":\"abc\",\"count\":0,\"sampleno\":1,\"note\":\"two words\",\"number\":7,"
              "\"state\":\"Y\",\"rc\":0,\"rows\":0,\"pending\":0,\"action\":\"\"}\n");

    // JSON keeps valid UTF-8, escapes quotes and control bytes, and shows other bytes by code.
    Run bytes = ovtctl({"--json", "query", "DUMMY", "name=q\"\x01", "note=\xe9t\xc3\xa9"});
    ASSERT_EQ(bytes.status, 0) << bytes.err;
    EXPECT_NE(bytes.out.find("\"name\":\"q\\\"\\u0001\""), std::string::npos) << bytes.out;
    EXPECT_NE(bytes.out.find("\"note\":\"\\u00e9t\xc3\xa9\""), std::string::npos) << bytes.out;

    Run table = ovtctl({"query", "DUMMY", "name=abc", "rows:i=2"});
    ASSERT_EQ(table.status, 0) << table.err;
    std::vector<std::string> t = lines(table.out);
    // A heading line and two rows. Both rows come from one sample, so the last one has count 1 but
    // still sampleno 1.
    ASSERT_EQ(t.size(), 3u);
    EXPECT_EQ(t[0].rfind("name  count  sampleno", 0), 0u) << t[0];
    EXPECT_EQ(t[2].rfind("abc   1      1", 0), 0u) << t[2];

    Run hex = ovtctl({"--hex", "query", "DUMMY", "name=x"});
    ASSERT_EQ(hex.status, 0);
    // A row is 76 bytes, printed as two hex digits each, and the line ends with a newline: 153
    // characters. It begins with 78 for "x" and 20 for the blank that pads the name.
    EXPECT_EQ(hex.out.size(), 76u * 2 + 1);
    EXPECT_EQ(hex.out.substr(0, 4), "7820");

    // PENDING 2 makes the first two samples answer 222 and the third 224, so fetch prints three
    // rows and ends there.
    Run fetch = ovtctl({"--json", "--wait", "0", "fetch", "DUMMY", "name=job", "pending:i=2"});
    ASSERT_EQ(fetch.status, 0) << fetch.err;
    std::vector<std::string> f = lines(fetch.out);
    ASSERT_EQ(f.size(), 3u);
    EXPECT_NE(f[0].find("\"rc\":222"), std::string::npos);
    EXPECT_NE(f[2].find("\"rc\":224"), std::string::npos);

    Run unknown = ovtctl({"query", "NOSUCH"});
    // The exit status tells the failures apart: 4 for a table the agent does not know, 2 for a
    // filter that cannot be understood, and 3 further down when no agent is running.
    EXPECT_EQ(unknown.status, 4);
    EXPECT_NE(unknown.err.find("unknown table NOSUCH"), std::string::npos) << unknown.err;
    Run bad = ovtctl({"query", "DUMMY", "number:i=twelve"});
    EXPECT_EQ(bad.status, 2);
    EXPECT_NE(bad.err.find("not a 32-bit integer"), std::string::npos) << bad.err;

    // Malformed lines are answered and the connection goes on serving.
    std::vector<std::string> answers = raw({"QUERY DUMMY name:c=x", "BOGUS", "QUERY DUMMY N:i=1x",
                                            std::string((1 << 20) + 10, 'Q'), "COLUMNS DUMMY"});
    // Five answers mean that none of the bad lines closed the connection, not even the fourth,
    // which is 10 bytes longer than 1 MiB before its newline.
    ASSERT_EQ(answers.size(), 5u);
    // The protocol itself wants column names in upper case; ovtctl accepts the lower case names
    // used above.
    EXPECT_EQ(answers[0].rfind("ERR 2 bad column name", 0), 0u) << answers[0];
    EXPECT_EQ(answers[1].rfind("ERR 2 unknown request", 0), 0u) << answers[1];
    EXPECT_EQ(answers[2].rfind("ERR 2 value of N", 0), 0u) << answers[2];
    EXPECT_EQ(answers[3], "ERR 2 request line too long");
    // The two numbers are the row size in bytes and the number of columns.
    EXPECT_EQ(answers[4], "TABLE DUMMY 76 10");

    // A watcher of the node table sees the offline row that the shutdown hook dispatches.
    std::string watchOut = dir_ + "/watch";
    Child watcher({OVTCTL_PATH, "--socket", socket_, "--json", "watch", "NODE"}, watchOut);
    // Waits up to about 10 seconds (1000 times 10 ms) for the first row. Without this the shutdown
    // could run before the watch has a NODE instance, and there would be no offline row to see.
    for (int i = 0; i < 1000 && readFile(watchOut).empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    Run stop = ovtctl({"command", "SHUTDOWN"});
    EXPECT_EQ(stop.status, 0) << stop.err;
    EXPECT_EQ(stop.out, "command result 0\n");
    // The watcher is not stopped by the test: it has to end by itself, with status 0, once the
    // agent goes away.
    EXPECT_EQ(watcher.wait(), 0);
    std::vector<std::string> w = lines(readFile(watchOut));
    // Regular samples may add rows in between, so just the first and the last row are checked.
    ASSERT_GE(w.size(), 2u);
    EXPECT_NE(w.front().find("\"state\":\"Y\""), std::string::npos) << w.front();
    EXPECT_NE(w.back().find("\"state\":\"N\""), std::string::npos) << w.back();

    EXPECT_EQ(agent->wait(), 0);
    struct stat st;
    EXPECT_NE(::lstat(socket_.c_str(), &st), 0);  // the socket file is gone
    Run after = ovtctl({"query", "DUMMY"});
    EXPECT_EQ(after.status, 3);
    EXPECT_NE(after.err.find("not running"), std::string::npos) << after.err;
}

TEST_F(Socket, ASecondAgentOnTheSameSocketIsRefusedAndAFileIsLeftAlone) {
    std::unique_ptr<Child> agent = startAgent();
    // The second agent gets the path of the running one through OVT_SOCKET and has to give up by
    // itself, or this wait would not return.
    Child second({OVT_TEST_AGENT_PATH}, dir_ + "/second.out", {"OVT_SOCKET=" + socket_});
    EXPECT_NE(second.wait(), 0);
    EXPECT_NE(readFile(dir_ + "/second.out.err").find("already listening"), std::string::npos);
    // The first agent must still be reachable here, which shows that the refused one did not
    // remove or replace its socket file.
    EXPECT_EQ(ovtctl({"command", "SHUTDOWN"}).status, 0);
    EXPECT_EQ(agent->wait(), 0);

    std::string plain = dir_ + "/plain";
    std::ofstream(plain) << "data";
    Child third({OVT_TEST_AGENT_PATH}, dir_ + "/third.out", {"OVT_SOCKET=" + plain});
    EXPECT_NE(third.wait(), 0);
    EXPECT_NE(readFile(dir_ + "/third.out.err").find("not a socket"), std::string::npos);
    // An agent may clear away a stale socket, but a file of another kind at that path has to keep
    // its content.
    EXPECT_EQ(readFile(plain), "data");
}

TEST_F(Socket, APeerOfAnotherUserIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to connect as another user";
    std::unique_ptr<Child> agent = startAgent();
    // Let anyone reach the socket file, so only the agent's own check stands in the way.
    ASSERT_EQ(::chmod(dir_.c_str(), 0755), 0);
    ASSERT_EQ(::chmod(socket_.c_str(), 0666), 0);
    // The child reports through its exit code: 10 when it cannot change its ids, 11 when it cannot
    // connect, 12 when it got an answer. It leaves with _exit so that it does not run the parent's
    // test cleanup.
    pid_t pid = ::fork();
    if (pid == 0) {
        // The group has to change first: once the user id is no longer root, setgid would be
        // refused.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(10);
        int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strcpy(addr.sun_path, socket_.c_str());
        if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) ::_exit(11);
        // The agent may close the connection before this is sent. MSG_NOSIGNAL turns the resulting
        // SIGPIPE into an error that is ignored, so the child lives on to the read, which decides
        // the outcome.
        const char request[] = "COLUMNS DUMMY\n";
        (void)!::send(fd, request, sizeof request - 1, MSG_NOSIGNAL);
        char buf[64];
        // End of file gives 0 and a reset connection gives -1; both count as refused.
        ssize_t n = ::read(fd, buf, sizeof buf);
        ::_exit(n <= 0 ? 0 : 12);  // closed without an answer
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // WEXITSTATUS has a meaning only for a process that exited, not for one killed by a signal.
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(ovtctl({"columns", "DUMMY"}).status, 0);  // the agent's own user still is served
    EXPECT_EQ(ovtctl({"command", "SHUTDOWN"}).status, 0);
    EXPECT_EQ(agent->wait(), 0);
}

}  // namespace
