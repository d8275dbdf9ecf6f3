// Fixture of the socket tests: a private folder with the agent's socket, an agent program
// started in the background, and runs of the real ovtctl against it.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "TestChild.h"

namespace tpxtest {

class OvtctlSocketTest : public ::testing::Test {
  protected:
    struct Run {
        int status;
        std::string out;
        std::string err;
    };

    // ovtctlPath: the client program; prefix names the temporary folder.
    OvtctlSocketTest(std::string ovtctlPath, std::string prefix)
        : ovtctlPath_(std::move(ovtctlPath)), prefix_(std::move(prefix)) {}

    void SetUp() override {
        std::string pattern = "/tmp/" + prefix_ + "-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        socket_ = dir_ + "/agent.sock";
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    Run ovtctl(std::vector<std::string> args) {
        std::vector<std::string> argv = {ovtctlPath_, "--socket", socket_};
        argv.insert(argv.end(), args.begin(), args.end());
        std::string out = dir_ + "/ovtctl." + std::to_string(++runs_);
        Child c(argv, out);
        int status = c.wait();
        return {status, readFile(out), readFile(out + ".err")};
    }

    // A watcher of the node status (ovtctl --json watch RNODESTS into dir_/watch), once it
    // has printed the first row.
    std::unique_ptr<Child> watchNodeStatus() {
        std::string out = dir_ + "/watch";
        auto watcher =
            std::make_unique<Child>(std::vector<std::string>{ovtctlPath_, "--socket", socket_,
                                                             "--json", "watch", "RNODESTS"},
                                    out);
        EXPECT_TRUE(eventually([&] { return !readFile(out).empty(); }));
        return watcher;
    }
    // The lines the watcher printed.
    std::vector<std::string> watched() { return lines(readFile(dir_ + "/watch")); }

    // Starts the agent program (with its arguments) on the folder's socket; ready once
    // ovtctl no longer finds the agent missing when it asks for the columns of probeTable.
    std::unique_ptr<Child> startAgent(const std::string& program, const std::string& probeTable,
                                      std::vector<std::string> env,
                                      const std::vector<std::string>& args = {}) {
        env.push_back("OVT_SOCKET=" + socket_);
        std::vector<std::string> argv = {program};
        argv.insert(argv.end(), args.begin(), args.end());
        auto agent = std::make_unique<Child>(argv, dir_ + "/agent.out", env);
        for (int i = 0; i < 1000 && agent->alive(); ++i) {
            if (ovtctl({"columns", probeTable}).status != 3) return agent;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ADD_FAILURE() << "the agent did not come up: " << readFile(dir_ + "/agent.out.err");
        return agent;
    }

    std::string dir_;
    std::string socket_;
    int runs_ = 0;

  private:
    std::string ovtctlPath_;
    std::string prefix_;
};

}  // namespace tpxtest
