// PcfReply: one PCF reply message as a queue manager's command server sends it, built byte by
// byte for tests: the 36-byte header, then integer, string, integer-list and string-list
// structures, each counted in ParameterCount. Integers are written in the message's encoding
// (546 little-endian, 273 big-endian); strings are blank-padded to a multiple of four bytes and
// never converted. patch() and truncate() damage a message on purpose.
//
// pcfResponse() numbers a response of several messages and sets Control 1 on the last only.
// A plain value owned by the test that builds it; one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zvreply {

inline constexpr char kPcfFormat[] = "ZVADMIN ";
inline constexpr std::int32_t kLittleEndian = 546;
inline constexpr std::int32_t kBigEndian = 273;

// Header field offsets.
inline constexpr std::size_t kHeaderLength = 36;
inline constexpr std::size_t kControlOffset = 20;
inline constexpr std::size_t kParameterCountOffset = 32;

class PcfReply {
  public:
    // Type 2 (response), StrucLength 36, Version 1, the command, MsgSeqNumber 1, Control 1
    // (last), CompCode 0, Reason 0, no parameters.
    explicit PcfReply(std::int32_t command, std::int32_t encoding = kLittleEndian);

    PcfReply& setType(std::int32_t type);
    PcfReply& setSeqNumber(std::int32_t seq);
    PcfReply& setControl(std::int32_t control);
    PcfReply& setCodes(std::int32_t compCode, std::int32_t reason);

    // Type 3, 16 bytes.
    PcfReply& addInt(std::int32_t parameter, std::int32_t value);
    // Type 4, 20 + n bytes; the empty text is sent as one blank.
    PcfReply& addString(std::int32_t parameter, std::string_view text, std::int32_t ccsid = 0);
    // Type 5, 16 + 4 x Count bytes.
    PcfReply& addIntList(std::int32_t parameter, const std::vector<std::int32_t>& values);
    // Type 6, 24 + Count x n bytes; every slot as long as the longest item, rounded up.
    PcfReply& addStringList(std::int32_t parameter, const std::vector<std::string>& items,
                            std::int32_t ccsid = 0);
    // Any bytes, appended as one more structure.
    PcfReply& addRaw(std::string_view bytes);

    // Byte offset of structure i (0 is the first after the header).
    std::size_t offsetOf(std::size_t i) const;
    // Overwrites the 32-bit field at a byte offset, in the message's encoding.
    PcfReply& patch(std::size_t offset, std::int32_t value);
    // Cuts the message to its first length bytes.
    PcfReply& truncate(std::size_t length);

    const std::string& bytes() const { return m_bytes; }
    std::int32_t encoding() const { return m_encoding; }
    std::int32_t parameterCount() const { return static_cast<std::int32_t>(m_offsets.size()); }

  private:
    void append(std::int32_t value);
    void appendPadded(std::string_view text, std::size_t width);
    void counted(std::size_t start);

    std::int32_t m_encoding;
    std::string m_bytes;
    std::vector<std::size_t> m_offsets;
};

// String length on the wire: rounded up to a multiple of 4.
std::size_t pcfPaddedLength(std::size_t length);

// Sequence numbers 1 to n, Control 0 on every message but the last, which gets 1.
std::vector<PcfReply> pcfResponse(std::vector<PcfReply> messages);

// A refused command: one message with CompCode and Reason and no parameters, Control 1.
PcfReply pcfFailure(std::int32_t command, std::int32_t compCode, std::int32_t reason,
                    std::int32_t encoding = kLittleEndian);

}  // namespace zvreply
