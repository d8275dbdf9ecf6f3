// Test support for the control-program runner: a temporary installation with the built
// programs first on PATH, every program run recorded (ZEV_TOOL_LOG), scripted program output
// (ZEV_TOOL_SCRIPT_DIR), programs of the test's own as shell scripts, and the lines of a
// collection as strings. Used by one test thread at a time.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "CMCollectableString.h"
#include "RWSlistCollectables.h"
#include "TestChild.h"
#include "ZvToolRun.h"

namespace taskstest {

// The words of one recorded run: the program name, then its arguments.
using Words = std::vector<std::string>;

// Takes the strings out of a collection of CMCollectableString and destroys them.
inline std::vector<std::string> take(RWSlistCollectables& lines) {
    std::vector<std::string> out;
    RWSlistCollectablesIterator next(lines);
    while (RWCollectable* item = next())
        out.emplace_back(static_cast<CMCollectableString*>(item)->data());
    lines.clearAndDestroy();
    return out;
}

class TasksTest : public zvtest::TempInstall {
  protected:
    void SetUp() override {
        TempInstall::SetUp();
        const char* path = std::getenv("PATH");
        oldPath_ = path != nullptr ? path : "";
        ownBin_ = root_ + "/bin";
        scriptDir_ = root_ + "/script";
        ::mkdir(ownBin_.c_str(), 0755);
        ::mkdir(scriptDir_.c_str(), 0755);
        ::setenv("PATH", (ownBin_ + ":" + zvtest::binDir() + ":" + oldPath_).c_str(), 1);
        ::setenv("ZEV_TOOL_LOG", (root_ + "/tool.log").c_str(), 1);
        ::unsetenv("ZEV_DATA_DIR");
    }
    void TearDown() override {
        ::setenv("PATH", oldPath_.c_str(), 1);
        ::unsetenv("ZEV_TOOL_LOG");
        ::unsetenv("ZEV_TOOL_SCRIPT_DIR");
        TempInstall::TearDown();
    }

    // The next runs of program write out and end with the exit status.
    void script(const std::string& program, const std::string& out, int exitStatus) {
        ::setenv("ZEV_TOOL_SCRIPT_DIR", scriptDir_.c_str(), 1);
        std::ofstream(scriptDir_ + "/" + program + ".out", std::ios::binary) << out;
        std::ofstream(scriptDir_ + "/" + program + ".exit") << exitStatus;
    }

    // A program of the test's own, found on PATH before the built ones.
    void ownProgram(const std::string& program, const std::string& shellText) {
        std::string path = ownBin_ + "/" + program;
        std::ofstream(path) << "#!/bin/sh\n" << shellText << "\n";
        ::chmod(path.c_str(), 0755);
    }

    // Every run recorded so far, in order.
    std::vector<Words> runs() const {
        std::vector<Words> out;
        for (const std::string& line : tpxtest::lines(tpxtest::readFile(root_ + "/tool.log"))) {
            if (line.empty()) continue;
            if (line[0] != '\t')
                out.push_back({line});
            else if (!out.empty())
                out.back().push_back(line.substr(1));
        }
        return out;
    }

    std::string oldPath_;
    std::string ownBin_;
    std::string scriptDir_;
};

}  // namespace taskstest
