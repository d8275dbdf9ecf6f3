/*
 * Turns an attribute set into pieces that command builders can use. For ordering, each type's
 * selector list is converted once into a table of positions, and a set's attributes are then
 * dropped into slots by that table in one walk, with no search per selector. The other functions
 * answer single questions about a type or a set and keep no state.
 */
#include "ZVCommandParts.h"

#include <array>
#include <cstdint>
#include <vector>

#include "RWCString.h"
#include "ZVNameCheck.h"
#include "ZVValueCheck.h"

namespace {

// Each list's position of every selector below 4096: 0 when it is not in the list, else its
// index plus one.
class ListPositions {
  public:
    ListPositions() {
        for (int type = 0; type < 64; ++type) {
            const ZVSelectorList list = ZVSelectorListForType(type);
            // Types may share a list; the array's address identifies it, so a shared list is
            // indexed once.
            if (list.selectors == nullptr || find(list.selectors) != nullptr) continue;
            Entry& entry = m_entries.emplace_back();
            entry.selectors = list.selectors;
            // Runs backwards so that a selector listed twice keeps its lowest index: at indexes 2
            // and 5 it is stored as 6, then overwritten with 3.
            for (int i = list.count - 1; i >= 0; --i)
                if (list.selectors[i] >= 0 && list.selectors[i] < 4096)
                    entry.positions[list.selectors[i]] = static_cast<std::uint8_t>(i + 1);
        }
    }
    const std::uint8_t* find(const int* selectors) const {
        for (const Entry& entry : m_entries)
            if (entry.selectors == selectors) return entry.positions.data();
        return nullptr;
    }

  private:
    struct Entry {
        const int* selectors = nullptr;
        std::array<std::uint8_t, 4096> positions{};
    };
    std::vector<Entry> m_entries;
};

}  // namespace

bool ZVIsChannelType(int type) {
    return type == 2 || (type >= 9 && type <= 13) || type == 15 || type == 16 || type == 19;
}

bool ZVIsObjectNameOf(int type, std::string_view name) {
    return ZVIsChannelType(type) ? ZVNameCheck::isChannelName(name)
                                 : ZVNameCheck::isObjectName(name);
}

// An unreadable number sets traced to 0 but returns false, so traced alone cannot tell it from a
// real 0.
bool ZVNoPurgeAsked(const CMAttributeSet& set, int& traced) {
    traced = -1;
    const CMAttribute* purge = set.findAttrKey(CMAttributeKey(1007));
    if (purge == nullptr) return false;
    RWCString text;
    purge->getValue(text, 0);
    std::int32_t value = 0;
    const bool valid = ZVReadNumber(text.view(), value);
    traced = valid ? value : 0;
    return valid && value == 0;
}

int ZVAttributesInListOrder(const CMAttributeSet& set, int type, ZVListedAttribute* out) {
    static const ListPositions positions;
    const ZVSelectorList list = ZVSelectorListForType(type);
    const std::uint8_t* position = positions.find(list.selectors);
    if (position == nullptr) return 0;
    const CMAttribute* slots[kZVMaxListLength] = {};
    RWHashTableIterator walk(const_cast<CMAttributeSet&>(set));  // only read
    while (const RWCollectable* item = walk()) {
        const auto* attribute = static_cast<const CMAttribute*>(item);
        const int key = attribute->getAttrKey().getFullAttrKey();
        // The range test must come first because key indexes the 4096-entry table; a position of 4
        // then means slots[3].
        if (key < 0 || key >= 4096 || position[key] == 0) continue;
        const CMAttribute*& slot = slots[position[key] - 1];
        if (slot == nullptr) slot = attribute;
    }
    int count = 0;
    for (int i = 0; i < list.count; ++i)
        if (slots[i] != nullptr) out[count++] = {list.selectors[i], slots[i]};
    return count;
}

// The result refers into set or to tcp, so both must outlive its use; tcp is overwritten only when
// the set has no 1501.
const CMAttribute& ZVListenerTransport(const CMAttributeSet& set, CMAttribute& tcp) {
    const CMAttribute* given = set.findAttrKey(CMAttributeKey(1501));
    if (given != nullptr) return *given;
    tcp = CMAttribute(CMAttributeKey(1501));
    tcp.setValue(2);
    return tcp;
}
