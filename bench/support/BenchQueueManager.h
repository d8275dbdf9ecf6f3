// A simulated queue manager for a benchmark program: a temporary installation (its
// zvs.ini named by ZEV_ZVS_INI_LOCATION) and one zvsimd daemon, ended and removed with the
// object. Made and destroyed by the benchmark's main thread.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "ZvSimControl.h"
#include "ZvSimPaths.h"

namespace tpxbench {

struct BenchQueueManager {
    std::string name;
    std::string root;
    pid_t pid = -1;

    BenchQueueManager(const char* daemonPath, const std::string& qm) : name(qm) {
        char tmpl[] = "/tmp/tpxbench.XXXXXX";
        root = ::mkdtemp(tmpl);
        ::setenv("ZEV_ZVS_INI_LOCATION", (root + "/zvs.ini").c_str(), 1);
        std::filesystem::create_directories(zvsim::qmgrDir(name));
        pid = ::fork();
        if (pid == 0) {
            ::execl(daemonPath, "zvsimd", name.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        while (!std::filesystem::exists(zvsim::pidPath(name)))
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ~BenchQueueManager() {
        std::string reply;
        zvsim::control(name, {"end", "immediate"}, reply);
        int status;
        ::waitpid(pid, &status, 0);
        std::filesystem::remove_all(root);
    }
    BenchQueueManager(const BenchQueueManager&) = delete;
    BenchQueueManager& operator=(const BenchQueueManager&) = delete;
};

}  // namespace tpxbench
