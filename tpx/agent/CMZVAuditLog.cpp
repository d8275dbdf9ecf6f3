#include "CMZVAuditLog.h"

#include <cctype>
#include <cstring>

#include "ZynTrace.h"

ZYN_TRACE_UNIT("TPXCZVLG");

namespace {

// Keywords whose values are secrets.
constexpr const char* kSecretKeywords[] = {"PASSWORD", "LDAPPWD"};

bool isWordChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
}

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
        if (open >= out.size() || out[open] != '(') continue;
        std::size_t start = open + 1;
        std::size_t end = start;
        while (end < out.size() && out[end] == ' ') ++end;
        bool quoted = end < out.size() && out[end] == '\'';
        if (quoted) {
            // A quoted value ends at a quote that is not doubled.
            for (++end; end < out.size(); ++end) {
                if (out[end] != '\'') continue;
                if (end + 1 < out.size() && out[end + 1] == '\'') {
                    ++end;
                    continue;
                }
                ++end;
                break;
            }
        }
        std::size_t close = out.find(')', end);
        if (close == std::string::npos) close = out.size();
        std::string masked = quoted ? std::string("'") + kRedacted + "'" : kRedacted;
        out.replace(start, close - start, masked);
        at = start + masked.size();
    }
    return out;
}

void CMZVAuditLog::AuditLogUpdate(const char* text) {
    std::string record = redactPasswords(text);
    std::lock_guard<std::mutex> hold(m_mutex);
    AuditLogMessage("%s", record.c_str());
}
