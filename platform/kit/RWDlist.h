// RWDlist: an untyped doubly linked list of void* (the base of typed lists such as
// RWGDlist(T)). It holds the pointers only and never deletes what they point at; whoever
// fills it frees the objects. A bad index is a kit error (RWxmsg.h) and gives null once the
// handler has returned. One thread at a time.
#pragma once

#include <cstddef>
#include <list>

class RWDlist {
  public:
    RWDlist() = default;
    RWDlist(const RWDlist& other);
    RWDlist& operator=(const RWDlist& other);
    virtual ~RWDlist() = default;

    // Add at the end (insert, append) or the front; a null pointer is not added.
    void* insert(void* item) { return append(item); }
    void* append(void* item);
    void* prepend(void* item);
    // The entry at i, the first or the last; null when there is none.
    void* at(std::size_t i) const;
    void* first() const { return items_.empty() ? nullptr : items_.front(); }
    void* last() const { return items_.empty() ? nullptr : items_.back(); }
    // Remove and return the first (get) or the last entry; null when empty.
    void* get();
    void* removeLast();
    std::size_t entries() const { return items_.size(); }
    bool isEmpty() const { return items_.empty(); }
    void clear() { items_.clear(); }

  private:
    std::list<void*> items_;
};
