/*
 * Holds one id with its kind and authority mask, and converts it to and from "id,kind,mask". The
 * constructor taking separate values refuses ids with separators and limits the mask to the
 * resource type at once; the text route through parse keeps the mask whole and leaves the limit to
 * a later limitAuthString. The type-based limits all come from allowedAuthorities. Ordering and
 * both kinds of equality go through compareIds, so the platform's case rule is the same for all
 * three.
 */
#include "CMZVAuthorizationAttributeElement.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "ZynTrace.h"

ZYN_TRACE_UNIT("TPXCZVAA");

namespace {

using Element = CMZVAuthorizationAttributeElement;

// The administration group of the queue managers, which holds every authority that applies.
bool isAdministrationGroup(const RWCString& id) {
    // The match is exact, so "Zvm" is an ordinary id even on a folding platform.
    return id == "zvm" || id == "ZVM";
}

int compareFolded(const char* a, const char* b) {
    for (;; ++a, ++b) {
        const int ca = std::tolower(static_cast<unsigned char>(*a));
        const int cb = std::tolower(static_cast<unsigned char>(*b));
        // Equal and zero means both strings ended together. "Bob" against "bobby" stops at the
        // fourth character with 0 - 98, so the shorter id sorts first.
        if (ca != cb || ca == 0) return ca - cb;
    }
}

// The mask field: a signed or unsigned decimal number after optional blanks. Every number
// the printer writes (0 to 4294967295) reads back unchanged; "-1" is every bit; numbers out
// of the 32-bit range saturate.
std::uint32_t readMask(const char* text) {
    errno = 0;
    char* end = nullptr;
    // Numbers too long for a long long stop at its limits, so the clamps below still catch them;
    // 5000000000 becomes 4294967295.
    long long value = std::strtoll(text, &end, 10);
    // No number was found, so the field grants nothing.
    if (end == text) return 0;
    if (value > 0xFFFFFFFFLL) value = 0xFFFFFFFFLL;
    if (value < -0x80000000LL) value = -0x80000000LL;
    // The conversion is modulo 2^32, which turns -1 into 0xFFFFFFFF.
    return static_cast<std::uint32_t>(value);
}

void refuseBareType(const CMResourceType& type) {
    // 4096 itself passes: it is application 1, type 0, the queue manager.
    if (type.getType() >= 0 && type.getType() < 4096) {
        ZYN_TRACE_PRINTF("Bare resource type %d given for an authority mask", type.getType());
        throw std::invalid_argument("authority mask: resource type " +
                                    std::to_string(type.getType()) +
                                    " lacks its application id (4096 x 1 + type expected)");
    }
}

void refuseUnwritableId(const char* id) {
    if (!Element::isWritableId(id)) {
        ZYN_TRACE_PRINTF("Authority id %s holds a separator", id);
        throw std::invalid_argument(std::string("authority id holds ',' or ';': ") + id);
    }
}

RWCString cutAtParenthesis(const char* id) {
    const char* open = std::strchr(id, '(');
    return open == nullptr ? RWCString(id) : RWCString(id, static_cast<std::size_t>(open - id));
}

}  // namespace

std::uint32_t Element::allowedAuthorities(const CMResourceType& type) {
    refuseBareType(type);
    if (type.getApplId() != 1) return NoneMask;
    switch (type.getResourceType()) {
        case 0:
            return QueueManagerAuthorities;
        case 1:
        case 5:
        case 6:
        case 7:
        case 8:
            return QueueAuthorities;
        case 2:
        case 9:
        case 10:
        case 11:
        case 12:
        case 13:
        case 15:
        case 16:
            return ChannelAuthorities;
        case 3:
            return ProcessAuthorities;
        case 4:
            return NamelistAuthorities;
        case 19:
            return ClntConnAuthorities;
        case 20:
            return AuthInfoAuthorities;
        case 22:
        case 23:
            return ListenerServiceAuthorities;
        default:
            return NoneMask;
    }
}

bool Element::isWritableId(const char* id) {
    // Null passes because the constructor and setId both turn it into an empty id.
    return id == nullptr || std::strpbrk(id, ",;") == nullptr;
}

Element::CMZVAuthorizationAttributeElement() = default;

Element::CMZVAuthorizationAttributeElement(const char* id, _AuthIdType kind, std::uint32_t mask,
                                           const CMResourceType& type, _CMPlatformType platform,
                                           const char* context)
    : m_kind(kind), m_platform(platform) {
    ZYN_TRACE_FN("CMZVAuthorizationAttributeElement::CMZVAuthorizationAttributeElement");
    const char* given = id != nullptr ? id : "";
    // Checks the whole id before the cut, so "ops(a,b)" is refused although "ops" would remain.
    refuseUnwritableId(given);
    m_id = cutAtParenthesis(given);
    if (context != nullptr) m_context = context;
    // During construction this virtual call reaches the class's own version, not an override in a
    // derived class.
    modifyUserId();
    // Needs m_id in place, since the administration group is recognised by it.
    modifyAuthString(type, mask);
    ZYN_TRACE_IF(VOK1_DETAIL,
                 "Setting CMZVAuthorizationAttributeElement with Id=%s  Type=%i Platform=%i "
                 "AuthString %X",
                 m_id.data(), static_cast<int>(m_kind), m_platform, m_mask);
}

Element::CMZVAuthorizationAttributeElement(const char* text, _CMPlatformType platform,
                                           const char* context)
    : m_platform(platform) {
    // Platform and context are set here because parse leaves both alone; the kind stays User if
    // the text names none.
    if (context != nullptr) m_context = context;
    *this = text;
}

Element::CMZVAuthorizationAttributeElement(const Element& other)
    : CMCollectable(other),
      m_id(other.m_id),
      m_kind(other.m_kind),
      m_mask(other.m_mask),
      m_platform(other.m_platform),
      m_context(other.m_context) {
    modifyUserId();
}

Element& Element::operator=(const Element& other) {
    if (this != &other) {
        m_id = other.m_id;
        m_kind = other.m_kind;
        m_mask = other.m_mask;
        m_platform = other.m_platform;
        m_context = other.m_context;
    }
    modifyUserId();
    ZYN_TRACE_IF(VOK1_DETAIL,
                 "Setting CMZVAuthorizationAttributeElement with Id=%s  Type=%i AuthString=%X",
                 m_id.data(), static_cast<int>(m_kind), m_mask);
    return *this;
}

Element& Element::operator=(const char* text) {
    parse(text != nullptr ? text : "");
    return *this;
}

Element::~CMZVAuthorizationAttributeElement() = default;

void Element::parse(const char* text) {
    ZYN_TRACE_FN("CMZVAuthorizationAttributeElement::operator=");
    ZYN_TRACE_IF(VOK1_DETAIL, "Setting CMZVAuthorizationAttributeElement from string %s", text);
    // Runs of separators count as one: empty fields are skipped.
    std::vector<std::string> fields;
    std::string_view rest(text);
    // Stops at three fields and ignores the rest. An empty id does not hold its place: ",G,4"
    // gives id "G", finds no kind in "4" and ends with mask 0.
    while (!rest.empty() && fields.size() < 3) {
        const std::size_t start = rest.find_first_not_of(',');
        if (start == std::string_view::npos) break;
        rest.remove_prefix(start);
        const std::size_t end = rest.find(',');
        fields.emplace_back(rest.substr(0, end));
        // Stops on the comma, which the next round skips along with any that follow it.
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end);
    }
    m_id = fields.empty() ? RWCString() : cutAtParenthesis(fields[0].c_str());
    if (fields.size() > 1) {
        if (fields[1] == UserString)
            m_kind = User;
        else if (fields[1] == GroupString)
            m_kind = Group;
    }
    // Stored whole because no resource type is known here; a missing field gives 0.
    m_mask = fields.size() > 2 ? readMask(fields[2].c_str()) : 0;
    modifyUserId();
    ZYN_TRACE_IF(VOK1_DETAIL,
                 "Setting CMZVAuthorizationAttributeElement with Id=%s  Type=%i AuthString=%X",
                 m_id.data(), static_cast<int>(m_kind), m_mask);
}

bool Element::foldsIds() const {
    return m_platform == CMPlatformFoldingIds || m_platform == CMPlatformFoldingIdsToo;
}

// This element's platform decides and the other's is not consulted, so elements sorted together
// need the same case rule.
int Element::compareIds(const RWCString& other) const {
    return foldsIds() ? compareFolded(m_id.data(), other.data())
                      : std::strcmp(m_id.data(), other.data());
}

int Element::compareTo(const RWCollectable* other) const {
    if (!sameClassAs(other)) return -1;
    const auto& element = static_cast<const Element&>(*other);
    const int byId = compareIds(element.m_id);
    if (byId != 0) return byId;
    // User 0 minus Group 1 gives -1, so the user comes first. The mask takes no part, so changing
    // it does not affect an element's place in a sorted vector.
    return static_cast<int>(m_kind) - static_cast<int>(element.m_kind);
}

bool Element::isEqual(const RWCollectable* other) const {
    if (!sameClassAs(other)) return false;
    const auto& element = static_cast<const Element&>(*other);
    // True exactly when compareTo would return 0, which keeps lookup and ordering in agreement.
    return compareIds(element.m_id) == 0 && m_kind == element.m_kind;
}

int Element::operator==(const Element& other) const {
    return compareIds(other.m_id) == 0 && m_kind == other.m_kind && m_mask == other.m_mask;
}

void Element::asString(RWCString& out) const {
    out = m_id;
    out += InnerAuthDelimString;
    out += m_kind == Group ? GroupString : UserString;
    out += InnerAuthDelimString;
    out += std::to_string(m_mask).c_str();
    ZYN_TRACE_IF(VOK1_DETAIL, "Returning string %s", out.data());
}

void Element::modifyAuthString(const CMResourceType& type, std::uint32_t mask) {
    const std::uint32_t allowed = allowedAuthorities(type);
    // The given mask replaces the old one: 0x3 on a queue keeps 0x2, as Connect does not apply
    // there. The administration group gets the full set even for a mask of 0.
    m_mask = isAdministrationGroup(m_id) ? allowed : (mask & allowed);
    ZYN_TRACE_IF(VOK1_DETAIL, "New auth string is %X", m_mask);
}

void Element::limitAuthString(const CMResourceType& type) {
    // For a process, a text mask of -1 is cut from 0xFFFFFFFF to 0x000F0030.
    m_mask &= allowedAuthorities(type);
}

void Element::addAuthString(const CMResourceType& type, std::uint32_t bits) {
    // Bits already held pass through the same limit, so those the given type lacks are dropped.
    modifyAuthString(type, bits | m_mask);
}

void Element::setId(const char* id) {
    const char* given = id != nullptr ? id : "";
    // Checked before the assignment, so a refused id leaves the element as it was.
    refuseUnwritableId(given);
    // A vector holding this element is not sorted again, so the new id must keep its place in the
    // order.
    m_id = given;
}
