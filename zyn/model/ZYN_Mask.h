// ZYN_Mask: a pattern for object names in which '*' stands for any run of characters (also
// none), '?' for exactly one character and every other character for itself; letters are
// compared exactly or ignoring their case. An empty mask matches no name.
// ZYN_MaskList: an ordered list of masks built from a comma-separated text; a name is
// authorised when it matches at least one of them.
//
// A mask caches the parts of its text, built on the first match after the text changes, so
// a mask or a list is used by one thread at a time. A list owns its masks.
#pragma once

#include <string>
#include <vector>

#include "CMMemoryManager.h"
#include "RWCString.h"
#include "RWCollectable.h"
#include "RWGDlist.h"

class ZYN_Mask : public CMMemoryManager, public RWCollectable {
  public:
    enum _CaseSensitivity { caseSensitive = 0, caseInsensitive = 1 };
    static constexpr RWClassID kClassId = 0x7FC4;

    ZYN_Mask();
    ZYN_Mask(const char* mask, _CaseSensitivity sensitivity);
    ZYN_Mask(const ZYN_Mask& other);
    ~ZYN_Mask() override;

    ZYN_Mask& operator=(const ZYN_Mask& other);
    ZYN_Mask& operator=(const char* mask);

    const char* getMask() const { return m_mask.data(); }

    // 1 when the two mask texts are equal byte for byte (the sensitivity is not compared).
    int operator==(const ZYN_Mask& other) const;
    // 1 when the name matches the mask.
    virtual int operator==(const char* name) const;

    // 1 when the text holds '*' or '?'.
    static int containsGenericMaskChars(const char* text);

    RWClassID isA() const override { return kClassId; }
    static RWClassID classIsA() { return kClassId; }
    RWCollectable* newSpecies() const override;
    RWCollectable* copy() const override;

    // Null when the allocation fails; the new-expression then constructs nothing.
    static void* operator new(std::size_t size) noexcept {
        return CMMemoryManager::operator new(size);
    }
    static void operator delete(void* block, std::size_t size) noexcept {
        CMMemoryManager::operator delete(block, size);
    }

  private:
    // The name being matched and the (position, segment) pairs known not to match, so that
    // masks with many '*' take time in proportion to name length times mask length.
    struct MatchState {
        const char* name;
        std::size_t length;
        std::vector<char> failed;
    };

    void buildMaskSegments() const;
    // Whether `rest` (the unmatched end of the name) matches segments k and after.
    int matchesSegments(const char* rest, std::size_t k, MatchState& state) const;

    _CaseSensitivity m_sensitivity;
    RWCString m_mask;
    mutable std::vector<RWCString> m_segments;  // cache of the parts of the text
};

// The creator registered in the collectable factory under 0x7FC4 and "ZYN_Mask".
RWCollectable* rwCreateZYN_Mask();

// The kit's list of mask pointers: insert appends, get takes the first.
using ZYN_MaskRWGDlist = RWGDlist(ZYN_Mask);

class ZYN_MaskList : public CMMemoryManager {
  public:
    ZYN_MaskList();
    ZYN_MaskList(const ZYN_MaskList& other);
    ~ZYN_MaskList() override;
    ZYN_MaskList& operator=(const ZYN_MaskList& other);

    int isEmpty() const;
    // Deletes every mask, from the front.
    void clearAndDestroy();
    // Rebuilds the list from a comma-separated text (null or empty: an empty list). Items
    // are taken as they stand, nothing trimmed, each ignoring letter case; k commas give
    // k + 1 masks. Returns 1, or 0 (with an empty list) when a mask cannot be created.
    int setup(const char* text);
    // 1 when the name matches a mask of the list.
    int isAuthorized(const char* name) const;

    std::size_t entries() const { return m_masks.entries(); }
    const ZYN_Mask* at(std::size_t i) const { return m_masks.at(i); }

  private:
    bool appendCopiesOf(const ZYN_MaskList& other);

    ZYN_MaskRWGDlist m_masks;  // owned, in the order of the text they came from
};
