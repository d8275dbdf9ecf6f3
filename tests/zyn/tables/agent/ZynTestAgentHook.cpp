/*
 * Acts on one command word, taken from the last argument, with a pause, an offline report and a
 * trace line, in that order; other commands have no effect.
 */
#include "ZynTestAgentHook.h"

#include <cstring>

#include "WUN1.h"
#include "ZynTrace.h"
#include "zyn_rnodests.h"

ZYN_TRACE_UNIT("TPXAGHK");

extern "C" int ovt_sendCommand(int argc, char** argv) {
    // Without an argument there is no command to look at.
    if (argc < 1 || argv == nullptr || argv[argc - 1] == nullptr) {
        ZYN_TRACE_IF(VOK1_ERROR, "Command without arguments ignored");
        return 0;
    }
    if (std::strcmp(argv[argc - 1], "SHUTDOWN") == 0) {
        WUN1_Sleep(4);
        zyn_rnodests_agent::SetOffline();
        ZYN_TRACE_PRINTF("TPXAgent is shutting down");
    }
    return 0;
}
