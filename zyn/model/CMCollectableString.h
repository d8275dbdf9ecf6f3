// CMCollectableString: the kit's collectable string, allocated through CMMemoryManager.
// Keeps the kit's class id and string behaviour. Owned by whoever creates it; one thread at
// a time.
#pragma once

#include <cstddef>

#include "CMMemoryManager.h"
#include "RWCString.h"
#include "RWCollectableString.h"

class CMCollectableString : public RWCollectableString {
  public:
    CMCollectableString() = default;
    CMCollectableString(const char* text) : RWCollectableString(text) {}       // NOLINT
    CMCollectableString(const RWCString& text) : RWCollectableString(text) {}  // NOLINT
    CMCollectableString(const CMCollectableString&) = default;
    CMCollectableString& operator=(const CMCollectableString&) = default;
    ~CMCollectableString() override = default;

    static void* operator new(std::size_t size) noexcept {
        return CMMemoryManager::operator new(size);
    }
    static void operator delete(void* block, std::size_t size) noexcept {
        CMMemoryManager::operator delete(block, size);
    }
};
