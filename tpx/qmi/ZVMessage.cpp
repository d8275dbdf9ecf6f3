/*
 * Keeps a count of valid data bytes in step with a buffer that can be copied, grown, handed over
 * or appended to. Operations that shrink the buffer or set the count bound the count by the
 * buffer's length. Appending grows the buffer through ReAllocate, which leaves the memory itself
 * to ZVBuffer.
 */
#include "ZVMessage.h"

#include <cstring>

ZVMessage::ZVMessage(long size) : ZVBuffer(size) {}

ZVMessage::ZVMessage(const void* bytes, long n) : ZVBuffer(n) {
    if (n > 0 && m_data != nullptr && bytes != nullptr) {
        std::memcpy(m_data, bytes, static_cast<std::size_t>(n));
        m_dataLength = static_cast<std::int32_t>(n);
    }
}

ZVMessage::ZVMessage(const ZVMessage& other) : ZVBuffer(other.Length()), MessageDescriptor(other) {
    if (m_data != nullptr && other.m_data != nullptr && other.m_dataLength > 0) {
        std::memcpy(m_data, other.m_data, static_cast<std::size_t>(other.m_dataLength));
        m_dataLength = other.m_dataLength;
    }
}

ZVMessage::~ZVMessage() = default;

unsigned char* ZVMessage::ReAllocate(long n) {
    if (m_dataLength == 0) {
        ZVBuffer::ReAllocate(n);
    } else if (ZVBuffer::ReAllocate(n, m_dataLength) == nullptr) {
        return nullptr;
    }
    // Shrinking cuts the data: 100 bytes reallocated to 60 leave a count of 60.
    if (m_dataLength > m_length) m_dataLength = m_length;
    return m_data;
}

void ZVMessage::ReAssignMessage(ZVMessage& target) {
    if (&target == this) return;
    ReAssignBuffer(target);
    target.m_dataLength = m_dataLength;
    target.CopyDescriptor(*this);
    m_dataLength = 0;
}

void ZVMessage::operator+(const ZVMessage& other) {
    long add = other.m_dataLength;
    if (add <= 0 || other.m_data == nullptr) return;
    long sum = static_cast<long>(m_dataLength) + add;
    // Stopping at half the 32-bit maximum keeps the doubled size in range. With 10 bytes held, 30
    // added and a buffer of 32, the sum 40 does not fit and the buffer grows to 80.
    if (sum > INT32_MAX / 2) return;
    if (sum > m_length && ReAllocate(2 * sum) == nullptr) return;
    // `other` may be this message: its data is read after the growth.
    std::memmove(m_data + m_dataLength, other.m_data, static_cast<std::size_t>(add));
    m_dataLength = static_cast<std::int32_t>(sum);
}

void ZVMessage::SetDataLength(long n) {
    if (n < 0) n = 0;
    if (n > m_length) n = m_length;
    m_dataLength = static_cast<std::int32_t>(n);
}
