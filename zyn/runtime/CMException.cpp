/*
 * Gives an exception its display text from its package and error code, and marks it as displayed.
 */
#include "CMException.h"

#include "CMConfigEnvironment.h"
#include "CMInternalTraceScope.h"

namespace {
constexpr char kUnit[] = "ZYNCCMEX";
}

char const* CMException::getExceptionType() const {
    ZYN_INTERNAL_TRACE(kUnit, "CMException::getExceptionType", CMConfigEnvironment::kTracePublic);
    // Codes are compared only within this package; the same number from another package gives the
    // unknown text.
    if (getPackageId() == kPackageId) {
        switch (getErrorCode()) {
            case ZYN_RC_ProgramException:
                return "Program exception caught";
            case ZYN_RC_DeadlockAverted:
                return "Deadlock condition averted";
            case ZYN_RC_OutOfStorage:
                return "Ran out of main storage";
            case ZYN_RC_RogueWaveError:
                return "Rogue Wave ran out of main storage";
            default:
                break;
        }
    }
    return "Unknown Exception";
}

void CMException::logExceptionMessage(CM_Log const*) const {
    ZYN_INTERNAL_TRACE(kUnit, "CMException::logExceptionMessage",
                       CMConfigEnvironment::kTracePublic);
    // The flag is mutable, so a const exception can be marked too; the log argument is not used.
    m_displayed = 1;
}
