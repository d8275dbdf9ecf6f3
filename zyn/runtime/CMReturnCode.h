// CMReturnCode: the framework's 32-bit return code, package id in the high half and error
// code in the low half. A plain value type; any thread may use its own copies.
#pragma once

#include <cstdint>

#include "CMMemoryManager.h"

// Named codes outside the enumeration; no operation uses them.
inline constexpr int ZYN_RC_WrongXMLType = 6170;
inline constexpr int ZYN_RC_InvalidLUWID = 6171;

class CMReturnCode : public CMMemoryManager {
  public:
    // The framework's error codes (low 16 bits).
    enum _ReturnCode {
        ZYN_RC_OK = 0,
        ZYN_RC_ProgramException = 6006,
        ZYN_RC_DeadlockAverted = 6157,
        ZYN_RC_OutOfStorage = 6158,
        ZYN_RC_RogueWaveError = 6159,
        ZYN_RC_LockTableFull = 6165,
        ZYN_RC_QuiesceAfterException = 6712,
    };

    static constexpr std::uint32_t kPackageId = 66;

    CMReturnCode() = default;
    CMReturnCode(_ReturnCode const& code) : m_value(encode(code)) {}
    CMReturnCode(CMReturnCode const&) = default;
    virtual ~CMReturnCode() = default;

    CMReturnCode& operator=(_ReturnCode const& code) {
        m_value = encode(code);
        return *this;
    }
    CMReturnCode& operator=(CMReturnCode const&) = default;

    operator unsigned int() const { return m_value; }
    unsigned int getPackageId() const { return m_value >> 16; }
    unsigned int getErrorCode() const { return m_value & 0xFFFFu; }

  protected:
    static std::uint32_t encode(_ReturnCode code) {
        return code == 0 ? 0u : (kPackageId << 16) + static_cast<std::uint32_t>(code);
    }

    std::uint32_t m_value = 0;
};
