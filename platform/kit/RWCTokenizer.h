// RWCTokenizer: splits a string into tokens. Each call gives the next maximal run of bytes
// outside the delimiter set; runs of delimiters (leading, adjacent or trailing) give no
// empty tokens; when no token is left the null substring comes back.
//
// The tokenizer refers to the string given to it, which must outlive it and stay unchanged
// while tokens are taken. A NUL byte inside the string counts as a delimiter. One thread.
#pragma once

#include <cstddef>

#include "RWCString.h"

class RWCTokenizer {
  public:
    explicit RWCTokenizer(const RWCString& text) : text_(&text) {}

    // The next token; delimiters is a NUL-terminated set of characters.
    RWCSubString operator()(const char* delimiters);
    // The same with blank, tab, newline and NUL as delimiters.
    RWCSubString operator()() { return (*this)(" \t\n"); }

  private:
    const RWCString* text_;
    std::size_t pos_ = 0;
};
