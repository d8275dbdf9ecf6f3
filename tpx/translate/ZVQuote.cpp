/*
 * Blanks are trimmed before quotes are doubled, so the name O'Q padded with two blanks becomes
 * 'O''Q'.
 */
#include "ZVQuote.h"

std::string ZVDoubleQuotes(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    for (char c : text) {
        out += c;
        if (c == '\'') out += '\'';
    }
    return out;
}

std::string_view ZVTrimTrailingBlanks(std::string_view text) {
    const std::size_t end = text.find_last_not_of(' ');
    // An all-blank text gives an empty view, which ZVQuotedName turns into ''.
    return end == std::string_view::npos ? std::string_view() : text.substr(0, end + 1);
}

std::string ZVQuotedName(std::string_view name) {
    std::string quoted(1, '\'');
    quoted += ZVDoubleQuotes(ZVTrimTrailingBlanks(name));
    quoted += '\'';
    return quoted;
}
