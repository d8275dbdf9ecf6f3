// CMCollectable: the system's base for objects kept in the kit's collections. It adds
// class-level allocation through CMMemoryManager (so every framework collectable is
// counted and, with heap debugging on, tracked) and a fixed 16-bit class id per class.
//
// Class ids: runtime and data-model classes count down from 0x7FFF, agent-framework
// classes from 0x7EFF, the ZV agent's from 0x8FFF and its authority classes from 0x6FFF;
// CMCollectable itself is 0. Equality tests of derived classes treat an object of another
// class id as unequal (see sameClassAs).
//
// Whoever creates an object owns it (collections that own theirs free them with
// clearAndDestroy). Objects carry no state of their own; thread rules are the derived
// class's.
#pragma once

#include <cstddef>

#include "CMMemoryManager.h"
#include "RWCollectable.h"

class CMCollectable : public RWCollectable, public CMMemoryManager {
  public:
    static constexpr RWClassID kClassId = 0;

    CMCollectable() = default;
    CMCollectable(const CMCollectable&) = default;
    CMCollectable& operator=(const CMCollectable&) = default;
    ~CMCollectable() override = default;

    RWCollectable* newSpecies() const override;
    RWCollectable* copy() const override;
    RWClassID isA() const override;
    static RWClassID classIsA() { return kClassId; }

    // Null when the allocation fails; the new-expression then constructs nothing.
    static void* operator new(std::size_t size) noexcept {
        return CMMemoryManager::operator new(size);
    }
    static void operator delete(void* block, std::size_t size) noexcept {
        CMMemoryManager::operator delete(block, size);
    }

  protected:
    // True when other is an object of this object's class id.
    bool sameClassAs(const RWCollectable* other) const {
        return other != nullptr && other->isA() == isA();
    }
};

// The creator registered in the collectable factory under class id 0 and "CMCollectable".
RWCollectable* rwCreateCMCollectable();
