// Test support for the authority functions: a temporary installation (TasksTest) with the
// stopped queue manager QM1, the users alice, bob, carol and ops, the groups staff and ops,
// authorities given through the stand-in's setzvaut, and the recorded runs of one program. One test
// thread.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "CMAgentAuthorityAccess.h"
#include "CMCachedAuthorityTable.h"
#include "TasksFixture.h"
#include "ZvAuthStore.h"
#include "ZvSimPaths.h"
#include "ZvToolRun.h"

namespace authtest {

// Capability masks of the stand-in's command levels.
constexpr std::uint32_t kFilesLevel = 0x0026;    // dspzvfls and the files
constexpr std::uint32_t kDumpLevel = 0x0326;     // zevoamd, no channel authorities
constexpr std::uint32_t kChannelLevel = 0x1326;  // zevoamd with channel authorities

inline CMResourceType zvType(short number) {
    return CMResourceType(1, number);
}

class AuthTest : public taskstest::TasksTest {
  protected:
    void SetUp() override {
        TasksTest::SetUp();
        zvtest::RunResult r = zvtest::run("crtzvm", {"QM1"});
        ASSERT_EQ(r.exitCode, 0) << r.out;
        std::ofstream(root_ + "/principals") << "user alice staff\nuser bob staff\nuser carol "
                                                "staff\nuser ops staff\ngroup staff\ngroup ops\n";
        clearRuns();
    }

    // The queue manager keeps groups only in its files (command level 510).
    void groupsOnly() {
        std::ofstream(zvsim::qmgrDir("QM1") + "/qm.ini", std::ios::app)
            << "QueueManagerDefaults:\n   CommandLevel=510\n";
    }

    // Makes an object known to the stopped queue manager (its authority file).
    void object(const char* word, const std::string& name) {
        std::string err;
        ASSERT_TRUE(store().ensure(*zvtools::findAuthType(word), name, err)) << err;
    }

    zvtools::ZvAuthStore store() const { return zvtools::ZvAuthStore(zvsim::qmgrDir("QM1")); }

    void grant(const char* word, const std::string& name, const char* kind,
               const std::string& principal, std::vector<std::string> keywords) {
        std::vector<std::string> args = {"-m", "QM1", "-t", word};
        if (!name.empty()) args.insert(args.end(), {"-n", name});
        args.insert(args.end(), {kind, principal});
        args.insert(args.end(), keywords.begin(), keywords.end());
        zvtest::RunResult r = zvtest::run("setzvaut", args);
        ASSERT_EQ(r.exitCode, 0) << r.out;
    }

    // The recorded runs of one program, each as its words after the program name.
    std::vector<taskstest::Words> runsOf(const std::string& program) const {
        std::vector<taskstest::Words> out;
        for (taskstest::Words w : runs()) {
            if (w.empty() || w[0] != program) continue;
            w.erase(w.begin());
            out.push_back(w);
        }
        return out;
    }
    void clearRuns() { std::ofstream(root_ + "/tool.log", std::ios::trunc); }
};

inline std::string entry(const char* id, const char* kind, std::uint32_t mask) {
    return std::string(id) + "," + kind + "," + std::to_string(mask);
}

}  // namespace authtest
