/*
 * Raises an exception on a thread's recovery frame. throwException stores a copy in the element
 * through setException, checks that a frame is open, and then unwinds by throwing a carrier built
 * without arguments. The exception itself stays behind in the element, which is where it has to be
 * read after the transfer.
 */
#include "CMThreadRecoveryEnvironmentElement.h"

#include <cstdlib>

#include "CMConfigEnvironment.h"
#include "CMInternalTraceScope.h"
#include "ZynRecoveryCarrier.h"
#include "ZynTrace.h"

ZYN_TRACE_UNIT("ZYNCCMRE");

namespace {
constexpr char kUnit[] = "ZYNCCMRE";
}

CMThreadRecoveryEnvironmentElement::CMThreadRecoveryEnvironmentElement(
    CMThreadRecoveryEnvironmentElement const& other)
    : CMCollectable(other),
      m_exception(other.m_exception),
      m_unit(other.getUnit()),
      m_function(other.getFunction()) {}

CMThreadRecoveryEnvironmentElement& CMThreadRecoveryEnvironmentElement::operator=(
    CMThreadRecoveryEnvironmentElement const& other) {
    // Self-assignment changes nothing. The atomics have no copy assignment, so each name is loaded
    // and stored by itself.
    if (this != &other) {
        m_exception = other.m_exception;
        m_unit.store(other.getUnit(), std::memory_order_relaxed);
        m_function.store(other.getFunction(), std::memory_order_relaxed);
    }
    return *this;
}

void CMThreadRecoveryEnvironmentElement::setException(CMException const& exception) {
    ZYN_INTERNAL_TRACE(kUnit, "CMThreadRecoveryEnvironmentElement::setException",
                       CMConfigEnvironment::kTracePublic);
    m_exception = exception;
}

void CMThreadRecoveryEnvironmentElement::throwException(CMException const& exception) {
    {
        ZYN_TRACE_FN("CMThreadRecoveryEnvironmentElement::throwException");
        ZYN_INTERNAL_TRACE(kUnit, "CMThreadRecoveryEnvironmentElement::throwException",
                           CMConfigEnvironment::kTraceMinor);
        ZYN_TRACE_IF(VOK1_DETAIL, "Exception %i thrown.  Recoverable = %i",
                     static_cast<int>(static_cast<unsigned int>(exception)),
                     exception.isRecoverable());
        // Must come before the throw, because the carrier is not given the exception.
        setException(exception);
        // With no frame open, the carrier would find no handler, so the process prints the
        // exception number and aborts here.
        if (zyn_recovery::openFrames() == 0) {
            // An element without a frame around it: nobody could resume.
            ZYN_TRACE_PRINTF("Exception %u raised outside any recovery frame",
                             static_cast<unsigned int>(exception));
            std::abort();
        }
    }
    // Thrown outside the inner block, so objects the trace macros declare there are destroyed
    // before unwinding starts.
    throw ZynRecoveryCarrier{};
}
