/*
 * Parses authority records into the elements of a CMZVAuthorizationAttribute. Both parsers pull
 * records from the virtual getNextMessage until it gives a code other than 0, work out a principal
 * and a 32-bit mask, and hand them to addPrincipal, which merges or inserts. getAuthAttribute
 * needs two records for one principal and carries the name from one to the other, while
 * getAuthAttributeNew finds name and keywords in a single record. Running out of records counts as
 * success; other codes go back to the caller.
 */
#include "CMAgentAuthInfoSource.h"

#include <cctype>
#include <cstdlib>
#include <stdexcept>
#include <string_view>

#include "ZynTrace.h"

ZYN_TRACE_UNIT("TPXCAGAS");

namespace {

using Element = CMZVAuthorizationAttributeElement;

constexpr std::string_view kAuthorityTag = "Authority=";

std::string_view stripTrailingBlanks(std::string_view text) {
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return text;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// "0x" and eight hexadecimal digits; false for any other text.
bool readAuthorityValue(std::string_view text, std::uint32_t& mask) {
    // The fixed length of 10 keeps the value within 32 bits, so the loop below cannot overflow:
    // "0x0000001F" ends as 1 * 16 + 15 = 31. On false the mask may hold a partial value and must
    // not be used.
    if (text.size() != 10 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X')) return false;
    mask = 0;
    for (char c : text.substr(2)) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
        const int digit = std::isdigit(static_cast<unsigned char>(c))
                              ? c - '0'
                              : std::tolower(static_cast<unsigned char>(c)) - 'a' + 10;
        mask = mask * 16 + static_cast<std::uint32_t>(digit);
    }
    return true;
}

// The name after the first occurrence of option, up to the end of the record or a blank.
std::string_view nameAfter(std::string_view record, std::string_view option) {
    const std::size_t at = record.find(option);
    if (at == std::string_view::npos) return {};
    std::string_view rest = record.substr(at + option.size());
    return rest.substr(0, rest.find(' '));
}

}  // namespace

// Keywords are matched whole and in exactly this letter case, so "set" does not take in "setall"
// and the order of the entries is free. The size constant must equal the number of entries: a
// spare slot would hold a null keyword, which the comparison in getAuthAttributeNew cannot take.
const CMAgentAuthInfoSource::AuthorizationMapEntry
    CMAgentAuthInfoSource::AuthorizationMap[kAuthorizationMapSize] = {
        {"altusr", ZVAuthority::AltUsr},   {"browse", ZVAuthority::Browse},
        {"chg", ZVAuthority::Chg},         {"clr", ZVAuthority::Clr},
        {"connect", ZVAuthority::Connect}, {"crt", ZVAuthority::Crt},
        {"ctrl", ZVAuthority::Ctrl},       {"ctrlx", ZVAuthority::CtrlX},
        {"dlt", ZVAuthority::Dlt},         {"dsp", ZVAuthority::Dsp},
        {"put", ZVAuthority::Put},         {"get", ZVAuthority::Get},
        {"inq", ZVAuthority::Inq},         {"passall", ZVAuthority::PassAll},
        {"passid", ZVAuthority::PassId},   {"set", ZVAuthority::Set},
        {"setall", ZVAuthority::SetAll},   {"setid", ZVAuthority::SetId},
};

const char* const CMAgentAuthInfoSource::pResourceTypeTable[kResourceTypeWords] = {
    "qmgr",     "Queue Manager", "Queue",    "Process",  "Namelist",
    "AuthInfo", "Channel",       "Clntconn", "Listener", "Service",
};

bool CMAgentAuthInfoSource::isResourceTypeWord(const RWCString& text) {
    for (const char* word : pResourceTypeTable)
        if (equalsIgnoringCase(text.view(), word)) return true;
    return false;
}

// The base class has no records: 1 is neither 0 nor kNoMoreRecords, so a parse over it ends at
// once and returns 1.
int CMAgentAuthInfoSource::getNextMessage(RWCString& /*record*/) {
    return 1;
}

RWCString CMAgentAuthInfoSource::getUserOrGroupName(const RWCString& /*record*/) {
    return RWCString();
}

void CMAgentAuthInfoSource::addPrincipal(CMZVAuthorizationAttribute& value, const RWCString& name,
                                         Element::_AuthIdType kind, std::uint32_t mask,
                                         const CMResourceType& type) {
    ZYN_TRACE_FN("CMAgentAuthInfoSource::addPrincipal");
    if (!Element::isWritableId(name.data())) {
        ZYN_TRACE_PRINTF("User or group %s cannot be reported and is skipped", name.data());
        return;
    }
    try {
        // The lookup goes by id and kind; the mask 0 and the type given here only fill the
        // constructor's parameters.
        const Element probe(name.data(), kind, 0, CMResourceType(1, 0), CMPlatformAgentHost,
                            nullptr);
        if (auto* found = static_cast<Element*>(value.find(&probe))) {
            ZYN_TRACE_IF(VOK1_DETAIL, "Existing entry for ID %s found", name.data());
            found->addAuthString(type, mask);
            return;
        }
        Element read(name.data(), kind, mask, type, CMPlatformAgentHost, nullptr);
        // The mask is read back from the element because the type may leave none of the requested
        // bits; such a principal gets no entry.
        if (read.getMask() == 0) return;
        ZYN_TRACE_IF(VOK1_DETAIL,
                     "New CMZVAuthorizationAttributeElement for %s being inserted.  AuthString=%X",
                     read.getId().data(), read.getMask());
        value.insert(new Element(read));
    } catch (const std::invalid_argument& e) {
        // The exception costs only this principal: the parser goes on with its next record.
        ZYN_TRACE_PRINTF("User or group %s skipped: %s", name.data(), e.what());
    }
}

int CMAgentAuthInfoSource::getAuthAttribute(CMZVAuthorizationAttribute& value,
                                            const CMResourceType& type) {
    ZYN_TRACE_FN("CMAgentAuthInfoSource::getAuthAttribute");
    RWCString principal;
    RWCString record;
    int rc = 0;
    while ((rc = getNextMessage(record)) == 0) {
        ZYN_TRACE_IF(VOK1_DETAIL, "zevoamd record is '%s'", record.data());
        const RWCString name = getUserOrGroupName(record);
        // A name record replaces a name still waiting, so a principal without an authority line is
        // dropped.
        if (!name.isNull()) {
            principal = RWCString(stripTrailingBlanks(name.view()).data(),
                                  stripTrailingBlanks(name.view()).size());
            continue;
        }
        const std::size_t at = record.view().find(kAuthorityTag);
        // An authority line counts only when something, normally its indentation, stands before
        // the tag and a name is waiting for it.
        if (at == std::string_view::npos || at == 0 || principal.isNull()) continue;
        const std::string_view text =
            stripTrailingBlanks(record.view().substr(at + kAuthorityTag.size()));
        std::uint32_t mask = 0;
        if (!readAuthorityValue(text, mask)) {
            ZYN_TRACE_PRINTF("Authority value '%.*s' of %s is not 0x and 8 hexadecimal digits",
                             static_cast<int>(text.size()), text.data(), principal.data());
            return ZYN_TRACE_RESULT(kBadAuthorityValue);
        }
        ZYN_TRACE_IF(VOK1_DETAIL, "Auth string %.*s found", static_cast<int>(text.size()),
                     text.data());
        if (mask != 0) addPrincipal(value, principal, Element::Group, mask, type);
        // The name is used up even when the mask was 0; a second authority line without a new name
        // is then ignored.
        principal = RWCString();
    }
    return ZYN_TRACE_RESULT(rc == kNoMoreRecords ? 0 : rc);
}

int CMAgentAuthInfoSource::getAuthAttributeNew(CMZVAuthorizationAttribute& value,
                                               const CMResourceType& type) {
    ZYN_TRACE_FN("CMAgentAuthInfoSource::getAuthAttributeNew");
    RWCString record;
    int rc = 0;
    while ((rc = getNextMessage(record)) == 0) {
        ZYN_TRACE_IF(VOK1_DETAIL, "zevoamd with \"-s\" option record is '%s'", record.data());
        const std::string_view r = record.view();
        if (r.empty()) continue;
        if (r.find("Message not valid") != std::string_view::npos) {
            ZYN_TRACE_IF(VOK1_DETAIL, "discard record:\"%s\" as it is invalid", record.data());
            continue;
        }
        const bool group = r.find("-g ") != std::string_view::npos;
        std::string_view name = nameAfter(r, group ? "-g " : "-p ");
        // The part from "@" on is cut from user names only: "ann@host" becomes "ann", while a
        // group keeps its whole name.
        if (!group) name = name.substr(0, name.find('@'));
        const RWCString principal(name.data(), name.size());
        ZYN_TRACE_IF(VOK1_DETAIL, "Found the user/group name [%s]", principal.data());

        // A keyword runs to the next blank or to the end of the record.
        std::uint32_t mask = 0;
        for (std::size_t plus = r.find('+'); plus != std::string_view::npos;
             plus = r.find('+', plus + 1)) {
            std::string_view keyword = r.substr(plus + 1);
            keyword = keyword.substr(0, keyword.find(' '));
            ZYN_TRACE_IF(VOK1_DETAIL, "Found authorizations [%.*s]",
                         static_cast<int>(keyword.size()), keyword.data());
            // A keyword missing from the map adds no bit and is not an error.
            for (const AuthorizationMapEntry& entry : AuthorizationMap) {
                if (keyword == entry.keyword) {
                    mask |= entry.bit;
                    break;
                }
            }
            // Moves to the keyword's last character, and the loop then searches from the one after
            // it. In "+get +put" plus goes from 0 to 3, and the search from 4 finds the next
            // keyword at 5.
            plus += keyword.size();
        }
        if (!principal.isNull() && mask != 0)
            addPrincipal(value, principal, group ? Element::Group : Element::User, mask, type);
    }
    return ZYN_TRACE_RESULT(rc == kNoMoreRecords ? 0 : rc);
}
