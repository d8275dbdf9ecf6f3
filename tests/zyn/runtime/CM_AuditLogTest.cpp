/*
 * Checks the audit log through what it leaves outside itself: lines in the file, open descriptors,
 * file mode and messages in the trace. Each test gets a temporary directory, builds one or more
 * logs, writes records and reads the file back with the fixture's helpers. The log objects of a
 * process share one open file, so a log has to be destroyed before another path can take effect.
 * That is why the logs mostly live in inner blocks or are deleted explicitly.
 */
#include "CM_AuditLog.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "VOK1.h"

namespace {

class CM_AuditLogTest : public testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/auditlog-XXXXXX";
        // mkdtemp replaces the X characters in place, so the pattern has to be a writable array
        // and not a pointer to a literal.
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        // A value inherited from the caller's environment would send records to another file than
        // the one the test reads.
        unsetenv("AUDITTEST_LOG_NAME");
    }
    void TearDown() override {
        unsetenv("AUDITTEST_LOG_NAME");
        std::string cmd = "rm -rf '" + dir_ + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    }

    std::string path(const std::string& name) const { return dir_ + "/" + name; }

    // A file that cannot be opened gives an empty vector, the same as an empty file. Callers
    // assert the size before they index.
    static std::vector<std::string> lines(const std::string& file) {
        std::ifstream in(file);
        std::vector<std::string> out;
        for (std::string l; std::getline(in, l);) out.push_back(l);
        return out;
    }

    // The record text of a line, after the time stamp and its blank.
    static std::string text(const std::string& line) {
        // A 0 in the shape stands for any digit, while slashes, colons and blanks must match
        // exactly. Only the form is checked: 11/14/23 22:13:20 passes, and so would 99/99/99
        // 99:99:99.
        const std::string shape = "00/00/00 00:00:00 ";
        bool stamped = line.size() >= shape.size();
        for (std::size_t i = 0; stamped && i < shape.size(); ++i) {
            bool digit = line[i] >= '0' && line[i] <= '9';
            stamped = shape[i] == '0' ? digit : line[i] == shape[i];
        }
        // EXPECT rather than ASSERT, because the fatal form returns without a value and cannot be
        // used in a function that returns a string.
        EXPECT_TRUE(stamped) << line;
        // The stamp with its blank is 18 characters, so an empty record leaves a line of exactly
        // 18 and yields an empty text.
        return line.size() > 18 ? line.substr(18) : "";
    }

    // How many descriptors of this process refer to the file.
    static int openCount(const std::string& file) {
        int n = 0;
        DIR* d = opendir("/proc/self/fd");
        while (dirent* e = readdir(d)) {
            char target[PATH_MAX];
            std::string link = std::string("/proc/self/fd/") + e->d_name;
            // readlink adds no terminating NUL, so the target is built from the returned length.
            // Entries that cannot be read give -1 and are passed over. The link holds the resolved
            // path, so the file name given must be absolute and free of links.
            ssize_t len = readlink(link.c_str(), target, sizeof target - 1);
            if (len > 0 && std::string(target, len) == file) ++n;
        }
        closedir(d);
        return n;
    }

    // Counts trace texts that contain the part, not occurrences within a text.
    static int countMessages(const ovtsvc::TraceCapture& capture, const std::string& part) {
        int n = 0;
        for (const std::string& t : capture.texts()) n += t.find(part) != std::string::npos;
        return n;
    }

    std::string dir_;
};

// Only blanks collapse: tabs stay as they are, and a run at either end shrinks to one blank
// instead of vanishing. An empty record still produces a line.
TEST_F(CM_AuditLogTest, RunsOfBlanksCollapseToOne) {
    struct Case {
        const char* record;
        const char* written;
    };
    const Case cases[] = {
        {"alpha   beta  gamma", "alpha beta gamma"},
        {"   lead and trail   ", " lead and trail "},
        {"tab\t\tkept  ", "tab\t\tkept "},
        {"", ""},
    };
    {
        CM_AuditLog log(path("audit").c_str(), nullptr);
        for (const Case& c : cases) log.AuditLogMessage("%s", c.record);
        // The blanks come from an argument, which shows that collapsing is applied to the
        // formatted text and not to the format alone.
        log.AuditLogMessage("%d%% of %s", 50, "QM1   queues");
    }
    std::vector<std::string> got = lines(path("audit"));
    ASSERT_EQ(got.size(), std::size(cases) + 1);
    for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(text(got[i]), cases[i].written);
    EXPECT_EQ(text(got.back()), "50% of QM1 queues");
}

TEST_F(CM_AuditLogTest, FileComesFromTheVariableOrTheDefaultName) {
    char cwd[PATH_MAX];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    // The default name is relative, so the working directory decides where the file appears. It is
    // restored before the assertions on the files, because a fatal one would leave the test early
    // and keep the process in a directory that TearDown removes.
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    {
        CM_AuditLog log("RTPXZVLG", "AUDITTEST_LOG_NAME");
        log.AuditLogMessage("default");
    }
    // With the variable set, its value wins over the default name passed to the constructor.
    setenv("AUDITTEST_LOG_NAME", path("named").c_str(), 1);
    {
        CM_AuditLog log("RTPXZVLG", "AUDITTEST_LOG_NAME");
        log.AuditLogMessage("named");
    }
    ASSERT_EQ(chdir(cwd), 0);
    ASSERT_EQ(lines(path("RTPXZVLG")).size(), 1u);
    EXPECT_EQ(text(lines(path("RTPXZVLG"))[0]), "default");
    ASSERT_EQ(lines(path("named")).size(), 1u);
    EXPECT_EQ(text(lines(path("named"))[0]), "named");
}

TEST_F(CM_AuditLogTest, NewFileIsPrivateAndAppendedTo) {
    std::string file = path("audit");
    {
        // The temporary stream is closed at the end of this statement, so the old line is on disk
        // before the log opens the file.
        std::ofstream(file) << "older line\n";
        chmod(file.c_str(), 0640);
        CM_AuditLog log(file.c_str(), nullptr);
        log.AuditLogMessage("appended");
    }
    std::vector<std::string> got = lines(file);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], "older line");

    std::string fresh = path("fresh");
    {
        CM_AuditLog log(fresh.c_str(), nullptr);
        log.AuditLogMessage("x");
    }
    struct stat st {};
    ASSERT_EQ(stat(fresh.c_str(), &st), 0);
    // A file the log creates is readable and writable by its owner only.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(CM_AuditLogTest, SharedFileClosesWithItsLastHolder) {
    std::string file = path("audit");
    auto* first = new CM_AuditLog(file.c_str(), nullptr);
    // While the first log holds its file, the path given here is not used: the second log joins
    // the open file, the descriptor count stays at 1, and no file named ignored appears.
    auto* second = new CM_AuditLog(path("ignored").c_str(), nullptr);
    EXPECT_EQ(openCount(file), 1);
    delete first;
    EXPECT_EQ(openCount(file), 1);
    // Writing through the second log after the first is gone proves that the file belongs to the
    // remaining holder, not to the object that opened it.
    second->AuditLogMessage("still open");
    delete second;
    EXPECT_EQ(openCount(file), 0);
    EXPECT_EQ(lines(file).size(), 1u);
    EXPECT_EQ(access(path("ignored").c_str(), F_OK), -1);
}

TEST_F(CM_AuditLogTest, UnopenableFileIsReportedAndLaterRecordsAreKept) {
    std::string sub = path("later");
    std::string file = sub + "/audit";
    // The capture must exist before the log, because the failed open is reported from the
    // constructor.
    ovtsvc::TraceCapture capture;
    CM_AuditLog log(file.c_str(), nullptr);
    EXPECT_EQ(countMessages(capture, "ZYNCM059E Unable to open Audit Log file " + file), 1);

    // These two records are dropped without repeating the open error. They are counted, and the
    // count of 2 appears in the message written when output resumes.
    log.AuditLogMessage("lost one");
    log.AuditLogMessage("lost two");
    EXPECT_EQ(countMessages(capture, "ZYNCM059E"), 1);

    // Once the directory exists, the next record opens the file by itself. The file is read while
    // the log is still alive, so the record must have reached it when the call returned.
    ASSERT_EQ(mkdir(sub.c_str(), 0700), 0);
    log.AuditLogMessage("kept");
    std::vector<std::string> got = lines(file);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(text(got[0]), "kept");
    EXPECT_EQ(
        countMessages(capture, "ZYNCM061E Write to Audit Log file resumed. Missed record count=2"),
        1);
}

// A link in place of the file counts as an open failure: the record is lost and the error traced,
// and the file behind the link stays empty.
TEST_F(CM_AuditLogTest, SymbolicLinkIsNotFollowed) {
    std::string target = path("target");
    std::string link = path("link");
    std::ofstream(target) << "";
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    ovtsvc::TraceCapture capture;
    {
        CM_AuditLog log(link.c_str(), nullptr);
        log.AuditLogMessage("must not land in the target");
    }
    EXPECT_TRUE(lines(target).empty());
    EXPECT_EQ(countMessages(capture, "ZYNCM059E"), 1);
}

TEST_F(CM_AuditLogTest, WriteFailureIsReported) {
    // Opening this device succeeds but writes to it fail for lack of space, which separates the
    // write error from the open error.
    if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    ovtsvc::TraceCapture capture;
    CM_AuditLog log("/dev/full", nullptr);
    log.AuditLogMessage("first");
    log.AuditLogMessage("second");
    // Two records fail, yet the error is reported once.
    EXPECT_EQ(countMessages(capture, "ZYNCM060E Error writing to Audit Log file /dev/full"), 1);
}

TEST_F(CM_AuditLogTest, LongRecordIsWrittenWhole) {
    std::string longText(3000, 'x');
    // Four blanks replace characters 2040 to 2043, leaving 2040 before them and 956 after.
    // Collapsed to one blank, the written text has 2997 characters and shows no cut or split.
    longText.replace(2040, 4, "    ");
    {
        CM_AuditLog log(path("audit").c_str(), nullptr);
        log.AuditLogMessage("%s", longText.c_str());
        log.AuditLogMessage("next");
    }
    std::vector<std::string> got = lines(path("audit"));
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(text(got[0]), std::string(2040, 'x') + " " + std::string(956, 'x'));
    EXPECT_EQ(text(got[1]), "next");
}

TEST_F(CM_AuditLogTest, RecordsFromManyThreadsStayWhole) {
    std::string file = path("audit");
    {
        CM_AuditLog a(file.c_str(), nullptr);
        CM_AuditLog b(file.c_str(), nullptr);
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([&, t] {
                // Odd threads write through a and even ones through b, so both calls on one object
                // and calls on two objects sharing the file overlap.
                CM_AuditLog& log = t % 2 ? a : b;
                for (int i = 0; i < 100; ++i) log.AuditLogMessage("thread %d record %d end", t, i);
            });
        }
        for (std::thread& th : threads) th.join();
    }
    std::vector<std::string> got = lines(file);
    ASSERT_EQ(got.size(), 400u);
    for (const std::string& l : got) {
        int t = -1, i = -1;
        char tail[8] = {};
        std::string record = text(l);
        // sscanf tolerates extra blanks and trailing text, so the record is also rebuilt from the
        // parsed numbers and compared exactly. The order of records between threads is left open.
        ASSERT_EQ(std::sscanf(record.c_str(), "thread %d record %d %7s", &t, &i, tail), 3) << l;
        EXPECT_EQ(record, "thread " + std::to_string(t) + " record " + std::to_string(i) + " end");
    }
}

}  // namespace
