// The life-cycle programs against the real daemon from the build tree: create, start, define
// objects through the command server, authorities on them, stop in each mode, delete.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <future>
#include <thread>
#include <tuple>

#include "TestChild.h"
#include "ZvSimControl.h"
#include "ZvSimPaths.h"
#include "ZvToolRun.h"
#include "zvapi.h"

using tpxtest::eventually;
using zvtest::run;
using zvtest::RunResult;

namespace {

// Any stat failure counts as absent, an unreadable parent folder included. It serves files and
// directories alike.
bool exists(const std::string& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0;
}

// Message ids are seven characters, such as ZEV8006. On shorter or empty output substr returns
// what there is, so a silent program fails the comparison instead of throwing.
std::string firstId(const RunResult& r) {
    return r.out.substr(0, 7);
}

// TPX_BUILD_DIR must be set, since a null pointer cannot become a std::string. If the file cannot
// be opened the result is an empty script.
std::string sampleFile() {
    std::ifstream in(std::string(std::getenv("TPX_BUILD_DIR")) + "/zvinstall/samp/zevscoma.tst");
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class LifeCycle : public zvtest::TempInstall {
  protected:
    void SetUp() override {
        // GTEST_SKIP returns from SetUp, so neither the base set-up nor the test body runs without
        // a daemon.
        if (!zvtest::haveDaemon()) GTEST_SKIP() << "zvsimd is not built";
        TempInstall::SetUp();
    }
    // The ASSERT macros need a void function, so results come back only as test failures. A failed
    // one leaves this helper and marks the test failed, but does not by itself return from the
    // calling test.
    void createAndStart(const std::string& qm) {
        ASSERT_EQ(run("crtzvm", {qm}).exitCode, 0);
        RunResult r = run("strzvm", {qm});
        ASSERT_EQ(r.exitCode, 0) << r.out;
        ASSERT_EQ(r.out, "ZEV8003 ZV queue manager '" + qm + "' started.\n");
    }
    // Judged by the pid file alone; no process is signalled. It turns false when that file is
    // gone.
    bool running(const std::string& qm) { return exists(zvsim::pidPath(qm)); }
};

}  // namespace

// The order of steps matters: objects are defined before authorities are set on them, deletion is
// tried once while running and again after the end, and the restart in between shows that
// definitions are kept on disk.
TEST_F(LifeCycle, CreateStartDefineStopDelete) {
    createAndStart("QM1");
    EXPECT_TRUE(running("QM1"));
    // A second start is refused with exit 4 and the same id that dltzvm gives below for a running
    // queue manager.
    RunResult r = run("strzvm", {"QM1"});
    EXPECT_EQ(r.exitCode, 4);
    EXPECT_EQ(firstId(r), "ZEV8006");
    // The command server starts with the queue manager; starting it again is no failure.
    r = run("strzvcsv", {"QM1"});
    EXPECT_EQ(r.exitCode, 0) << r.out;

    r = run("runzvsc", {"QM1"}, sampleFile());
    EXPECT_EQ(r.exitCode, 0) << r.out;
    // The newline before the 0 ties the match to the start of a line; without it "10 commands
    // failed." would pass too.
    EXPECT_NE(r.out.find("\n0 commands failed.\n"), std::string::npos) << r.out;
    // Five input lines make two commands: the '*' line is not counted, and '+' and '-' each join
    // the line after them. ASSERT is used on the exit code because the authority steps below need
    // both objects.
    r = run("runzvsc", {"QM1"},
            "* application objects\nDEFINE QLOCAL('APP.Q1') +\n    MAXDEPTH(100)\n"
            "DEFINE CHANNEL('TO.QM2') CHLTYPE(SDR) CONNAME('host(1414)') -\n XMITQ('QM2')\n");
    ASSERT_EQ(r.exitCode, 0) << r.out;
    EXPECT_NE(r.out.find("2 commands read.\n"), std::string::npos) << r.out;

    // Objects the queue manager shows have authorities.
    std::ofstream(root_ + "/principals") << "user alice\n";
    // The temporary ofstream above closes at the end of its statement, so alice is on disk before
    // setzvaut looks her up.
    r = run("setzvaut", {"-m", "QM1", "-t", "queue", "-n", "APP.Q1", "-p", "alice", "+get"});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    r = run("zevoamd", {"-m", "QM1", "-t", "channel", "-n", "TO.QM2", "-s"});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    // No one has granted anything on this channel, so group zvm's entry is there from the start.
    // The blank after the last keyword is part of the format, as readers take a keyword to end at
    // a blank.
    EXPECT_NE(r.out.find("-g zvm +crt +dlt +dsp +chg +ctrl +ctrlx \n"), std::string::npos) << r.out;
    // Listing an object that has no authority file yet names the file and creates nothing,
    // so its reader finds it missing.
    std::string channelFile = zvsim::qmgrDir("QM1") + "/auth/channels/TO.QM2";
    r = run("dspzvfls", {"-m", "QM1", "-t", "channel", "TO.QM2"});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    // The listed path has no /auth in it, while the authority file lies under /auth/channels.
    // Whoever reads the file has to insert that part.
    EXPECT_EQ(r.out, "CHANNEL  TO.QM2\n" + zvsim::qmgrDir("QM1") + "/channels/TO.QM2\n");
    EXPECT_FALSE(exists(channelFile));
    // A channel and a client-connection channel of one name keep their own entries.
    std::ofstream(root_ + "/principals") << "user alice\ngroup staff\ngroup apps\n";
    // Different groups go to the two types, so an entry landing in the wrong file shows up in the
    // dumps below.
    for (auto [type, group] : {std::pair{"channel", "staff"}, std::pair{"clntconn", "apps"}}) {
        r = run("setzvaut", {"-m", "QM1", "-t", type, "-n", "TO.QM2", "-g", group, "+dsp"});
        EXPECT_EQ(r.exitCode, 0) << r.out;
    }
    // The grant made the file that the listing had left uncreated.
    EXPECT_TRUE(exists(channelFile));
    r = run("dspzvfls", {"-m", "QM1", "-t", "clntconn", "TO.QM2"});
    EXPECT_EQ(r.out, "CLNTCONN  TO.QM2\n" + zvsim::qmgrDir("QM1") + "/clntconn/TO.QM2\n");
    // Each dump must show its own group and not the other one, which would fail if both types
    // shared one file.
    for (auto [type, group, other] :
         {std::tuple{"channel", "staff", "apps"}, std::tuple{"clntconn", "apps", "staff"}}) {
        r = run("zevoamd", {"-m", "QM1", "-t", type, "-n", "TO.QM2", "-s"});
        EXPECT_NE(r.out.find(std::string("-g ") + group + " +dsp"), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find(std::string("-g ") + other), std::string::npos) << r.out;
    }
    // alice is known by now, so the refusal is about the undefined queue.
    r = run("setzvaut", {"-m", "QM1", "-t", "queue", "-n", "NO.SUCH.Q", "-p", "alice", "+get"});
    EXPECT_EQ(firstId(r), "ZEV7047") << r.out;

    // Deletion is refused while the queue manager runs, and it stays usable: the endzvm below
    // still finds it.
    r = run("dltzvm", {"QM1"});
    EXPECT_EQ(r.exitCode, 4);
    EXPECT_EQ(firstId(r), "ZEV8006");

    // With -w the program returns only after the end, so the pid file is checked at once, without
    // polling.
    r = run("endzvm", {"-w", "QM1"});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(r.out, "ZEV8004 ZV queue manager 'QM1' ended.\n");
    EXPECT_FALSE(running("QM1"));
    // Ending a queue manager that is defined but stopped gives 5, unlike the 2 given for one that
    // does not exist.
    r = run("endzvm", {"-i", "QM1"});
    EXPECT_EQ(r.exitCode, 5);
    EXPECT_EQ(firstId(r), "ZEV8146");

    // Definitions survive a restart.
    ASSERT_EQ(run("strzvm", {"QM1"}).exitCode, 0);
    // The command quotes the name but the reply shows it without quotes, hence the unquoted search
    // text.
    r = run("runzvsc", {"QM1"}, "DISPLAY QUEUE('APP.Q1')\n");
    EXPECT_NE(r.out.find("QUEUE(APP.Q1)"), std::string::npos) << r.out;
    ASSERT_EQ(run("endzvm", {"-i", "QM1"}).exitCode, 0);

    r = run("dltzvm", {"QM1"});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_FALSE(exists(zvsim::qmgrDir("QM1")));
    // After deletion the name is unknown, so the start fails with 2.
    EXPECT_EQ(run("strzvm", {"QM1"}).exitCode, 2);
}

TEST_F(LifeCycle, EachEndMode) {
    struct Case {
        const char* option;
        // Only -c answers with an id of its own; the other three options share ZEV8004.
        const char* id;
    } cases[] = {{"-c", "ZEV8007"}, {"-w", "ZEV8004"}, {"-i", "ZEV8004"}, {"-p", "ZEV8004"}};
    createAndStart("QM1");
    // createAndStart leaves QM1 running, and strzvm on a running queue manager exits with 4, so it
    // is ended before the loop makes its own starts.
    ASSERT_EQ(run("endzvm", {"-i", "QM1"}).exitCode, 0);
    for (const Case& c : cases) {
        ASSERT_EQ(run("strzvm", {"QM1"}).exitCode, 0) << c.option;
        RunResult r = run("endzvm", {c.option, "QM1"});
        EXPECT_EQ(r.exitCode, 0) << c.option << ": " << r.out;
        EXPECT_EQ(firstId(r), c.id) << c.option;
        // Polled, so that a daemon still going down when endzvm returns is not a failure. The next
        // round's strzvm also needs it gone.
        EXPECT_TRUE(eventually([&] { return !running("QM1"); })) << c.option;
    }
}

TEST_F(LifeCycle, CommandServerAndFailingCommands) {
    createAndStart("QM1");
    std::string reply;
    // Stopped through the control interface to give strzvcsv real work; in the first test the
    // server was already running, and that also exits 0.
    ASSERT_EQ(zvsim::control("QM1", {"cmdserver", "stop"}, reply), 0) << reply;
    RunResult r = run("strzvcsv", {"QM1"});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(firstId(r), "ZEV8024");
    ASSERT_EQ(zvsim::control("QM1", {"cmdserver", "status"}, reply), 0);
    EXPECT_EQ(reply, "running");

    // The first DEFINE works, the second meets an existing A and the DELETE finds no NONE: two
    // failures out of three. The count also shows that the run goes on after a failed command.
    r = run("runzvsc", {"QM1"}, "DEFINE QLOCAL(A)\nDEFINE QLOCAL(A)\nDELETE QLOCAL(NONE)\n");
    EXPECT_EQ(r.exitCode, 7) << r.out;
    EXPECT_NE(r.out.find("2 commands failed.\n"), std::string::npos) << r.out;
}

// Starts a trigger monitor or channel initiator for QM1 and reads its first line; the read
// end of its output stays open in fd.
pid_t startMonitor(const char* prog, std::string& firstLine, int& fd) {
    // If no pipe can be made, the function returns -1 and leaves fd and firstLine as they were.
    int out[2];
    if (::pipe(out) != 0) return -1;
    std::string path = zvtest::binDir() + "/" + prog;
    pid_t pid = ::fork();
    // Only standard output goes into the pipe. execl returns only on failure, and _exit then
    // leaves at once, so the child does not go on running the test or flush buffers copied from
    // the parent.
    if (pid == 0) {
        ::dup2(out[1], 1);
        ::execl(path.c_str(), prog, "-m", "QM1", "-q", "SYSTEM.CHANNEL.INITQ",
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(out[1]);
    // One byte at a time, so nothing after the newline is consumed. Because the parent has closed
    // its write end, a child that dies early gives end of file and the loop stops instead of
    // blocking. Text is appended, so firstLine should start out empty.
    char c;
    while (::read(out[0], &c, 1) == 1 && c != '\n') firstLine += c;
    // The read end must stay open while the monitor lives, or its next write would hit a broken
    // pipe.
    fd = out[0];
    return pid;
}

// Both monitors run side by side and are never told to stop; ending QM1 has to be enough to make
// them exit with 0.
TEST_F(LifeCycle, MonitorsRunUntilTheQueueManagerEnds) {
    createAndStart("QM1");
    std::vector<pid_t> pids;
    std::vector<int> fds;
    for (const char* prog : {"runzvtrm", "runzvchi"}) {
        std::string line;
        int fd = -1;
        pid_t pid = startMonitor(prog, line, fd);
        ASSERT_GT(pid, 0);
        pids.push_back(pid);
        fds.push_back(fd);
        EXPECT_EQ(line.substr(0, 7), "ZEV8026") << prog << ": " << line;
        int status = 0;
        // WNOHANG returns 0 while the child is still running, so this checks for life without
        // waiting.
        EXPECT_EQ(::waitpid(pid, &status, WNOHANG), 0) << prog << " ended early";
    }
    ASSERT_EQ(run("endzvm", {"-i", "QM1"}).exitCode, 0);
    for (pid_t pid : pids) {
        int status = -1;
        // The call that returns the pid also reaps the child and fills status, so eventually must
        // stop at the first success.
        bool ended = eventually([&] { return ::waitpid(pid, &status, WNOHANG) == pid; });
        // A monitor that outlives the queue manager is killed and reaped, so it does not linger
        // after the test; the two checks below then report it.
        if (!ended) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
        }
        EXPECT_TRUE(ended);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    // Closed last, after both monitors have ended, to keep their output writable until then.
    for (int fd : fds) ::close(fd);
}

TEST_F(LifeCycle, DemoHostScript) {
    std::string script = std::string(TPX_SOURCE_DIR) + "/platform/zvtools/make-demo-host.sh";
    std::string host = root_ + "/host";
    ::setenv("ZVBIN", zvtest::binDir().c_str(), 1);
    RunResult r = run("/bin/bash", {script, host});
    ::unsetenv("ZVBIN");
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    ::setenv("ZEV_ZVS_INI_LOCATION", (host + "/zvs.ini").c_str(), 1);
    // From here the ini location points at the host the script built, so running() and the
    // programs look there instead of in the fixture's own root.
    for (const char* qm : {"QM1", "QM2", "RQM"}) EXPECT_TRUE(running(qm)) << qm;

    // Discovery sees the two local queue managers; RQM is only reached through QM1.
    std::ifstream ini(host + "/zvs.ini");
    // The extra parentheses keep this from being parsed as a function declaration.
    std::string text((std::istreambuf_iterator<char>(ini)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("Name=QM1"), std::string::npos);
    EXPECT_NE(text.find("Name=QM2"), std::string::npos);
    EXPECT_EQ(text.find("Name=RQM"), std::string::npos);
    r = run("runzvsc", {"QM1"}, "DISPLAY QREMOTE('APP.REMOTE')\nDISPLAY CHANNEL('QM1.TO.RQM')\n");
    EXPECT_NE(r.out.find("RQMNAME(RQM)"), std::string::npos) << r.out;
    EXPECT_EQ(r.exitCode, 0) << r.out;
    // QM2's command level, 510, goes with the group-only authority entries checked further down.
    r = run("runzvsc", {"QM2"}, "DISPLAY QMGR\n");
    EXPECT_NE(r.out.find("CMDLEVEL(510)"), std::string::npos) << r.out;

    r = run("zevoamd", {"-m", "QM1", "-t", "queue", "-n", "APP.REQUEST", "-s"});
    // Matching up to the newline proves that alice has no keywords beyond these three.
    EXPECT_NE(r.out.find("-p alice +browse +get +dsp \n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("-g apps +put +inq \n"), std::string::npos) << r.out;
    // QM2 keeps groups only: carol's grant went to her group.
    r = run("zevoamd", {"-m", "QM2", "-t", "queue", "-n", "PAY.IN", "-s"});
    EXPECT_NE(r.out.find("-g apps +put +inq \n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("carol"), std::string::npos) << r.out;

    r = run(host + "/stop.sh", {});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    // No polling here: stop.sh may return only when all three queue managers are gone.
    for (const char* qm : {"QM1", "QM2", "RQM"}) EXPECT_FALSE(running(qm)) << qm;

    // start.sh brings all three back, RQM too though zvs.ini does not list it; env.sh puts
    // ovtctl on the path.
    r = run(host + "/start.sh", {});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    for (const char* qm : {"QM1", "QM2", "RQM"}) EXPECT_TRUE(running(qm)) << qm;
    // env.sh is sourced, so its path change reaches the command -v in the same shell; command -v
    // fails if ovtctl is not found.
    r = run("/bin/bash", {"-c", ". '" + host + "/env.sh' && command -v ovtctl"});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("/ovtctl\n"), std::string::npos) << r.out;
    r = run(host + "/stop.sh", {});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    for (const char* qm : {"QM1", "QM2", "RQM"}) EXPECT_FALSE(running(qm)) << qm;
}

TEST_F(LifeCycle, StartFailureIsReportedAsProductMessage) {
    // A data root too deep for a socket path: the daemon refuses to start.
    std::string deep = root_ + "/" + std::string(100, 'd');
    // A hundred characters is a legal folder name, so mkdir works, but on Linux a local socket
    // address holds only 108 bytes, and the root and the rest of the path come on top.
    ASSERT_EQ(::mkdir(deep.c_str(), 0755), 0);
    ::setenv("ZEV_ZVS_INI_LOCATION", (deep + "/zvs.ini").c_str(), 1);
    // Creating needs no socket and still succeeds; only the start fails.
    ASSERT_EQ(run("crtzvm", {"QM1"}).exitCode, 0);
    RunResult r = run("strzvm", {"QM1"});
    EXPECT_EQ(r.exitCode, 7) << r.out;
    EXPECT_EQ(firstId(r), "ZEV8008") << r.out;
    // Exactly one line, and nothing on stderr: the daemon's own complaint must not leak through to
    // callers.
    EXPECT_EQ(r.lines().size(), 1u) << r.out;
    EXPECT_EQ(r.err, "");
    EXPECT_FALSE(running("QM1"));
}

// The simulator's controls through zvsimctl: a scripted zevoamd output (with a record the
// reader must skip) replaces the records until it is dropped; bad requests exit 1.
TEST_F(LifeCycle, ControlsThroughZvsimctl) {
    createAndStart("QM1");
    // The trailing blank ends the +connect keyword for a reader and must come back unchanged.
    const std::string line = "setzvaut -m QM1 -t qmgr -g apps +connect ";
    RunResult r = run("zvsimctl", {"QM1", "script", "zevoamd", line, "Message not valid"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    r = run("zevoamd", {"-m", "QM1", "-t", "qmgr", "-s"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, line + "\nMessage not valid\n");
    // Naming the program without any lines drops the script, so the next dump shows the stored
    // records again.
    ASSERT_EQ(run("zvsimctl", {"QM1", "script", "zevoamd"}).exitCode, 0);
    r = run("zevoamd", {"-m", "QM1", "-t", "qmgr", "-s"});
    EXPECT_EQ(r.out.find("Message not valid"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("-g zvm "), std::string::npos) << r.out;

    EXPECT_EQ(run("zvsimctl", {"QM1", "inject", "get", "1/2110"}).exitCode, 0);
    // Same form as the accepted request; only the part before the slash differs, and that is
    // enough for a refusal.
    r = run("zvsimctl", {"QM1", "inject", "get", "9/2110"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("inject takes"), std::string::npos) << r.err;
    EXPECT_EQ(run("zvsimctl", {"QM1", "script", "text", "id=WYDM122I"}).exitCode, 0);
    EXPECT_EQ(run("zvsimctl", {"QM1", "script", "text", "id=NOPE"}).exitCode, 1);
    EXPECT_EQ(run("endzvm", {"-i", "QM1"}).exitCode, 0);
}

// Queue managers made by crtzvm take the QueueManagerDefaults stanza of zvs.ini; the group
// of a platform-1 queue manager is set while it runs.
TEST_F(LifeCycle, CreatePresetsAndQueueSharingGroup) {
    struct Case {
        // Lines under the QueueManagerDefaults heading; when empty, the heading is left out as
        // well.
        const char* stanza;
        const char* qm;
        int exitCode;
        const char* cmdlevel;  // as DISPLAY QMGR shows it
        const char* server;    // cmdserver status after strzvm
        // Whether a queue-sharing group can be set; true only for the Platform=1 row.
        bool mainframe;
    };
    const Case cases[] = {
        {"", "PLAIN", 0, "CMDLEVEL(701)", "running", false},
        {"   CommandLevel=510\n   CommandServer=manual\n", "OLD", 0, "CMDLEVEL(510)", "stopped",
         false},
        {"   Platform=1\n   CommandLevel=600\n   Other=kept\n", "MF", 0, "CMDLEVEL(600)", "running",
         true},
        {"   CommandLevel=high\n", "BAD1", 7, "", "", false},
        {"   CommandServer=sometimes\n", "BAD2", 7, "", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.qm);
        {
            // Opening truncates the file, so no earlier round's defaults remain, and the inner
            // block closes it before crtzvm reads it.
            std::ofstream ini(root_ + "/zvs.ini");
            ini << "AllQueueManagers:\n   DefaultPrefix=" << root_ << "\n";
            if (*c.stanza) ini << "QueueManagerDefaults:\n" << c.stanza;
        }
        RunResult r = run("crtzvm", {c.qm});
        ASSERT_EQ(r.exitCode, c.exitCode) << r.out;
        if (c.exitCode != 0) {
            EXPECT_EQ(firstId(r), "ZEV8023");
            // A bad default is refused before any directory is left behind.
            EXPECT_FALSE(exists(zvsim::qmgrDir(c.qm)));
            continue;
        }
        ASSERT_EQ(run("strzvm", {c.qm}).exitCode, 0);
        std::string reply;
        // Commands go through the control interface, which also answers for OLD, whose command
        // server is stopped.
        ASSERT_EQ(zvsim::control(c.qm, {"runsc", "DISPLAY QMGR ALL"}, reply), 0);
        EXPECT_NE(reply.find(c.cmdlevel), std::string::npos) << reply;
        ASSERT_EQ(zvsim::control(c.qm, {"cmdserver", "status"}, reply), 0);
        EXPECT_EQ(reply, c.server);
        int set = zvsim::control(c.qm, {"set", "qsg", "QSG1"}, reply);
        EXPECT_EQ(set == 0, c.mainframe) << reply;
        // DISPLAY GROUP succeeds on both kinds of queue manager; only the text tells whether the
        // group was taken.
        ASSERT_EQ(zvsim::control(c.qm, {"runsc", "DISPLAY GROUP"}, reply), 0);
        EXPECT_EQ(reply.find("QSGNAME(QSG1)") != std::string::npos, c.mainframe) << reply;
        if (c.mainframe) {
            // QSG1 was accepted but this seven-character name is not. Leaving the name out, as in
            // the next request, clears the group.
            EXPECT_NE(zvsim::control(c.qm, {"set", "qsg", "toolong"}, reply), 0);
            ASSERT_EQ(zvsim::control(c.qm, {"set", "qsg"}, reply), 0);
            ASSERT_EQ(zvsim::control(c.qm, {"runsc", "DISPLAY GROUP"}, reply), 0);
            EXPECT_NE(reply.find("WYD5113I"), std::string::npos) << reply;
        }
        EXPECT_EQ(run("endzvm", {"-i", c.qm}).exitCode, 0);
    }
}

// endzvm -w answers once the applications have disconnected; the control request it sends
// can be bounded by its caller.
TEST_F(LifeCycle, WaitingEndAnswersWhenApplicationsHaveGone) {
    createAndStart("QM1");
    // Names passed to the API are 48 characters, padded with blanks and without a terminating
    // null.
    char name[48];
    std::memset(name, ' ', sizeof name);
    std::memcpy(name, "QM1", 3);
    ZVHCONN h = 0;
    ZVLONG cc = -1, rc = -1;
    // The test process itself is the one connected application that holds up the end.
    ZVCONN(name, &h, &cc, &rc);
    ASSERT_EQ(cc, ZVCC_OK) << rc;

    std::string reply;
    // The bounded wait gives up with 1 and reports how many applications remain.
    EXPECT_EQ(zvsim::control("QM1", {"end", "wait", "50"}, reply), 1);
    EXPECT_EQ(reply, "applications still connected: 1");
    EXPECT_EQ(zvsim::control("QM1", {"end", "wait", "soon"}, reply), 1);
    // Giving up does not take the end back: the queue manager stays in its quiescing state.
    ASSERT_EQ(zvsim::control("QM1", {"status"}, reply), 0);
    EXPECT_EQ(reply, "quiescing");

    // The promise carries the program's result out of the thread, so the test can see whether
    // endzvm has answered yet.
    std::promise<RunResult> ended;
    std::future<RunResult> result = ended.get_future();
    std::thread waiter([&] { ended.set_value(run("endzvm", {"-w", "QM1"})); });
    // Still connected: endzvm cannot have answered.
    EXPECT_EQ(result.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    // Disconnecting is what lets endzvm finish; it must come before result.get(), which would
    // otherwise block for good.
    ZVDISC(&h, &cc, &rc);
    RunResult r = result.get();
    // A std::thread must be joined before it is destroyed, or the process terminates.
    waiter.join();
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(r.out, "ZEV8004 ZV queue manager 'QM1' ended.\n");
    EXPECT_FALSE(running("QM1"));
}
