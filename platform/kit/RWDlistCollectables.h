// RWDlistCollectables: a doubly linked list of RWCollectable pointers; insert appends, get takes
// the head. RWDlistCollectablesIterator walks it from the head.
//
// Holds pointers only (see RWCollection for ownership). An iterator stays valid while the
// list changes through the iterator or by appending; removing the iterator's current entry
// by other means invalidates it. One thread at a time per list and its iterators.
#pragma once

#include "KitCollectableList.h"

class RWDlistCollectables : public rwkit::CollectableList {
  public:
    static constexpr RWClassID kClassId = 0xC014;

    RWDlistCollectables() = default;
    RWDlistCollectables(const RWDlistCollectables&) = default;
    RWDlistCollectables& operator=(const RWDlistCollectables&) = default;
    ~RWDlistCollectables() override = default;

    RWClassID isA() const override { return kClassId; }
    RWCollectable* newSpecies() const override { return new RWDlistCollectables; }
    RWCollectable* copy() const override { return new RWDlistCollectables(*this); }
};

class RWDlistCollectablesIterator : public rwkit::CollectableListIterator {
  public:
    explicit RWDlistCollectablesIterator(RWDlistCollectables& list)
        : rwkit::CollectableListIterator(list) {}
};
