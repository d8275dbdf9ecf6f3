// The control programs of the simulated product, each as a function of its arguments (the
// words after the program name) writing its output lines to out. The multi-call program
// zvtool dispatches to them by the name it is run under; tests may call them directly.
// Every output line ends with a newline and begins, where it is a message, with its "ZEVnnnn"
// id. Exit statuses are those of ZvExit. Each call runs on the calling thread; strzvm also
// starts the daemon in a process of its own.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace zvtools {

enum ZvExit : int {
    kExitOk = 0,
    kExitUsage = 1,          // arguments not valid
    kExitNotDefined = 2,     // no such queue manager
    kExitExists = 3,         // the queue manager exists already
    kExitRunning = 4,        // the queue manager is running
    kExitNotRunning = 5,     // the queue manager is not running
    kExitNotAuthorized = 6,  // the installation's files may not be changed
    kExitFailed = 7,         // anything else
};

using ZvArgs = std::vector<std::string>;

int crtzvm(const ZvArgs& args, std::ostream& out);
int strzvm(const ZvArgs& args, std::ostream& out);
int endzvm(const ZvArgs& args, std::ostream& out);
int dltzvm(const ZvArgs& args, std::ostream& out);
int runzvsc(const ZvArgs& args, std::ostream& out);
int strzvcsv(const ZvArgs& args, std::ostream& out);
int runzvtrm(const ZvArgs& args, std::ostream& out);
int runzvchi(const ZvArgs& args, std::ostream& out);
int dspzvver(const ZvArgs& args, std::ostream& out);
int dspzvfls(const ZvArgs& args, std::ostream& out);
int setzvaut(const ZvArgs& args, std::ostream& out);
int zevoamd(const ZvArgs& args, std::ostream& out);

// Runs the program of that name (zvver is dspzvver); -1 when there is none.
int runZvProgram(const std::string& name, const ZvArgs& args, std::ostream& out);

}  // namespace zvtools
