/*
 * Runs the control program as a child process once per argument list and checks its exit code,
 * that the usage text lands on the expected stream and that the other stream stays empty.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "TestChild.h"

namespace {

// zvsimctl without a request, or asked for help, prints its usage and every request without
// asking any queue manager: on standard output for help, on standard error otherwise.
TEST(ZvSimCtl, UsageAndHelpListTheRequests) {
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        bool onStdout;
    };
    const Case cases[] = {
        {{}, 2, false},        {{"QM1"}, 2, false},        {{"help"}, 0, true},
        {{"--help"}, 0, true}, {{"QM1", "help"}, 0, true},
    };
    // The process id in the name keeps two runs of this test at the same time from writing to the
    // same files.
    const std::string out =
        (std::filesystem::temp_directory_path() / ("zvsimctl-test-" + std::to_string(::getpid())))
            .string();
    for (const Case& c : cases) {
        std::vector<std::string> argv{ZVSIMCTL_PATH};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        SCOPED_TRACE(testing::PrintToString(c.args));
        tpxtest::Child child(argv, out);
        EXPECT_EQ(child.wait(), c.exitCode);
        const std::string text = tpxtest::readFile(c.onStdout ? out : out + ".err");
        // The stream that must stay empty: for the lone argument QM1, with exit code 2, that is
        // the standard output file, while the usage is read from the file ending in ".err".
        const std::string other = tpxtest::readFile(c.onStdout ? out + ".err" : out);
        EXPECT_TRUE(tpxtest::has(text, "usage: zvsimctl QMNAME WORD...")) << text;
        for (const char* request : {"status", "end controlled", "cmdserver start", "runsc TEXT",
                                    "set cmdlevel", "replies delay", "puts", "link stop",
                                    "script pcf", "script clear", "inject CALL", "inject clear"})
            EXPECT_TRUE(tpxtest::has(text, request)) << request;
        EXPECT_EQ(other, "");
    }
    std::filesystem::remove(out);
    std::filesystem::remove(out + ".err");
}

}  // namespace
