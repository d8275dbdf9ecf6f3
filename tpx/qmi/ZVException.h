// ZVException: a failed queue-manager API call of a ZVInterface: the operation (1 ZVPUT,
// 2 ZVGET, 3 ZVOPEN, 4 ZVCLOSE, 5 ZVINQ, 6 ZVCONN, 7 ZVDISC, 8 ZVCMIT, 9 ZVBACK) with its
// completion and reason codes (exception type 1). Logs agent message 21 once. Handed to the
// caller through an out-parameter; the caller owns and deletes it.
#pragma once

#include <cstdint>

#include "PELKOException.h"

class ZVInterface;

class ZVException : public PELKOException {
  public:
    enum : int {
        kPut = 1,
        kGet = 2,
        kOpen = 3,
        kClose = 4,
        kInquire = 5,
        kConnect = 6,
        kDisconnect = 7,
        kCommit = 8,
        kBackout = 9,
    };

    ZVException(long completionCode, long reasonCode, ZVInterface* interface, int operation);
    ZVException(const ZVException&) = default;
    ZVException& operator=(const ZVException&) = default;
    ~ZVException() override = default;

    void LogError() override;
    // The operation's name, "Unknown" outside 1 to 9.
    virtual const char* Operation() const;

    ZVInterface* Interface() const { return m_interface; }
    int OperationNumber() const { return m_operation; }
    long CompletionCode() const { return m_completionCode; }
    long ReasonCode() const { return m_reasonCode; }

  private:
    ZVInterface* m_interface;
    std::int32_t m_operation;
    std::int32_t m_completionCode;
    std::int32_t m_reasonCode;
};
