// tpxrca: the configuration agent. Reads the optional configuration file of its first
// argument, creates the message log, installs the signal handling and the application, and
// hands the process to the framework until its main loop ends (command SHUTDOWN, SIGTERM,
// SIGINT or SIGABRT); the exit status is the main loop's result.
#include <cstdint>
#include <cstring>

#include "CMAgentZVApplication.h"
#include "CMAgentZVLog.h"
#include "OvtConfig.h"
#include "TpxConfigFile.h"
#include "TpxShutdownWatch.h"
#include "ZynTrace.h"

ZYN_TRACE_UNIT("TPXRCA");

namespace {

// Its address is the "entry" of the start-up message.
void RCADummyFunction() {}

// Keeps the command hook in the program for the framework's look-up.
int (*const volatile kCommandHook)(int, char**) = ovt_sendCommand;

unsigned addressText(const void* address) {
    return static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(address));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && argv[1] != nullptr) {
        if (std::strlen(argv[1]) > kTpxPathLength) {
            ZYN_TRACE_PRINTF("Configuration file path longer than %u characters; no file read",
                             kTpxPathLength);
        } else {
            char path[kTpxPathLength + 1] = {};
            std::strcpy(path, argv[1]);
            parseFile(path);
        }
    }
    Logger = new CMAgentZVLog;
    TpxShutdownWatch watch;
    watch.start();
    pApplication = new CMAgentZVApplication;
    Logger->LogMessage(2, addressText(reinterpret_cast<const void*>(&RCADummyFunction)),
                       addressText(pApplication), __DATE__, __TIME__);
    int rc = pApplication->Process(argc, argv);
    watch.stop();

    // The application first: its connections end with it, and their workers still log.
    delete pApplication;
    pApplication = nullptr;
    delete Logger;
    Logger = nullptr;
    releaseConfiguration();
    return rc;
}
