/*
 * Accepts or refuses a name by its length and then character by character, without changing it.
 */
#include "ZVNameCheck.h"

namespace {

// Explicit ranges keep the answer independent of the locale, unlike isalnum.
bool isAsciiAlnum(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

}  // namespace

bool ZVNameCheck::isNameCharacter(char c) {
    return isAsciiAlnum(c) || c == '.' || c == '_' || c == '%' || c == '/';
}

bool ZVNameCheck::isName(std::string_view text, std::size_t maxLength) {
    if (text.empty() || text.size() > maxLength) return false;
    for (char c : text)
        if (!isNameCharacter(c)) return false;
    return true;
}

bool ZVNameCheck::isPrincipal(std::string_view text) {
    // The empty test must come first because front() on an empty view is undefined; "a-b" passes
    // while "-a" fails.
    if (text.empty() || text.size() > kPrincipalLength || text.front() == '-') return false;
    for (char c : text)
        if (!isAsciiAlnum(c) && c != '.' && c != '_' && c != '-' && c != '@') return false;
    return true;
}
