// The tables end to end: the test agent program serves them on the framework's socket
// and the real ovtctl drives it, up to "ovtctl command SHUTDOWN".
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::stringstream s(text);
    for (std::string l; std::getline(s, l);) out.push_back(l);
    return out;
}

bool has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// A child process with its output in files; killed and reaped if still running at the end.
class Child {
  public:
    Child(const std::vector<std::string>& argv, const std::string& outPath,
          const std::vector<std::string>& extraEnv = {}) {
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        std::vector<std::string> envStore;
        for (char** e = environ; *e != nullptr; ++e) envStore.emplace_back(*e);
        envStore.insert(envStore.end(), extraEnv.begin(), extraEnv.end());
        std::vector<char*> env;
        for (std::string& e : envStore) env.push_back(e.data());
        env.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        std::string errPath = outPath + ".err";
        posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        if (posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), env.data()) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Child() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            wait();
        }
    }
    // The exit status, -1 when it did not exit normally.
    int wait() {
        if (pid_ <= 0) return -1;
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    bool alive() {
        if (pid_ <= 0) return false;
        int status = 0;
        return ::waitpid(pid_, &status, WNOHANG) == 0;
    }

  private:
    pid_t pid_ = -1;
};

class AgentSocket : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/zyn-tables-socket-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
        socket_ = dir_ + "/agent.sock";
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    struct Run {
        int status;
        std::string out;
        std::string err;
    };
    Run ovtctl(std::vector<std::string> args) {
        std::vector<std::string> argv = {OVTCTL_PATH, "--socket", socket_};
        argv.insert(argv.end(), args.begin(), args.end());
        std::string out = dir_ + "/ovtctl." + std::to_string(++runs_);
        Child c(argv, out);
        int status = c.wait();
        return {status, readFile(out), readFile(out + ".err")};
    }
    std::unique_ptr<Child> startAgent() {
        auto agent = std::make_unique<Child>(
            std::vector<std::string>{ZYN_TEST_AGENT_PATH}, dir_ + "/agent.out",
            std::vector<std::string>{"OVT_SOCKET=" + socket_, "OVT_SAMPLE_THREADS=2",
                                     "OVT_HOSTNAME=sock-host"});
        for (int i = 0; i < 1000 && agent->alive(); ++i) {
            if (ovtctl({"columns", "TPXCONN"}).status != 3) return agent;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ADD_FAILURE() << "the agent did not come up: " << readFile(dir_ + "/agent.out.err");
        return agent;
    }

    std::string dir_;
    std::string socket_;
    int runs_ = 0;
};

TEST_F(AgentSocket, OvtctlDrivesTheTablesUntilShutdown) {
    std::unique_ptr<Child> agent = startAgent();

    Run discovery = ovtctl({"--json", "query", "TPXCONN", "ORIGINNODE=srv"});
    ASSERT_EQ(discovery.status, 0) << discovery.err;
    std::vector<std::string> d = lines(discovery.out);
    ASSERT_EQ(d.size(), 2u) << discovery.out;
    EXPECT_TRUE(has(d[0], "\"mgsys\":\"QM1\"")) << d[0];
    EXPECT_TRUE(has(d[1], "\"mgsys\":\"QM2\"")) << d[1];
    for (const std::string& l : d) {
        EXPECT_TRUE(has(l, "\"originnode\":\"srv\"")) << l;
        EXPECT_TRUE(has(l, "\"cappl\":\"PX\"")) << l;
        EXPECT_TRUE(has(l, "\"rc\":0")) << l;
    }

    Run check = ovtctl({"--json", "query", "TPXCONN", "MGSYS=QM1"});
    ASSERT_EQ(check.status, 0) << check.err;
    EXPECT_TRUE(has(check.out, "\"rc\":0")) << check.out;
    EXPECT_TRUE(has(check.out, "\"mgsysver\":7")) << check.out;
    Run missing = ovtctl({"--json", "query", "TPXCONN", "MGSYS=QM9"});
    EXPECT_TRUE(has(missing.out, "\"rc\":4")) << missing.out;
    Run hex = ovtctl({"--hex", "query", "TPXCONN", "MGSYS=QM1"});
    EXPECT_EQ(hex.out.size(), 184u * 2 + 1);

    Run command =
        ovtctl({"--json", "query", "TPXSRCA", "MGSYS=QM1", "CMDTYPE:i=3", "ATTRBLOB=<1;0;1;x;>"});
    ASSERT_EQ(command.status, 0) << command.err;
    ASSERT_EQ(lines(command.out).size(), 1u) << command.out;
    EXPECT_TRUE(has(command.out, "\"cmdtype\":3")) << command.out;
    EXPECT_TRUE(has(command.out, "\"attrblob\":\"<1;0;1;x;>\"")) << command.out;
    EXPECT_TRUE(has(command.out, "\"rc\":0")) << command.out;

    Run properties = ovtctl({"--json", "query", "TPXPRCA", "REQTYPE:i=1"});
    ASSERT_EQ(properties.status, 0) << properties.err;
    ASSERT_EQ(lines(properties.out).size(), 1u) << properties.out;
    EXPECT_TRUE(has(properties.out, "\"attrblob\":\"<1;0;1;PX;>\"")) << properties.out;

    // A watcher of the node status sees the node online, then the offline row of the
    // shutdown hook.
    std::string watchOut = dir_ + "/watch";
    Child watcher({OVTCTL_PATH, "--socket", socket_, "--json", "watch", "RNODESTS"}, watchOut);
    for (int i = 0; i < 1000 && readFile(watchOut).empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    Run stop = ovtctl({"command", "SHUTDOWN"});
    EXPECT_EQ(stop.status, 0) << stop.err;
    EXPECT_EQ(watcher.wait(), 0);
    std::vector<std::string> w = lines(readFile(watchOut));
    ASSERT_GE(w.size(), 2u);
    EXPECT_TRUE(has(w.front(), "\"y7online\":\"Y\"")) << w.front();
    EXPECT_TRUE(has(w.front(), "\"node\":\"sock-host\"")) << w.front();
    EXPECT_TRUE(has(w.front(), "\"product\":\"PX\"")) << w.front();
    EXPECT_TRUE(has(w.back(), "\"y7online\":\"N\"")) << w.back();

    EXPECT_EQ(agent->wait(), 0);
    std::string err = readFile(dir_ + "/agent.out.err");
    EXPECT_TRUE(has(err, "sleep 4")) << err;
    EXPECT_TRUE(has(err, "TPXAgent is shutting down")) << err;
    EXPECT_LT(err.find("sleep 4"), err.find("TPXAgent is shutting down"));
}

}  // namespace
