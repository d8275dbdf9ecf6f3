// The tokenizer: tokens are non-empty runs outside the delimiter set, in text order, and
// fixed-length reads and position moves stay inside the text. Input: the first byte gives
// the number of delimiter bytes that follow, the rest is the text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ZYN_Tokenizer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    std::size_t n = data[0] % 8;
    if (size < 1 + n) return 0;
    std::string delimiters;
    for (std::size_t i = 0; i < n; ++i) {
        if (data[1 + i] != 0) delimiters += static_cast<char>(data[1 + i]);
    }
    std::string text(reinterpret_cast<const char*>(data) + 1 + n, size - 1 - n);

    ZYN_Tokenizer tokens{RWCString(text.data(), text.size())};
    const char* begin = tokens.getPos();
    const char* end = begin + text.size();
    std::size_t lastEnd = 0;
    for (int step = 0;; ++step) {
        RWCSubString token = tokens(delimiters.c_str());
        if (token.isNull()) break;
        if (token.length() == 0 || token.start() < lastEnd) std::abort();
        std::string value(token.view());
        if (value.find_first_of(delimiters) != std::string::npos) std::abort();
        if (value.find('\0') != std::string::npos) std::abort();
        lastEnd = token.start() + token.length();
        if (tokens.getPos() != begin + lastEnd) std::abort();
        if (step % 3 == 1) {
            // A fixed field after the token and a move past it.
            RWCSubString field = tokens.getString(tokens.getPos(), 5);
            if (field.isNull() || field.start() + field.length() > text.size()) std::abort();
            const char* moved =
                tokens.setPos(tokens.getPos() + 3 > end ? end : tokens.getPos() + 3);
            if (moved < begin || moved > end) std::abort();
            lastEnd = static_cast<std::size_t>(moved - begin);
        }
    }
    if (!tokens(delimiters.c_str()).isNull()) std::abort();
    return 0;
}
