// RWSlistCollectablesQueue: a first-in first-out queue of RWCollectable pointers over the
// linked list: insert appends at the tail, get takes the head, iteration runs oldest first.
// Holds pointers only (see RWCollection for ownership). One thread at a time.
#pragma once

#include "RWSlistCollectables.h"

class RWSlistCollectablesQueue : public RWSlistCollectables {
  public:
    static constexpr RWClassID kClassId = 0xC012;

    RWSlistCollectablesQueue() = default;
    RWSlistCollectablesQueue(const RWSlistCollectablesQueue&) = default;
    RWSlistCollectablesQueue& operator=(const RWSlistCollectablesQueue&) = default;
    ~RWSlistCollectablesQueue() override = default;

    RWClassID isA() const override { return kClassId; }
    RWCollectable* newSpecies() const override { return new RWSlistCollectablesQueue; }
    RWCollectable* copy() const override { return new RWSlistCollectablesQueue(*this); }

    RWCollectable* insert(RWCollectable* item) override { return append(item); }
};
