// The command hook the framework calls (ovt_sendCommand, exported by the program): every
// argument is traced at flag 0x01; "SHUTDOWN" as the last argument waits 4 seconds, sends
// the node-status row marked offline and traces the shutdown. Always 0. Called on a
// framework thread.
#include <cstring>

#include "OvtConfig.h"
#include "WUN1.h"
#include "ZynTrace.h"
#include "zyn_rnodests.h"

ZYN_TRACE_UNIT("TPXRCA");

extern "C" int ovt_sendCommand(int argc, char** argv) {
    ZYN_TRACE_FN("ovt_sendCommand");
    if (argc < 1 || argv == nullptr) {
        ZYN_TRACE_IF(VOK1_ERROR, "Command without arguments ignored");
        return ZYN_TRACE_RESULT(0);
    }
    for (int i = 0; i < argc; ++i) {
        ZYN_TRACE_IF(VOK1_DUMP, "%s\n", argv[i] != nullptr ? argv[i] : "");
    }
    const char* last = argv[argc - 1];
    if (last != nullptr && std::strcmp(last, "SHUTDOWN") == 0) {
        WUN1_Sleep(4);
        zyn_rnodests_agent::SetOffline();
        ZYN_TRACE_PRINTF("TPXAgent is shutting down");
    }
    return ZYN_TRACE_RESULT(0);
}
