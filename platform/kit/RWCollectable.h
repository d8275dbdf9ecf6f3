// RWCollectable: the base of every object that the kit's collections hold. Collections hold
// pointers and compare, hash and order them through the virtual operations below; the
// defaults work on the object's identity (its address). Collections that own their objects
// delete them through this base (clearAndDestroy), hence the virtual destructor.
//
// Class ids: the kit's own classes use 0xC000 and up (see the kClassId of each class);
// the system's classes choose theirs below that. Thread rules are the derived class's.
#pragma once

#include <cstddef>
#include <cstdint>

#include "RWFile.h"
#include "RWvstream.h"

using RWClassID = std::uint16_t;
using RWspace = std::size_t;

class RWCollectable {
  public:
    static constexpr RWClassID kClassId = 0xC000;

    RWCollectable() = default;
    RWCollectable(const RWCollectable&) = default;
    RWCollectable& operator=(const RWCollectable&) = default;
    virtual ~RWCollectable() = default;

    virtual RWClassID isA() const { return kClassId; }
    // A new default object of the same class, and a copy of this one (the caller owns both).
    virtual RWCollectable* newSpecies() const { return new RWCollectable; }
    virtual RWCollectable* copy() const { return new RWCollectable(*this); }
    virtual RWspace binaryStoreSize() const { return sizeof(RWClassID); }
    // Ordering and equality. The defaults compare addresses: each object equals only itself.
    virtual int compareTo(const RWCollectable* other) const;
    virtual unsigned hash() const;
    virtual bool isEqual(const RWCollectable* other) const { return this == other; }
    // Persistence hooks; nothing stores or restores collectables, so these do nothing.
    virtual void restoreGuts(RWvistream&) {}
    virtual void restoreGuts(RWFile&) {}
    virtual void saveGuts(RWvostream&) const {}
    virtual void saveGuts(RWFile&) const {}
};

// The function type that the collections' apply() calls for each entry.
using RWapplyCollectable = void (*)(RWCollectable* item, void* context);
