/*
 * Builds a message as one growing byte string, with each integer passing through store() so that
 * the whole message keeps one byte order. The add methods share a pattern: remember where the
 * structure starts, append its fields, then call counted(), which records the offset and rewrites
 * the count in the header. The setters overwrite fixed header offsets through patch(), so they may
 * be called before or after structures are added.
 */
#include "PcfReply.h"

#include <algorithm>

namespace zvreply {

namespace {

// The low four bits select the integer order: 273 & 15 is 1, big-endian, while 546 & 15 is 2,
// little-endian.
bool bigEndian(std::int32_t encoding) {
    return (encoding & 15) == 1;
}

// Needs four writable bytes at the target. The value 36 becomes 00 00 00 24 in big-endian order
// and 24 00 00 00 in little-endian order. Shifting an unsigned copy keeps negative values well
// defined.
void store(char* at, std::int32_t value, std::int32_t encoding) {
    auto u = static_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i) {
        int shift = bigEndian(encoding) ? 24 - 8 * i : 8 * i;
        at[i] = static_cast<char>((u >> shift) & 0xFF);
    }
}

}  // namespace

// Integer division rounds up: 5 gives 8, 4 stays 4 and 0 stays 0.
std::size_t pcfPaddedLength(std::size_t length) {
    return (length + 3) / 4 * 4;
}

PcfReply::PcfReply(std::int32_t command, std::int32_t encoding) : m_encoding(encoding) {
    // Nine fields of four bytes make the 36-byte header, and their order fixes the offsets the
    // setters use: the sequence number is field 4, at 16. They bypass counted(), so the header is
    // no parameter.
    for (std::int32_t field : {2, 36, 1, command, 1, 1, 0, 0, 0}) append(field);
}

PcfReply& PcfReply::setType(std::int32_t type) {
    return patch(0, type);
}

PcfReply& PcfReply::setSeqNumber(std::int32_t seq) {
    return patch(16, seq);
}

PcfReply& PcfReply::setControl(std::int32_t control) {
    return patch(kControlOffset, control);
}

PcfReply& PcfReply::setCodes(std::int32_t compCode, std::int32_t reason) {
    patch(24, compCode);
    return patch(28, reason);
}

PcfReply& PcfReply::addInt(std::int32_t parameter, std::int32_t value) {
    std::size_t start = m_bytes.size();
    for (std::int32_t field : {3, 16, parameter, value}) append(field);
    counted(start);
    return *this;
}

// The length field carries the padded size, not the text size: "ABCDE" gives n = 8 and a structure
// of 28 bytes.
PcfReply& PcfReply::addString(std::int32_t parameter, std::string_view text, std::int32_t ccsid) {
    if (text.empty()) text = " ";
    std::size_t n = pcfPaddedLength(text.size());
    std::size_t start = m_bytes.size();
    for (std::int32_t field :
         {4, static_cast<std::int32_t>(20 + n), parameter, ccsid, static_cast<std::int32_t>(n)})
        append(field);
    appendPadded(text, n);
    counted(start);
    return *this;
}

PcfReply& PcfReply::addIntList(std::int32_t parameter, const std::vector<std::int32_t>& values) {
    std::size_t start = m_bytes.size();
    auto count = static_cast<std::int32_t>(values.size());
    for (std::int32_t field : {5, 16 + 4 * count, parameter, count}) append(field);
    for (std::int32_t v : values) append(v);
    counted(start);
    return *this;
}

PcfReply& PcfReply::addStringList(std::int32_t parameter, const std::vector<std::string>& items,
                                  std::int32_t ccsid) {
    // Items "AB" and "ABCDE" both take 8 bytes, 40 in all. An empty list leaves the width at 0 and
    // yields only the 24 fixed bytes.
    std::size_t longest = 0;
    for (const auto& item : items) longest = std::max(longest, item.size());
    std::size_t n = pcfPaddedLength(longest);
    auto count = static_cast<std::int32_t>(items.size());
    std::size_t start = m_bytes.size();
    for (std::int32_t field : {6, static_cast<std::int32_t>(24 + count * n), parameter, ccsid,
                               count, static_cast<std::int32_t>(n)})
        append(field);
    for (const auto& item : items) appendPadded(item, n);
    counted(start);
    return *this;
}

// Counts as one structure whatever the bytes contain, even when there are none.
PcfReply& PcfReply::addRaw(std::string_view bytes) {
    std::size_t start = m_bytes.size();
    m_bytes.append(bytes);
    counted(start);
    return *this;
}

// An index past the last structure gives the message length, where the next structure would start.
std::size_t PcfReply::offsetOf(std::size_t i) const {
    return i < m_offsets.size() ? m_offsets[i] : m_bytes.size();
}

PcfReply& PcfReply::patch(std::size_t offset, std::int32_t value) {
    // A field beyond the end extends the message, with zero bytes filling the gap.
    if (offset + 4 > m_bytes.size()) m_bytes.resize(offset + 4, '\0');
    store(m_bytes.data() + offset, value, m_encoding);
    return *this;
}

// Never lengthens. The recorded offsets stay, so parameterCount() still includes structures that
// were cut off.
PcfReply& PcfReply::truncate(std::size_t length) {
    if (length < m_bytes.size()) m_bytes.resize(length);
    return *this;
}

void PcfReply::append(std::int32_t value) {
    char field[4];
    store(field, value, m_encoding);
    m_bytes.append(field, 4);
}

void PcfReply::appendPadded(std::string_view text, std::size_t width) {
    m_bytes.append(text.substr(0, width));
    // The min() keeps the unsigned subtraction from wrapping when the text is longer than the
    // width.
    m_bytes.append(width - std::min(width, text.size()), ' ');
}

void PcfReply::counted(std::size_t start) {
    m_offsets.push_back(start);
    // After truncate() the message can be too short to hold the count field, which ends at byte
    // 36.
    if (m_bytes.size() >= kHeaderLength)
        store(m_bytes.data() + kParameterCountOffset, parameterCount(), m_encoding);
}

std::vector<PcfReply> pcfResponse(std::vector<PcfReply> messages) {
    // Three messages get numbers 1, 2, 3 and controls 0, 0, 1; a single message gets 1 and 1.
    for (std::size_t i = 0; i < messages.size(); ++i) {
        messages[i].setSeqNumber(static_cast<std::int32_t>(i + 1));
        messages[i].setControl(i + 1 == messages.size() ? 1 : 0);
    }
    return messages;
}

PcfReply pcfFailure(std::int32_t command, std::int32_t compCode, std::int32_t reason,
                    std::int32_t encoding) {
    PcfReply reply(command, encoding);
    reply.setCodes(compCode, reason);
    return reply;
}

}  // namespace zvreply
