// The control programs with a zvs.ini that is not a file, a lock file that is a link, and a
// zvs.ini edited by hand to hold a queue manager twice.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "TestChild.h"
#include "ZvSimPaths.h"
#include "ZvToolRun.h"

using tpxtest::eventually;
using tpxtest::has;
using tpxtest::readFile;
using zvtest::run;

namespace {

class ToolFault : public zvtest::TempInstall {};

TEST_F(ToolFault, AZvsIniThatIsNotAFileIsRefusedAtOnce) {
    // Nobody writes to this FIFO, so a plain blocking open for reading would never return.
    ASSERT_EQ(::mkfifo(zvsim::iniPath().c_str(), 0600), 0);
    struct Case {
        std::vector<std::string> args;
        const char* said;
    };
    const Case cases[] = {
        {{"crtzvm", "QM1"}, "ZEV8023 An unexpected error occurred: cannot read"},
        {{"dltzvm", "QM1"}, "ZEV8118"},
        {{"strzvm"}, "ZEV8118"},  // no default queue manager to be read
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0]);
        std::string out = root_ + "/" + c.args[0] + ".out";
        std::vector<std::string> argv = c.args;
        argv[0] = zvtest::binDir() + "/" + argv[0];
        // run() waits for its program without a limit; a Child can be polled while it runs, so a
        // hang becomes a failed assertion.
        tpxtest::Child child(argv, out);
        ASSERT_TRUE(eventually([&] { return !child.alive(); })) << "still waiting on the FIFO";
        std::string said = readFile(out);
        // rfind() from position 0 can match only at the start, so the message must come first in
        // the output.
        EXPECT_EQ(said.rfind(c.said, 0), 0u) << said;
    }
    EXPECT_TRUE(has(readFile(root_ + "/crtzvm.out"), "not a regular file"));
}

TEST_F(ToolFault, ALockFileThatIsALinkIsNotFollowed) {
    std::string target = root_ + "/elsewhere";
    // The target does not exist. Creating the lock file through the link would make it, so the
    // failing lstat() at the end shows that the link was not followed.
    ASSERT_EQ(::symlink(target.c_str(), (root_ + "/.zvs.ini.lock").c_str()), 0);
    zvtest::RunResult r = run("crtzvm", {"QM1"});
    EXPECT_NE(r.exitCode, 0);
    EXPECT_TRUE(has(r.out, "cannot lock the installation")) << r.out;
    struct stat st {};
    EXPECT_NE(::lstat(target.c_str(), &st), 0);
}

TEST_F(ToolFault, DeletingAQueueManagerNamedInTwoStanzasRemovesBoth) {
    ASSERT_EQ(run("crtzvm", {"QM1"}).exitCode, 0);
    ASSERT_EQ(run("crtzvm", {"QM2"}).exitCode, 0);
    // QM1 now has the stanza made by crtzvm and this one. The unnamed stream is destroyed at the
    // end of the statement, which flushes the text before dltzvm reads the file.
    std::ofstream(zvsim::iniPath(), std::ios::app)
        << "QueueManager:\n   Name=QM1\n   Prefix=" << root_ << "\n   Directory=QM1\n";
    zvtest::RunResult r = run("dltzvm", {"QM1"});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(r.out.substr(0, 7), "ZEV8005");
    std::string ini = readFile(zvsim::iniPath());
    // Checking only the exit code would miss a second stanza left behind, or QM2 removed along
    // with QM1.
    EXPECT_FALSE(has(ini, "Name=QM1")) << ini;
    EXPECT_TRUE(has(ini, "Name=QM2")) << ini;
}

}  // namespace
