// RWCollectableString: a string that is also a collectable, so it can stand in the kit's
// collections. It hashes and compares as its text (exact case): two collectable strings
// with the same bytes are equal. Owned by whoever creates it; one thread at a time.
#pragma once

#include "RWCString.h"
#include "RWCollectable.h"

class RWCollectableString : public RWCollectable, public RWCString {
  public:
    static constexpr RWClassID kClassId = 0xC001;

    RWCollectableString() = default;
    RWCollectableString(const char* text) : RWCString(text) {}       // NOLINT: implicit
    RWCollectableString(const RWCString& text) : RWCString(text) {}  // NOLINT: implicit
    RWCollectableString(const RWCollectableString&) = default;
    RWCollectableString& operator=(const RWCollectableString&) = default;
    ~RWCollectableString() override = default;

    RWClassID isA() const override { return kClassId; }
    RWCollectable* newSpecies() const override { return new RWCollectableString; }
    RWCollectable* copy() const override { return new RWCollectableString(*this); }
    RWspace binaryStoreSize() const override;
    // Against another collectable string: the text comparison; otherwise by address.
    int compareTo(const RWCollectable* other) const override;
    unsigned hash() const override { return RWCString::hash(); }
    // Equal to another collectable string with the same bytes.
    bool isEqual(const RWCollectable* other) const override;

    using RWCString::compareTo;
    unsigned hash(caseCompare cmp) const { return RWCString::hash(cmp); }
};
