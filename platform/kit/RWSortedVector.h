// RWSortedVector: a vector of RWCollectable pointers kept in ascending compareTo order;
// insert places an entry after the entries that compare equal to it. find, contains,
// remove and index look for the first entry e with e->isEqual(target), so they work even
// where compareTo and isEqual weigh different fields. Holds pointers only (see
// RWCollection for ownership). One thread at a time.
#pragma once

#include <cstddef>
#include <vector>

#include "RWCollection.h"
#include "RWDefs.h"

class RWSortedVector : public RWCollection {
  public:
    static constexpr RWClassID kClassId = 0xC015;

    explicit RWSortedVector(std::size_t capacity = 16);
    RWSortedVector(const RWSortedVector& other);
    RWSortedVector& operator=(const RWSortedVector& other);
    ~RWSortedVector() override = default;

    RWClassID isA() const override { return kClassId; }
    RWCollectable* newSpecies() const override { return new RWSortedVector; }
    RWCollectable* copy() const override { return new RWSortedVector(*this); }

    void apply(RWapplyCollectable f, void* context) override;
    void clear() override { items_.clear(); }
    std::size_t entries() const override { return items_.size(); }
    RWCollectable* find(const RWCollectable* target) const override;
    RWCollectable* insert(RWCollectable* item) override;
    bool isEmpty() const override { return items_.empty(); }
    RWCollectable* remove(const RWCollectable* target) override;

    // The entry at i; null (after the kit's error handler) for a bad index.
    RWCollectable* at(std::size_t i) const;
    RWCollectable* operator[](std::size_t i) const { return at(i); }
    RWCollectable* first() const { return items_.empty() ? nullptr : items_.front(); }
    RWCollectable* last() const { return items_.empty() ? nullptr : items_.back(); }
    // The position of the first entry equal to target, or RW_NPOS.
    std::size_t index(const RWCollectable* target) const;
    // Removes and returns the entry at i; null for a bad index.
    RWCollectable* removeAt(std::size_t i);

  private:
    std::vector<RWCollectable*> items_;
};
