/*
 * Converts message data in place: integers by reversing their bytes, text by looking each byte up
 * in one EBCDIC-to-ASCII table. The table is computed at compile time in kTable and copied into
 * the exported TranTable. Each conversion first tests the encoding or character set and leaves the
 * data alone when it does not apply. Nothing marks data as converted, so a second call on the same
 * data converts it again.
 */
#include "PCFTranslate.h"

#include <array>

#include "ZVConstants.h"

const long EBCDICCharSetIds[10] = {37, 273, 277, 278, 280, 284, 285, 297, 500, 871};

namespace {

// Fills the table with blanks and keeps NUL as NUL, then overwrites the listed codes, so an
// unlisted byte becomes a blank.
constexpr std::array<unsigned char, 256> makeTable() {
    std::array<unsigned char, 256> t{};
    for (auto& b : t) b = 0x20;
    t[0x00] = 0x00;
    auto run = [&t](int from, int to, unsigned char first) {
        for (int b = from; b <= to; ++b) t[b] = static_cast<unsigned char>(first + (b - from));
    };
    auto list = [&t](int from, std::initializer_list<unsigned char> ascii) {
        for (unsigned char a : ascii) t[from++] = a;
    };
    list(0x4B, {0x2E, 0x3C, 0x28, 0x2B, 0x7C, 0x26});
    list(0x5A, {0x21, 0x24, 0x2A, 0x29, 0x3B});
    list(0x60, {0x2D, 0x2F});
    list(0x6B, {0x2C, 0x25, 0x5F, 0x3E, 0x3F});
    list(0x79, {0x27, 0x3A, 0x23, 0x40, 0x27, 0x3D, 0x22});
    // The letters lie in three blocks with gaps between them, so each block needs its own run:
    // 0x91 gives 'j' and 0x99 gives 'r'.
    run(0x81, 0x89, 'a');
    run(0x91, 0x99, 'j');
    t[0xA1] = 0x7E;
    run(0xA2, 0xA9, 's');
    t[0xC0] = 0x7B;
    run(0xC1, 0xC9, 'A');
    t[0xD0] = 0x7D;
    run(0xD1, 0xD9, 'J');
    t[0xE0] = 0x5C;
    run(0xE2, 0xE9, 'S');
    run(0xF0, 0xF9, '0');
    return t;
}

constexpr std::array<unsigned char, 256> kTable = makeTable();

// Encoding 273 (0x111) has integer part 1 and is reversed; 546 (0x222) has part 2 and is not.
bool reverses(long encoding) {
    long part = encoding & ZVENC_INTEGER_MASK;
    return part != 0 && part != ZVENC_INTEGER_REVERSED;
}

std::uint32_t swap32(std::uint32_t v) {
    return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}

}  // namespace

const unsigned char TranTable[256] = {
#define ROW(b) kTable[b], kTable[b + 1], kTable[b + 2], kTable[b + 3]
#define ROW16(b) ROW(b), ROW(b + 4), ROW(b + 8), ROW(b + 12)
    ROW16(0x00), ROW16(0x10), ROW16(0x20), ROW16(0x30), ROW16(0x40), ROW16(0x50),
    ROW16(0x60), ROW16(0x70), ROW16(0x80), ROW16(0x90), ROW16(0xA0), ROW16(0xB0),
    ROW16(0xC0), ROW16(0xD0), ROW16(0xE0), ROW16(0xF0),
#undef ROW16
#undef ROW
};

void Translate(std::int32_t& value, long encoding) {
    if (reverses(encoding))
        value = static_cast<std::int32_t>(swap32(static_cast<std::uint32_t>(value)));
}

// Only the low 32 bits are converted; the result is sign-extended back into the long.
void Translate(long& value, long encoding) {
    std::int32_t v = static_cast<std::int32_t>(value);
    Translate(v, encoding);
    value = v;
}

bool IsEBCDICCharSetId(long ccsid) {
    for (long id : EBCDICCharSetIds)
        if (id == ccsid) return true;
    return false;
}

void Translate(unsigned char* bytes, long length, long ccsid) {
    if (bytes == nullptr || length <= 0 || !IsEBCDICCharSetId(ccsid)) return;
    for (long i = 0; i < length; ++i) bytes[i] = kTable[bytes[i]];
}

void CopyString(char* target, const char* source, int targetSize, int sourceLength) {
    if (target == nullptr || targetSize <= 0) return;
    int n = 0;
    if (source != nullptr) {
        // One place is kept for the terminator: with a target size of 4, "ABCDE" gives "ABC". A
        // leading blank gives an empty string.
        while (n < sourceLength && n < targetSize - 1 && source[n] != '\0' && source[n] != ' ') {
            target[n] = source[n];
            ++n;
        }
    }
    target[n] = '\0';
}
