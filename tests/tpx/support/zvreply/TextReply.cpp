/*
 * Collects the records of a series as ASCII text and assembles the series only on request.
 * messages() writes the header last in time but first in order, because its count depends on the
 * records and on whether the end message is kept. The setters can therefore come at any point,
 * while record() and message() fix the order of the output. The EBCDIC form is the same series
 * converted one message at a time.
 */
#include "TextReply.h"

#include <array>
#include <cstdio>
#include <stdexcept>

namespace zvreply {

namespace {

// EBCDIC byte to ASCII as the agent reads it: code page 37 for printable ASCII, except that
// 0x79 also reads as an apostrophe; anything else reads as a blank.
struct Range {
    // Code of the first character; the rest of the string takes the codes that follow, so in the
    // run from 0xC1 the letter C is 0xC3.
    unsigned char ebcdic;
    const char* ascii;
};
constexpr Range kEbcdicToAscii[] = {{0x40, " "},         {0x4B, ".<(+|&"},    {0x5A, "!$*);"},
                                    {0x60, "-/"},        {0x6B, ",%_>?"},     {0x7A, ":#@'=\""},
                                    {0x81, "abcdefghi"}, {0x91, "jklmnopqr"}, {0xA1, "~"},
                                    {0xA2, "stuvwxyz"},  {0xC0, "{"},         {0xC1, "ABCDEFGHI"},
                                    {0xD0, "}"},         {0xD1, "JKLMNOPQR"}, {0xE0, "\\"},
                                    {0xE2, "STUVWXYZ"},  {0xF0, "0123456789"}};

// The inverse: ASCII to EBCDIC, 0 for a character without a code.
std::array<unsigned char, 256> asciiToEbcdic() {
    // Zero-filled first, which lets 0 stand for "no code".
    std::array<unsigned char, 256> table{};
    for (const Range& r : kEbcdicToAscii)
        for (int i = 0; r.ascii[i] != '\0'; ++i)
            table[static_cast<unsigned char>(r.ascii[i])] =
                static_cast<unsigned char>(r.ebcdic + i);
    return table;
}

}  // namespace

TextReply& TextReply::record(std::string_view id, std::string_view attributes) {
    // The id is cut or blank-filled to eight characters so the attributes always start at offset
    // 11, even for an id such as "AB".
    std::string line(id.substr(0, 8));
    line.resize(8, ' ');
    line += "   ";
    line += attributes;
    m_records.push_back(std::move(line));
    return *this;
}

TextReply& TextReply::message(std::string_view text) {
    m_records.emplace_back(text);
    return *this;
}

TextReply& TextReply::setReturn(std::uint32_t code) {
    m_return = code;
    return *this;
}

TextReply& TextReply::setReason(std::uint32_t code) {
    m_reason = code;
    return *this;
}

TextReply& TextReply::setCount(int count) {
    m_count = count;
    return *this;
}

TextReply& TextReply::withoutEnd() {
    m_end = false;
    return *this;
}

std::vector<std::string> TextReply::messages() const {
    // Two records give 4 with the end message and 3 without it.
    int count = static_cast<int>(m_records.size()) + (m_end ? 2 : 1);
    std::vector<std::string> out;
    // An explicitly set count wins, including 0, since the optional tells "unset" apart from any
    // number.
    out.push_back(header(m_count.value_or(count), m_return, m_reason));
    out.insert(out.end(), m_records.begin(), m_records.end());
    if (m_end) out.push_back(end());
    return out;
}

std::vector<std::string> TextReply::ebcdicMessages() const {
    std::vector<std::string> out = messages();
    for (auto& m : out) m = toEbcdic(m);
    return out;
}

std::string TextReply::header(int count, std::uint32_t returnCode, std::uint32_t reason) {
    char text[80];
    // Fixed widths hold the columns in place: a count of 4 is padded to ten places, so the RETURN
    // digits start at 34 and the REASON digits at 51.
    std::snprintf(text, sizeof text, "%s COUNT=%10d, RETURN=%08X, REASON=%08X", kHeaderId, count,
                  static_cast<unsigned>(returnCode), static_cast<unsigned>(reason));
    return text;
}

std::string TextReply::end() {
    return std::string(kEndId) + "   COMMAND ENDED";
}

// Longer text is cut at 64 characters, so the result is always 71 characters long.
std::string TextReply::descr(std::string_view text) {
    std::string field(text.substr(0, kDescrWidth));
    field.resize(kDescrWidth, ' ');
    return "DESCR(" + field + ")";
}

std::string toEbcdic(std::string_view ascii) {
    // Built once, on the first call.
    static const std::array<unsigned char, 256> table = asciiToEbcdic();
    std::string out;
    out.reserve(ascii.size());
    for (char c : ascii) {
        // The cast matters where char is signed: a byte above 0x7F would otherwise give a negative
        // index.
        unsigned char e = table[static_cast<unsigned char>(c)];
        // One character without a code rejects the whole message, and ebcdicMessages() passes the
        // exception on.
        if (e == 0) throw std::invalid_argument(std::string("no EBCDIC code for '") + c + "'");
        out.push_back(static_cast<char>(e));
    }
    return out;
}

}  // namespace zvreply
