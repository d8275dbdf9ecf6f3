// RWCString: the kit's byte string, and RWCSubString, a window (start, length) into one.
//
// A string owns its bytes; NUL bytes may stand inside it and data() is always NUL-terminated
// behind the last byte. Positions are byte offsets, RW_NPOS meaning "none". Case-insensitive
// operations fold ASCII letters only, whatever the locale.
//
// A substring refers to the string it came from: it is valid while that string lives and is
// not changed by other means. The null substring (no start, length 0) stands for "not found".
// Bad positions are kit errors (RWxmsg.h). One thread at a time per string.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <string>
#include <string_view>

#include "RWDefs.h"
#include "RWxmsg.h"

class RWCString;

class RWCSubString {
  public:
    RWCSubString(const RWCSubString&) = default;

    std::size_t start() const { return start_; }
    std::size_t length() const { return length_; }
    bool isNull() const { return start_ == RW_NPOS; }
    // The first byte of the window (not NUL-terminated at the window's end); null when null.
    const char* data() const;
    std::string_view view() const;

    char operator[](std::size_t i) const;
    char operator()(std::size_t i) const { return (*this)[i]; }

    // Replace the window's bytes in the string with the text; a null substring changes
    // nothing.
    RWCSubString& operator=(const char* text);
    RWCSubString& operator=(const RWCString& text);
    // Copying a substring copies the window, not the bytes, so that a loop such as
    // "for (t = next(); !t.isNull(); t = next())" never writes into the string. To copy the
    // bytes, assign RWCString(other).
    RWCSubString& operator=(const RWCSubString& other) = default;

    void toLower();
    void toUpper();

  private:
    friend class RWCString;
    friend class RWCTokenizer;
    RWCSubString(RWCString* string, std::size_t start, std::size_t length)
        : string_(string), start_(start), length_(length) {}
    void assign(std::string_view text);

    RWCString* string_;
    std::size_t start_;
    std::size_t length_;
};

class RWCString {
  public:
    enum caseCompare { exact, ignoreCase };
    enum stripType { leading = 0x1, trailing = 0x2, both = 0x3 };

    RWCString() = default;
    RWCString(const char* text)  // NOLINT: implicit
        : s_(rwkit::guardAlloc([&] { return std::string(text != nullptr ? text : ""); })) {}
    RWCString(const char* text, std::size_t length)
        : s_(rwkit::guardAlloc(
              [&] { return text != nullptr ? std::string(text, length) : std::string(); })) {}
    RWCString(char c, std::size_t count)
        : s_(rwkit::guardAlloc([&] { return std::string(count, c); })) {}
    RWCString(const RWCSubString& sub)  // NOLINT: implicit
        : s_(rwkit::guardAlloc([&] { return std::string(sub.view()); })) {}
    RWCString(const RWCString& other) : s_(rwkit::guardAlloc([&] { return other.s_; })) {}
    RWCString(RWCString&&) noexcept = default;
    ~RWCString() = default;

    RWCString& operator=(const RWCString& other) {
        if (this != &other) rwkit::guardAlloc([&] { s_ = other.s_; });
        return *this;
    }
    RWCString& operator=(RWCString&&) noexcept = default;
    RWCString& operator=(const char* text);
    RWCString& operator=(const RWCSubString& sub);

    // Access.
    const char* data() const { return s_.c_str(); }
    operator const char*() const { return s_.c_str(); }  // NOLINT: implicit, as callers expect
    std::size_t length() const { return s_.size(); }
    bool isNull() const { return s_.empty(); }
    std::string_view view() const { return s_; }
    const std::string& str() const { return s_; }

    // Index access is checked; a bad index is a kit error.
    char operator[](int i) const { return at(static_cast<std::size_t>(i)); }
    char operator[](unsigned i) const { return at(i); }
    char operator[](long i) const { return at(static_cast<std::size_t>(i)); }
    char operator[](unsigned long i) const { return at(i); }
    char& operator[](int i) { return at(static_cast<std::size_t>(i)); }
    char& operator[](unsigned i) { return at(i); }
    char& operator[](long i) { return at(static_cast<std::size_t>(i)); }
    char& operator[](unsigned long i) { return at(i); }
    char operator()(std::size_t i) const { return at(i); }
    char& operator()(std::size_t i) { return at(i); }

    // The window (start, length); start + length beyond the end is a kit error and gives
    // the null substring when the handler returns.
    RWCSubString operator()(std::size_t start, std::size_t length);
    const RWCSubString operator()(std::size_t start, std::size_t length) const;

    // Capacity.
    std::size_t capacity() const { return s_.capacity(); }
    std::size_t capacity(std::size_t n);
    // Cuts the string or pads it with blanks to n bytes.
    void resize(std::size_t n);

    // Appending and inserting.
    RWCString& operator+=(const char* text) { return append(text); }
    RWCString& operator+=(const RWCString& text) { return append(text); }
    RWCString& operator+=(char c) { return append(c); }
    RWCString& append(const char* text);
    RWCString& append(const char* text, std::size_t length);
    RWCString& append(const RWCString& text) { return append(text.data(), text.length()); }
    RWCString& append(const RWCString& text, std::size_t length);
    RWCString& append(char c, std::size_t count = 1);
    RWCString& prepend(const char* text);
    RWCString& prepend(const char* text, std::size_t length);
    RWCString& prepend(const RWCString& text) { return prepend(text.data(), text.length()); }
    RWCString& prepend(char c, std::size_t count = 1);
    // Inserts before position pos (0 to length()).
    RWCString& insert(std::size_t pos, const char* text);
    RWCString& insert(std::size_t pos, const RWCString& text);

    // Removing and replacing: removes n bytes from pos (or everything from pos on).
    RWCString& remove(std::size_t pos);
    RWCString& remove(std::size_t pos, std::size_t n);
    RWCString& replace(std::size_t pos, std::size_t n, const char* text);
    RWCString& replace(std::size_t pos, std::size_t n, const char* text, std::size_t length);
    RWCString& replace(std::size_t pos, std::size_t n, const RWCString& text);

    // Searching: the position of the first match at or after start, or RW_NPOS.
    std::size_t index(const char* pattern, std::size_t start = 0, caseCompare cmp = exact) const;
    std::size_t index(const RWCString& pattern, std::size_t start = 0,
                      caseCompare cmp = exact) const;
    std::size_t index(char c, std::size_t start = 0) const;
    // The position of the first or last occurrence of c, or RW_NPOS.
    std::size_t first(char c) const;
    std::size_t last(char c) const;
    bool contains(const char* pattern, caseCompare cmp = exact) const;
    bool contains(const RWCString& pattern, caseCompare cmp = exact) const;
    // The first match at or after start as a substring; the null substring when none.
    RWCSubString subString(const char* pattern, std::size_t start = 0, caseCompare cmp = exact);
    const RWCSubString subString(const char* pattern, std::size_t start = 0,
                                 caseCompare cmp = exact) const;
    std::size_t occurrencesOf(char c) const;

    // The string without the leading and/or trailing runs of c.
    RWCSubString strip(stripType how = trailing, char c = ' ');
    const RWCSubString strip(stripType how = trailing, char c = ' ') const;

    // Case, in place (ASCII letters only).
    void toLower();
    void toUpper();

    // Comparison: negative, 0 or positive as bytes compare (unsigned).
    int compareTo(const char* text, caseCompare cmp = exact) const;
    int compareTo(const RWCString& text, caseCompare cmp = exact) const;
    bool isAscii() const;
    unsigned hash(caseCompare cmp = exact) const;

    // Reads one line up to '\n' (not stored); leading white space is skipped first when
    // skipWhite is set. The stream fails when nothing at all could be read.
    std::istream& readLine(std::istream& in, bool skipWhite = true);

  private:
    friend class RWCSubString;
    char at(std::size_t i) const;
    char& at(std::size_t i);
    RWCSubString window(std::size_t start, std::size_t length) const;
    RWCSubString stripWindow(stripType how, char c) const;
    RWCSubString find(const char* pattern, std::size_t start, caseCompare cmp) const;

    std::string s_;
};

// Comparison operators (exact, bytewise unsigned).
bool operator==(const RWCString& a, const RWCString& b);
bool operator==(const RWCString& a, const char* b);
inline bool operator==(const char* a, const RWCString& b) {
    return b == a;
}
inline bool operator!=(const RWCString& a, const RWCString& b) {
    return !(a == b);
}
inline bool operator!=(const RWCString& a, const char* b) {
    return !(a == b);
}
inline bool operator!=(const char* a, const RWCString& b) {
    return !(b == a);
}
inline bool operator<(const RWCString& a, const RWCString& b) {
    return a.compareTo(b) < 0;
}
inline bool operator>(const RWCString& a, const RWCString& b) {
    return a.compareTo(b) > 0;
}
inline bool operator<=(const RWCString& a, const RWCString& b) {
    return a.compareTo(b) <= 0;
}
inline bool operator>=(const RWCString& a, const RWCString& b) {
    return a.compareTo(b) >= 0;
}
inline bool operator<(const RWCString& a, const char* b) {
    return a.compareTo(b) < 0;
}
inline bool operator>(const RWCString& a, const char* b) {
    return a.compareTo(b) > 0;
}
inline bool operator<=(const RWCString& a, const char* b) {
    return a.compareTo(b) <= 0;
}
inline bool operator>=(const RWCString& a, const char* b) {
    return a.compareTo(b) >= 0;
}
bool operator==(const RWCSubString& a, const char* b);
bool operator==(const RWCSubString& a, const RWCString& b);
bool operator==(const RWCSubString& a, const RWCSubString& b);
inline bool operator!=(const RWCSubString& a, const char* b) {
    return !(a == b);
}
inline bool operator!=(const RWCSubString& a, const RWCString& b) {
    return !(a == b);
}

RWCString operator+(const RWCString& a, const RWCString& b);
RWCString operator+(const RWCString& a, const char* b);
RWCString operator+(const char* a, const RWCString& b);
// Without these, s + 'c' would compile as pointer arithmetic on the const char* conversion.
RWCString operator+(const RWCString& a, char b) = delete;
RWCString operator+(const RWCString& a, int b) = delete;

// Copies in lower or upper case.
RWCString toLower(const RWCString& s);
RWCString toUpper(const RWCString& s);

std::ostream& operator<<(std::ostream& out, const RWCString& s);
std::ostream& operator<<(std::ostream& out, const RWCSubString& s);
