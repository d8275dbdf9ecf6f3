/*
 * Edits, searches, compares and case-folds the bytes of one std::string, and hands out windows
 * that read and write that string in place. Text given as a char pointer goes through viewOf, so
 * null mostly counts as empty text. Pattern searches end in findBytes and ordering in
 * compareBytes, which share fold for their case rule. Inserting at a position and removing or
 * replacing a range of n bytes all pass through the four-argument replace, where the range is
 * checked. A window holds a string pointer and offsets, not bytes, so edits made elsewhere do not
 * move it.
 */
#include "RWCString.h"

#include <cstdint>
#include <cstring>
#include <istream>
#include <ostream>

namespace {

// Takes an unsigned byte so that values above 0x7F pass through unchanged and compare as large,
// not negative.
inline unsigned char fold(unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

// The common prefix decides first and the length only breaks a tie: "ab" against "abc" matches for
// n = 2 bytes and then gives -1. The case mode can turn the order round: "Z" is below "a" when
// exact, but above it when folded.
int compareBytes(std::string_view a, std::string_view b, RWCString::caseCompare cmp) {
    std::size_t n = a.size() < b.size() ? a.size() : b.size();
    if (cmp == RWCString::exact) {
        // The view of a null text has a null data pointer, which must not reach memcmp, so n == 0
        // is answered here.
        int r = n == 0 ? 0 : std::memcmp(a.data(), b.data(), n);
        if (r != 0) return r < 0 ? -1 : 1;
    } else {
        for (std::size_t i = 0; i < n; ++i) {
            unsigned char x = fold(static_cast<unsigned char>(a[i]));
            unsigned char y = fold(static_cast<unsigned char>(b[i]));
            if (x != y) return x < y ? -1 : 1;
        }
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

std::size_t findBytes(std::string_view text, std::string_view pattern, std::size_t start,
                      RWCString::caseCompare cmp) {
    // Testing start first keeps the subtraction from wrapping. With 5 bytes of text, a 3-byte
    // pattern and start 3, only 2 bytes remain, so there is no match. An empty pattern passes and
    // matches at start itself, even at the very end.
    if (start > text.size() || pattern.size() > text.size() - start) return RW_NPOS;
    if (cmp == RWCString::exact) {
        std::size_t pos = text.find(pattern, start);
        return pos == std::string_view::npos ? RW_NPOS : pos;
    }
    // Cannot wrap, because the check above proved that the pattern fits. This bound also keeps
    // text[i + k] inside the text.
    std::size_t lastStart = text.size() - pattern.size();
    for (std::size_t i = start; i <= lastStart; ++i) {
        std::size_t k = 0;
        while (k < pattern.size() && fold(static_cast<unsigned char>(text[i + k])) ==
                                         fold(static_cast<unsigned char>(pattern[k]))) {
            ++k;
        }
        if (k == pattern.size()) return i;
    }
    return RW_NPOS;
}

// A string_view must not be built from a null pointer; the empty view makes null and "" behave
// alike. The length stops at the first NUL.
std::string_view viewOf(const char* text) {
    return text != nullptr ? std::string_view(text) : std::string_view();
}

}  // namespace

// ---- RWCSubString ----

const char* RWCSubString::data() const {
    return isNull() ? nullptr : string_->s_.data() + start_;
}

std::string_view RWCSubString::view() const {
    return isNull() ? std::string_view() : std::string_view(string_->s_.data() + start_, length_);
}

// A null substring has length 0, so every index fails here before its start is used.
char RWCSubString::operator[](std::size_t i) const {
    if (i >= length_) {
        rwkit::reportError("RWCSubString: index out of range");
        return '\0';
    }
    return string_->s_[start_ + i];
}

// On "abcdef" the window (1, 2) assigned "XYZ" gives "aXYZdef" and becomes (1, 3).
void RWCSubString::assign(std::string_view text) {
    if (isNull()) return;
    // std::string::replace copes with a text that lies inside the string itself.
    rwkit::guardAlloc([&] { string_->s_.replace(start_, length_, text.data(), text.size()); });
    // The window follows its new text, so a second assignment replaces all of it. Other windows
    // into the same string keep their old offsets.
    length_ = text.size();
}

RWCSubString& RWCSubString::operator=(const char* text) {
    assign(viewOf(text));
    return *this;
}

RWCSubString& RWCSubString::operator=(const RWCString& text) {
    assign(text.view());
    return *this;
}

void RWCSubString::toLower() {
    // The null test is part of the loop condition, so a null window ends the loop before the
    // string is touched.
    for (std::size_t i = 0; !isNull() && i < length_; ++i) {
        char& c = string_->s_[start_ + i];
        c = static_cast<char>(fold(static_cast<unsigned char>(c)));
    }
}

void RWCSubString::toUpper() {
    for (std::size_t i = 0; !isNull() && i < length_; ++i) {
        char& c = string_->s_[start_ + i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
}

// ---- RWCString ----

RWCString& RWCString::operator=(const char* text) {
    rwkit::guardAlloc([&] { s_.assign(viewOf(text)); });
    return *this;
}

RWCString& RWCString::operator=(const RWCSubString& sub) {
    // The view points into s_ itself, so the bytes are copied out before s_ gives up its old
    // contents.
    if (sub.string_ == this) {
        std::string part(sub.view());
        s_.swap(part);
    } else {
        rwkit::guardAlloc([&] { s_.assign(sub.view()); });
    }
    return *this;
}

char RWCString::at(std::size_t i) const {
    if (i >= s_.size()) {
        rwkit::reportError("RWCString: index out of range");
        return '\0';
    }
    return s_[i];
}

// A reference needs a real byte behind it, so a bad index is fatal here, while the const version
// can return NUL. A negative int index arrives as a huge size_t and fails the same check.
char& RWCString::at(std::size_t i) {
    if (i >= s_.size()) rwkit::fatalError("RWCString: index out of range");
    return s_[i];
}

// Serves both call operators, hence the const_cast; the const one returns a const window, on which
// assignment does not compile. A start equal to the length with length 0 is valid and gives an
// empty window that is not null.
RWCSubString RWCString::window(std::size_t start, std::size_t length) const {
    auto* self = const_cast<RWCString*>(this);
    if (start > s_.size() || length > s_.size() - start) {
        rwkit::reportError("RWCString: substring out of range");
        return RWCSubString(self, RW_NPOS, 0);
    }
    return RWCSubString(self, start, length);
}

RWCSubString RWCString::operator()(std::size_t start, std::size_t length) {
    return window(start, length);
}

const RWCSubString RWCString::operator()(std::size_t start, std::size_t length) const {
    return window(start, length);
}

// Changes only the reserved room, never the contents. The result may be larger than n.
std::size_t RWCString::capacity(std::size_t n) {
    rwkit::guardAlloc([&] { s_.reserve(n); });
    return s_.capacity();
}

void RWCString::resize(std::size_t n) {
    rwkit::guardAlloc([&] { s_.resize(n, ' '); });
}

RWCString& RWCString::append(const char* text) {
    return append(text, viewOf(text).size());
}

RWCString& RWCString::append(const char* text, std::size_t length) {
    if (text != nullptr && length > 0) rwkit::guardAlloc([&] { s_.append(text, length); });
    return *this;
}

// A length beyond the text is cut to the text's length and is no error, unlike a bad position in
// replace.
RWCString& RWCString::append(const RWCString& text, std::size_t length) {
    if (length > text.length()) length = text.length();
    return append(text.data(), length);
}

RWCString& RWCString::append(char c, std::size_t count) {
    rwkit::guardAlloc([&] { s_.append(count, c); });
    return *this;
}

RWCString& RWCString::prepend(const char* text) {
    return prepend(text, viewOf(text).size());
}

RWCString& RWCString::prepend(const char* text, std::size_t length) {
    if (text != nullptr && length > 0) {
        rwkit::guardAlloc([&] { s_.insert(0, text, length); });
    }
    return *this;
}

RWCString& RWCString::prepend(char c, std::size_t count) {
    rwkit::guardAlloc([&] { s_.insert(0, count, c); });
    return *this;
}

// Replacing zero bytes is an insertion, so pos may equal the length, which appends.
RWCString& RWCString::insert(std::size_t pos, const char* text) {
    return replace(pos, 0, text);
}

RWCString& RWCString::insert(std::size_t pos, const RWCString& text) {
    return replace(pos, 0, text);
}

RWCString& RWCString::remove(std::size_t pos) {
    if (pos > s_.size()) {
        rwkit::reportError("RWCString: position out of range");
        return *this;
    }
    // A pos equal to the length is allowed and erases nothing.
    s_.erase(pos);
    return *this;
}

// Null text with length 0 leaves only the erasing half of replace.
RWCString& RWCString::remove(std::size_t pos, std::size_t n) {
    return replace(pos, n, nullptr, 0);
}

RWCString& RWCString::replace(std::size_t pos, std::size_t n, const char* text) {
    return replace(pos, n, text, viewOf(text).size());
}

RWCString& RWCString::replace(std::size_t pos, std::size_t n, const RWCString& text) {
    return replace(pos, n, text.data(), text.length());
}

RWCString& RWCString::replace(std::size_t pos, std::size_t n, const char* text,
                              std::size_t length) {
    // A count that runs past the end is refused, not shortened as std::string would do: with 5
    // bytes, pos 3 and n 3 is reported and the string stays as it was.
    if (pos > s_.size() || n > s_.size() - pos) {
        rwkit::reportError("RWCString: position out of range");
        return *this;
    }
    // Null text inserts nothing whatever length was passed, but the n bytes are still removed.
    if (text == nullptr) length = 0;
    // std::string::replace copes with a text that lies inside this string.
    rwkit::guardAlloc([&] { s_.replace(pos, n, text != nullptr ? text : "", length); });
    return *this;
}

std::size_t RWCString::index(const char* pattern, std::size_t start, caseCompare cmp) const {
    return findBytes(s_, viewOf(pattern), start, cmp);
}

std::size_t RWCString::index(const RWCString& pattern, std::size_t start, caseCompare cmp) const {
    return findBytes(s_, pattern.view(), start, cmp);
}

std::size_t RWCString::index(char c, std::size_t start) const {
    std::size_t pos = s_.find(c, start);
    return pos == std::string::npos ? RW_NPOS : pos;
}

std::size_t RWCString::first(char c) const {
    return index(c, 0);
}

std::size_t RWCString::last(char c) const {
    std::size_t pos = s_.rfind(c);
    return pos == std::string::npos ? RW_NPOS : pos;
}

bool RWCString::contains(const char* pattern, caseCompare cmp) const {
    return index(pattern, 0, cmp) != RW_NPOS;
}

bool RWCString::contains(const RWCString& pattern, caseCompare cmp) const {
    return index(pattern, 0, cmp) != RW_NPOS;
}

// Folding maps one byte to one byte, so the match is as long as the pattern in either case mode.
// An empty pattern found at start gives an empty window, which isNull() tells apart from no match.
RWCSubString RWCString::find(const char* pattern, std::size_t start, caseCompare cmp) const {
    auto* self = const_cast<RWCString*>(this);
    std::string_view p = viewOf(pattern);
    std::size_t pos = findBytes(s_, p, start, cmp);
    if (pos == RW_NPOS) return RWCSubString(self, RW_NPOS, 0);
    return RWCSubString(self, pos, p.size());
}

RWCSubString RWCString::subString(const char* pattern, std::size_t start, caseCompare cmp) {
    return find(pattern, start, cmp);
}

const RWCSubString RWCString::subString(const char* pattern, std::size_t start,
                                        caseCompare cmp) const {
    return find(pattern, start, cmp);
}

std::size_t RWCString::occurrencesOf(char c) const {
    std::size_t n = 0;
    for (char x : s_) n += x == c ? 1 : 0;
    return n;
}

// The bits of how choose the ends, and both sets the two of them. For "  ab " and blanks, begin
// stops at 2 and end at 4, giving the window (2, 2). When every byte is c the two ends meet, and
// the window is empty but not null.
RWCSubString RWCString::stripWindow(stripType how, char c) const {
    std::size_t begin = 0;
    std::size_t end = s_.size();
    if (how & leading) {
        while (begin < end && s_[begin] == c) ++begin;
    }
    if (how & trailing) {
        while (end > begin && s_[end - 1] == c) --end;
    }
    return RWCSubString(const_cast<RWCString*>(this), begin, end - begin);
}

RWCSubString RWCString::strip(stripType how, char c) {
    return stripWindow(how, c);
}

const RWCSubString RWCString::strip(stripType how, char c) const {
    return stripWindow(how, c);
}

void RWCString::toLower() {
    for (char& c : s_) c = static_cast<char>(fold(static_cast<unsigned char>(c)));
}

void RWCString::toUpper() {
    for (char& c : s_) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
}

int RWCString::compareTo(const char* text, caseCompare cmp) const {
    return compareBytes(s_, viewOf(text), cmp);
}

int RWCString::compareTo(const RWCString& text, caseCompare cmp) const {
    return compareBytes(s_, text.s_, cmp);
}

bool RWCString::isAscii() const {
    for (char c : s_) {
        if (static_cast<unsigned char>(c) > 0x7F) return false;
    }
    return true;
}

// Strings that are equal under cmp hash alike only if the same cmp is used for hashing, since
// folding happens before the byte is mixed in.
unsigned RWCString::hash(caseCompare cmp) const {
    // FNV-1a over the bytes.
    std::uint32_t h = 2166136261u;
    for (char c : s_) {
        unsigned char b = static_cast<unsigned char>(c);
        if (cmp == ignoreCase) b = fold(b);
        // The unsigned product wraps modulo 2^32, which the hash relies on.
        h = (h ^ b) * 16777619u;
    }
    return h;
}

std::istream& RWCString::readLine(std::istream& in, bool skipWhite) {
    // std::ws also eats newlines, so blank lines before the text are skipped too.
    if (skipWhite) in >> std::ws;
    std::string line;
    std::getline(in, line);
    // The swap happens even when the read fails, so the old contents are gone and the string is
    // empty at end of input.
    s_.swap(line);
    return in;
}

bool operator==(const RWCString& a, const RWCString& b) {
    return a.view() == b.view();
}

// The view of b ends at its first NUL, so a string with a NUL inside never equals a char pointer.
bool operator==(const RWCString& a, const char* b) {
    return a.view() == viewOf(b);
}

// A null substring views as empty and so equals "" and a null pointer; use isNull() to test for
// "not found".
bool operator==(const RWCSubString& a, const char* b) {
    return a.view() == viewOf(b);
}

bool operator==(const RWCSubString& a, const RWCString& b) {
    return a.view() == b.view();
}

bool operator==(const RWCSubString& a, const RWCSubString& b) {
    return a.view() == b.view();
}

RWCString operator+(const RWCString& a, const RWCString& b) {
    RWCString r;
    // Reserving the total first lets both appends run without growing the buffer again.
    r.capacity(a.length() + b.length());
    r.append(a).append(b);
    return r;
}

RWCString operator+(const RWCString& a, const char* b) {
    std::string_view v = viewOf(b);
    RWCString r;
    r.capacity(a.length() + v.size());
    r.append(a).append(v.data(), v.size());
    return r;
}

RWCString operator+(const char* a, const RWCString& b) {
    std::string_view v = viewOf(a);
    RWCString r;
    r.capacity(v.size() + b.length());
    r.append(v.data(), v.size()).append(b);
    return r;
}

RWCString toLower(const RWCString& s) {
    RWCString r(s);
    r.toLower();
    return r;
}

RWCString toUpper(const RWCString& s) {
    RWCString r(s);
    r.toUpper();
    return r;
}

std::ostream& operator<<(std::ostream& out, const RWCString& s) {
    // Writing the view, not the char pointer, keeps bytes after an embedded NUL.
    return out << s.view();
}

std::ostream& operator<<(std::ostream& out, const RWCSubString& s) {
    return out << s.view();
}
