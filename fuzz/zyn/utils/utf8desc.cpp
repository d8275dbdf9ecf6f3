// The UTF-8 helpers on arbitrary bytes: the validator agrees with a character-by-character
// decoder, cuts keep whole characters, and the description reader either refuses the text
// or yields a key and a value.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ZYN_UTF8.h"

#include "CMAttribute.h"
#include "CMAttributeKey.h"

namespace {

// Decodes one code point; 0 when the bytes at s are not a well-formed character.
std::size_t decode(const unsigned char* s, std::size_t n) {
    unsigned b = s[0];
    // The lead byte gives the length; continuation bytes 0x80 to 0xBF and bytes from 0xF8 up give
    // 0. The caller must pass n of at least 1.
    std::size_t len = b < 0x80         ? 1
                      : (b >> 5) == 6  ? 2
                      : (b >> 4) == 14 ? 3
                      : (b >> 3) == 30 ? 4
                                       : 0;
    if (len == 0 || len > n) return 0;
    // The mask strips the length bits: 0x1F, 0x0F or 0x07 for 2, 3 or 4 bytes. E2 82 AC starts as
    // 2, becomes 0x82, then 0x20AC.
    std::uint32_t cp = len == 1 ? b : b & (0x7F >> len);
    for (std::size_t i = 1; i < len; ++i) {
        if ((s[i] & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (s[i] & 0x3F);
    }
    // Smallest code point for each length, which refuses overlong forms: C0 80 decodes to 0, below
    // 0x80. Surrogates are refused as well.
    static const std::uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return len;
}

bool wellFormed(const std::string& text) {
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    for (std::size_t i = 0; i < text.size();) {
        std::size_t len = decode(s + i, text.size() - i);
        if (len == 0) return false;
        i += len;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 1024) return 0;
    std::string text(reinterpret_cast<const char*>(data), size);
    // The helpers read a C string, so the text is cut at its first zero byte and both sides judge
    // the same bytes.
    text = text.substr(0, text.find('\0'));

    if ((isValidUTF8String(text.c_str()) == 1) != wellFormed(text)) std::abort();
    if (!text.empty()) {
        // The index is below the text length, so once the cut is known not to exceed it, text[cut]
        // is a valid read.
        unsigned index = static_cast<unsigned>(size % text.size());
        int cut = myfindUTF8Len(text.c_str(), index);
        if (cut > static_cast<int>(index)) std::abort();
        if (cut >= 0 && isUTF8StringTail(static_cast<unsigned char>(text[cut]))) std::abort();
        if (wellFormed(text) && cut >= 0 && !wellFormed(text.substr(0, cut))) std::abort();
    }

    static const int kPages[] = {1208, 819, 1392, 37};
    int page = kPages[size % 4];
    CMAttribute attribute{CMAttributeKey(77)};
    attribute.setValue("before");
    int parsed = getUTF8Desc(text.c_str(), attribute, static_cast<int>(size & 1), page);
    char value[600];
    attribute.getValue(value, sizeof value, 0);
    // A refused description must leave the attribute as it was, with key 77 and the value
    // "before".
    if (!parsed &&
        (static_cast<int>(attribute.getFullAttrKey()) != 77 || std::strcmp(value, "before") != 0)) {
        std::abort();
    }
    if (parsed && (size & 1) && std::strlen(value) > 64) std::abort();

    char column[128];
    CMAttribute described{CMAttributeKey(6105)};
    described.setValue(text.c_str());
    if (createUTF8Desc(described, column, sizeof column) == 1) {
        // The column is taken at its full 128 bytes, not up to a terminator; trailing blanks are
        // dropped, and a character cut in half at the end would fail the check.
        std::string shown(column, sizeof column);
        std::size_t last = shown.find_last_not_of(' ');
        if (!wellFormed(shown.substr(0, last + 1))) std::abort();
    }
    return 0;
}
