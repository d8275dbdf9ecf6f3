// ZVMessage: one message as the agent puts or gets it: a ZVBuffer holding the bytes, the
// message descriptor, and how many bytes of the buffer hold data (never more than the
// buffer's length). PCFMessage builds on it. Used by one thread at a time.
#pragma once

#include <cstdint>

#include "MessageDescriptor.h"
#include "ZVBuffer.h"

class ZVMessage : public ZVBuffer, public MessageDescriptor {
  public:
    explicit ZVMessage(long size = 0);
    // A buffer of n bytes holding a copy of them.
    ZVMessage(const void* bytes, long n);
    ZVMessage(const ZVMessage& other);
    ZVMessage& operator=(const ZVMessage&) = delete;
    ~ZVMessage() override;

    // A buffer of n bytes; the data (at most n bytes of it) is kept when there is any.
    unsigned char* ReAllocate(long n);
    // Hands buffer, data length and a copy of the descriptor to target; this message keeps
    // no data.
    void ReAssignMessage(ZVMessage& target);
    // Appends the other's data, growing the buffer to twice the sum when it does not fit.
    void operator+(const ZVMessage& other);

    long DataLength() const { return m_dataLength; }
    // Sets the data length, bounded by the buffer's length.
    void SetDataLength(long n);

  protected:
    std::int32_t m_dataLength = 0;
};
