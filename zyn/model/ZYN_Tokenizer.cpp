#include "ZYN_Tokenizer.h"

#include <cstdint>
#include <cstring>

ZYN_Tokenizer::ZYN_Tokenizer(const RWCString& text) : m_text(text) {}

RWCSubString ZYN_Tokenizer::nullSubString() {
    // A search that cannot match gives the kit's null substring of this text.
    return m_text.subString("", m_text.length() + 1);
}

RWCSubString ZYN_Tokenizer::operator()(const char* delimiters) {
    if (delimiters == nullptr) delimiters = "";
    if (m_position == nullptr) m_position = begin();
    const char* stop = end();
    while (m_position < stop) {
        // Skip the delimiters, then measure the token. A NUL byte inside the text ends the
        // run (strspn/strcspn stop there) and is stepped over.
        std::size_t skip = std::strspn(m_position, delimiters);
        if (m_position + skip > stop) skip = static_cast<std::size_t>(stop - m_position);
        m_position += skip;
        if (m_position >= stop) break;
        std::size_t run = std::strcspn(m_position, delimiters);
        if (m_position + run > stop) run = static_cast<std::size_t>(stop - m_position);
        if (run == 0) {
            ++m_position;
            continue;
        }
        std::size_t offset = static_cast<std::size_t>(m_position - begin());
        m_position += run;
        return m_text(offset, run);
    }
    return nullSubString();
}

RWCSubString ZYN_Tokenizer::operator()() {
    return (*this)(" \t\n");
}

RWCSubString ZYN_Tokenizer::getString(const char* position, unsigned int length) {
    if (position == nullptr) position = begin();
    if (position < begin() || position > end()) return nullSubString();
    std::size_t offset = static_cast<std::size_t>(position - begin());
    std::size_t n = length;
    if (offset + n > m_text.length()) n = m_text.length() - offset;
    return m_text(offset, n);
}

const char* ZYN_Tokenizer::getPos() const {
    return m_position != nullptr ? m_position : begin();
}

const char* ZYN_Tokenizer::setPos(const char* position) {
    const char* current = getPos();
    // Compared as addresses, so a position computed past the end is simply lowered.
    auto at = reinterpret_cast<std::uintptr_t>(position);
    if (at < reinterpret_cast<std::uintptr_t>(current))
        at = reinterpret_cast<std::uintptr_t>(current);
    if (at > reinterpret_cast<std::uintptr_t>(end())) at = reinterpret_cast<std::uintptr_t>(end());
    m_position = reinterpret_cast<const char*>(at);
    return m_position;
}
