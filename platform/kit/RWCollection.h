// RWCollection: the abstract base of the kit's collections of RWCollectable pointers.
//
// A collection holds pointers; it owns nothing unless its user says so by calling
// clearAndDestroy or removeAndDestroy, which delete through RWCollectable's virtual
// destructor. Look-ups (find, contains, remove, occurrencesOf) match an entry e against
// the target t by e->isEqual(t). A collection is itself a collectable. Operations that
// grow a collection leave it unchanged when they fail. One thread at a time.
#pragma once

#include <cstddef>

#include "RWCollectable.h"

class RWCollection : public RWCollectable {
  public:
    RWCollection() = default;
    RWCollection(const RWCollection&) = default;
    RWCollection& operator=(const RWCollection&) = default;
    ~RWCollection() override = default;

    // Calls f(entry, context) for each entry in the collection's order.
    virtual void apply(RWapplyCollectable f, void* context) = 0;
    // Removes all entries without deleting them.
    virtual void clear() = 0;
    // Removes all entries and deletes each distinct object once.
    virtual void clearAndDestroy();
    virtual bool contains(const RWCollectable* target) const { return find(target) != nullptr; }
    virtual std::size_t entries() const = 0;
    // The first entry equal to target, or null.
    virtual RWCollectable* find(const RWCollectable* target) const = 0;
    // Adds the item and returns it; null when the item is null.
    virtual RWCollectable* insert(RWCollectable* item) = 0;
    virtual bool isEmpty() const { return entries() == 0; }
    virtual std::size_t occurrencesOf(const RWCollectable* target) const;
    // Removes the first entry equal to target and returns it, or null.
    virtual RWCollectable* remove(const RWCollectable* target) = 0;
    // Removes the first entry equal to target and deletes it.
    virtual void removeAndDestroy(const RWCollectable* target);
};
