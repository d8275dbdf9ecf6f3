// The agent's socket under clients that do not read, leave early or stay silent, and with
// the agent out of descriptors: a small agent program serving the dummy tables, driven by
// raw connections and the real ovtctl.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "OvtctlSocketTest.h"

namespace {

using tpxtest::Child;
using tpxtest::eventually;
using tpxtest::occurrences;
using tpxtest::readFile;

// One connection of our own to the agent.
class Raw {
  public:
    explicit Raw(const std::string& path) {
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strcpy(addr.sun_path, path.c_str());
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    }
    ~Raw() { ::close(fd_); }
    Raw(const Raw&) = delete;
    Raw& operator=(const Raw&) = delete;

    bool connected() const { return connected_; }
    bool send(const std::string& line) {
        std::string data = line + "\n";
        return ::send(fd_, data.data(), data.size(), MSG_NOSIGNAL) ==
               static_cast<ssize_t>(data.size());
    }
    void halfClose() { ::shutdown(fd_, SHUT_WR); }
    // Everything the agent sends until it closes the connection; false when it is still
    // open after a minute.
    bool readToEnd(std::string* out) {
        for (;;) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 60000) <= 0) return false;
            char buffer[65536];
            ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
            if (n <= 0) return true;  // end, or reset by an agent that dropped us
            out->append(buffer, static_cast<std::size_t>(n));
        }
    }

  private:
    int fd_ = -1;
    bool connected_ = false;
};

class SocketLoad : public tpxtest::OvtctlSocketTest {
  protected:
    SocketLoad() : OvtctlSocketTest(OVTCTL_PATH, "ovt-load-test") {}
    std::unique_ptr<Child> startAgent(std::vector<std::string> env = {}) {
        env.push_back("OVT_SAMPLE_THREADS=2");
        return OvtctlSocketTest::startAgent(OVT_TEST_AGENT_PATH, "DUMMY", env);
    }
    std::string agentLog() { return readFile(dir_ + "/agent.out.err"); }
    void shutDown(std::unique_ptr<Child>& agent) {
        Run stop = ovtctl({"command", "SHUTDOWN"});
        EXPECT_EQ(stop.status, 0) << stop.err;
        EXPECT_EQ(agent->wait(), 0);
    }
};

TEST_F(SocketLoad, WatchersThatDoNotReadAreDroppedWhileOthersAreServed) {
    std::unique_ptr<Child> agent = startAgent({"OVT_MAX_ROWS=50000"});
    // Each sample sends some 4.7 MB that nobody reads.
    std::vector<std::unique_ptr<Raw>> watchers;
    for (int i = 0; i < 2; ++i) {
        watchers.push_back(std::make_unique<Raw>(socket_));
        ASSERT_TRUE(watchers.back()->send("WATCH DUMMY 1 ROWS:i=40000"));
    }
    Run q = ovtctl({"--json", "query", "DUMMY", "name=other"});
    EXPECT_EQ(q.status, 0) << q.err;
    EXPECT_NE(q.out.find("\"name\":\"other\""), std::string::npos) << q.out;

    ASSERT_TRUE(eventually([&] { return occurrences(agentLog(), "does not read its rows") == 2; }))
        << agentLog();
    for (auto& w : watchers) {
        std::string got;
        EXPECT_TRUE(w->readToEnd(&got));
        EXPECT_EQ(got.rfind("TABLE DUMMY 76 10\n", 0), 0u);
        EXPECT_EQ(got.find("END "), std::string::npos);
    }
    EXPECT_EQ(ovtctl({"columns", "DUMMY"}).status, 0);
    shutDown(agent);
}

TEST_F(SocketLoad, EndedAndHalfClosedClientsAreAnsweredAndClosedAtOnce) {
    std::unique_ptr<Child> agent = startAgent();
    struct Case {
        const char* request;  // nullptr: none
        const char* lastLine;
    };
    const Case cases[] = {
        {"COLUMNS DUMMY", "END 0"},
        {"QUERY DUMMY NAME:c=x ROWS:i=3", "END 3"},
        {"WATCH DUMMY 60 NAME:c=w", "END 0"},
        {"COMMAND ECHO", "OK 0"},
        {nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request != nullptr ? c.request : "no request");
        Raw raw(socket_);
        if (c.request != nullptr) {
            ASSERT_TRUE(raw.send(c.request));
        }
        raw.halfClose();
        std::string got;
        ASSERT_TRUE(raw.readToEnd(&got));
        if (c.lastLine == nullptr) {
            EXPECT_EQ(got, "");
        } else {
            ASSERT_GE(got.size(), std::strlen(c.lastLine) + 1);
            EXPECT_EQ(got.substr(got.size() - std::strlen(c.lastLine) - 1),
                      std::string(c.lastLine) + "\n");
        }
    }

    // A full server: the next client is refused; once the others have gone it is served.
    std::vector<std::unique_ptr<Raw>> idle;
    for (int i = 0; i < 32; ++i) idle.push_back(std::make_unique<Raw>(socket_));
    Run refused = ovtctl({"columns", "DUMMY"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("too many clients"), std::string::npos) << refused.err;
    for (auto& r : idle) {
        r->halfClose();
        std::string got;
        EXPECT_TRUE(r->readToEnd(&got));
    }
    EXPECT_EQ(ovtctl({"columns", "DUMMY"}).status, 0);
    shutDown(agent);
}

TEST_F(SocketLoad, SilentAndNonReadingClientsTimeOutAndAFullServerStillStops) {
    std::unique_ptr<Child> agent = startAgent({"OVT_IDLE_TIMEOUT=1", "OVT_MAX_ROWS=50000"});
    {
        Raw silent(socket_);
        std::string got;
        EXPECT_TRUE(silent.readToEnd(&got));
        EXPECT_EQ(got, "");
    }
    {
        // An answer of some 4.7 MB that the client does not read.
        Raw deaf(socket_);
        ASSERT_TRUE(deaf.send("QUERY DUMMY ROWS:i=40000"));
        ASSERT_TRUE(eventually([&] {
            return agentLog().find("does not read its answer") != std::string::npos;
        })) << agentLog();
        std::string got;
        EXPECT_TRUE(deaf.readToEnd(&got));
        EXPECT_EQ(got.find("END "), std::string::npos);
    }
    EXPECT_EQ(ovtctl({"columns", "DUMMY"}).status, 0);

    // Every slot held by a client that keeps talking: shutdown passes all the same, and
    // nothing else does.
    std::vector<std::unique_ptr<Raw>> busy;
    for (int i = 0; i < 32; ++i) {
        busy.push_back(std::make_unique<Raw>(socket_));
        ASSERT_TRUE(busy.back()->send("WATCH NODE 60"));
    }
    Run refused = ovtctl({"columns", "DUMMY"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("too many clients"), std::string::npos) << refused.err;
    shutDown(agent);
}

TEST_F(SocketLoad, AnAgentOutOfDescriptorsBacksOffAndServesOnceItHasSome) {
    std::unique_ptr<Child> agent = startAgent();
    std::string fds = "/proc/" + std::to_string(agent->pid()) + "/fd";
    auto openNow = [&] {
        std::set<int> now;
        for (const auto& e : std::filesystem::directory_iterator(fds))
            now.insert(std::stoi(e.path().filename().string()));
        return now;
    };
    // The descriptors of the start-up probe's connection are freed a moment after it left;
    // take the set once it has stood still for half a second.
    std::set<int> open = openNow();
    int still = 0;
    ASSERT_TRUE(eventually([&] {
        std::set<int> now = openNow();
        still = now == open ? still + 1 : 0;
        open = now;
        if (still < 10) std::this_thread::sleep_for(std::chrono::milliseconds(40));
        return still >= 10;
    }));
    int lowestFree = 0;
    while (open.count(lowestFree) != 0) ++lowestFree;
    rlimit before{};
    ASSERT_EQ(::prlimit(agent->pid(), RLIMIT_NOFILE, nullptr, &before), 0);
    rlimit low = before;
    low.rlim_cur = static_cast<rlim_t>(lowestFree);
    ASSERT_EQ(::prlimit(agent->pid(), RLIMIT_NOFILE, &low, nullptr), 0);

    Raw waiting(socket_);
    ASSERT_TRUE(waiting.connected());
    ASSERT_TRUE(waiting.send("COLUMNS DUMMY"));
    ASSERT_TRUE(eventually([&] {
        return occurrences(agentLog(), "Cannot accept a connection") >= 3;
    })) << agentLog();
    ASSERT_EQ(::prlimit(agent->pid(), RLIMIT_NOFILE, &before, nullptr), 0);
    waiting.halfClose();
    std::string got;
    EXPECT_TRUE(waiting.readToEnd(&got));
    EXPECT_EQ(got.rfind("TABLE DUMMY 76 10\n", 0), 0u) << got;
    // Paused between tries rather than retried at once.
    EXPECT_LT(occurrences(agentLog(), "Cannot accept a connection"), 100u);
    shutDown(agent);
}

}  // namespace
