// RWGDlist(T): a typed doubly linked list of T* over RWDlist, written RWGDlist(ZYN_Mask)
// as in the system's declarations (the macro names the template RWGDlistOf<T>). insert
// appends; get removes and returns the first entry. It holds the pointers only and never
// deletes the objects. One thread at a time.
#pragma once

#include <cstddef>

#include "RWDlist.h"

template <class T>
class RWGDlistOf : private RWDlist {
  public:
    RWGDlistOf() = default;

    T* insert(T* item) { return static_cast<T*>(RWDlist::append(item)); }
    T* append(T* item) { return static_cast<T*>(RWDlist::append(item)); }
    T* prepend(T* item) { return static_cast<T*>(RWDlist::prepend(item)); }
    // The entry at i; null (after the kit's error handler) for a bad index.
    T* at(std::size_t i) const { return static_cast<T*>(RWDlist::at(i)); }
    T* first() const { return static_cast<T*>(RWDlist::first()); }
    T* last() const { return static_cast<T*>(RWDlist::last()); }
    // Remove and return the first or last entry; null when empty.
    T* get() { return static_cast<T*>(RWDlist::get()); }
    T* removeLast() { return static_cast<T*>(RWDlist::removeLast()); }
    using RWDlist::clear;
    using RWDlist::entries;
    using RWDlist::isEmpty;
};

#define RWGDlist(type) RWGDlistOf<type>
