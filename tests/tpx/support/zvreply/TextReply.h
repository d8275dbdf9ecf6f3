// TextReply: one series of command-server text replies as a queue manager sends them for a
// command given as text: the header "WYDN205I" with COUNT (messages of the series, the header
// included) at offset 17, RETURN at 34 and REASON at 51, then the records (an 8-character
// message id, three blanks, the attribute text from offset 11), then the end message
// "WYD9022I". toEbcdic() encodes a message for a mainframe queue manager.
//
// A plain value owned by the test that builds it; one thread at a time.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zvreply {

inline constexpr char kTextFormat[] = "ZVSTR   ";
inline constexpr char kHeaderId[] = "WYDN205I";
inline constexpr char kEndId[] = "WYD9022I";
// Offset of the attribute text in a record.
inline constexpr std::size_t kRecordTextOffset = 11;
// Width of a description between its parentheses.
inline constexpr std::size_t kDescrWidth = 64;
// REASON of a header whose series is followed by another one.
inline constexpr std::uint32_t kMoreSeries = 4;

class TextReply {
  public:
    TextReply() = default;

    // One record: the id, three blanks and the attribute text.
    TextReply& record(std::string_view id, std::string_view attributes);
    // A message added as it stands (an error message, a message without text).
    TextReply& message(std::string_view text);
    TextReply& setReturn(std::uint32_t code);
    TextReply& setReason(std::uint32_t code);
    // Announces a COUNT other than the number of messages (for damaged series).
    TextReply& setCount(int count);
    // Leaves the end message out.
    TextReply& withoutEnd();

    // Header, records, end message.
    std::vector<std::string> messages() const;
    // The same, each message encoded in EBCDIC.
    std::vector<std::string> ebcdicMessages() const;

    // "WYDN205I COUNT=%10d, RETURN=%08X, REASON=%08X": 59 characters.
    static std::string header(int count, std::uint32_t returnCode, std::uint32_t reason);
    static std::string end();
    // "DESCR(" + the text padded with blanks to 64 characters + ")".
    static std::string descr(std::string_view text);

  private:
    std::vector<std::string> m_records;
    std::uint32_t m_return = 0;
    std::uint32_t m_reason = 0;
    std::optional<int> m_count;
    bool m_end = true;
};

// The message as a queue manager that works in EBCDIC (code page 37 and the nine others the
// agent reads) sends it. Throws std::invalid_argument for a character that the agent could not
// read back: "[", "]", "^", "`" and anything outside printable ASCII.
std::string toEbcdic(std::string_view ascii);

}  // namespace zvreply
