// HEZTPlist<T>: a typed list of T pointers over the kit's doubly linked list, with
// clearAndDestroy for lists that own what they hold. The list itself deletes nothing unless
// clearAndDestroy is called. One thread at a time.
#pragma once

#include "RWGDlist.h"

template <class T>
class HEZTPlist : public RWGDlistOf<T> {
  public:
    HEZTPlist() = default;
    HEZTPlist(const HEZTPlist&) = delete;
    HEZTPlist& operator=(const HEZTPlist&) = delete;

    // Removes every element and deletes it.
    void clearAndDestroy() {
        while (T* item = this->get()) delete item;
    }
};
