// rwkit::CollectableList: the linked list of RWCollectable pointers behind the kit's
// RWSlistCollectables and RWDlistCollectables, and its iterator. Use those classes; this
// one only carries their shared code.
//
// Holds pointers only (see RWCollection for ownership). insert appends, get takes the head.
// An iterator stays valid while the list changes through the iterator or by appending;
// removing the iterator's current entry by other means invalidates it. One thread at a time
// per list and its iterators.
#pragma once

#include <cstddef>
#include <list>

#include "RWSequenceable.h"

namespace rwkit {

class CollectableList : public RWSequenceable {
  public:
    CollectableList() = default;
    CollectableList(const CollectableList& other);
    CollectableList& operator=(const CollectableList& other);
    ~CollectableList() override = default;

    void apply(RWapplyCollectable f, void* context) override;
    void clear() override { items_.clear(); }
    std::size_t entries() const override { return items_.size(); }
    RWCollectable* find(const RWCollectable* target) const override;
    RWCollectable* insert(RWCollectable* item) override { return append(item); }
    bool isEmpty() const override { return items_.empty(); }
    RWCollectable* remove(const RWCollectable* target) override;

    RWCollectable* append(RWCollectable* item) override;
    RWCollectable*& at(std::size_t i) override;
    RWCollectable* at(std::size_t i) const override;
    RWCollectable* first() const override { return items_.empty() ? nullptr : items_.front(); }
    std::size_t index(const RWCollectable* target) const override;
    RWCollectable* insertAt(std::size_t i, RWCollectable* item) override;
    RWCollectable* last() const override { return items_.empty() ? nullptr : items_.back(); }
    RWCollectable* prepend(RWCollectable* item) override;
    // Inserts after position i; null for a bad index.
    virtual RWCollectable* insertAfter(std::size_t i, RWCollectable* item);

    // Remove and return the head (get, removeFirst) or the tail; null when empty.
    RWCollectable* get() { return removeFirst(); }
    RWCollectable* removeFirst();
    RWCollectable* removeLast();
    // True when the object itself (not an equal one) is in the list.
    bool containsReference(const RWCollectable* item) const;

  private:
    friend class CollectableListIterator;
    std::list<RWCollectable*> items_;
};

class CollectableListIterator {
  public:
    CollectableListIterator(const CollectableListIterator&) = default;
    CollectableListIterator& operator=(const CollectableListIterator&) = default;
    virtual ~CollectableListIterator() = default;

    explicit CollectableListIterator(CollectableList& list)
        : list_(&list), pos_(list.items_.end()) {}

    // Advances and returns the next entry, or null at the end (and stays at the end).
    RWCollectable* operator()();
    // The current entry, or null before the first and after the last.
    RWCollectable* key() const;
    // Advances to the next entry equal to target and returns it, or null.
    RWCollectable* findNext(const RWCollectable* target);
    // Removes the current entry and returns it (the walk goes on after it); null if none.
    RWCollectable* remove();
    // Back to before the first entry.
    void reset();

  private:
    CollectableList* list_;
    std::list<RWCollectable*>::iterator pos_;
    bool started_ = false;
    bool removed_ = false;  // the current entry was removed; pos_ is the one after it
};

}  // namespace rwkit
