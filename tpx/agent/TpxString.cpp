/*
 * Builds, edits and compares short texts held in one heap buffer with a separate length.
 * Construction, assignment and concatenation go through a pair of private routines that fill a
 * fresh buffer completely before the old one is freed, so a source inside the string's own buffer
 * stays readable. Erasing, overwriting and blank removal work in place and never allocate. Memory
 * shortage throws nothing: a failed assignment leaves the string cleared, a failed append leaves
 * it as it was. A null buffer goes with length 0, and the comparisons treat it like "".
 */
#include "TpxString.h"

#include <cctype>
#include <cstring>
#include <new>

namespace {
unsigned textLength(const char* text) {
    return text != nullptr ? static_cast<unsigned>(std::strlen(text)) : 0;
}
}  // namespace

TpxString::TpxString(const char* text) {
    assign(text, textLength(text));
}

// A cleared source is not copied, so the new string keeps its null buffer; going through assign
// would turn it into "", for which empty() is false.
TpxString::TpxString(const TpxString& other) {
    if (!other.empty()) assign(other.m_buffer, other.m_length);
}

TpxString::~TpxString() {
    delete[] m_buffer;
}

// The buffer must be null or come from new[], since it is deleted first. Zeroing gives the callers
// their terminator: they ask for one byte more than they fill.
int TpxString::initBuf(char*& buffer, unsigned size) {
    delete[] buffer;
    buffer = new (std::nothrow) char[size];
    if (buffer == nullptr) return 0;
    std::memset(buffer, 0, size);
    return 1;
}

void TpxString::assign(const char* text, unsigned length) {
    char* fresh = nullptr;
    if (initBuf(fresh, length + 1) == 0) {
        clear();
        return;
    }
    if (length > 0) std::memcpy(fresh, text, length);
    delete[] m_buffer;
    m_buffer = fresh;
    m_length = length;
}

// Appending nothing to a cleared string still allocates one byte, so the result is "" and no
// longer empty().
void TpxString::append(const char* text, unsigned length) {
    char* fresh = nullptr;
    if (initBuf(fresh, m_length + length + 1) == 0) return;
    // The length tests keep memcpy away from the null buffer of a cleared string.
    if (m_length > 0) std::memcpy(fresh, m_buffer, m_length);
    if (length > 0) std::memcpy(fresh + m_length, text, length);
    delete[] m_buffer;
    m_buffer = fresh;
    m_length += length;
}

TpxString& TpxString::operator=(const TpxString& other) {
    if (this == &other) return *this;
    if (other.empty()) {
        clear();
    } else {
        assign(other.m_buffer, other.m_length);
    }
    return *this;
}

TpxString& TpxString::operator=(const char* text) {
    if (text == m_buffer && text != nullptr) return *this;
    assign(text, textLength(text));
    return *this;
}

TpxString TpxString::operator+(const TpxString& other) const {
    TpxString result(*this);
    result += other;
    return result;
}

TpxString TpxString::operator+(const char* text) const {
    TpxString result(*this);
    result += text;
    return result;
}

TpxString& TpxString::operator+=(const TpxString& other) {
    if (&other == this) {
        TpxString copy(other);
        append(copy.m_buffer, copy.m_length);
    } else {
        append(other.m_buffer, other.m_length);
    }
    return *this;
}

TpxString& TpxString::operator+=(const char* text) {
    TpxString copy(text);  // text may point into this string
    append(copy.m_buffer, copy.m_length);
    return *this;
}

bool TpxString::operator==(const TpxString& other) const {
    return *this == (other.m_buffer != nullptr ? other.m_buffer : "");
}

bool TpxString::operator==(const char* text) const {
    return std::strcmp(m_buffer != nullptr ? m_buffer : "", text != nullptr ? text : "") == 0;
}

char TpxString::operator[](unsigned i) const {
    return i < m_length ? m_buffer[i] : '\0';
}

unsigned TpxString::find(const char* text, unsigned from) const {
    // from equal to the length is allowed: the search then starts at the terminator, where just an
    // empty text matches.
    if (empty() || text == nullptr || from > m_length) return npos;
    const char* hit = std::strstr(m_buffer + from, text);
    return hit != nullptr ? static_cast<unsigned>(hit - m_buffer) : npos;
}

void TpxString::replace(unsigned pos, unsigned n, const char* text) {
    if (empty() || text == nullptr) return;
    // Written as a subtraction because pos + n could wrap around; pos is known to be within the
    // length by then.
    if (pos > m_length || n > m_length - pos) return;
    if (std::strlen(text) < n) return;
    std::memmove(m_buffer + pos, text, n);
}

void TpxString::erase(unsigned pos, unsigned n) {
    if (empty() || pos >= m_length) return;
    if (n > m_length - pos) n = m_length - pos;
    // The extra byte moves the terminator along. Erasing 2 at 1 in "abcdef" moves 6 - 1 - 2 + 1 =
    // 4 bytes ("def" and its NUL), giving "adef".
    std::memmove(m_buffer + pos, m_buffer + pos + n, m_length - pos - n + 1);
    m_length -= n;
}

TpxString TpxString::substr(unsigned pos, unsigned n) const {
    // A cleared string has length 0, so any n above 0 is turned away here and the null buffer is
    // not used below.
    if (n == 0 || pos > m_length || n > m_length - pos) return TpxString("");
    TpxString result;
    result.assign(m_buffer + pos, n);
    return result;
}

void TpxString::clear() {
    delete[] m_buffer;
    m_buffer = nullptr;
    m_length = 0;
}

// Compacts in place: n is the write position and cannot pass i. "a = b" becomes "a=b" with length
// 3; TABs stay, and a string of blanks becomes "", not a cleared one.
void TpxString::removeAllSpace() {
    if (empty()) return;
    unsigned n = 0;
    for (unsigned i = 0; i < m_length; ++i) {
        if (m_buffer[i] != ' ') m_buffer[n++] = m_buffer[i];
    }
    m_buffer[n] = '\0';
    m_length = n;
}

// This is no prefix test: after n equal characters, position n still decides. ("abc", "AB", 2)
// gives 'C' - 0 = 67, while ("ab", "AB", 2) gives 0. Reading position n stays within both texts,
// since a NUL earlier on would have ended the loop.
int TpxString::strincmp(const char* a, const char* b, int n) {
    if (a == nullptr) a = "";
    if (b == nullptr) b = "";
    if (n < 0) n = 0;
    int i = 0;
    for (; i < n; ++i) {
        // toupper is defined for unsigned char values and EOF, so a plain negative char must be
        // converted first.
        int ca = std::toupper(static_cast<unsigned char>(a[i]));
        int cb = std::toupper(static_cast<unsigned char>(b[i]));
        if (ca != cb || ca == 0) return ca - cb;
    }
    return std::toupper(static_cast<unsigned char>(a[i])) -
           std::toupper(static_cast<unsigned char>(b[i]));
}
