/*
 * Moves pos_ past delimiters and then past one token, so each call resumes where the last one
 * stopped and may use another delimiter set.
 */
#include "RWCTokenizer.h"

#include <cstring>

namespace {

inline bool isDelimiter(char c, const char* delimiters) {
    return c == '\0' || std::strchr(delimiters, c) != nullptr;
}

}  // namespace

RWCSubString RWCTokenizer::operator()(const char* delimiters) {
    // With an empty set, only NUL bytes split the text.
    if (delimiters == nullptr) delimiters = "";
    const char* data = text_->data();
    std::size_t end = text_->length();
    while (pos_ < end && isDelimiter(data[pos_], delimiters)) ++pos_;
    auto* text = const_cast<RWCString*>(text_);
    if (pos_ >= end) return RWCSubString(text, RW_NPOS, 0);
    std::size_t start = pos_;
    while (pos_ < end && !isDelimiter(data[pos_], delimiters)) ++pos_;
    return RWCSubString(text, start, pos_ - start);
}
