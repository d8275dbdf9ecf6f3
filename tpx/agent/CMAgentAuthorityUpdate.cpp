/*
 * Works out how the authorities a request asks for differ from those the queue manager reports,
 * and runs setzvaut for the difference. processAuthorizationAttribute compares the two lists:
 * unchanged principals leave the wanted list, principals no longer wanted go into a list of
 * revokes, and what remains is passed element by element to setAuthFromElement. That method turns
 * an element into a keyword list with authorityList, logs the change, runs the command and, after
 * a general failure, has analyzeSetzvautMessages look for a narrower code in the output. The two
 * constant tables drive these last steps, and nothing is kept between calls.
 */
#include "CMAgentAuthorityUpdate.h"

#include <cctype>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "CMAgentZVLog.h"
#include "CMCollectableString.h"
#include "CMZVAuthorizationAttribute.h"
#include "CMZVTasks.h"
#include "ZynTrace.h"

ZYN_TRACE_UNIT("TPXCAGUR");

namespace {

using Element = CMZVAuthorizationAttributeElement;

// Has no closing -1, so a row that uses it adds its own, while TPX_OBJECT_TYPES brings one along.
// The -1 is essential: unused array places are filled with 0, and 0 is the queue manager's own
// type.
#define TPX_QUEUE_TYPES 1, 5, 6, 8, 7
#define TPX_OBJECT_TYPES TPX_QUEUE_TYPES, 0, 3, 4, 20, 2, 9, 10, 11, 12, 13, 15, 16, 19, 22, 23, -1

// An empty pattern is found in every text, even an empty one.
bool containsIgnoringCase(std::string_view text, std::string_view pattern) {
    if (pattern.size() > text.size()) return false;
    for (std::size_t i = 0; i + pattern.size() <= text.size(); ++i) {
        std::size_t k = 0;
        // toupper is undefined for negative values other than EOF, so each char is made unsigned
        // first.
        while (k < pattern.size() && std::toupper(static_cast<unsigned char>(text[i + k])) ==
                                         std::toupper(static_cast<unsigned char>(pattern[k])))
            ++k;
        if (k == pattern.size()) return true;
    }
    return false;
}

std::string principalText(const Element& e) {
    std::string text = e.getType() == Element::Group ? "group " : "user ";
    text += e.getId().data();
    return text;
}

void logLine(const std::string& text, const char* qmgrName) {
    if (Logger != nullptr) Logger->LogMessage(10, text.c_str(), qmgrName);
}

}  // namespace

// The order of the rows is the order of the keywords in the list given to setzvaut.
const CMAgentAuthorityUpdate::AuthorityTableEntry
    CMAgentAuthorityUpdate::AuthorityTable[NumAuthTableEntries] = {
        {ZVAuthority::Connect, "connect", {0, -1}},
        {ZVAuthority::Browse, "browse", {TPX_QUEUE_TYPES, -1}},
        {ZVAuthority::Get, "get", {TPX_QUEUE_TYPES, -1}},
        {ZVAuthority::Put, "put", {TPX_QUEUE_TYPES, -1}},
        {ZVAuthority::Inq, "inq", {TPX_QUEUE_TYPES, 0, 3, 4, 20, -1}},
        {ZVAuthority::Set, "set", {TPX_QUEUE_TYPES, 0, 3, -1}},
        {ZVAuthority::PassId, "passid", {TPX_QUEUE_TYPES, -1}},
        {ZVAuthority::PassAll, "passall", {TPX_QUEUE_TYPES, -1}},
        {ZVAuthority::SetId, "setid", {TPX_QUEUE_TYPES, 0, -1}},
        {ZVAuthority::SetAll, "setall", {TPX_QUEUE_TYPES, 0, -1}},
        {ZVAuthority::AltUsr, "altusr", {0, -1}},
        {ZVAuthority::Crt, "crt", {TPX_OBJECT_TYPES}},
        {ZVAuthority::Dlt, "dlt", {TPX_OBJECT_TYPES}},
        {ZVAuthority::Dsp, "dsp", {TPX_OBJECT_TYPES}},
        {ZVAuthority::Chg, "chg", {TPX_OBJECT_TYPES}},
        {ZVAuthority::Clr, "clr", {TPX_QUEUE_TYPES, -1}},
        {ZVAuthority::Ctrl, "ctrl", {22, 9, 10, 11, 12, 13, 15, 16, 23, -1}},
        {ZVAuthority::CtrlX, "ctrlx", {2, 9, 10, 11, 12, 13, 15, 16, -1}},
};

#undef TPX_OBJECT_TYPES
#undef TPX_QUEUE_TYPES

// These codes take the place of kSetFailed when the matching id turns up in the command's output.
const CMAgentAuthorityUpdate::MessageTableEntry
    CMAgentAuthorityUpdate::MessageTable[MessageTableSize] = {
        {"ZEV7026", 741}, {"ZEV7027", 742}, {"ZEV7047", 743}, {"ZEV7065", 744},
        {"ZEV7068", 745}, {"ZEV7077", 746}, {"ZEV7097", 747},
};

// Each row that names the type adds one keyword, held or not, so the result does not depend on
// what the principal had before. For type 4 the rows inq, crt, dlt, dsp and chg apply; an element
// holding inq and dsp gives " +inq -crt -dlt +dsp -chg".
RWCString CMAgentAuthorityUpdate::authorityList(const CMResourceType& type,
                                                const Element& element) {
    const int number = type.getResourceType();
    RWCString list;
    for (const AuthorityTableEntry& row : AuthorityTable) {
        for (const int* t = row.types; *t != -1; ++t) {
            if (*t != number) continue;
            list.append(element.isAuthorizedFor(row.bit) != 0 ? " +" : " -");
            list.append(row.keyword);
            break;
        }
    }
    return list;
}

// The order of the lines decides, not that of the table: with ZEV7068 in the first line and
// ZEV7026 in the second, the result is 745.
int CMAgentAuthorityUpdate::analyzeSetzvautMessages(int code, const RWSlistCollectables& lines) {
    for (std::size_t i = 0; i < lines.entries(); ++i) {
        const auto* line = static_cast<const CMCollectableString*>(lines.at(i));
        if (line == nullptr) continue;
        for (const MessageTableEntry& row : MessageTable)
            if (containsIgnoringCase(line->view(), row.messageId)) return row.code;
    }
    return code;
}

int CMAgentAuthorityUpdate::setAuthFromElement(const char* qmgrName, const char* resourceName,
                                               const CMResourceType& type, const Element& element,
                                               const char* userId) {
    ZYN_TRACE_FN("CMAgentZVUpdateResourceRequest::setAuthFromElement");
    ZYN_TRACE_IF(VOK1_DETAIL, "QMgr='%s' Res='%s'", qmgrName, resourceName);
    const char* word = CMAgentAuthorityAccess::getAuthResourceType(type);
    const RWCString list = authorityList(type, element);
    // With nothing to set, or no word for the type, this counts as success and neither logs nor
    // runs anything.
    if (list.isNull() || word == nullptr) return ZYN_TRACE_RESULT(0);
    const bool qmgr = type.getResourceType() == 0;
    std::string granted;
    // Picks the granted keywords out of the list for the log text: " +get -put +inq" becomes "get
    // inq". The last keyword has no space after it, and substr then takes the rest of the string.
    for (std::size_t at = list.view().find(" +"); at != std::string_view::npos;
         at = list.view().find(" +", at + 2)) {
        const std::string_view rest = list.view().substr(at + 2);
        if (!granted.empty()) granted += ' ';
        granted += rest.substr(0, rest.find(' '));
    }
    std::string text = "Authorities of ";
    text += principalText(element);
    text += " on ";
    text += word;
    if (!qmgr) {
        text += ' ';
        text += resourceName;
    }
    text += " set to ";
    text += granted.empty() ? "none" : granted.c_str();
    text += " at the request of ";
    text += userId != nullptr && *userId != '\0' ? userId : "an unnamed user";
    // Logged before the command runs, so the line is there even when setzvaut fails.
    logLine(text, qmgrName);
    RWSlistCollectables lines;
    CMZVTasks tasks;
    // For the queue manager itself the object name is passed as null, just as the log text leaves
    // it out.
    int rc = tasks.setzvaut(qmgrName, qmgr ? nullptr : resourceName, word, element.getId().data(),
                            element.getType() == Element::Group ? "g" : "p", list.data(), lines);
    // Only the general failure is refined; other codes from the run are returned as they are. The
    // lines are needed here, so they are destroyed afterwards.
    if (rc == kSetFailed) rc = analyzeSetzvautMessages(rc, lines);
    lines.clearAndDestroy();
    return ZYN_TRACE_RESULT(rc);
}

int CMAgentAuthorityUpdate::processAuthorizationAttribute(
    const CMAttribute& attribute, CMAgentAuthorityAccess* qmgr, const char* resourceName,
    const CMResourceType& type, CMAgentZVApplication* application, const char* userId) {
    ZYN_TRACE_FN("CMAgentZVUpdateResourceRequest::processAuthorizationAttribute");
    if (qmgr == nullptr) return ZYN_TRACE_RESULT(kNotDirectQmgr);
    const char* name = resourceName != nullptr ? resourceName : "";
    // Tested before the next check, so that a bare type gets an error and not the quiet 0 of a
    // type without authorities.
    if (CMAgentAuthorityAccess::isBareType(type))
        return ZYN_TRACE_RESULT(CMAgentAuthorityAccess::kNoTypeWord);
    // Nothing can change on a type to which no authority applies.
    if (CMAgentAuthorityAccess::getAuthResourceType(type) == nullptr ||
        Element::allowedAuthorities(type) == Element::NoneMask)
        return ZYN_TRACE_RESULT(0);

    CMZVAuthorizationAttribute wanted(attribute, type.getType(), CMPlatformAgentHost, nullptr);
    CMZVAuthorizationAttribute current(type.getType(), CMPlatformAgentHost, nullptr);
    int rc = qmgr->supportsZevoamdCommand() == 1
                 ? qmgr->getAuthAttributeFromZevoamd(current, name, type, application)
                 : qmgr->getAuthorization(current, name, type, application);
    // Without a complete picture of the present authorities the comparison would be wrong, so a
    // failed read ends the call before anything is changed.
    if (rc != 0) return ZYN_TRACE_RESULT(rc);

    // The administration group keeps every authority that applies.
    for (std::size_t i = 0; i < wanted.entries(); ++i) {
        // Must come before the comparison below, so that the masks compared are the ones that
        // would be set.
        Element* w = wanted.element(i);
        w->modifyAuthString(type, w->getMask());
    }

    // Sorts the principals into three groups. If A and B are wanted and the resource has A with
    // the same mask and also C, then A is dropped from wanted, B stays there to be set, and C is
    // copied into revokes.
    std::vector<Element> revokes;
    for (std::size_t i = 0; i < current.entries(); ++i) {
        const Element* c = current.element(i);
        auto* w = static_cast<Element*>(wanted.find(c));
        if (w == nullptr) {
            Element revoke(*c);
            // Uses the same call as the wanted elements, with an empty mask, so that the
            // administration group's rule is applied here too.
            revoke.modifyAuthString(type, 0);
            revokes.push_back(revoke);
        } else if (*w == *c) {
            ZYN_TRACE_IF(VOK1_DETAIL, "Authority to resource %s not modified for user/group %s",
                         name, c->getId().data());
            // The loop counts through current, so shrinking wanted does not upset its index. The
            // removed element is deleted here, and w must not be used after this.
            delete static_cast<Element*>(wanted.remove(w));
        }
    }

    std::string changed;
    // Runs one change and returns its code. A principal is added to changed only after success, so
    // the failure line names the ones already done and not the one that failed.
    auto apply = [&](const Element& e, bool revoked) {
        const int result = setAuthFromElement(qmgr->getName(), name, type, e, userId);
        if (result != 0) {
            std::string text = "Authority update of ";
            text += name;
            text += " stopped at ";
            text += principalText(e);
            text += " with code ";
            text += std::to_string(result);
            text += "; changed before: ";
            text += changed.empty() ? "none" : changed.c_str();
            logLine(text, qmgr->getName());
            return result;
        }
        if (revoked)
            ZYN_TRACE_IF(VOK1_DETAIL,
                         "All authority to resource %s has been revoked for user/group %s", name,
                         e.getId().data());
        else
            ZYN_TRACE_IF(VOK1_DETAIL, "Authority to resource %s modified for user/group %s", name,
                         e.getId().data());
        if (!changed.empty()) changed += ", ";
        changed += principalText(e);
        return 0;
    };
    // The first failure ends the call. Changes already made stay in place, and a failed grant
    // means that no revoke is run.
    for (std::size_t i = 0; i < wanted.entries(); ++i)
        if ((rc = apply(*wanted.element(i), false)) != 0) return ZYN_TRACE_RESULT(rc);
    for (const Element& e : revokes)
        if ((rc = apply(e, true)) != 0) return ZYN_TRACE_RESULT(rc);
    return ZYN_TRACE_RESULT(0);
}

int CMAgentAuthorityUpdate::processPrincipleAttribute(const CMAttribute& /*attribute*/,
                                                      CMAgentAuthorityAccess* /*qmgr*/) {
    return kPrincipalsNotSupported;
}

int CMAgentAuthorityUpdate::updatePrinciples(const char* /*first*/, const char* /*second*/,
                                             const char* /*third*/, int /*value*/) {
    return 0;
}
