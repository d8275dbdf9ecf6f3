// RWSlistCollectables: a singly linked list of RWCollectable pointers; insert appends, get takes
// the head. RWSlistCollectablesIterator walks it from the head.
//
// Holds pointers only (see RWCollection for ownership). An iterator stays valid while the
// list changes through the iterator or by appending; removing the iterator's current entry
// by other means invalidates it. One thread at a time per list and its iterators.
#pragma once

#include "KitCollectableList.h"

class RWSlistCollectables : public rwkit::CollectableList {
  public:
    static constexpr RWClassID kClassId = 0xC011;

    RWSlistCollectables() = default;
    RWSlistCollectables(const RWSlistCollectables&) = default;
    RWSlistCollectables& operator=(const RWSlistCollectables&) = default;
    ~RWSlistCollectables() override = default;

    RWClassID isA() const override { return kClassId; }
    RWCollectable* newSpecies() const override { return new RWSlistCollectables; }
    RWCollectable* copy() const override { return new RWSlistCollectables(*this); }
};

class RWSlistCollectablesIterator : public rwkit::CollectableListIterator {
  public:
    explicit RWSlistCollectablesIterator(RWSlistCollectables& list)
        : rwkit::CollectableListIterator(list) {}
};
