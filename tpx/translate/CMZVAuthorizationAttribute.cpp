/*
 * Reads AUTH text such as "id,kind,mask;id,kind,mask" into a sorted vector of heap elements and
 * prints it back. The converting constructors first run the plain one, which checks the resource
 * type, then assign; an attribute's value passes through the string assignment, which empties the
 * vector and calls parse. Elements carry the platform they were built with, and it decides how ids
 * sort and match. Equality and resolveIDs walk two vectors side by side and rely on that order.
 * sortAuthorizationAttributes works on bare text and builds no elements.
 */
#include "CMZVAuthorizationAttribute.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>
#include <vector>

#include "SnapHex.h"
#include "ZynTrace.h"

ZYN_TRACE_UNIT("TPXCZVAA");

namespace {

using Element = CMZVAuthorizationAttributeElement;

// The views point into the given text, which must outlive them. "a;;b" gives "a" and "b", and an
// empty text gives an empty list.
std::vector<std::string_view> splitSkippingEmpty(std::string_view text, char separator) {
    std::vector<std::string_view> out;
    while (!text.empty()) {
        const std::size_t end = text.find(separator);
        std::string_view item = text.substr(0, end);
        if (!item.empty()) out.push_back(item);
        // Without this stop, end + 1 would wrap to 0, remove nothing and loop for good.
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return out;
}

bool equalsFolded(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace

CMZVAuthorizationAttribute::CMZVAuthorizationAttribute(int resourceType, _CMPlatformType platform,
                                                       const char* context)
    : m_resourceType(resourceType), m_platform(platform) {
    // Called for its throw alone, the mask is dropped; a refused type stops construction before
    // any element exists.
    Element::allowedAuthorities(m_resourceType);  // refuses a bare type number
    if (context != nullptr) m_context = context;
}

CMZVAuthorizationAttribute::CMZVAuthorizationAttribute(const CMAttribute& attribute,
                                                       int resourceType, _CMPlatformType platform,
                                                       const char* context)
    : CMZVAuthorizationAttribute(resourceType, platform, context) {
    *this = attribute;
}

CMZVAuthorizationAttribute::CMZVAuthorizationAttribute(const RWCString& text, int resourceType,
                                                       _CMPlatformType platform,
                                                       const char* context)
    : CMZVAuthorizationAttribute(resourceType, platform, context) {
    *this = text;
}

CMZVAuthorizationAttribute::CMZVAuthorizationAttribute(const CMZVAuthorizationAttribute& other)
    : RWSortedVector(),
      CMMemoryManager(other),
      m_resourceType(other.m_resourceType),
      m_platform(other.m_platform),
      m_context(other.m_context) {
    // The vector base starts empty and is filled with new elements, so two values do not share one
    // that both would destroy.
    copyElementsOf(other);
}

CMZVAuthorizationAttribute& CMZVAuthorizationAttribute::operator=(
    const CMZVAuthorizationAttribute& other) {
    // Destroying the elements of a self-assigned value would leave nothing to copy.
    if (this == &other) return *this;
    destroyElements();
    m_platform = other.m_platform;
    m_context = other.m_context;
    copyElementsOf(other);
    return *this;
}

CMZVAuthorizationAttribute& CMZVAuthorizationAttribute::operator=(const CMAttribute& attribute) {
    if (attribute.getAttrKey() == CMAttributeKey(kAuthKey, kAuthType)) {
        RWCString text;
        attribute.getValue(text, 0);
        *this = text;
    }
    return *this;
}

CMZVAuthorizationAttribute& CMZVAuthorizationAttribute::operator=(const RWCString& text) {
    destroyElements();
    parse(text);
    return *this;
}

CMZVAuthorizationAttribute::~CMZVAuthorizationAttribute() {
    destroyElements();
}

void CMZVAuthorizationAttribute::destroyElements() {
    clearAndDestroy();
}

void CMZVAuthorizationAttribute::copyElementsOf(const CMZVAuthorizationAttribute& other) {
    for (std::size_t i = 0; i < other.entries(); ++i) insert(new Element(*other.element(i)));
}

void CMZVAuthorizationAttribute::parse(const RWCString& text) {
    ZYN_TRACE_FN("CMZVAuthorizationAttribute::operator=");
    ZYN_TRACE_IF(VOK1_DETAIL, "Building CMZVAuthorizationAttribute from string %s", text.data());
    for (std::string_view entry : splitSkippingEmpty(text.view(), ';')) {
        // The entry is a view without a terminating null, so a std::string copy supplies the C
        // string. The platform goes in before the insert, whose ordering compares ids by it.
        auto* element = new Element(std::string(entry).c_str(), m_platform, m_context.data());
        // A wanted mask never reaches past the authorities of the type.
        element->limitAuthString(m_resourceType);
        insert(element);
    }
}

CMZVAuthorizationAttributeElement* CMZVAuthorizationAttribute::element(std::size_t i) const {
    return static_cast<Element*>(at(i));
}

void CMZVAuthorizationAttribute::asString(RWCString& out) const {
    out = "";
    RWCString item;
    for (std::size_t i = 0; i < entries(); ++i) {
        if (i > 0) out += Element::OuterAuthDelimString;
        element(i)->asString(item);
        out += item;
    }
    ZYN_TRACE_IF(VOK1_DETAIL, "Built string %s from CMZVAuthorizationAttribute", out.data());
}

int CMZVAuthorizationAttribute::operator==(const CMZVAuthorizationAttribute& other) const {
    std::size_t i = 0, j = 0;
    for (;;) {
        while (i < entries() && element(i)->getMask() == 0) ++i;
        while (j < other.entries() && other.element(j)->getMask() == 0) ++j;
        // Tested after both skips, so trailing zero masks do not count: "a,U,0;b,U,4" equals
        // "b,U,4", while a leftover nonzero element on either side makes the values differ.
        if (i == entries() || j == other.entries()) return i == entries() && j == other.entries();
        if (!(*element(i) == *other.element(j))) return 0;
        ++i;
        ++j;
    }
}

int CMZVAuthorizationAttribute::sortAuthorizationAttributes(RWCString& text, int mode) {
    std::vector<std::string> triples;
    for (std::string_view entry : splitSkippingEmpty(text.view(), ';')) {
        const std::vector<std::string_view> fields = splitSkippingEmpty(entry, ',');
        // Fields are taken by threes and an incomplete rest is dropped: "a,U,1,b" yields just
        // "a,U,1".
        for (std::size_t f = 0; f + 3 <= fields.size(); f += 3) {
            if (mode == 3 && equalsFolded(fields[f], "FAIL : unresolved account")) continue;
            triples.push_back(std::string(fields[f]) + "," + std::string(fields[f + 1]) + "," +
                              std::string(fields[f + 2]));
        }
    }
    // Plain byte order over the whole triple, unlike the element order: "bob,G,2" comes before
    // "bob,U,4", and a mask of 10 before 9.
    std::sort(triples.begin(), triples.end());
    std::string joined;
    for (std::size_t i = 0; i < triples.size(); ++i) {
        if (i > 0) joined += ';';
        joined += triples[i];
    }
    text = joined.c_str();
    if (ZYN_TRACE_ON(VOK1_DETAIL)) {
        SnapHex(joined.data(), static_cast<int>(joined.size()), "Sorted Authorization Attribute");
    }
    return 1;
}

void CMZVAuthorizationAttribute::resolveIDs(const CMZVAuthorizationAttribute& other) {
    if (m_platform != CMPlatformFoldingIds && m_platform != CMPlatformFoldingIdsToo) return;
    // Moves past each match, so an element of the other value lends its spelling at most once; an
    // id without a match leaves it where it was.
    std::size_t from = 0;
    for (std::size_t i = 0; i < entries(); ++i) {
        Element* mine = element(i);
        for (std::size_t j = from; j < other.entries(); ++j) {
            const RWCString& theirs = other.element(j)->getId();
            if (equalsFolded(mine->getId().view(), theirs.view())) {
                ZYN_TRACE_IF(VOK1_DETAIL, "Changing id string from %s to %s", mine->getId().data(),
                             theirs.data());
                // The new spelling differs in case alone, which the folding order ignores, so the
                // vector stays sorted without a new insert.
                mine->setId(theirs.data());
                from = j + 1;
                break;
            }
        }
    }
}
