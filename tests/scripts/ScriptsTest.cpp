/*
 * Checks the repository's shell scripts by their exit code, stdout and stderr. runScript() starts
 * a script with bash through env and returns the three as an Outcome. FakePath builds a folder
 * that can serve as the script's whole PATH, so a test decides which tools are found there: links
 * to real ones, or small scripts that imitate them. The temporary names differ only by process id,
 * so within a process runs must follow one another and only one FakePath may exist at a time.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "TestChild.h"

namespace {

namespace fs = std::filesystem;

struct Outcome {
    int exitCode;
    std::string out;
    std::string err;
};

// Runs a script of the repository with bash, PATH set to path when given.
Outcome runScript(const std::string& script, const std::vector<std::string>& args,
                  const std::string& path = "") {
    const fs::path out = fs::temp_directory_path() / ("scripts-test-" + std::to_string(::getpid()));
    std::vector<std::string> argv{"/usr/bin/env"};
    // env sets PATH for the script alone and leaves the test's own untouched. Bash is named by its
    // full path, so it starts even when the new PATH has no bash.
    if (!path.empty()) argv.push_back("PATH=" + path);
    argv.push_back("/bin/bash");
    argv.push_back(std::string(TPX_SOURCE_DIR) + "/" + script);
    argv.insert(argv.end(), args.begin(), args.end());
    tpxtest::Child child(argv, out.string());
    // Braced initializers are evaluated left to right, so wait() has returned before the two files
    // are read.
    Outcome o{child.wait(), tpxtest::readFile(out.string()),
              tpxtest::readFile(out.string() + ".err")};
    fs::remove(out);
    fs::remove(out.string() + ".err");
    return o;
}

TEST(Scripts, HelpPrintsTheUsageAndDoesNothingElse) {
    struct Case {
        const char* script;
        const char* usage;
    };
    // The usage text is looked for anywhere in stdout, but stderr has to be empty.
    const Case cases[] = {
        {"scripts/test.sh", "scripts/test.sh [BUILD_DIR]"},
        {"scripts/deps.sh", "scripts/deps.sh [--check] [GROUP...]"},
        {"platform/zvtools/make-demo-host.sh", "usage: make-demo-host.sh DIR"},
        {"scripts/run-agent.sh", "scripts/run-agent.sh [DIR]"},
    };
    for (const Case& c : cases) {
        for (const char* help : {"--help", "-h"}) {
            SCOPED_TRACE(std::string(c.script) + " " + help);
            Outcome o = runScript(c.script, {help});
            EXPECT_EQ(o.exitCode, 0);
            EXPECT_TRUE(tpxtest::has(o.out, c.usage)) << o.out;
            EXPECT_EQ(o.err, "");
        }
    }
}

// A folder of programs for PATH: links to the real ones named, and shell scripts given.
class FakePath {
  public:
    FakePath() : dir_(fs::temp_directory_path() / ("deps-path-" + std::to_string(::getpid()))) {
        fs::create_directories(dir_);
        for (const char* tool : {"sed", "id", "cat"}) link(tool);
    }
    // remove_all() deletes the links themselves, not the programs they point to.
    ~FakePath() { fs::remove_all(dir_); }
    void link(const std::string& tool) {
        // The first folder that has the tool wins. create_symlink() throws when the name is
        // already taken, so a tool must not be linked twice, and that includes the three from the
        // constructor.
        for (const char* bin : {"/usr/bin/", "/bin/"}) {
            if (fs::exists(bin + tool)) {
                fs::create_symlink(bin + tool, dir_ / tool);
                return;
            }
        }
        ADD_FAILURE() << "no " << tool << " on this machine";
    }
    void script(const std::string& name, const std::string& body) {
        std::ofstream(dir_ / name) << "#!/bin/sh\n" << body << "\n";
        // The execute permission is needed for the script to be run as a command.
        fs::permissions(dir_ / name, fs::perms::owner_all);
    }
    std::string path() const { return dir_.string(); }

  private:
    fs::path dir_;
};

// The check names what is missing with its Debian package and fails; it installs nothing
// with --check, whoever runs it.
TEST(Scripts, DependencyCheckNamesTheMissingPackages) {
    struct Case {
        const char* name;
        std::vector<std::string> tools;  // linked from the machine
        const char* cmakeVersion;        // a cmake printing this version; null: no cmake
        std::vector<std::string> groups;
        const char* missing;  // null: nothing missing
    };
    // An old cmake counts as missing: 3.18.4 fails where 3.25.1 passes. 4.0.2 must pass as well,
    // though its minor number is below 25, so the major number has to be compared first. Tool and
    // package names can differ, as with Ninja and ninja-build.
    const Case cases[] = {
        {"no cmake",
         {"ninja", "g++"},
         nullptr,
         {"build"},
         "missing CMake 3.25 or later: install the Debian packages with apt-get install cmake"},
        {"old cmake",
         {"ninja", "g++"},
         "3.18.4",
         {"build"},
         "missing CMake 3.25 or later: install the Debian packages with apt-get install cmake"},
        {"no ninja, no g++",
         {},
         "3.25.1",
         {"build"},
         "missing Ninja, g++: install the Debian packages with apt-get install ninja-build g++"},
        {"no clang",
         {"ninja", "g++"},
         "3.31.0",
         {"build", "fuzz"},
         "missing clang, clang's fuzzer runtime: install the Debian packages with apt-get "
         "install clang libclang-rt-dev"},
        {"all there", {"ninja", "g++"}, "4.0.2", {"build", "bench"}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew for each case and destroyed at the end of the round, so no tool is carried
        // over to the next case.
        FakePath path;
        for (const std::string& tool : c.tools) path.link(tool);
        // With no script written, cmake is absent from this PATH even if the machine has one.
        if (c.cmakeVersion != nullptr)
            path.script("cmake", std::string("echo 'cmake version ") + c.cmakeVersion + "'");
        std::vector<std::string> args{"--check"};
        args.insert(args.end(), c.groups.begin(), c.groups.end());
        Outcome o = runScript("scripts/deps.sh", args, path.path());
        EXPECT_EQ(o.out, "");
        if (c.missing == nullptr) {
            EXPECT_EQ(o.exitCode, 0);
            EXPECT_EQ(o.err, "");
        } else {
            EXPECT_EQ(o.exitCode, 1);
            // The whole of stderr is compared, so an extra warning or a second line fails the
            // case.
            EXPECT_EQ(o.err, std::string(c.missing) + "\n");
        }
    }
}

// The run command stops at a missing build dependency with the check's one line, before it
// builds or starts anything.
TEST(Scripts, RunCommandStopsAtAMissingDependency) {
    FakePath path;
    // With these two and a recent enough cmake in place, ninja and g++ are the build tools left to
    // be reported.
    for (const char* tool : {"dirname", "bash"}) path.link(tool);
    path.script("cmake", "echo 'cmake version 3.25.1'");
    Outcome o = runScript("scripts/run-agent.sh", {}, path.path());
    EXPECT_EQ(o.exitCode, 1);
    // Empty stdout shows that the script printed nothing there before it stopped.
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err,
              "missing Ninja, g++: install the Debian packages with apt-get install ninja-build "
              "g++\n");
}

}  // namespace
