/*
 * Keeps one memory block in step with its allocated size and used length. New blocks come from
 * takeBlock, and frees go through release, which needs m_allocated for the sized delete.
 */
#include "ZVBuffer.h"

#include <cstring>

namespace {
unsigned char* takeBlock(long n) {
    // Both size fields are 32-bit, so a larger request is refused here instead of being cut by the
    // later casts.
    if (n <= 0 || n > INT32_MAX) return nullptr;
    return static_cast<unsigned char*>(CMMemoryManager::operator new(static_cast<std::size_t>(n)));
}
}  // namespace

ZVBuffer::ZVBuffer(long size) {
    if (size > 0 && Alloc(size) != nullptr) m_length = static_cast<std::int32_t>(size);
}

ZVBuffer::~ZVBuffer() {
    release();
}

void ZVBuffer::release() {
    if (m_data != nullptr)
        CMMemoryManager::operator delete(m_data, static_cast<std::size_t>(m_allocated));
    m_data = nullptr;
    m_allocated = 0;
    m_length = 0;
}

unsigned char* ZVBuffer::Alloc(long n) {
    m_data = takeBlock(n);
    m_allocated = m_data != nullptr ? static_cast<std::int32_t>(n) : 0;
    return m_data;
}

unsigned char* ZVBuffer::ReAllocate(long n) {
    release();
    if (n > 0 && Alloc(n) != nullptr) m_length = static_cast<std::int32_t>(n);
    return m_data;
}

unsigned char* ZVBuffer::ReAllocate(long n, long keep) {
    unsigned char* block = takeBlock(n);
    // A size of 0 or less empties the buffer; a failed positive request returns before release, so
    // the old bytes survive.
    if (block == nullptr) return n <= 0 ? ReAllocate(0) : nullptr;
    // With 100 bytes in use, n 50 and keep 80, the two limits leave 50 to copy.
    if (keep > n) keep = n;
    if (keep > m_length) keep = m_length;
    if (keep > 0 && m_data != nullptr) std::memcpy(block, m_data, static_cast<std::size_t>(keep));
    release();
    m_data = block;
    m_allocated = static_cast<std::int32_t>(n);
    m_length = static_cast<std::int32_t>(n);
    return m_data;
}

void ZVBuffer::ReAssignBuffer(ZVBuffer& target) {
    if (&target == this) return;
    target.release();
    target.m_data = m_data;
    target.m_allocated = m_allocated;
    target.m_length = m_length;
    m_data = nullptr;
    m_allocated = 0;
    m_length = 0;
}
