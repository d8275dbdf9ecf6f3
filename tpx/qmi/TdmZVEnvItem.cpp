/*
 * Parses one SYMBOL=VALUE line, trims a path variable's reference to itself and puts the result
 * into the process environment. The scanning helpers work on the caller's text and return pointers
 * into it, so that text must outlive them. parseEnv comes first, stripSymbol may then shorten the
 * value, and putEnv uses what is left. The value is changed through setValue, which keeps the pair
 * text in step.
 */
#include "TdmZVEnvItem.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string_view>

#include "ZynTrace.h"

ZYN_TRACE_UNIT("TPXCZVEN");

namespace {

constexpr char kLineSeparators[] = " \t\r\n";

// Serialises every change of the process environment made here.
std::mutex& environmentMutex() {
    static std::mutex m;
    return m;
}

// Whether the colon-separated list already holds value as a run of whole elements.
bool holdsElement(std::string_view list, std::string_view value) {
    for (std::size_t at = list.find(value); at != std::string_view::npos;
         at = list.find(value, at + 1)) {
        std::size_t end = at + value.size();
        // A match must be bounded by colons or the ends of the list: "/a" is not found in
        // "/a/bin:/b", but is found in "/b:/a".
        if ((at == 0 || list[at - 1] == ':') && (end == list.size() || list[end] == ':'))
            return true;
    }
    return false;
}

}  // namespace

bool TdmZVEnvItem::isSeparator(const char* set, char c) {
    // strchr also finds the terminating NUL of the set, so without the first test scans would run
    // past the end of the text.
    return c != '\0' && std::strchr(set, c) != nullptr;
}

const char* TdmZVEnvItem::skipSept(const char* text, const char* set) {
    while (isSeparator(set, *text)) ++text;
    return text;
}

// Both ends are inclusive, and begin is tested before stepping back, so the pointer never moves in
// front of it.
const char* TdmZVEnvItem::skipSept_r(const char* begin, const char* end, const char* set) {
    if (end < begin) return nullptr;
    for (const char* p = end;; --p) {
        if (!isSeparator(set, *p)) return p;
        if (p == begin) return nullptr;
    }
}

// When no token is left, start and length are not written. The result can be passed in again to
// get the next token.
const char* TdmZVEnvItem::mytoken(const char* text, const char** start, std::size_t* length,
                                  const char* set) {
    const char* p = skipSept(text, set);
    if (*p == '\0') return nullptr;
    const char* q = p;
    while (*q != '\0' && !isSeparator(set, *q)) ++q;
    *start = p;
    *length = static_cast<std::size_t>(q - p);
    return q;
}

// Builds the pair from symbol_, so the symbol must be assigned before this is called.
void TdmZVEnvItem::setValue(std::string value) {
    value_ = std::move(value);
    pair_ = symbol_ + "=" + value_;
}

int TdmZVEnvItem::parseEnv(const char* line) {
    const char* p = skipSept(line, kLineSeparators);
    if (*p == '\0' || *p == '#') return 0;
    // The keyword counts only with a blank right after it; further blanks are skipped when the
    // symbol is located.
    if (std::strncmp(p, "export ", 7) == 0)
        p += 7;
    else if (std::strncmp(p, "add_define ", 11) == 0)
        p += 11;
    const char* eq = std::strchr(p, '=');
    if (eq == nullptr) return 0;
    const char* symStart = skipSept(p, kLineSeparators);
    // Nothing but blanks stands before the equals sign, so there is no symbol.
    if (symStart >= eq) return 0;
    // Trims blanks before the equals sign: "PATH = /x" gives "PATH". The result cannot be null,
    // because symStart itself is not a separator.
    const char* symLast = skipSept_r(symStart, eq - 1, kLineSeparators);
    const char* valStart = skipSept(eq + 1, kLineSeparators);
    if (*valStart == '\0') return 0;
    const char* valLast =
        skipSept_r(valStart, valStart + std::strlen(valStart) - 1, kLineSeparators);
    // The item is first changed here, after the last test that can reject the line.
    symbol_.assign(symStart, static_cast<std::size_t>(symLast - symStart + 1));
    append_ = false;
    setValue(std::string(valStart, static_cast<std::size_t>(valLast - valStart + 1)));
    return 1;
}

int TdmZVEnvItem::stripSymbol() {
    // The part removed is the symbol plus two characters, "$" and ":". A value no longer than that
    // would end up empty, so it is kept.
    if (isEmpty() || value_.size() <= symbol_.size() + 2) return 0;
    std::string_view v = value_;
    std::string self = "$" + symbol_;
    // "$SYM:" at the start or after a colon, else ":$SYM" at the end or before a colon, so
    // that ":$PATHX" is not taken for ":$PATH".
    std::size_t cut = std::string::npos;
    for (std::size_t at = v.find(self + ":"); at != std::string_view::npos;
         at = v.find(self + ":", at + 1)) {
        if (at == 0 || v[at - 1] == ':') {
            cut = at;
            break;
        }
    }
    if (cut == std::string::npos) {
        for (std::size_t at = v.find(":" + self); at != std::string_view::npos;
             at = v.find(":" + self, at + 1)) {
            std::size_t end = at + self.size() + 1;
            if (end == v.size() || v[end] == ':') {
                cut = at;
                break;
            }
        }
    }
    if (cut == std::string::npos) return 0;
    std::string stripped = value_;
    // For PATH six characters go: "$PATH:/opt/bin" and "/opt/bin:$PATH" both become "/opt/bin".
    // Only the first reference found is removed.
    stripped.erase(cut, symbol_.size() + 2);
    setValue(std::move(stripped));
    append_ = true;
    return 1;
}

int TdmZVEnvItem::putEnv(int append) {
    if (isEmpty() || pair_.empty()) return 0;
    // Held from reading the variable to setting it, so that two threads appending to it cannot
    // lose each other's change.
    std::lock_guard<std::mutex> guard(environmentMutex());
    std::string value = value_;
    if (append != 0) {
        const char* current = std::getenv(symbol_.c_str());
        if (current != nullptr && *current != '\0') {
            // With "/usr/bin" set and the value "/opt/bin", the first call gives
            // "/usr/bin:/opt/bin"; the second finds the value there and changes nothing.
            if (holdsElement(current, value_)) return 1;
            value = std::string(current) + ":" + value_;
        }
    }
    // setenv keeps a copy of its own.
    ::setenv(symbol_.c_str(), value.c_str(), 1);
    return 1;
}

void TdmZVEnvItem::clear() {
    symbol_.clear();
    value_.clear();
    pair_.clear();
    append_ = false;
}

void TdmZVEnvItem::dumpInfo() const {
    ZYN_TRACE_IF(VOK1_DUMP, "Symbol is: [%s]", symbol_.c_str());
    ZYN_TRACE_IF(VOK1_DUMP, "EnvValue is: [%s]", value_.c_str());
    ZYN_TRACE_IF(VOK1_DUMP, "PariedEnv is: [%s]", pair_.c_str());
}
