/*
 * Converts text between UTF-8 and other code pages, checks and cuts UTF-8, and moves attribute
 * descriptions between CMAttribute objects and blank-padded columns. ConvertStringToUTF8 does the
 * conversions for attributes and turns code page 0 into the locale's default. createUTF8Desc
 * writes a key, ';' and the value; getUTF8Desc reads that form back and can hand the value to
 * translateAttrValue. The state shared between calls is the cached default page, the CCSID list
 * behind its mutex, and a byte table built on demand.
 */
#include "ZYN_UTF8.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "CMAttribute.h"
#include "CMAttributeKey.h"
#include "CMAttributeSet.h"
#include "HUJ2.h"
#include "SnapHex.h"
#include "ZynTrace.h"

ZYN_TRACE_UNIT("ZYNCUTF8");

namespace {

constexpr int kDescriptionLimit = 64;  // bytes a queue manager keeps of a description
constexpr int kMaxKeyDigits = 10;

// 0 means not fetched yet. Threads that race on the first fetch may each ask for the locale and
// store what they got, which needs no lock.
std::atomic<int> defaultCodePage{0};

// The default is looked up before 5488 is replaced, so a default of 5488 becomes 1392 as well.
// When the lookup fails, 0 is passed on.
int effectiveCodePage(int codePage) {
    if (codePage == 0) codePage = UTF8GetLocaleDefaultCodePageID();
    if (codePage == 5488) codePage = 1392;
    return codePage;
}

// Length of the longest prefix of s[0..n) made of whole well-formed characters. `truncated`
// tells whether the bytes after that prefix are the start of a well-formed character that
// the end of the text cuts off (as opposed to bytes that are malformed).
std::size_t validUTF8Prefix(const unsigned char* s, std::size_t n, bool& truncated) {
    truncated = false;
    std::size_t i = 0;
    // The bytes 41 C3 A9 E2 82 give 3 with `truncated` set; 41 C3 41 gives 1 without it, as the
    // byte after C3 is there but wrong.
    while (i < n) {
        unsigned char b = s[i];
        int follow;
        unsigned char low = 0x80, high = 0xBF;  // range of the first following byte
        if (b <= 0x7F) {
            follow = 0;
        } else if (b >= 0xC2 && b <= 0xDF) {
            follow = 1;
        } else if (b == 0xE0) {
            follow = 2;
            // The narrowed ranges shut out overlong forms after E0 and F0, surrogates after ED and
            // values above U+10FFFF after F4.
            low = 0xA0;
        } else if (b >= 0xE1 && b <= 0xEC) {
            follow = 2;
        } else if (b == 0xED) {
            follow = 2;
            high = 0x9F;
        } else if (b == 0xEE || b == 0xEF) {
            follow = 2;
        } else if (b == 0xF0) {
            follow = 3;
            low = 0x90;
        } else if (b >= 0xF1 && b <= 0xF3) {
            follow = 3;
        } else if (b == 0xF4) {
            follow = 3;
            high = 0x8F;
        } else {
            return i;
        }
        for (int k = 1; k <= follow; ++k) {
            if (i + k >= n) {
                truncated = true;
                return i;
            }
            unsigned char lo = k == 1 ? low : 0x80;
            unsigned char hi = k == 1 ? high : 0xBF;
            if (!isInUTF8Range(s[i + k], lo, hi)) return i;
        }
        i += static_cast<std::size_t>(follow) + 1;
    }
    return i;
}

// The largest cut at or below `limit` of the NUL-terminated text (in `codePage`) that keeps
// whole characters.
std::size_t characterCut(const char* text, std::size_t limit, int codePage) {
    std::size_t length = std::strlen(text);
    if (length <= limit) return length;
    codePage = effectiveCodePage(codePage);
    if (codePage == kUTF8CodePage) {
        // The byte at `limit` is the first one dropped. If it continues a character, the cut moves
        // back to that character's first byte: with a limit of 64 and a two-byte character at 63
        // and 64, the cut is 63.
        int pos = myfindUTF8Len(text, static_cast<unsigned>(limit));
        return pos < 0 ? 0 : static_cast<std::size_t>(pos);
    }
    // Other pages: the longest prefix that still converts as a whole.
    for (std::size_t cut = limit; cut > 0; --cut) {
        char scratch[512] = {};
        int error = 0;
        // Relies on the conversion reporting an error for a character cut in half; the converted
        // text itself is discarded.
        HUJ2_TranslateString(kUTF8CodePage, scratch, sizeof scratch, codePage, text,
                             static_cast<int>(cut), nullptr, 0, &error);
        if (error == 0) return cut;
    }
    return 0;
}

// The CCSID list: one entry per managed-system name, in the order first seen.
struct CcsidEntry {
    std::string name;
    int ccsid;
};
// Created on first use, so the list can be reached during static initialisation. Hold this mutex
// while using a reference from ccsidList.
std::mutex& ccsidMutex() {
    static std::mutex m;
    return m;
}
std::vector<CcsidEntry>& ccsidList() {
    static std::vector<CcsidEntry> list;
    return list;
}

// `sequence` has room for kSpecLength bytes and the NUL that strstr needs. The sequences differ
// and are equally long, so no two can match at one position and the row order has no effect.
struct SpecRow {
    char character;
    char sequence[7];
};
const SpecRow specTbl[3] = {
    {'<', "\xFE\xFD\xFC\xFB\xFA\xF0"},
    {'>', "\xFE\xFD\xFC\xFB\xF0\xFA"},
    {';', "\xFE\xFD\xFC\xFB\xFA\xF1"},
};
constexpr std::size_t kSpecLength = 6;

}  // namespace

// ---- conversion --------------------------------------------------------------------------

int ConvertStringToUTF8(int direction, char* target, int targetSize, const char* source,
                        int sourceLength, int codePage) {
    ZYN_TRACE_FN("ConvertStringToUTF8");
    int page = effectiveCodePage(codePage);
    // Zeroing first leaves a terminator behind a result shorter than the target.
    if (target != nullptr && targetSize > 0) std::memset(target, 0, targetSize);
    int resultLength = 0;
    int error = 0;
    if (direction == 0) {
        HUJ2_TranslateString(kUTF8CodePage, target, targetSize, page, source, sourceLength,
                             &resultLength, 0, &error);
    } else {
        HUJ2_TranslateString(page, target, targetSize, kUTF8CodePage, source, sourceLength,
                             &resultLength, 0, &error);
    }
    if (error != 0) ZYN_TRACE_IF(VOK1_ERROR, "Convert Error, the error id is %d", error);
    return ZYN_TRACE_RESULT(error);
}

// Returns 1 on success, the reverse of the overloads that take a direction, which return 0 or an
// error number.
int ConvertStringToUTF8(char* target, int targetSize, const char* source, int sourceLength,
                        int codePage) {
    return ConvertStringToUTF8(0, target, targetSize, source, sourceLength, codePage) == 0 ? 1 : 0;
}

int ConvertStringFromUTF8(char* target, int targetSize, const char* source, int sourceLength,
                          int codePage) {
    return ConvertStringToUTF8(1, target, targetSize, source, sourceLength, codePage) == 0 ? 1 : 0;
}

int ConvertStringToUTF8(int direction, RWCString& text, int codePage) {
    if (text.length() == 0) return 0;
    int length = static_cast<int>(text.length());
    char first[1024];
    int error = ConvertStringToUTF8(direction, first, 1023, text.data(), length, codePage);
    if (error == 0) {
        text = first;
    } else if (error == 15) {
        // Error 15 alone leads to a second try, with six target bytes per source byte: 2000 bytes
        // get 12000, and the extra byte stays 0 as the terminator. After a failure the text is as
        // it was.
        std::vector<char> second(static_cast<std::size_t>(6) * length + 1, '\0');
        error = ConvertStringToUTF8(direction, second.data(), 6 * length, text.data(), length,
                                    codePage);
        if (error == 0) text = second.data();
    }
    return error;
}

// Answers from the cache once a non-zero page has been found. A failure is not cached, so the next
// call asks again; the 0 it returns tells the caller that no page is known.
int UTF8GetLocaleDefaultCodePageID() {
    int cached = defaultCodePage.load(std::memory_order_acquire);
    if (cached != 0) return cached;
    int status = 0;
    HUJ2_Locale* locale = HUJ2_GetLocale(0, 0, 0, &status);
    if (status != 0 || locale == nullptr) {
        ZYN_TRACE_IF(VOK1_ERROR, "Error: Unable to get locale object\n");
        HUJ2_ReleaseLocale(locale);
        return 0;
    }
    // The page is the second 32-bit word of the locale object and is copied out before the object
    // is released.
    std::int32_t words[2];
    std::memcpy(words, locale, sizeof words);
    HUJ2_ReleaseLocale(locale);
    defaultCodePage.store(words[1], std::memory_order_release);
    return words[1];
}

// ---- UTF-8 tests -------------------------------------------------------------------------

int isInUTF8Range(unsigned char byte, unsigned char low, unsigned char high) {
    return byte >= low && byte <= high ? 1 : 0;
}

int isUTF8StringTail(unsigned char byte) {
    return isInUTF8Range(byte, 0x80, 0xBF);
}

int isValidUTF8String(const char* text) {
    if (text == nullptr) return 0;
    std::size_t n = std::strlen(text);
    bool truncated = false;
    // A character cut off at the end counts as invalid too; the empty text is valid.
    return validUTF8Prefix(reinterpret_cast<const unsigned char*>(text), n, truncated) == n ? 1 : 0;
}

// Steps back from `index` over following bytes to the byte that begins the character: in 61 C3 A9,
// index 2 gives 1. The text's length is not checked, so the caller must keep `index` within it or
// at its NUL. -1 means that only following bytes were found.
int myfindUTF8Len(const char* text, unsigned int index) {
    if (text == nullptr) return 0;
    for (long i = static_cast<long>(index); i >= 0; --i) {
        if (!isUTF8StringTail(static_cast<unsigned char>(text[i]))) return static_cast<int>(i);
    }
    return -1;
}

// ---- descriptions and attributes ---------------------------------------------------------

int createUTF8Desc(CMAttribute& attribute, char* column, int width) {
    ZYN_TRACE_FN("createUTF8Desc");
    if (column == nullptr || width <= 0) return ZYN_TRACE_RESULT(0);
    std::memset(column, 0, static_cast<std::size_t>(width));
    char key[16];
    std::snprintf(key, sizeof key, "%d;", static_cast<int>(attribute.getFullAttrKey()));
    char converted[64];
    if (ConvertStringToUTF8(0, converted, sizeof converted, key, static_cast<int>(std::strlen(key)),
                            0) != 0) {
        return ZYN_TRACE_RESULT(0);
    }
    std::size_t keyLength = std::strlen(converted);
    // Equality is refused too, so at least one byte is left for the value.
    if (keyLength >= static_cast<std::size_t>(width)) {
        ZYN_TRACE_IF(VOK1_ERROR, "The destination buffer is too small");
        return ZYN_TRACE_RESULT(0);
    }
    std::memcpy(column, converted, keyLength);
    attribute.getValue(column + keyLength, width - static_cast<int>(keyLength), 0);

    std::size_t length = std::strlen(column);
    const auto* value = reinterpret_cast<const unsigned char*>(column + keyLength);
    bool truncated = false;
    std::size_t valid = validUTF8Prefix(value, length - keyLength, truncated);
    if (valid != length - keyLength) {
        if (!truncated) {
            // Malformed bytes inside the value: send no description rather than bad text.
            ZYN_TRACE_IF(VOK1_ERROR, "The description is not valid UTF-8");
            std::memset(column, ' ', static_cast<std::size_t>(width));
            return ZYN_TRACE_RESULT(0);
        }
        // The cut split the last character: drop its partial bytes only.
        length = keyLength + valid;
    }
    std::memset(column + length, ' ', static_cast<std::size_t>(width) - length);
    return ZYN_TRACE_RESULT(1);
}

// The first ';' ends the key, so the value may hold more of them. With `convert` set, the value is
// taken from UTF-8 to `codePage` and held to kDescriptionLimit bytes.
int getUTF8Desc(const char* text, CMAttribute& attribute, int convert, int codePage) {
    ZYN_TRACE_FN("getUTF8Desc");
    if (text == nullptr) return ZYN_TRACE_RESULT(0);
    const char* semicolon = std::strchr(text, ';');
    if (semicolon == nullptr) return ZYN_TRACE_RESULT(0);
    std::size_t digits = static_cast<std::size_t>(semicolon - text);
    bool numeric = digits > 0 && digits <= kMaxKeyDigits;
    for (const char* p = text; numeric && p < semicolon; ++p) {
        if (*p < '0' || *p > '9') numeric = false;
    }
    if (!numeric) {
        ZYN_TRACE_IF(VOK1_ERROR, "The String contain invalid number");
        if (ZYN_TRACE_ON(VOK1_DUMP)) SnapHex(text, static_cast<int>(std::strlen(text)), "Desc");
        return ZYN_TRACE_RESULT(0);
    }
    char converted[64];
    if (ConvertStringToUTF8(1, converted, sizeof converted, text, static_cast<int>(digits), 0) !=
        0) {
        return ZYN_TRACE_RESULT(0);
    }
    long long key = std::strtoll(converted, nullptr, 10);
    // Ten digits can exceed the key's range: 2147483648 passes the digit count and is refused
    // here. A long long holds any ten-digit number, so the comparison is exact.
    if (key > INT32_MAX) {
        ZYN_TRACE_IF(VOK1_ERROR, "The String contain invalid number");
        return ZYN_TRACE_RESULT(0);
    }

    // Build the result aside, so that a failed conversion leaves the attribute as it was.
    CMAttribute parsed{CMAttributeKey(static_cast<int>(key))};
    parsed.setValue(semicolon + 1);
    if (convert && !translateAttrValue(&parsed, 0, codePage, 1)) return ZYN_TRACE_RESULT(0);
    attribute = parsed;
    return ZYN_TRACE_RESULT(1);
}

// The key order of getUTF8DescAttrID decides which attribute is returned when the set holds
// several. With `remove` set, it is taken out of the set and still returned; nothing here deletes
// it.
CMAttribute* findDescAttr(CMAttributeSet* set, int remove) {
    if (set == nullptr) return nullptr;
    int count = 0;
    const int* keys = CMAttribute::getUTF8DescAttrID(count);
    for (int i = 0; i < count; ++i) {
        CMAttribute* found = set->findAttrKey(CMAttributeKey(keys[i]));
        if (found != nullptr) {
            if (remove) set->remove(found);
            return found;
        }
    }
    return nullptr;
}

int translateAttrValue(CMAttribute* attribute, int toUTF8, int codePage, int description) {
    ZYN_TRACE_FN("translateAttrValue");
    if (attribute == nullptr) return ZYN_TRACE_RESULT(0);
    char value[511];
    attribute->getValue(value, sizeof value, 0);
    if (value[0] == '\0') return ZYN_TRACE_RESULT(1);
    char result[512];
    if (ConvertStringToUTF8(toUTF8 ? 0 : 1, result, sizeof result, value,
                            static_cast<int>(std::strlen(value)), codePage) != 0) {
        return ZYN_TRACE_RESULT(0);
    }
    // The limit applies to the converted bytes, so a value that fits before conversion can still
    // be cut. characterCut gets the code page of the result and may keep fewer than 64 bytes to
    // avoid splitting a character.
    if (description && std::strlen(result) > kDescriptionLimit) {
        if (ZYN_TRACE_ON(VOK1_DUMP)) {
            SnapHex(result, static_cast<int>(std::strlen(result)),
                    "The DESCR is too long and is truncated to 64 bytes");
        }
        result[characterCut(result, kDescriptionLimit, toUTF8 ? kUTF8CodePage : codePage)] = '\0';
    }
    // The old value goes only after the conversion has succeeded, so a failure leaves the
    // attribute unchanged.
    attribute->clearValues();
    attribute->setValue(result);
    return ZYN_TRACE_RESULT(1);
}

// ---- CCSID list --------------------------------------------------------------------------

void insertCodedCharSetId(const RWCString* systemName, int ccsid) {
    ZYN_TRACE_FN("insertCodedCharSetId");
    if (systemName == nullptr) return;
    std::string name(systemName->data(), systemName->length());
    std::lock_guard<std::mutex> lock(ccsidMutex());
    for (const CcsidEntry& e : ccsidList()) {
        // The first CCSID recorded for a name stays; a later call with another value changes
        // nothing.
        if (e.name == name) return;
    }
    ccsidList().push_back({name, ccsid});
    ZYN_TRACE_IF(VOK1_TABLE, "Inserting CCSID!! Managed System is = %s. Its CCSID is = %d\n",
                 name.c_str(), ccsid);
}

// Returns 0 for a null or unlisted name; names are compared byte for byte.
int findCodedCharSetId(const RWCString* systemName) {
    if (systemName == nullptr) return 0;
    std::string name(systemName->data(), systemName->length());
    std::lock_guard<std::mutex> lock(ccsidMutex());
    for (const CcsidEntry& e : ccsidList()) {
        if (e.name == name) return e.ccsid;
    }
    return 0;
}

// ---- escape sequences and padding --------------------------------------------------------

const char* searchSpecString(const char* text, int& row) {
    row = -1;
    if (text == nullptr) return nullptr;
    const char* best = nullptr;
    for (int i = 0; i < 3; ++i) {
        const char* p = std::strstr(text, specTbl[i].sequence);
        // Keeps the earliest match, so that replaceSpecString can work from left to right without
        // passing one over.
        if (p != nullptr && (best == nullptr || p < best)) {
            best = p;
            row = i;
        }
    }
    return best;
}

// Returns null when there is nothing to replace; otherwise the caller owns the result and must
// release it with delete[].
char* replaceSpecString(const char* text) {
    if (text == nullptr || text[0] == '\0') return nullptr;
    int row = -1;
    const char* found = searchSpecString(text, row);
    if (found == nullptr) return nullptr;
    std::size_t length = std::strlen(text);
    // Each replacement turns six bytes into one, so the result cannot outgrow the source. The
    // zeroed array also terminates the text for the early return in the loop.
    char* out = new char[length + 1]();
    char* w = out;
    const char* from = text;
    while (found != nullptr) {
        std::memcpy(w, from, static_cast<std::size_t>(found - from));
        w += found - from;
        *w++ = specTbl[row].character;
        from = found + kSpecLength;
        if (*from == '\0') return out;
        found = searchSpecString(from, row);
    }
    std::strcpy(w, from);
    return out;
}

// Copies at most `size` - 1 bytes and leaves out the one character after each '}': "a}bc" becomes
// "a}c". Returns the position of the NUL it wrote, not the start of the target.
char* StrCopySpecString(char* target, const char* source, int size, int /*unused*/) {
    if (target == nullptr || size <= 0) return target;
    char* w = target;
    int left = size - 1;
    const char* s = source != nullptr ? source : "";
    while (*s != '\0' && left > 0) {
        char c = *s++;
        *w++ = c;
        --left;
        if (c == '}') {
            if (*s == '\0') break;  // a closing '}' has nothing after it to skip
            ++s;
        }
    }
    *w = '\0';
    return w;
}

// Fills exactly `width` bytes and adds no NUL: "ab" with width 5 becomes "ab" and three blanks,
// and a null source gives all blanks.
void UTF8StrNCopy(char* target, const char* source, int width) {
    if (target == nullptr || width <= 0) return;
    std::size_t n = source != nullptr ? strnlen(source, static_cast<std::size_t>(width)) : 0;
    if (n > 0) std::memcpy(target, source, n);
    std::memset(target + n, ' ', static_cast<std::size_t>(width) - n);
}

// Blanks everything from the first NUL up to `width`, so the buffer must hold at least `width`
// bytes and has no terminator among them afterwards.
void UTF8FillTail(char* text, int width) {
    if (text == nullptr || width <= 0) return;
    std::size_t n = strnlen(text, static_cast<std::size_t>(width));
    std::memset(text + n, ' ', static_cast<std::size_t>(width) - n);
}

// Accepts a text whose bytes all belong to the set that the codes 0 to 127 convert to in code page
// 1047.
int isValidEBCDICEnglishString(const char* text) {
    static std::mutex buildMutex;
    static bool built = false;
    static bool member[256] = {};
    bool ready;
    {
        // Every call takes the lock, so a thread that finds `built` set also sees the finished
        // table, which is only read from then on. A failed conversion leaves `built` false and the
        // next call tries again.
        std::lock_guard<std::mutex> lock(buildMutex);
        if (!built) {
            char source[128];
            for (int i = 0; i < 128; ++i) source[i] = static_cast<char>(i);
            char table[129];
            if (ConvertStringToUTF8(1, table, sizeof table, source, 128, 1047) == 0) {
                for (int i = 0; i < 128; ++i) member[static_cast<unsigned char>(table[i])] = true;
                built = true;
            }
        }
        ready = built;
    }
    if (text == nullptr) return 0;
    // Without a table no byte is known: only the empty text passes.
    if (!ready) return text[0] == '\0' ? 1 : 0;
    for (const char* p = text; *p != '\0'; ++p) {
        if (!member[static_cast<unsigned char>(*p)]) return 0;
    }
    return 1;
}
