// ZYN_Tokenizer: walks a copy of a string token by token (maximal runs of characters outside
// a delimiter set; empty fields yield no token) and lets the caller read fixed-length
// substrings and move the position forward.
//
// The tokenizer owns its copy; the substrings it returns refer to that copy and are valid
// while the tokenizer lives. One thread uses a tokenizer at a time.
#pragma once

#include "RWCString.h"

class ZYN_Tokenizer {
  public:
    explicit ZYN_Tokenizer(const RWCString& text);
    ZYN_Tokenizer(const ZYN_Tokenizer&) = delete;
    ZYN_Tokenizer& operator=(const ZYN_Tokenizer&) = delete;
    ~ZYN_Tokenizer() = default;

    // The next token; the null substring when none is left.
    RWCSubString operator()(const char* delimiters);
    // The same with the delimiters blank, tab and newline.
    RWCSubString operator()();

    // The substring at `position` (a pointer into the text, as getPos gives it) of `length`
    // bytes, cut at the end of the text. A position outside the text gives the null
    // substring. The position does not move.
    RWCSubString getString(const char* position, unsigned int length);

    // The current position: the start of the text until a token has been read or the
    // position set.
    const char* getPos() const;
    // Moves the position to `position`, kept between the current position and the end of
    // the text; returns the new position.
    const char* setPos(const char* position);

  private:
    const char* begin() const { return m_text.data(); }
    const char* end() const { return m_text.data() + m_text.length(); }
    RWCSubString nullSubString();

    RWCString m_text;
    const char* m_position = nullptr;
};
