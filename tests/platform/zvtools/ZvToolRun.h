// Test helpers: a temporary installation (ZEV_ZVS_INI_LOCATION and ZEV_INSTALL_DIR point into
// a fresh folder) and a runner of the built programs with their output captured. Used by one
// test thread at a time.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zvtest {

struct RunResult {
    int exitCode = -1;
    std::string out;
    std::string err;
    std::vector<std::string> lines() const;
};

// <build>/zvbin, from TPX_BUILD_DIR.
std::string binDir();
// Whether the daemon was built beside the programs.
bool haveDaemon();

// Runs <binDir>/<prog> (or prog itself when it holds a '/') with the arguments, no shell,
// stdin from the text given.
RunResult run(const std::string& prog, const std::vector<std::string>& args,
              const std::string& stdinText = "");

class TempInstall : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
    // Ends the daemons of every queue manager started by the test.
    void stopDaemons();
    std::string root_;
};

}  // namespace zvtest
