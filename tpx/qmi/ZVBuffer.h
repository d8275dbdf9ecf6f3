// ZVBuffer: an owned block of message bytes taken from the framework's class allocator, with
// the size last asked of the allocator and the length in use (the capacity offered to a get).
// A failed allocation leaves the buffer without a block (null data, length 0). Used by one
// thread at a time; the buffer owns its block and frees it when destroyed.
#pragma once

#include <cstdint>

#include "CMMemoryManager.h"

class ZVBuffer : public CMMemoryManager {
  public:
    explicit ZVBuffer(long size = 0);
    ZVBuffer(const ZVBuffer&) = delete;
    ZVBuffer& operator=(const ZVBuffer&) = delete;
    ~ZVBuffer() override;

    // Takes a new block of n bytes and records n as allocated size; does not free a held
    // block (the other members do).
    unsigned char* Alloc(long n);
    // Frees the block, then takes one of n bytes (none for 0) with length n.
    unsigned char* ReAllocate(long n);
    // A block of n bytes keeping the first `keep` bytes (at most n and the old length). When
    // the new block cannot be had, the old one stays and the result is null.
    unsigned char* ReAllocate(long n, long keep);
    // Hands this block and length to target (whose block is freed); this buffer is left empty.
    void ReAssignBuffer(ZVBuffer& target);

    unsigned char* Address() const { return m_data; }
    long Length() const { return m_length; }
    long AllocatedSize() const { return m_allocated; }

    static void* operator new(std::size_t size) noexcept {
        return CMMemoryManager::operator new(size);
    }
    static void operator delete(void* block, std::size_t size) noexcept {
        CMMemoryManager::operator delete(block, size);
    }

  protected:
    void release();

    unsigned char* m_data = nullptr;
    std::int32_t m_allocated = 0;
    std::int32_t m_length = 0;
};
