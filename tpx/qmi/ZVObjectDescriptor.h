// ZVObjectDescriptor: the 400-byte object-descriptor image of one open: object type and name,
// and, when given, the queue manager's name, the dynamic-queue name (default "ZEV.*") and the
// alternate user id, each blank-padded within its width. The open's reply overwrites the
// whole image. Owned by its ZVOpenQueue; one thread at a time.
#pragma once

#include "CMMemoryManager.h"
#include "ZVStructures.h"

class ZVObjectDescriptor : public CMMemoryManager {
  public:
    ZVObjectDescriptor(long objectType, const char* objectName, const char* qmgrName = nullptr,
                       const char* dynamicQName = nullptr, const char* alternateUserId = nullptr);
    ZVObjectDescriptor(const ZVObjectDescriptor& other) = default;
    ZVObjectDescriptor& operator=(const ZVObjectDescriptor& other) = default;
    ~ZVObjectDescriptor() override;

    static const tagZVOD& DefaultImage();
    tagZVOD* getObjectDescriptor() { return &m_od; }
    tagZVOD* operator&() { return &m_od; }
    const tagZVOD* operator&() const { return &m_od; }

    // The effective queue name, up to the first NUL or blank, at most size - 1 characters:
    // DynamicQName, unless it is empty, starts with a blank or holds "*"; then ObjectName
    // (which the open's reply filled with the created queue's name).
    void ReturnQueueName(char* buffer, int size) const;

    static void* operator new(std::size_t size) noexcept {
        return CMMemoryManager::operator new(size);
    }
    static void operator delete(void* block, std::size_t size) noexcept {
        CMMemoryManager::operator delete(block, size);
    }

  private:
    tagZVOD m_od;
};
