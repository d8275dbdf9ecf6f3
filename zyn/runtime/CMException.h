// CMException: a return code with a recoverable flag, a displayed-once flag and the
// platform's code of a trapped fault. Raised through the current thread's recovery element
// (see CMRecoveryFrame.h); a plain value otherwise, owned by whoever holds the copy.
#pragma once

#include <cstdint>

#include "CMReturnCode.h"

class CM_Log;

class CMException : public CMReturnCode {
  public:
    CMException() = default;
    CMException(_ReturnCode code, int recoverable, unsigned int raised)
        : CMReturnCode(code), m_recoverable(recoverable), m_raised(raised) {}
    CMException(CMException const&) = default;
    CMException(CMReturnCode const& code) : CMReturnCode(code) {}
    ~CMException() override = default;

    CMException& operator=(CMException const&) = default;
    CMException& operator=(CMReturnCode const& code) {
        CMReturnCode::operator=(code);
        m_recoverable = 0;
        m_displayed = 0;
        m_raised = 0;
        return *this;
    }

    int isRecoverable() const { return m_recoverable; }
    int displayOK() const { return m_displayed; }
    unsigned int getRaisedCode() const { return m_raised; }

    // The type text shown in message 37.
    char const* getExceptionType() const;

    // Marks the exception displayed; the log line itself is written by the environment.
    void logExceptionMessage(CM_Log const* log) const;

  private:
    std::int32_t m_recoverable = 0;
    mutable std::int32_t m_displayed = 0;
    std::uint32_t m_raised = 0;
};
