// PCFOverflowException: the error object of a PCF message that would grow past its maximum
// size (exception type 7, "PCFMessage Overflow", agent message 25). It names the message
// (not owned) and the size that was asked for. Owned by whoever receives it.
#pragma once

#include "PELKOException.h"

class PCFMessage;

class PCFOverflowException : public PELKOException {
  public:
    PCFOverflowException(PCFMessage* message, unsigned int size)
        : PELKOException(kPCFOverflow), m_message(message), m_size(size) {}
    PCFOverflowException(const PCFOverflowException&) = default;
    PCFOverflowException& operator=(const PCFOverflowException&) = default;
    ~PCFOverflowException() override = default;

    PCFMessage* Message() const { return m_message; }
    unsigned int SizeAsked() const { return m_size; }

  private:
    PCFMessage* m_message;
    unsigned int m_size;
};
