// The runner against the built programs and simulated queue managers: create, start, the
// command server and default objects, the monitors in the background, end and delete, and
// the codes the programs' messages map to.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "CMAgentZVLog.h"
#include "CMZVTasks.h"
#include "TasksFixture.h"
#include "VOK1.h"
#include "ZvSimPaths.h"

using taskstest::take;
using tpxtest::eventually;

namespace {

class TasksLifeCycle : public taskstest::TasksTest {
  protected:
    void SetUp() override {
        if (!zvtest::haveDaemon()) GTEST_SKIP() << "zvsimd is not built";
        TasksTest::SetUp();
        ::setenv("ZEV_INSTALL_DIR",
                 (std::string(std::getenv("TPX_BUILD_DIR")) + "/zvinstall").c_str(), 1);
    }
    static bool running(const std::string& qm) {
        struct stat st {};
        return ::stat(zvsim::pidPath(qm).c_str(), &st) == 0;
    }
    std::vector<std::string> names() {
        CMZVTasks tasks;
        std::vector<std::string> out;
        RWSlistCollectablesIterator next(tasks.getQmgrNames());
        while (RWCollectable* item = next())
            out.emplace_back(static_cast<CMCollectableString*>(item)->data());
        return out;
    }
};

// Children of this process that are zombies.
int zombieChildren() {
    int n = 0;
    std::string self = std::to_string(::getpid());
    for (const auto& e : std::filesystem::directory_iterator("/proc")) {
        std::ifstream in(e.path() / "stat");
        std::string line;
        if (!std::getline(in, line)) continue;
        size_t close = line.rfind(')');
        if (close == std::string::npos || close + 2 >= line.size()) continue;
        std::istringstream rest(line.substr(close + 2));
        std::string state, ppid;
        rest >> state >> ppid;
        if (ppid == self && state == "Z") ++n;
    }
    return n;
}

}  // namespace

// The agent messages the successful operations logged, in order.
std::vector<std::string> agentMessages(const ovtsvc::TraceCapture& capture) {
    std::vector<std::string> out;
    for (const std::string& text : capture.texts()) {
        size_t at = text.find("TPXRCA0");
        if (at != std::string::npos) out.push_back(text.substr(at));
    }
    return out;
}

TEST_F(TasksLifeCycle, CreateStartEndDelete) {
    ovtsvc::TraceCapture capture;
    CMAgentZVLog log;
    Logger = &log;
    CMZVTasks tasks;
    ASSERT_EQ(tasks.crtzvm("QMLC", 0, nullptr, nullptr, CMZVTasks::ZVLOG_CIRCULAR, nullptr, "1024",
                           "3", "2"),
              0);
    EXPECT_EQ(names(), std::vector<std::string>{"QMLC"});
    EXPECT_EQ(tasks.crtzvm("QMLC", 0, nullptr, nullptr, CMZVTasks::ZVLOG_CIRCULAR, nullptr, nullptr,
                           nullptr, nullptr),
              100);
    EXPECT_NE(tasks.getErrorCode(), 0);

    EXPECT_EQ(tasks.endzvm("QMLC", "i "), 727);  // not running
    ASSERT_EQ(tasks.strzvm("QMLC"), 0);
    EXPECT_TRUE(running("QMLC"));
    EXPECT_EQ(tasks.strzvm("QMLC"), 200);  // ZEV8006 is running: no line explains it
    EXPECT_EQ(tasks.strzvcsv("QMLC"), 0);
    EXPECT_EQ(tasks.runzvsc("QMLC"), 0);
    RWSlistCollectables lines;
    EXPECT_EQ(tasks.zevoamd("QMLC", "qmgr", nullptr, lines), 0);
    take(lines);

    // The monitors run on in the background until the queue manager ends.
    EXPECT_EQ(tasks.runzvtrm("QMLC", nullptr), 0);
    EXPECT_EQ(tasks.runzvchi("QMLC", "SYSTEM.CHANNEL.INITQ"), 0);
    EXPECT_EQ(tasks.getErrorCode(), 0);

    EXPECT_EQ(tasks.dltzvm("QMLC"), 724);  // running: ZEV8006
    EXPECT_EQ(tasks.endzvm("QMLC", "i "), 0);
    EXPECT_TRUE(eventually([] { return !running("QMLC"); }));
    // The monitors end with their queue manager and are reaped, not left as zombies.
    EXPECT_TRUE(eventually([] { return zombieChildren() == 0; }));
    EXPECT_EQ(tasks.dltzvm("QMLC"), 0);
    EXPECT_TRUE(names().empty());
    Logger = nullptr;
    EXPECT_EQ(agentMessages(capture),
              (std::vector<std::string>{
                  "TPXRCA012I Successfully created Queue Manager QMLC",
                  "TPXRCA013I Successfully started Queue Manager QMLC",
                  "TPXRCA017I Successfully started command server for Queue Manager QMLC",
                  "TPXRCA016I Successfully created default resources for Queue Manager QMLC",
                  "TPXRCA014I Submitted endzvm command for Queue Manager QMLC",
                  "TPXRCA015I Successfully deleted Queue Manager QMLC",
              }));
}

TEST_F(TasksLifeCycle, MessagesOfTheProgramsGiveTheirCodes) {
    CMZVTasks tasks;
    EXPECT_EQ(tasks.strzvm("NOSUCH"), 722);
    EXPECT_EQ(tasks.endzvm("NOSUCH", nullptr), 722);
    EXPECT_EQ(tasks.dltzvm("NOSUCH"), 722);
    ASSERT_EQ(tasks.crtzvm("QMX", 0, nullptr, nullptr, CMZVTasks::ZVLOG_LINEAR, nullptr, nullptr,
                           nullptr, nullptr),
              0);
    EXPECT_EQ(tasks.endzvm("QMX", nullptr), 727);
    EXPECT_EQ(tasks.strzvcsv("QMX"), 400);
    EXPECT_EQ(tasks.runzvsc("QMX"), 401);
    // A data directory that may not be changed: ZEV8135.
    ::chmod((root_ + "/qmgrs").c_str(), 0555);
    if (::geteuid() != 0) {
        EXPECT_EQ(tasks.dltzvm("QMX"), 723);
    }
    ::chmod((root_ + "/qmgrs").c_str(), 0755);
    EXPECT_EQ(tasks.dltzvm("QMX"), 0);
}
