/*
 * Collects the authorities on a queue manager's objects and returns them as the text of one
 * attribute. getAuthorizationAttribute chooses the path by the capability bits: either the output
 * of zevoamd is parsed directly, or dspzvfls gives a file name from which the authority files are
 * derived and read one after another. Both paths fill the same kind of value, and the attribute is
 * written only after the chosen path returned 0. An optional cache saves the dspzvfls call.
 */
#include "CMAgentAuthorityAccess.h"

#include <cstring>
#include <iterator>
#include <string>
#include <string_view>

#include "CMAgentAuthInfoSourceFile.h"
#include "CMAgentAuthInfoSourceMessages.h"
#include "CMCollectableString.h"
#include "CMZVTasks.h"
#include "ZynTrace.h"

ZYN_TRACE_UNIT("TPXCAGDC");

namespace {

// Compares whole blank-separated words, so a search for "Q1" does not stop at a line with "Q10".
// With qmgr set the word QMGR matches too, which finds the queue manager's line even when its
// object name is empty.
bool lineHasToken(std::string_view line, std::string_view token, bool qmgr) {
    std::size_t pos = 0;
    while (pos < line.size()) {
        const std::size_t start = line.find_first_not_of(' ', pos);
        if (start == std::string_view::npos) break;
        std::size_t end = line.find(' ', start);
        if (end == std::string_view::npos) end = line.size();
        const std::string_view word = line.substr(start, end - start);
        if (word == token || (qmgr && word == "QMGR")) return true;
        pos = end;
    }
    return false;
}

bool endsWithMangled(std::string_view text) {
    static constexpr std::string_view kMangled = "@MANGLED";
    // The sizes must agree, so this is a test for equality: only a folder named exactly @MANGLED,
    // whatever its letter case, matches.
    if (text.size() != kMangled.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(text[i])) != kMangled[i]) return false;
    return true;
}

// The authority file for the file line of dspzvfls: "/auth" inserted above the object's
// folder (above @MANGLED for a mangled name). False when the line has too few "/".
bool authFileOf(const std::string& line, std::string& out) {
    // For "/QM1/queues/Q1" d becomes "/QM1/queues" and q becomes 4, which gives
    // "/QM1/auth/queues/Q1".
    const std::size_t last = line.rfind('/');
    if (last == std::string::npos) return false;
    std::string_view d(line.data(), last);
    std::size_t q = d.rfind('/');
    if (q == std::string_view::npos) return false;
    if (endsWithMangled(d.substr(q + 1))) {
        // The object's folder is one level higher here: "/QM1/queues/@MANGLED/A" becomes
        // "/QM1/auth/queues/@MANGLED/A".
        d = d.substr(0, q);
        q = d.rfind('/');
        if (q == std::string_view::npos) return false;
    }
    out = line;
    out.insert(q, "/auth");
    return true;
}

}  // namespace

CMAgentAuthorityAccess::CMAgentAuthorityAccess(const char* qmgrName, std::uint32_t capabilities,
                                               CMCachedAuthorityTable* cache)
    : m_qmgrName(qmgrName != nullptr ? qmgrName : ""),
      m_capabilities(capabilities),
      m_cache(cache) {}

// The position in the table is the type number, so an entry added or removed in the middle would
// shift the words of the types after it; null holds the place of a number without a word. Numbers
// outside the table give null too, so callers must test the result before using it.
const char* CMAgentAuthorityAccess::getAuthResourceType(const CMResourceType& type) {
    // By type number; 14, 17, 18 and 24 on have no word.
    static const char* const kWords[] = {
        "qmgr",    "queue",   "channel", "process",  "namelist", "queue",    "queue",    "queue",
        "queue",   "channel", "channel", "channel",  "channel",  "channel",  nullptr,    "channel",
        "channel", nullptr,   nullptr,   "clntconn", "authinfo", "cfstruct", "listener", "service",
    };
    const int number = type.getResourceType();
    if (number < 0 || number >= static_cast<int>(std::size(kWords))) return nullptr;
    return kWords[number];
}

bool CMAgentAuthorityAccess::isBareType(const CMResourceType& type) {
    // A type without its application id names no authorities; refused with a line, never
    // passed on to the authority values, which throw on it.
    if (type.getApplId() != 0) return false;
    ZYN_TRACE_PRINTF("Resource type %d has no application id: no authorities read or set",
                     type.getType());
    return true;
}

int CMAgentAuthorityAccess::supportsZevoamdCommand() const {
    return (m_capabilities & kZevoamdCapability) != 0 ? 1 : 0;
}

int CMAgentAuthorityAccess::getAuthorizationAttribute(CMAttribute& out, const char* objectName,
                                                      const CMResourceType& type,
                                                      CMAgentZVApplication* application) {
    ZYN_TRACE_FN("CMDirectConnectedQmgr::getAuthorizationAttribute");
    if (isBareType(type)) return ZYN_TRACE_RESULT(kNoTypeWord);
    // Built only after isBareType has let the type through, because the value throws on a type
    // without an application id.
    CMZVAuthorizationAttribute value(type.getType(), CMPlatformAgentHost, nullptr);
    const char* word = getAuthResourceType(type);
    const bool channel = word != nullptr &&
                         (std::strcmp(word, "channel") == 0 || std::strcmp(word, "clntconn") == 0);
    // Success without a value: out stays as the caller passed it when kChannelAuthCapability is
    // missing.
    if ((m_capabilities & kChannelAuthCapability) == 0 && channel) return ZYN_TRACE_RESULT(0);
    const int rc = supportsZevoamdCommand() == 1
                       ? getAuthAttributeFromZevoamd(value, objectName, type, application)
                       : getAuthorization(value, objectName, type, application);
    if (rc != 0) return ZYN_TRACE_RESULT(rc);
    RWCString text;
    value.asString(text);
    out = CMAttribute(CMZVAuthorizationAttribute::kAuthKey, CMZVAuthorizationAttribute::kAuthType);
    out.setValue(text.data());
    ZYN_TRACE_IF(VOK1_DETAIL, "Value of authorization attribute is %s", text.data());
    return ZYN_TRACE_RESULT(0);
}

int CMAgentAuthorityAccess::getPrincipleAttribute(CMAttribute& /*out*/,
                                                  const CMResourceType& /*type*/) {
    return kPrincipalsNotSupported;
}

int CMAgentAuthorityAccess::getAuthAttributeFromZevoamd(CMZVAuthorizationAttribute& value,
                                                        const char* objectName,
                                                        const CMResourceType& type,
                                                        CMAgentZVApplication* /*application*/) {
    ZYN_TRACE_FN("CMDirectConnectedQmgr::getAuthAttributeFromZevoamd");
    const char* word = getAuthResourceType(type);
    if (word == nullptr) return ZYN_TRACE_RESULT(kNoTypeWord);
    RWSlistCollectables lines;
    CMZVTasks tasks;
    // For the queue manager itself (resource type 0) no object name is passed, as getName already
    // identifies it.
    int rc =
        tasks.zevoamd(getName(), word, type.getResourceType() == 0 ? nullptr : objectName, lines);
    if (rc == 0) {
        CMAgentAuthInfoSourceMessages source(&lines);
        rc = source.getAuthAttributeNew(value, type);
    }
    // The source keeps a pointer to lines, so the lines may go only after its block has ended;
    // they are freed on failure as well.
    lines.clearAndDestroy();
    return ZYN_TRACE_RESULT(rc);
}

int CMAgentAuthorityAccess::getAuthorization(CMZVAuthorizationAttribute& value,
                                             const char* objectName, const CMResourceType& type,
                                             CMAgentZVApplication* /*application*/) {
    ZYN_TRACE_FN("CMDirectConnectedQmgr::getAuthorization");
    RWSlistCollectables files;
    int rc = getNamesOfSecurityFiles(files, type, objectName);
    // The masks of several files add up in value. The first code other than 0 ends the loop, and
    // files not yet reached are left unread.
    for (std::size_t i = 0; rc == 0 && i < files.entries(); ++i) {
        const auto* file = static_cast<const CMCollectableString*>(files.at(i));
        ZYN_TRACE_IF(VOK1_DETAIL, "Next security file to process is %s", file->data());
        CMAgentAuthInfoSourceFile source(file->data());
        rc = source.getAuthAttribute(value, type);
    }
    files.clearAndDestroy();
    // The name may have come from the cache and be out of date; once it is forgotten, the next
    // call asks dspzvfls again.
    if (rc == kCannotOpen) forgetResource(objectName, type);
    return ZYN_TRACE_RESULT(rc);
}

int CMAgentAuthorityAccess::getNamesOfSecurityFiles(RWSlistCollectables& files,
                                                    const CMResourceType& type,
                                                    const char* objectName) {
    ZYN_TRACE_FN("CMDirectConnectedQmgr::getNamesOfSecurityFiles");
    RWCString found;
    const int rc = getNameOfAuthFile(found, type, objectName);
    if (rc != 0) return ZYN_TRACE_RESULT(rc);
    ZYN_TRACE_IF(VOK1_DETAIL, "Authorization filename returned is %s", found.data());
    if (type.getResourceType() != 0) {
        files.insert(new CMCollectableString(found));
        return ZYN_TRACE_RESULT(0);
    }
    // The queue manager has three files, found by replacing the last parts of the derived name:
    // "/a/auth/b/c" gives "/a/auth/b/self", "/a/auth/b/@class" and "/a/auth/@aclass".
    const std::string f = found.str();
    const std::size_t last = f.rfind('/');
    if (last == std::string::npos) return ZYN_TRACE_RESULT(kBadFileName);
    const std::string d = f.substr(0, last + 1);
    files.insert(new CMCollectableString((d + "self").c_str()));
    files.insert(new CMCollectableString((d + "@class").c_str()));
    // With last at 0, last - 1 would wrap round to npos and rfind would search the whole name
    // again.
    const std::size_t above = last == 0 ? std::string::npos : f.rfind('/', last - 1);
    // Two names are already in files on this failure; getAuthorization reads neither and frees
    // both.
    if (above == std::string::npos) return ZYN_TRACE_RESULT(kBadFileName);
    files.insert(new CMCollectableString((f.substr(0, above + 1) + "@aclass").c_str()));
    return ZYN_TRACE_RESULT(0);
}

int CMAgentAuthorityAccess::getNameOfAuthFile(RWCString& fileName, const CMResourceType& type,
                                              const char* objectName) {
    ZYN_TRACE_FN("CMDirectConnectedQmgr::getNameOfAuthFile");
    const char* object = objectName != nullptr ? objectName : "";
    if (m_cache != nullptr) {
        // A cached name is returned without a look at the file; if the file is gone,
        // getAuthorization finds out when opening it.
        RWCString cached = m_cache->getCachedAuthFileName(object, type);
        if (!cached.isNull()) {
            fileName = cached;
            return ZYN_TRACE_RESULT(0);
        }
    }
    const char* word = getAuthResourceType(type);
    if (word == nullptr) return ZYN_TRACE_RESULT(kNoTypeWord);
    RWSlistCollectables lines;
    CMZVTasks tasks;
    int rc = tasks.dspzvfls(getName(), word, object, lines);
    if (rc != 0) {
        lines.clearAndDestroy();
        return ZYN_TRACE_RESULT(rc);
    }
    const bool qmgr = type.getResourceType() == 0;
    const CMCollectableString* fileLine = nullptr;
    for (std::size_t i = 0; i < lines.entries(); ++i) {
        const auto* line = static_cast<const CMCollectableString*>(lines.at(i));
        ZYN_TRACE_IF(VOK1_DETAIL, "Next record from dspzvfls is %s", line->data());
        if (lineHasToken(line->view(), object, qmgr)) {
            // The path is taken from the line after the one with the object's name. The search
            // ends at the first match even if that is the last line, and fileLine then stays null.
            if (i + 1 < lines.entries())
                fileLine = static_cast<const CMCollectableString*>(lines.at(i + 1));
            break;
        }
    }
    if (fileLine == nullptr) {
        ZYN_TRACE_PRINTF("Unable to find authorization filename in DSPZVFLS output");
        rc = kNoFileLine;
    } else {
        std::string line = fileLine->str();
        // On a line of blanks find_last_not_of gives npos, and npos + 1 is 0, so the whole text
        // goes and authFileOf refuses it.
        line.erase(line.find_last_not_of(' ') + 1);
        ZYN_TRACE_IF(VOK1_DETAIL, "File name found in dspzvfls output is %s", line.c_str());
        std::string derived;
        if (authFileOf(line, derived)) {
            fileName = derived.c_str();
            ZYN_TRACE_IF(VOK1_DETAIL, "File name being returned is %s", derived.c_str());
        } else {
            ZYN_TRACE_PRINTF("File name is in improper format");
            rc = kBadFileName;
        }
    }
    lines.clearAndDestroy();
    // Only a name that was derived in full is remembered, so a failed search is made afresh next
    // time.
    if (rc == 0 && m_cache != nullptr) m_cache->rememberAuthorityFile(object, type, fileName);
    return ZYN_TRACE_RESULT(rc);
}

void CMAgentAuthorityAccess::forgetResource(const char* objectName, const CMResourceType& type) {
    // A null name becomes the empty text, as in getNameOfAuthFile, so both address the same cache
    // entry.
    if (m_cache != nullptr)
        m_cache->forgetAuthorityFile(objectName != nullptr ? objectName : "", type);
}
