/*
 * Turns a library error into a framework exception, and writes diagnostics when the process ends
 * abnormally. The two handlers share only the trace unit.
 */
#include "ZYNErrorHandlers.h"

#include "CMConfigEnvironment.h"
#include "CMInternalTraceScope.h"
#include "CMRecoverableThread.h"
#include "CMRecoveryFrame.h"
#include "ZynTrace.h"

ZYN_TRACE_UNIT("ZYNCCMEH");

namespace {
constexpr char kUnit[] = "ZYNCCMEH";
constexpr int kPublic = CMConfigEnvironment::kTracePublic;
}  // namespace

void ZYNRWErrorHandler(RWxmsg const&) {
    ZYN_INTERNAL_TRACE(kUnit, "ZYNRWErrorHandler", kPublic);
    // The library's message is not read, so the exception says only that the library failed.
    CMRecoveryFrame::raise(CMException(CMReturnCode::ZYN_RC_RogueWaveError, 1, 0));
}

void ZYNTerminateHandler() {
    ZYN_INTERNAL_TRACE(kUnit, "ZYNTerminateHandler", kPublic);
    CMConfigEnvironment* env = CMConfigEnvironment::getConfigEnvironment();
    // Without an environment there are no settings to consult, so the handler stops here.
    if (env == nullptr) return;
    ZYN_TRACE_PRINTF("ZYN Termination Handler entered");
    CMRecoverableThread* thread = CMConfigEnvironment::getActiveThread();
    if (thread != nullptr && env->isInternalTraceEnabled()) thread->printInternalTrace();
    if (CMConfigEnvironment::isErrorRecoveryEnabled()) env->diagDump();
}
