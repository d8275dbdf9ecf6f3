// RWSequenceable: a collection whose entries stand in an order that the user controls
// (RWOrdered, the linked lists). Indices run from 0; a bad index is a kit error (RWxmsg.h).
// first() and last() give null on an empty collection. One thread at a time.
#pragma once

#include <cstddef>

#include "RWCollection.h"
#include "RWDefs.h"

class RWSequenceable : public RWCollection {
  public:
    RWSequenceable() = default;
    RWSequenceable(const RWSequenceable&) = default;
    RWSequenceable& operator=(const RWSequenceable&) = default;
    ~RWSequenceable() override = default;

    virtual RWCollectable* append(RWCollectable* item) = 0;
    // The slot at i; a bad index throws once the error handler has returned.
    virtual RWCollectable*& at(std::size_t i) = 0;
    // The entry at i; null for a bad index once the error handler has returned.
    virtual RWCollectable* at(std::size_t i) const = 0;
    virtual RWCollectable* first() const = 0;
    // The position of the first entry equal to target, or RW_NPOS.
    virtual std::size_t index(const RWCollectable* target) const = 0;
    // Inserts before position i (0 to entries()); null for a bad index.
    virtual RWCollectable* insertAt(std::size_t i, RWCollectable* item) = 0;
    virtual RWCollectable* last() const = 0;
    virtual RWCollectable* prepend(RWCollectable* item) = 0;
};
