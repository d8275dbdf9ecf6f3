/*
 * Reads hexadecimal text, packs items into one delimited string and unpacks them again through
 * callbacks, and edits C strings in place. Packing and unpacking are a pair and must be given the
 * same delimiter and marker.
 */
#include "ZYN_TextUtil.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "WUN1.h"

namespace {

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::int32_t ConvertExternalHexToBin(const char* text) {
    if (text == nullptr) return 0;
    // A text without the "0x" prefix is read as if it had one: after the prefix only hex
    // digits count, so "0X..." and a leading blank read as no digits.
    const char* p = (text[0] == '0' && text[1] == 'x') ? text + 2 : text;
    std::uint64_t value = 0;
    for (int d; (d = hexDigit(*p)) >= 0; ++p) {
        value = value * 16 + static_cast<std::uint64_t>(d);
        // Tested after each digit, so the 64-bit value cannot overflow however long the text is:
        // "ffffffff" is capped at its eighth digit.
        if (value > 0x7FFFFFFF) return 0x7FFFFFFF;
    }
    return static_cast<std::int32_t>(value);
}

// With ',' and '*', the items "a", "", "*b" and "x,y" are packed as "4,a,*,**b,x,,y,". The items
// are gathered in a body first because their count, which leads the text, is known only when the
// callback returns 0.
void PackWithDelimeters(int (*item)(void* context, int index, RWCString& text), void* context,
                        RWCString& out, char delimiter, char marker) {
    std::string body;
    int n = 0;
    if (item != nullptr) {
        for (;; ++n) {
            RWCString text;
            if (item(context, n, text) == 0) break;
            std::string value(text.data(), text.length());
            if (value.empty()) {
                // Left empty, the item would put two delimiters side by side, which the reader
                // takes for a doubled one.
                value.assign(1, marker);
            } else if (value[0] == marker) {
                value.insert(value.begin(), marker);
            }
            if (value.find(delimiter) != std::string::npos) {
                std::string doubled;
                for (char c : value) {
                    if (c == '\0') break;
                    doubled += c;
                    if (c == delimiter) doubled += c;
                }
                value.swap(doubled);
            }
            body += value;
            body += delimiter;
        }
    }
    std::string packed = std::to_string(n);
    packed += delimiter;
    packed += body;
    out += RWCString(packed.data(), packed.size());
}

const char* UnpackWithDelimeters(void (*item)(void* context, int index, const char* text),
                                 void* context, const char* packed, char delimiter, char marker) {
    if (packed == nullptr) return nullptr;
    const char* end = packed + std::strlen(packed);
    const char* found = std::strchr(packed, delimiter);
    // strchr finds the terminator when asked for NUL, so that delimiter is refused separately.
    if (found == nullptr || delimiter == '\0') return nullptr;
    int count = std::atoi(std::string(packed, found).c_str());
    const char* last = found;
    // Ends at the count or at an item that no delimiter closes: "3,a,b" calls back for "a" and "b"
    // and returns the end of the text. A count that is not a number reads as 0 and gives no calls.
    for (int n = 0; n < count && found != nullptr; ++n) {
        const char* start = found + 1;
        const char* p = start;
        found = nullptr;
        while (*p != '\0') {
            if (*p == delimiter) {
                if (p[1] == delimiter) {
                    p += 2;
                    continue;
                }
                found = p;
                break;
            }
            ++p;
        }
        std::string value;
        for (const char* q = start; q < p; ++q) {
            value += *q;
            if (*q == delimiter) ++q;  // halve a doubled delimiter
        }
        // One marker comes off: "*" becomes the empty item and "**b" becomes "*b".
        if (!value.empty() && value[0] == marker) value.erase(0, 1);
        if (item != nullptr) item(context, n, value.c_str());
        last = found != nullptr ? found : end;
    }
    return last;
}

char* TranslateToUpper(char* text) {
    if (text == nullptr) return text;
    for (char* p = text; *p != '\0'; ++p) {
        if (*p >= 'a' && *p <= 'z') *p = static_cast<char>(*p - 'a' + 'A');
    }
    return text;
}

char* strrep(char* text, char from, char to) {
    if (text == nullptr || from == '\0') return text;
    for (char* p = text; *p != '\0'; ++p) {
        if (*p == from) *p = to;
    }
    return text;
}

// Only ' ' counts as a blank; a tab or newline stops the loop. The pointer itself is not moved.
void RemoveTrailingBlanks(char*& text) {
    if (text == nullptr) return;
    std::size_t n = std::strlen(text);
    while (n > 0 && text[n - 1] == ' ') text[--n] = '\0';
}

void CMSleep(int seconds) {
    WUN1_Sleep(seconds);
}

void NT_GetName(char* buffer, int size) {
    if (buffer != nullptr && size > 0) buffer[0] = '\0';
}
