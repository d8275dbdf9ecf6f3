/*
 * Matches object names against wildcard patterns, singly or as a list. A mask's text is split on
 * first use into segments, each a '*', a '?' or a literal run, and a recursive matcher walks name
 * and segments together, noting dead ends in a table made for that one comparison. Changing the
 * text empties the segment cache, which triggers the next split. The list creates one mask per
 * item, asks them in order and stops at the first match.
 */
#include "ZYN_Mask.h"

#include <cstring>

#include "CMConfigEnvironment.h"
#include "CMInternalTraceScope.h"
#include "RWFactory.h"

namespace {

constexpr char kUnit[] = "ZYNIMASK";
constexpr int kLevel = CMConfigEnvironment::kTracePrivate;

// Folds only 'A' to 'Z', whatever the locale; bytes above 0x7F must match exactly.
char foldAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool sameBytes(const char* a, const char* b, std::size_t n, bool ignoreCase) {
    if (!ignoreCase) return std::memcmp(a, b, n) == 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (foldAscii(a[i]) != foldAscii(b[i])) return false;
    }
    return true;
}

// Registers the creator with the collectable factory at start-up and removes it at exit.
struct ZYN_MaskRegistration {
    ZYN_MaskRegistration() {
        getRWFactory()->addFunction(rwCreateZYN_Mask, ZYN_Mask::kClassId, "ZYN_Mask");
    }
    // The creator is filed under both the id and the name, so both entries have to go.
    ~ZYN_MaskRegistration() {
        getRWFactory()->removeFunction(ZYN_Mask::kClassId);
        getRWFactory()->removeFunction("ZYN_Mask");
    }
};
const ZYN_MaskRegistration registration;

}  // namespace

// ---- ZYN_Mask ----------------------------------------------------------------------------

ZYN_Mask::ZYN_Mask() : m_sensitivity(caseInsensitive) {
    ZYN_INTERNAL_TRACE(kUnit, "ZYN_Mask::ZYN_Mask_3", kLevel);
}

ZYN_Mask::ZYN_Mask(const char* mask, _CaseSensitivity sensitivity)
    : m_sensitivity(sensitivity), m_mask(mask) {
    ZYN_INTERNAL_TRACE(kUnit, "ZYN_Mask::ZYN_Mask_1", kLevel);
}

// The segment cache is not copied; the new mask splits its text at its own first match.
ZYN_Mask::ZYN_Mask(const ZYN_Mask& other)
    : CMMemoryManager(other),
      RWCollectable(other),
      m_sensitivity(other.m_sensitivity),
      m_mask(other.m_mask) {
    ZYN_INTERNAL_TRACE(kUnit, "ZYN_Mask::ZYN_Mask_2", kLevel);
}

ZYN_Mask::~ZYN_Mask() {
    ZYN_INTERNAL_TRACE(kUnit, "ZYN_Mask::~ZYN_Mask", kLevel);
}

ZYN_Mask& ZYN_Mask::operator=(const ZYN_Mask& other) {
    if (this != &other) {
        m_sensitivity = other.m_sensitivity;
        m_mask = other.m_mask;
        // The cache is rebuilt only when empty, so segments left from the old text would go on
        // deciding matches.
        m_segments.clear();
    }
    return *this;
}

ZYN_Mask& ZYN_Mask::operator=(const char* mask) {
    m_mask = mask;
    m_segments.clear();
    return *this;
}

int ZYN_Mask::operator==(const ZYN_Mask& other) const {
    ZYN_INTERNAL_TRACE(kUnit, "ZYN_Mask::comparison_1", kLevel);
    return ZYN_INTERNAL_RESULT(m_mask == other.m_mask ? 1 : 0);
}

int ZYN_Mask::operator==(const char* name) const {
    ZYN_INTERNAL_TRACE(kUnit, "ZYN_Mask::comparison_2", kLevel);
    if (name == nullptr || m_mask.length() == 0) return ZYN_INTERNAL_RESULT(0);
    // A non-empty text gives at least one segment, so an empty cache means that the text has not
    // been split yet.
    if (m_segments.empty()) buildMaskSegments();
    MatchState state{name, std::strlen(name), {}};
    // One flag per pair of name position and segment, the end position included: a name of 5
    // characters and 4 segments take 6 * 5 = 30 flags. The size must not change during the match,
    // because matchesSegments holds references into the vector.
    state.failed.assign((state.length + 1) * (m_segments.size() + 1), 0);
    return ZYN_INTERNAL_RESULT(matchesSegments(name, 0, state));
}

int ZYN_Mask::containsGenericMaskChars(const char* text) {
    ZYN_INTERNAL_TRACE(kUnit, "ZYN_Mask::containsGenericMaskChars", kLevel);
    return ZYN_INTERNAL_RESULT(text != nullptr && std::strpbrk(text, "*?") != nullptr ? 1 : 0);
}

// Wildcards stand alone and literals form the longest run possible: "AB*C?" gives "AB", "*", "C"
// and "?", while "**" gives two segments.
void ZYN_Mask::buildMaskSegments() const {
    ZYN_INTERNAL_TRACE(kUnit, "ZYN_Mask::buildMaskSegments", kLevel);
    m_segments.clear();
    const char* p = m_mask.data();
    const char* stop = p + m_mask.length();
    while (p < stop) {
        if (*p == '*' || *p == '?') {
            m_segments.emplace_back(p, 1);
            ++p;
            continue;
        }
        const char* q = p;
        while (q < stop && *q != '*' && *q != '?') ++q;
        m_segments.emplace_back(p, static_cast<std::size_t>(q - p));
        p = q;
    }
}

// Each call settles segment k and recurses for the next, so the depth is bounded by the number of
// segments. With "AB*C?" and "ABxCd", "AB" leaves "xCd"; '*' first tries "C" at 'x', which fails
// and is noted, then skips the 'x'; "C" matches and '?' takes the final 'd'. The last segment must
// use up the whole remainder.
int ZYN_Mask::matchesSegments(const char* rest, std::size_t k, MatchState& state) const {
    const std::size_t n = m_segments.size();
    const std::size_t offset = static_cast<std::size_t>(rest - state.name);
    const std::size_t restLength = state.length - offset;
    if (k >= n) return restLength == 0 ? 1 : 0;
    char& known = state.failed[offset * (n + 1) + k];
    if (known) return 0;

    const RWCString& segment = m_segments[k];
    const bool last = k == n - 1;
    int result = 0;
    if (segment.length() == 1 && segment[0] == '*') {
        if (last) return 1;
        // Tries the shortest run first. Taking the whole remainder is not tried: a later literal
        // or '?' needs a character, and if only '*' segments follow, i = 0 has matched already. An
        // empty remainder still needs one pass, so that "A**" matches "A".
        for (std::size_t i = 0; i < restLength || (i == 0 && restLength == 0); ++i) {
            if (matchesSegments(rest + i, k + 1, state)) {
                result = 1;
                break;
            }
        }
    } else if (segment.length() == 1 && segment[0] == '?') {
        if (restLength == 0) {
            result = 0;
        } else if (last) {
            result = restLength == 1 ? 1 : 0;
        } else {
            result = matchesSegments(rest + 1, k + 1, state);
        }
    } else {
        std::size_t L = segment.length();
        if (restLength < L || (last && restLength != L) ||
            !sameBytes(rest, segment.data(), L, m_sensitivity == caseInsensitive)) {
            result = 0;
        } else {
            result = last ? 1 : matchesSegments(rest + L, k + 1, state);
        }
    }
    // Only failures are noted, since a success returns straight up through the callers.
    if (!result) known = 1;
    return result;
}

RWCollectable* ZYN_Mask::newSpecies() const {
    return new ZYN_Mask;
}

RWCollectable* ZYN_Mask::copy() const {
    return new ZYN_Mask(*this);
}

RWCollectable* rwCreateZYN_Mask() {
    return new ZYN_Mask;
}

// ---- ZYN_MaskList ------------------------------------------------------------------------

ZYN_MaskList::ZYN_MaskList() {
    ZYN_INTERNAL_TRACE(kUnit, "ZYN_MaskList::ZYN_MaskList", kLevel);
}

ZYN_MaskList::ZYN_MaskList(const ZYN_MaskList& other) : CMMemoryManager(other) {
    ZYN_INTERNAL_TRACE(kUnit, "ZYN_MaskList::ZYN_MaskList2", kLevel);
    appendCopiesOf(other);
}

ZYN_MaskList::~ZYN_MaskList() {
    ZYN_INTERNAL_TRACE(kUnit, "ZYN_MaskList::~ZYN_MaskList", kLevel);
    clearAndDestroy();
}

ZYN_MaskList& ZYN_MaskList::operator=(const ZYN_MaskList& other) {
    // Without this test, assigning a list to itself would delete the masks it is about to copy.
    if (this != &other) {
        clearAndDestroy();
        appendCopiesOf(other);
    }
    return *this;
}

bool ZYN_MaskList::appendCopiesOf(const ZYN_MaskList& other) {
    for (std::size_t i = 0; i < other.m_masks.entries(); ++i) {
        // Deep copies, so that each list can delete its own masks.
        auto* copy = new ZYN_Mask(*other.m_masks.at(i));
        if (copy == nullptr) return false;
        m_masks.insert(copy);
    }
    return true;
}

int ZYN_MaskList::isEmpty() const {
    ZYN_INTERNAL_TRACE(kUnit, "ZYN_MaskList::isEmpty", kLevel);
    return ZYN_INTERNAL_RESULT(m_masks.isEmpty() ? 1 : 0);
}

void ZYN_MaskList::clearAndDestroy() {
    ZYN_INTERNAL_TRACE(kUnit, "ZYN_MaskList::clearAndDestroy", kLevel);
    // Front to back, as the masks were listed.
    while (ZYN_Mask* mask = m_masks.get()) delete mask;
}

int ZYN_MaskList::setup(const char* text) {
    ZYN_INTERNAL_TRACE(kUnit, "ZYN_MaskList::setup", kLevel);
    clearAndDestroy();
    if (text == nullptr || text[0] == '\0') return ZYN_INTERNAL_RESULT(1);
    const char* rest = text;
    for (;;) {
        // The text "A*,,B" gives three masks; the middle one is empty and matches no name.
        const char* comma = std::strchr(rest, ',');
        std::size_t length =
            comma != nullptr ? static_cast<std::size_t>(comma - rest) : std::strlen(rest);
        std::string item(rest, length);
        auto* mask = new ZYN_Mask(item.c_str(), ZYN_Mask::caseInsensitive);
        if (mask == nullptr) {
            clearAndDestroy();
            return ZYN_INTERNAL_RESULT(0);
        }
        m_masks.insert(mask);
        if (comma == nullptr) break;
        rest = comma + 1;
    }
    return ZYN_INTERNAL_RESULT(1);
}

int ZYN_MaskList::isAuthorized(const char* name) const {
    ZYN_INTERNAL_TRACE(kUnit, "ZYN_MaskList::isAuthorized", kLevel);
    // An empty list authorises no name, and a null name is refused by each mask.
    for (std::size_t i = 0; i < m_masks.entries(); ++i) {
        if (*m_masks.at(i) == name) return ZYN_INTERNAL_RESULT(1);
    }
    return ZYN_INTERNAL_RESULT(0);
}
