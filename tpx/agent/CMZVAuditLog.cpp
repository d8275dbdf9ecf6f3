/*
 * Turns a configuration change into one audit record with secret values masked. The change path
 * copies the attributes under plain keys, masking secret ones by selector, has the translator make
 * command text from the copy, and runs redactPasswords over that text before AuditLogMessage
 * writes it. Free text goes straight to redactPasswords. A change is thus masked twice, by
 * selector and by keyword, and m_mutex covers both the translator and the writing.
 */
#include "CMZVAuditLog.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "CMAttribute.h"
#include "CMAttributeSet.h"
#include "CMAttributeSetIterator.h"

#include "ZynTrace.h"

ZYN_TRACE_UNIT("TPXCZVLG");

namespace {

// Keywords whose values are secrets, and their selectors.
constexpr const char* kSecretKeywords[] = {"PASSWORD", "LDAPPWD"};
constexpr short kSecretSelectors[] = {3518, 2048};

bool isSecret(short selector) {
    for (short s : kSecretSelectors)
        if (s == selector) return true;
    return false;
}

bool isWordChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
}

// Matches a whole word in either case; the keyword itself must be upper case because only the text
// is folded. The characters on both sides must not be word characters, so OLDPASSWORD( does not
// match at PASSWORD.
bool keywordAt(const std::string& text, std::size_t at, const char* keyword) {
    std::size_t n = std::strlen(keyword);
    if (at + n > text.size()) return false;
    if (at > 0 && isWordChar(text[at - 1])) return false;
    for (std::size_t i = 0; i < n; ++i) {
        if (std::toupper(static_cast<unsigned char>(text[at + i])) != keyword[i]) return false;
    }
    return at + n == text.size() || !isWordChar(text[at + n]);
}

}  // namespace

CMZVAuditLog::CMZVAuditLog() : CM_AuditLog(kDefaultFileName, kFileVariable) {}

CMZVAuditLog::~CMZVAuditLog() = default;

const char* CMZVAuditLog::commandWord(AuditUpdateType type) {
    switch (type) {
        case AUDIT_UPDATE_CHANGED:
            return "CHANGE RESOURCE";
        case AUDIT_UPDATE_DELETED:
            return "DELETE RESOURCE";
        case AUDIT_UPDATE_CREATED:
            return "CREATE RESOURCE";
    }
    return nullptr;
}

std::string CMZVAuditLog::redactPasswords(const char* text) {
    std::string out = text != nullptr ? text : "";
    for (std::size_t at = 0; at < out.size(); ++at) {
        const char* keyword = nullptr;
        for (const char* k : kSecretKeywords) {
            if (keywordAt(out, at, k)) keyword = k;
        }
        if (keyword == nullptr) continue;
        std::size_t open = at + std::strlen(keyword);
        while (open < out.size() && out[open] == ' ') ++open;
        // A keyword with no opening bracket after it is left alone, and the scan goes on at the
        // next character.
        if (open >= out.size() || out[open] != '(') continue;
        std::size_t start = open + 1;
        std::size_t end = start;
        while (end < out.size() && out[end] == ' ') ++end;
        bool quoted = end < out.size() && out[end] == '\'';
        if (quoted) {
            // A quoted value ends at a quote that is not doubled.
            for (++end; end < out.size(); ++end) {
                if (out[end] != '\'') continue;
                // In LDAPPWD('a''b)c') the doubled quote is stepped over and the bracket inside
                // the quotes is passed, so the value ends at the last quote and the search below
                // finds the closing bracket of the clause.
                if (end + 1 < out.size() && out[end + 1] == '\'') {
                    ++end;
                    continue;
                }
                ++end;
                break;
            }
        }
        std::size_t close = out.find(')', end);
        // Without a closing bracket, everything to the end of the text is masked.
        if (close == std::string::npos) close = out.size();
        std::string masked = quoted ? std::string("'") + kRedacted + "'" : kRedacted;
        out.replace(start, close - start, masked);
        // Resumes behind the mask, so the inserted text is not scanned again.
        at = start + masked.size();
    }
    return out;
}

int CMZVAuditLog::translatorUpdateType(AuditUpdateType type) {
    switch (type) {
        case AUDIT_UPDATE_CHANGED:
            return 2;
        case AUDIT_UPDATE_DELETED:
            return 3;
        case AUDIT_UPDATE_CREATED:
            return 1;
    }
    return 0;
}

void CMZVAuditLog::AuditLogUpdate(AuditUpdateType type, const char* systemName,
                                  const char* resourceName, const CMObjectType&,
                                  const CMResourceType& resourceType,
                                  const CMAttributeSet& attributes) {
    const char* word = commandWord(type);
    char unknown[32];
    if (word == nullptr) {
        std::snprintf(unknown, sizeof unknown, "UPDATE TYPE %d", static_cast<int>(type));
        word = unknown;
    }
    // The attributes keyed by their plain selectors, secrets masked.
    CMAttributeSet plain;
    {
        CMAttributeSetIterator it(const_cast<CMAttributeSet&>(attributes), ZYN_LOCK_SHARED);
        while (CMAttribute* attribute = it.getNext()) {
            CMAttributeKey key(attribute->getApplAttrKey());
            CMAttribute* copy;
            if (isSecret(attribute->getApplAttrKey())) {
                // The copy is built from the key alone, so the secret value does not enter the set
                // handed to the translator.
                copy = new CMAttribute(key);
                if (copy != nullptr) copy->setValue(kRedacted);
            } else {
                copy = new CMAttribute(*attribute);
                if (copy != nullptr) copy->setKey(key);
            }
            if (copy == nullptr) continue;
            plain.insert(copy);
        }
    }
    // Held from translation to writing: the text comes from the one translator of this log and is
    // copied into command before another thread can use it.
    std::lock_guard<std::mutex> hold(m_mutex);
    std::string command;
    if (int updateType = translatorUpdateType(type); updateType != 0) {
        const char* text = m_translator.CMAttributeSetToText(
            resourceType, resourceName != nullptr ? resourceName : "", updateType, plain);
        if (text != nullptr) command = redactPasswords(text);
    }
    AuditLogMessage("COMMAND=<%s> CONFIG_SYSTEM_NAME=<%s> RESOURCE_NAME=<%s> ATTRIBUTES=<%s>", word,
                    systemName != nullptr ? systemName : "",
                    resourceName != nullptr ? resourceName : "", command.c_str());
}

void CMZVAuditLog::AuditLogUpdate(const char* text) {
    std::string record = redactPasswords(text);
    std::lock_guard<std::mutex> hold(m_mutex);
    // The record is passed as an argument, so a percent sign in it is not read as a format.
    AuditLogMessage("%s", record.c_str());
}
