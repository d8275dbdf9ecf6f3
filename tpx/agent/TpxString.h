// TpxString: the small heap string of the configuration-file reader. It owns a NUL-terminated
// buffer (null once cleared) and its length; a string that holds "" is not empty(), only a
// cleared one (or one whose buffer could not be had) is. Positions and lengths are unsigned;
// npos means "not found". A plain value, used by one thread at a time.
#pragma once

class TpxString {
  public:
    static constexpr unsigned npos = static_cast<unsigned>(-1);

    // A copy of the text; null gives "".
    TpxString(const char* text = nullptr);  // NOLINT
    TpxString(const TpxString& other);
    ~TpxString();

    // Frees the buffer when set and puts size zeroed bytes in its place; 1 on success, 0
    // when no memory was to be had (the buffer stays null then).
    static int initBuf(char*& buffer, unsigned size);

    TpxString& operator=(const TpxString& other);
    TpxString& operator=(const char* text);
    TpxString operator+(const TpxString& other) const;
    TpxString operator+(const char* text) const;
    TpxString& operator+=(const TpxString& other);
    TpxString& operator+=(const char* text);
    bool operator==(const TpxString& other) const;
    bool operator==(const char* text) const;
    bool operator!=(const TpxString& other) const { return !(*this == other); }
    bool operator!=(const char* text) const { return !(*this == text); }

    bool empty() const { return m_buffer == nullptr; }
    // The character at i; a position at or past the end gives NUL.
    char operator[](unsigned i) const;
    unsigned length() const { return m_length; }

    // First position of text at or after from; npos when none or from is past the end.
    unsigned find(const char* text, unsigned from = 0) const;
    // Overwrites the n characters at pos with the first n of text, only when pos + n lies
    // within the string and text holds at least n characters; the length never changes.
    void replace(unsigned pos, unsigned n, const char* text);
    // Removes the n characters at pos (cut at the end of the string).
    void erase(unsigned pos, unsigned n);
    // The n characters at pos; "" when n is 0 or pos + n passes the end.
    TpxString substr(unsigned pos, unsigned n) const;
    // Frees the buffer; the string is empty() afterwards.
    void clear();
    // Removes every blank.
    void removeAllSpace();

    const char* c_str() const { return m_buffer; }
    const char* getcValue() const { return m_buffer; }

    // Compares the upper-cased characters of a and b at positions 0 to n - 1, stopping
    // early at a NUL in either; the difference at the first differing position, else at
    // the position where the comparison stopped (n when all n were equal).
    static int strincmp(const char* a, const char* b, int n);

  private:
    // Replaces the contents by length bytes of text (which may point into this string).
    void assign(const char* text, unsigned length);
    void append(const char* text, unsigned length);

    char* m_buffer = nullptr;
    unsigned m_length = 0;
};
