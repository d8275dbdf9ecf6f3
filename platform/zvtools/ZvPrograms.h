// The control programs of the simulated product, each as a function of its arguments (the
// words after the program name) writing its output lines to out. The multi-call program
// zvtool dispatches to them by the name it is run under; tests may call them directly.
// Every output line ends with a newline and begins, where it is a message, with its "ZEVnnnn"
// id. Exit statuses are those of ZvExit. Each call runs on the calling thread; strzvm also
// starts the daemon in a process of its own.
//
// Messages (every line of strzvm, endzvm and dltzvm is one of them):
//   ZEV8001 created            ZEV8002 exists already      ZEV8003 started
//   ZEV8004 ended              ZEV8005 deleted             ZEV8006 is running
//   ZEV8007 end requested (-c) ZEV8008 start failed        ZEV8020 usage
//   ZEV8021 argument not valid ZEV8022 name not valid      ZEV8023 unexpected error
//   ZEV8024 command server started                         ZEV8025 ... already running
//   ZEV8026 monitor started    ZEV8027 monitor ended
//   ZEV8118 queue manager does not exist                   ZEV8135 not authorized
//   ZEV8146 queue manager not available (not running)
// and of the authority programs:
//   ZEV7000 done               ZEV7026 authority keyword not valid
//   ZEV7027 user or group not known                        ZEV7047 object not found
//   ZEV7065 object type not valid                          ZEV7068 authority does not apply
//   ZEV7077 arguments not valid                            ZEV7097 principal name not valid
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

// When ZEV_TOOL_LOG names a file, appends one record of the run to it (one write, so runs at
// the same time do not mix): the program name on a line, then each argument on a line of its
// own after a tab, a newline inside an argument written as "\n".
void logInvocation(const std::string& name, const ZvArgs& args);

// For tests of a caller's handling of unusual output: when ZEV_TOOL_SCRIPT_DIR names a folder
// that holds <name>.out, writes that file to out as it is and gives true with the exit status
// from <name>.exit (a number; 0 when the file is missing), doing nothing else.
bool scriptedRun(const std::string& name, std::ostream& out, int& exitStatus);

}  // namespace zvtools
