// The control-program runner with scripted and test-made programs: zvs.ini reading, the
// argument vector of every operation, refused values, output collection and interpretation,
// missing programs, large output and runs on several threads at once.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <dirent.h>
#include <cerrno>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "CMZVTasks.h"
#include "TasksFixture.h"

using taskstest::take;
using taskstest::TasksTest;
using taskstest::Words;

namespace {

// Relies on the base fixture having pointed the runner at zvs.ini in root_; the tests below only
// change that file or override the settings.
class ZvsIniReading : public TasksTest {
  protected:
    // A new runner is needed for each text, because one object reads the file only once. The
    // temporary stream is closed at the end of its statement, so the text is on disk before the
    // runner looks for it.
    std::vector<std::string> namesOf(const std::string& text) {
        std::ofstream(root_ + "/zvs.ini", std::ios::binary) << text;
        CMZVTasks tasks;
        // This is the runner's own list, not a copy, so the names are copied out as strings before
        // the runner goes away.
        RWSlistCollectables& names = tasks.getQmgrNames();
        std::vector<std::string> out;
        RWSlistCollectablesIterator next(names);
        while (RWCollectable* item = next())
            out.emplace_back(static_cast<CMCollectableString*>(item)->data());
        return out;
    }
};

}  // namespace

TEST_F(ZvsIniReading, NamesInFileOrder) {
    struct Case {
        const char* what;
        const char* text;
        std::vector<std::string> names;
    };
    // In the first text the commented stanza is skipped, QMD belongs to another kind of stanza,
    // and SECOND loses to the QM1 before it. QM2 is found despite the tabs and is cut before its
    // blanks, comment and carriage return. That leaves QM1 and QM2. The other texts show that any
    // new stanza header, known or not, ends the search for a name.
    const Case cases[] = {
        {"default stanza, two queue managers, indents, comment, second Name=",
         "#QueueManager:\n#   Name=NOTME\nDefaultQueueManager:\n   Name=QMD\n"
         "QueueManager:\n   Name=QM1\n   Name=SECOND\n   Prefix=/var/zvm\n"
         "QueueManager:\n\t \tName=QM2  # trailing\r\n   Directory=QM2\n",
         {"QM1", "QM2"}},
        {"a stanza without Name= does not take the next stanza's name",
         "QueueManager:\n   Prefix=/var/zvm\nDefaultQueueManager:\n   Name=QMD\n",
         {}},
        {"nor that of an unknown stanza",
         "QueueManager:\nLogDefaults:\n   Name=LOGS\nQueueManager:\n   Name=QM3\n",
         {"QM3"}},
        {"Name= outside a stanza", "Name=QM0\nAllQueueManagers:\n   Name=ALL\n", {}},
        {"CRLF line ends", "QueueManager:\r\n   Name=QM4\r\n", {"QM4"}},
        {"empty file", "", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(namesOf(c.text), c.names) << c.what;
}

TEST_F(ZvsIniReading, ReadOncePerObject) {
    std::ofstream(root_ + "/zvs.ini") << "QueueManager:\n Name=QM1\n";
    CMZVTasks tasks;
    EXPECT_EQ(tasks.getQmgrNames().entries(), 1u);
    // The file now names two queue managers, yet the same object must go on answering one; only
    // the new object at the end sees both.
    std::ofstream(root_ + "/zvs.ini") << "QueueManager:\n Name=QM1\nQueueManager:\n Name=QM2\n";
    EXPECT_EQ(tasks.getQmgrNames().entries(), 1u);
    EXPECT_EQ(tasks.CheckZVInstallation(), 1);
    EXPECT_EQ(CMZVTasks().getQmgrNames().entries(), 2u);
}

TEST_F(ZvsIniReading, PathFromSettings) {
    // Empty ZEV_ZVS_INI_LOCATION: zvs.ini in the data directory.
    std::ofstream(root_ + "/zvs.ini") << "QueueManager:\n Name=QMDATA\n";
    ::setenv("ZEV_ZVS_INI_LOCATION", "", 1);
    ::setenv("ZEV_DATA_DIR", root_.c_str(), 1);
    CMZVTasks fromData;
    EXPECT_EQ(fromData.getQmgrNames().entries(), 1u);
    EXPECT_STREQ(fromData.dataDirectory(), root_.c_str());

    // Missing file, over-long path, relative data directory: no names, not found.
    for (std::string ini : {root_ + "/none.ini", "/" + std::string(255, 'x')}) {
        ::setenv("ZEV_ZVS_INI_LOCATION", ini.c_str(), 1);
        // The second path is 256 characters long. The data directory still holds a readable
        // zvs.ini with QMDATA, so no names here also means that a location which was set but fails
        // is not replaced by the default one.
        CMZVTasks tasks;
        EXPECT_EQ(tasks.getQmgrNames().entries(), 0u) << ini;
        EXPECT_EQ(tasks.CheckZVInstallation(), 0) << ini;
    }
    ::unsetenv("ZEV_ZVS_INI_LOCATION");
    ::setenv("ZEV_DATA_DIR", "relative/dir", 1);
    CMZVTasks relative;
    // A relative directory is not kept at all, so the accessor gives an empty string and nothing
    // is looked up relative to the current directory.
    EXPECT_STREQ(relative.dataDirectory(), "");
    EXPECT_EQ(relative.CheckZVInstallation(), 0);
}

TEST(CMZVTasksUnit, InterpretVentrixMessage) {
    struct Case {
        const char* line;
        int code;
    };
    // The three known numbers are searched for anywhere in the line, with case respected. Only
    // then does the start of the line count: another ZEV message gives 0, meaning it explains
    // nothing, and any other text gives 729. "ZE" is shorter than the prefix and must not be read
    // past its end.
    const Case cases[] = {
        {"ZEV8118 ZV queue manager 'X' does not exist.", 722},
        {"ZEV8135 Not authorized.", 723},
        {"ZEV8146 ZV queue manager 'X' not available.", 727},
        {"Something else ZEV8118", 722},  // containment, before the prefix rule
        {"prefix ZEV8146 inside", 727},
        {"zev8118 lower case", 729},
        {"Starting ZV command processor", 729},
        {"ZEV8003 ZV queue manager 'X' started.", 0},
        {"ZE", 729},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CMZVTasks::interpretVentrixMessage(RWCString(c.line)), c.code) << c.line;
}

TEST(CMZVTasksUnit, GetMessagesSplitsLines) {
    int p[2];
    ASSERT_EQ(::pipe(p), 0);
    const char text[] = "one\r\ntwo\n\n\rthree\rfour without end";
    // The text fits into the pipe, so writing it before anyone reads does not block. The
    // terminating zero is left out, and closing the write end afterwards gives the reader its end
    // of input.
    ASSERT_EQ(::write(p[1], text, sizeof text - 1), static_cast<ssize_t>(sizeof text - 1));
    ::close(p[1]);
    RWSlistCollectables lines;
    CMZVTasks::GetMessages(p[0], 0, &lines);
    ::close(p[0]);
    // A lone carriage return ends a line as well, which is how "three" is found. Empty lines
    // between the ends are dropped, and so is the last text, as no line end follows it.
    EXPECT_EQ(take(lines), (std::vector<std::string>{"one", "two", "three"}));
}

TEST(CMZVTasksUnit, QmgrNameIsStoredOnlyWhenItFits) {
    CMZVTasks tasks;
    EXPECT_EQ(tasks.parseQmgrName("QM1"), 1);
    EXPECT_STREQ(tasks.queueManagerName(), "QM1");
    EXPECT_EQ(tasks.parseQmgrName(std::string(48, 'A').c_str()), 1);
    // 48 characters is the limit. A longer name is not shortened, and it also clears the name
    // stored before, so a refused name cannot leave the runner working on the previous queue
    // manager.
    EXPECT_EQ(tasks.parseQmgrName(std::string(49, 'A').c_str()), 0);
    EXPECT_STREQ(tasks.queueManagerName(), "");
    EXPECT_EQ(tasks.parseQmgrName(nullptr), 0);
}

// The argument vector each operation gives its program (scripted to succeed).
TEST_F(TasksTest, ArgumentVectors) {
    for (const char* p : {"crtzvm", "strzvm", "endzvm", "dltzvm", "strzvcsv", "dspzvfls",
                          "setzvaut", "zevoamd", "runzvsc"})
        script(p, "ZEV0000 done\n", 0);
    // runzvsc feeds this file to its program and starts nothing when it is missing, so the case
    // below needs it.
    ASSERT_TRUE(std::filesystem::create_directories(root_ + "/install/samp"));
    std::ofstream(root_ + "/install/samp/zevscoma.tst") << "DEFINE QLOCAL('Q')\n";
    RWSlistCollectables lines;
    struct Case {
        std::function<int(CMZVTasks&)> call;
        Words words;
    };
    using T = CMZVTasks;
    // The expected words show which values are joined to their option, as in -dXQ, and which
    // follow as a word of their own, as in -ld /logs/qm1. Null and empty optional values leave out
    // the option too, so no empty word reaches a program.
    const Case cases[] = {
        {[](T& t) {
             return t.crtzvm("QM1", 1, "XQ", "DLQ", T::ZVLOG_LINEAR, "/logs/qm1", "1024", "3", "2");
         },
         {"crtzvm", "-q", "-dXQ", "-uDLQ", "-ll", "-ld", "/logs/qm1", "-lf", "1024", "-lp", "3",
          "-ls", "2", "QM1"}},
        {[](T& t) {
             return t.crtzvm("QM1", 0, nullptr, nullptr, T::ZVLOG_CIRCULAR, "", nullptr, nullptr,
                             nullptr);
         },
         {"crtzvm", "-lc", "QM1"}},
        {[](T& t) {
             // A log type outside the enumeration is not an error: neither -lc nor -ll is passed
             // and the program's own default applies.
             return t.crtzvm("QM1", 0, nullptr, nullptr, static_cast<T::_ZVLogType>(7), nullptr,
                             nullptr, nullptr, nullptr);
         },
         {"crtzvm", "QM1"}},
        {[](T& t) { return t.strzvm("QM1"); }, {"strzvm", "QM1"}},
        {[](T& t) { return t.endzvm("QM1", nullptr); }, {"endzvm", "QM1"}},
        {[](T& t) { return t.endzvm("QM1", ""); }, {"endzvm", "QM1"}},
        {[](T& t) { return t.endzvm("QM1", "w "); }, {"endzvm", "-w", "QM1"}},
        {[](T& t) { return t.endzvm("QM1", "i "); }, {"endzvm", "-i", "QM1"}},
        {[](T& t) { return t.dltzvm("QM.A/1"); }, {"dltzvm", "QM.A/1"}},
        {[](T& t) { return t.strzvcsv("QM1"); }, {"strzvcsv", "QM1"}},
        {[](T& t) { return t.runzvsc("QM1"); }, {"runzvsc", "QM1"}},
        {[&](T& t) { return t.dspzvfls("QM1", "queue", "APP.Q1", lines); },
         {"dspzvfls", "-m", "QM1", "-t", "queue", "APP.Q1"}},
        {[&](T& t) {
             // The authority list is split at blanks, with the leading one ignored, so " +inq -set
             // +put" becomes three words. The kind "p" or "g" selects the option placed before the
             // principal.
             return t.setzvaut("QM1", "APP.Q1", "queue", "app_user", "p", " +inq -set +put", lines);
         },
         {"setzvaut", "-m", "QM1", "-t", "queue", "-n", "APP.Q1", "-p", "app_user", "+inq", "-set",
          "+put"}},
        {[&](T& t) { return t.setzvaut("QM1", nullptr, "qmgr", "zvm", "g", "+connect", lines); },
         {"setzvaut", "-m", "QM1", "-t", "qmgr", "-g", "zvm", "+connect"}},
        {[&](T& t) { return t.zevoamd("QM1", "qmgr", "", lines); },
         {"zevoamd", "-m", "QM1", "-t", "qmgr", "-s"}},
        {[&](T& t) { return t.zevoamd("QM1", "channel", "TO.QM2", lines); },
         {"zevoamd", "-m", "QM1", "-t", "channel", "-n", "TO.QM2", "-s"}},
    };
    for (const Case& c : cases) {
        std::string want;
        for (const std::string& w : c.words) want += w + " ";
        CMZVTasks tasks;
        EXPECT_EQ(c.call(tasks), 0) << want;
        // The log of runs is removed after each case, so an entry found here belongs to this call.
        // Without the check that follows, back() on an empty list would be undefined.
        std::vector<Words> all = runs();
        ASSERT_FALSE(all.empty()) << want;
        EXPECT_EQ(all.back(), c.words);
        ::unlink((root_ + "/tool.log").c_str());
    }
    take(lines);
}

// Values not valid for their place are refused with the operation's code; nothing runs.
TEST_F(TasksTest, HostileValuesAreRefused) {
    RWSlistCollectables lines;
    // One character more than a queue manager name may have.
    const std::string longName(49, 'Q');
    using T = CMZVTasks;
    struct Case {
        const char* what;
        std::function<int(CMZVTasks&)> call;
        int code;
    };
    // The code depends on the operation and not on what is wrong with the value: crtzvm gives 100,
    // strzvm 200, endzvm 728, dltzvm 724, setzvaut 740. Several values would become extra options
    // if they were split at blanks or passed on with their leading minus.
    const Case cases[] = {
        {"blank in name", [](T& t) { return t.strzvm("QM1 -x"); }, 200},
        {"leading -", [](T& t) { return t.dltzvm("-QM1"); }, 724},
        {"quote", [](T& t) { return t.endzvm("QM'1", nullptr); }, 728},
        {"49 characters", [&](T& t) { return t.endzvm(longName.c_str(), "i "); }, 728},
        {"49 characters",
         [&](T& t) {
             return t.crtzvm(longName.c_str(), 0, nullptr, nullptr, T::ZVLOG_LINEAR, nullptr,
                             nullptr, nullptr, nullptr);
         },
         100},
        {"no name",
         [](T& t) {
             return t.crtzvm(nullptr, 0, nullptr, nullptr, T::ZVLOG_LINEAR, nullptr, nullptr,
                             nullptr, nullptr);
         },
         100},
        {"dltzvm needs a name", [](T& t) { return t.dltzvm(""); }, 724},
        {"queue with blank",
         [](T& t) {
             return t.crtzvm("QM1", 0, "X Q", nullptr, T::ZVLOG_LINEAR, nullptr, nullptr, nullptr,
                             nullptr);
         },
         100},
        {"relative log path",
         [](T& t) {
             // The path must be absolute; this one would otherwise be taken for an option of
             // crtzvm.
             return t.crtzvm("QM1", 0, nullptr, nullptr, T::ZVLOG_LINEAR, "-lp", nullptr, nullptr,
                             nullptr);
         },
         100},
        {"log size with option",
         [](T& t) {
             return t.crtzvm("QM1", 0, nullptr, nullptr, T::ZVLOG_LINEAR, nullptr, "10 -m QM2",
                             nullptr, nullptr);
         },
         100},
        {"negative count",
         [](T& t) {
             return t.crtzvm("QM1", 0, nullptr, nullptr, T::ZVLOG_LINEAR, nullptr, nullptr, "-3",
                             nullptr);
         },
         100},
        {"unknown mode", [](T& t) { return t.endzvm("QM1", "x "); }, 728},
        {"mode with option", [](T& t) { return t.endzvm("QM1", "i -m QM2"); }, 728},
        {"initiation queue with shell punctuation",
         [](T& t) { return t.runzvtrm("QM1", "A;rm -rf $HOME"); }, 750},
        {"initiation queue as option", [](T& t) { return t.runzvchi("QM1", "-m"); }, 705},
        {"object with blanks", [&](T& t) { return t.dspzvfls("QM1", "queue", "Q1 -m QM2", lines); },
         732},
        {"type as option", [&](T& t) { return t.dspzvfls("QM1", "-m", "Q1", lines); }, 732},
        {"no queue manager", [&](T& t) { return t.zevoamd("", "qmgr", nullptr, lines); }, 751},
        {"object leading -", [&](T& t) { return t.zevoamd("QM1", "queue", "-n", lines); }, 751},
        {"principal with blank",
         [&](T& t) { return t.setzvaut("QM1", "Q1", "queue", "app user", "p", "+inq", lines); },
         740},
        {"principal leading -",
         [&](T& t) { return t.setzvaut("QM1", "Q1", "queue", "-g", "p", "+inq", lines); }, 740},
        {"kind", [&](T& t) { return t.setzvaut("QM1", "Q1", "queue", "app", "m", "+inq", lines); },
         740},
        {"authority word",
         [&](T& t) { return t.setzvaut("QM1", "Q1", "queue", "app", "p", "+inq QM2", lines); },
         740},
        {"authority list too long",
         [&](T& t) {
             // Every word here is valid by itself. 60 times 5 characters make 300, so only the
             // size of the whole list can be the reason for refusing it.
             std::string list;
             for (int i = 0; i < 60; ++i) list += " +inq";
             return t.setzvaut("QM1", "Q1", "queue", "app", "p", list.c_str(), lines);
         },
         740},
    };
    for (const Case& c : cases) {
        CMZVTasks tasks;
        EXPECT_EQ(c.call(tasks), c.code) << c.what;
        // The same codes are returned when a program runs and fails, but then this value is its
        // wait status. EINVAL tells that the call was refused before anything started.
        EXPECT_EQ(tasks.getErrorCode(), EINVAL) << c.what;
    }
    EXPECT_TRUE(runs().empty());
    EXPECT_TRUE(take(lines).empty());
}

// strzvm, endzvm and dltzvm: the first line that explains the failure gives the code.
TEST_F(TasksTest, FailureOutputIsInterpreted) {
    struct Case {
        const char* output;
        int exitStatus;
        int strzvm, endzvm, dltzvm;
    };
    // The first row has two explaining lines and the earlier one wins, giving 727. "Usage text"
    // already counts as an explanation, 729, so the ZEV8118 after it is not reached. ZEV8008 gives
    // 0 and is passed over, which lets ZEV8135 decide with 723. When nothing explains the failure,
    // each operation falls back to its own code. With exit status 0 the output is not consulted.
    const Case cases[] = {
        {"ZEV8146 not available.\nZEV8118 no such\n", 5, 727, 727, 727},
        {"Usage text\nZEV8118 no such\n", 1, 729, 729, 729},
        {"ZEV8008 could not be started\nZEV8135 Not authorized\r\n", 6, 723, 723, 723},
        {"ZEV8023 unexpected\n", 7, 200, 728, 724},
        {"", 7, 200, 728, 724},
        {"ZEV8118 but it worked\n", 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        for (const char* p : {"strzvm", "endzvm", "dltzvm"}) script(p, c.output, c.exitStatus);
        CMZVTasks tasks;
        EXPECT_EQ(tasks.strzvm("QM1"), c.strzvm) << c.output;
        // A wait status keeps the exit status in its second byte, so an exit with 5 is reported as
        // 1280.
        EXPECT_EQ(tasks.getErrorCode(), c.exitStatus * 256) << c.output;
        EXPECT_EQ(tasks.endzvm("QM1", "c "), c.endzvm) << c.output;
        EXPECT_EQ(tasks.dltzvm("QM1"), c.dltzvm) << c.output;
    }
}

// Standard-output lines first, then standard-error lines; CR LF gives one line; empty lines
// and text after the last line end are dropped. The status is the raw wait status.
TEST_F(TasksTest, LinesOfBothOutputsAreCollected) {
    // The two outputs are written in turns so that an order by time would differ from the expected
    // one, which puts both lines of standard output first. The failing exit also shows that lines
    // are delivered when the operation itself fails.
    ownProgram("dspzvfls",
               "printf 'err1\\n' >&2; printf 'out1\\r\\n\\nout2\\n'; printf 'err2\\r\\n' >&2;"
               " printf 'no end'; exit 3");
    CMZVTasks tasks;
    RWSlistCollectables lines;
    EXPECT_EQ(tasks.dspzvfls("QM1", "queue", "Q1", lines), 732);
    EXPECT_EQ(tasks.getErrorCode(), 3 * 256);
    EXPECT_EQ(take(lines), (std::vector<std::string>{"out1", "out2", "err1", "err2"}));

    // Lines already in the caller's collection stay; new ones are appended.
    ownProgram("zvver", "echo 'Version: 7.1'");
    lines.insert(new CMCollectableString("kept"));
    EXPECT_EQ(tasks.zvver(lines, 0x200), 1);
    EXPECT_EQ(take(lines), (std::vector<std::string>{"kept", "Version: 7.1"}));
}

TEST_F(TasksTest, VersionProgramByCapabilities) {
    ownProgram("zvver", "echo zvver");
    ownProgram("dspzvver", "echo dspzvver");
    struct Case {
        int capabilities;
        std::vector<std::string> lines;
    };
    // The bit 0x1000 alone runs nothing, and 0x200 alone runs zvver. With both set dspzvver takes
    // its place, so the two programs are never run together.
    const Case cases[] = {{0x1000, {}}, {0x200, {"zvver"}}, {0x1200, {"dspzvver"}}};
    for (const Case& c : cases) {
        CMZVTasks tasks;
        RWSlistCollectables lines;
        // The result is 1 even for the first case, where no program ran, so callers have to look
        // at the lines to learn whether there is a version.
        EXPECT_EQ(tasks.zvver(lines, c.capabilities), 1);
        EXPECT_EQ(take(lines), c.lines) << c.capabilities;
    }
}

TEST_F(TasksTest, MissingProgramFails) {
    ::setenv("PATH", ownBin_.c_str(), 1);
    CMZVTasks tasks;
    RWSlistCollectables lines;
    EXPECT_EQ(tasks.strzvm("QM1"), 200);
    // Here the value is the errno of the failed start and not a wait status, as there was no
    // process to wait for.
    EXPECT_EQ(tasks.getErrorCode(), ENOENT);
    EXPECT_EQ(tasks.dspzvfls("QM1", "queue", "Q1", lines), 732);
    EXPECT_TRUE(take(lines).empty());
    // A background program that cannot be run is no "started".
    EXPECT_EQ(tasks.runzvtrm("QM1", "INITQ"), 750);
    // The background start has to report a failed exec back to the caller; a successful fork alone
    // would look like a running monitor.
    EXPECT_EQ(tasks.getErrorCode(), ENOENT);
    EXPECT_EQ(tasks.runzvchi("QM1", nullptr), 705);
}

TEST_F(TasksTest, MegabyteOnBothOutputsAtOnce) {
    // 16384 lines of 63 characters and a line end, on each output, written alternately.
    ownProgram("dspzvfls",
               "line=$(printf '%063d' 0); i=0; while [ $i -lt 256 ]; do"
               " j=0; blk=''; while [ $j -lt 64 ]; do blk=\"$blk$line\n\"; j=$((j+1)); done;"
               " printf \"$blk\"; printf \"$blk\" >&2; i=$((i+1)); done; echo END; echo ERR >&2");
    // Each output carries 256 blocks of 64 lines of 64 bytes, which is 1 MiB and far more than a
    // pipe holds. A runner that read one output to its end before the other would hang: the
    // program would block on the full pipe nobody is reading.
    CMZVTasks tasks;
    RWSlistCollectables lines;
    ASSERT_EQ(tasks.dspzvfls("QM1", "queue", "Q1", lines), 0);
    std::vector<std::string> got = take(lines);
    // The two extra lines are END and ERR. Standard output fills places 0 to 16384, so END is at
    // index 16384 and ERR comes last.
    ASSERT_EQ(got.size(), 2u * 16384 + 2);
    EXPECT_EQ(got[16384], "END");
    EXPECT_EQ(got.back(), "ERR");
    EXPECT_EQ(got[0], std::string(63, '0'));
}

namespace {

// The descriptor opendir uses is counted too. It is there in every call, so it cancels out when
// two counts are compared.
int openDescriptors() {
    int n = 0;
    DIR* d = ::opendir("/proc/self/fd");
    while (dirent* e = ::readdir(d))
        if (e->d_name[0] != '.') ++n;
    ::closedir(d);
    return n;
}

}  // namespace

// Several threads with runners of their own: each gets its own program's lines, another
// child of the process is never reaped by them, no descriptor leaks into a program or stays
// open afterwards.
TEST_F(TasksTest, ConcurrentRunsKeepToTheirOwnChildren) {
    // The fifth argument is the object name, after -m QM1 -t queue. The program prints it first
    // and then the numbers of the descriptors it has open, one a line.
    ownProgram("dspzvfls", "echo \"$5\"; ls /proc/$$/fd");
    int marker = ::open("/dev/null", O_RDONLY);  // inheritable on purpose
    ASSERT_GE(marker, 0);
    // dup2 leaves close-on-exec off, so a program would inherit 57 unless the runner prevents it.
    // The number is high enough not to be mistaken for a descriptor the program opened itself.
    ASSERT_EQ(::dup2(marker, 57), 57);
    ::close(marker);
    tpxtest::Child other({"/bin/sleep", "300"}, root_ + "/sleep.out");
    // Taken after descriptor 57 and the other child are set up and before any thread starts, so
    // both counts include the same lasting descriptors.
    int before = openDescriptors();

    constexpr int kThreads = 8, kRuns = 10;
    // Each thread writes only to its own element, and the outer vector is sized beforehand and
    // never grows, so no lock is needed. The failures are reported by the main thread after the
    // joins.
    std::vector<std::vector<std::string>> failures(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &failures] {
            for (int r = 0; r < kRuns; ++r) {
                std::string object = "OBJ" + std::to_string(t) + "." + std::to_string(r);
                CMZVTasks tasks;
                RWSlistCollectables lines;
                int rc = tasks.dspzvfls("QM1", "queue", object.c_str(), lines);
                std::vector<std::string> got = take(lines);
                // The name is different for every thread and run, so a line that strayed in from
                // another runner's program cannot match.
                if (rc != 0 || got.empty() || got[0] != object)
                    failures[t].push_back(object + " rc " + std::to_string(rc));
                for (const std::string& fd : got)
                    if (fd == "57") failures[t].push_back(object + " saw descriptor 57");
            }
        });
    }
    for (std::thread& t : threads) t.join();
    // The message is evaluated only when the check fails, so front() is not called on an empty
    // list.
    for (const auto& f : failures) EXPECT_TRUE(f.empty()) << f.front();
    EXPECT_TRUE(other.alive());
    EXPECT_EQ(openDescriptors(), before);
    ::close(57);
}

// runzvsc reads the default-objects script of the installation directory; its standard
// output goes nowhere.
TEST_F(TasksTest, DefaultObjectsScriptIsStandardInput) {
    std::filesystem::create_directories(root_ + "/install/samp");
    std::ofstream(root_ + "/install/samp/zevscoma.tst") << "DEFINE QLOCAL('SYSTEM.X')\n";
    // Standard output is what is being tested, so the program leaves its findings in files. $$
    // stays the process id of the main shell even inside $(...), so readlink looks at the shell's
    // own output and not at the pipe of the substitution.
    ownProgram("runzvsc", "cat > '" + root_ +
                              "/stdin.txt'; out=$(readlink /proc/$$/fd/1); echo $out > '" + root_ +
                              "/stdout.txt'; echo \"$1\" > '" + root_ + "/args.txt'");
    CMZVTasks tasks;
    EXPECT_STREQ(tasks.installationDirectory(), (root_ + "/install").c_str());
    EXPECT_EQ(tasks.runzvsc("QM1"), 0);
    EXPECT_EQ(tpxtest::readFile(root_ + "/stdin.txt"), "DEFINE QLOCAL('SYSTEM.X')\n");
    EXPECT_EQ(tpxtest::readFile(root_ + "/stdout.txt"), "/dev/null\n");
    EXPECT_EQ(tpxtest::readFile(root_ + "/args.txt"), "QM1\n");

    // Without the script nothing runs.
    ::unlink((root_ + "/args.txt").c_str());
    ::setenv("ZEV_INSTALL_DIR", (root_ + "/elsewhere").c_str(), 1);
    // A new runner is made after the directory setting has changed, because the one above already
    // holds the old directory.
    CMZVTasks missing;
    EXPECT_EQ(missing.runzvsc("QM1"), 401);
    EXPECT_EQ(missing.getErrorCode(), ENOENT);
    // The file from the first run was deleted beforehand, so its absence shows that the program
    // was not started this time.
    EXPECT_FALSE(std::filesystem::exists(root_ + "/args.txt"));
}
