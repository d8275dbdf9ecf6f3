// RWOrdered: a vector of RWCollectable pointers in insertion order; insert appends.
// Holds pointers only (see RWCollection for ownership). Growing it moves the slots, so
// references from at() do not survive an insertion. One thread at a time.
#pragma once

#include <cstddef>
#include <vector>

#include "RWSequenceable.h"

class RWOrdered : public RWSequenceable {
  public:
    static constexpr RWClassID kClassId = 0xC010;

    explicit RWOrdered(std::size_t capacity = 16);
    RWOrdered(const RWOrdered& other);
    RWOrdered& operator=(const RWOrdered& other);
    ~RWOrdered() override = default;

    RWClassID isA() const override { return kClassId; }
    RWCollectable* newSpecies() const override { return new RWOrdered; }
    // A copy holding the same pointers.
    RWCollectable* copy() const override { return new RWOrdered(*this); }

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
    RWCollectable*& operator[](std::size_t i) { return at(i); }
    RWCollectable* operator[](std::size_t i) const { return at(i); }
    RWCollectable* first() const override;
    std::size_t index(const RWCollectable* target) const override;
    RWCollectable* insertAt(std::size_t i, RWCollectable* item) override;
    RWCollectable* last() const override;
    RWCollectable* prepend(RWCollectable* item) override { return insertAt(0, item); }

    // Remove and return the entry at i, the first or the last; null when there is none.
    RWCollectable* removeAt(std::size_t i);
    RWCollectable* removeFirst();
    RWCollectable* removeLast();

  private:
    std::vector<RWCollectable*> items_;
};
