// The reply fixture checked against wire images written out by hand.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "PcfReply.h"
#include "TextReply.h"

namespace {

using namespace zvreply;

// Little-endian 32-bit words as bytes.
std::string le(std::initializer_list<std::uint32_t> words) {
    // Each word goes out lowest byte first, so 36 becomes the bytes 24 00 00 00 in hex. Text can
    // be appended straight after the result.
    std::string out;
    for (std::uint32_t w : words)
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((w >> (8 * i)) & 0xFF));
    return out;
}

TEST(PcfReplyTest, HeaderAndEveryStructureKind) {
    PcfReply reply(13);
    reply.setCodes(0, 0)
        .addInt(15, 5000)
        .addString(2016, "ABCDE")
        .addIntList(1575, {8, 0})
        .addStringList(2020, {"Q1", "QUEUE2"});
    // Nine words make the 36-byte header. The two zeros are the pair given to setCodes, and the
    // last word counts the four structures that follow.
    std::string expected = le({2, 36, 1, 13, 1, 1, 0, 0, 4});
    expected += le({3, 16, 15, 5000});
    // The five characters are padded to 8, and the length word holds the padded 8, not 5. The
    // structure length is 20 fixed bytes plus 8, hence 28.
    expected += le({4, 28, 2016, 0, 8}) + "ABCDE   ";
    expected += le({5, 24, 1575, 2, 8, 0});
    // List items share one width, taken from the longest: QUEUE2 has 6 characters, padded to 8, so
    // the structure is 24 + 2 * 8 = 40 bytes.
    expected += le({6, 40, 2020, 0, 2, 8}) + "Q1      QUEUE2  ";
    EXPECT_EQ(reply.bytes(), expected);
    EXPECT_EQ(reply.offsetOf(0), 36u);
    // Offsets count from the start of the image, so the third structure follows the header, the
    // 16-byte integer and the 28-byte string.
    EXPECT_EQ(reply.offsetOf(2), 36u + 16 + 28);
}

TEST(PcfReplyTest, EmptyStringIsOneBlankAndBigEndianSwapsEveryWord) {
    PcfReply reply(2, kBigEndian);
    reply.addString(2015, "");
    std::string expected;
    // Highest byte first for the words; the four blanks appended below are text and have no byte
    // order to swap.
    for (std::uint32_t w : {2u, 36u, 1u, 2u, 1u, 1u, 0u, 0u, 1u, 4u, 24u, 2015u, 0u, 4u})
        for (int i = 3; i >= 0; --i) expected.push_back(static_cast<char>((w >> (8 * i)) & 0xFF));
    expected += "    ";
    EXPECT_EQ(reply.bytes(), expected);
}

TEST(PcfReplyTest, ResponseNumbersMessagesAndMarksTheLast) {
    auto series = pcfResponse({PcfReply(13), PcfReply(13), PcfReply(13)});
    ASSERT_EQ(series.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        // Bytes 16 to 23 are the fifth and sixth words: the message number, counted from 1, and
        // the flag that is 1 on the last message.
        EXPECT_EQ(series[i].bytes().substr(16, 8),
                  le({static_cast<std::uint32_t>(i + 1), i == 2 ? 1u : 0u}));
    }
    PcfReply failed = pcfFailure(13, 2, 2085);
    EXPECT_EQ(failed.bytes(), le({2, 36, 1, 13, 1, 1, 2, 2085, 0}));
}

TEST(PcfReplyTest, PatchAndTruncateDamageTheImage) {
    PcfReply reply(13);
    // The length word at 36 + 4 is patched, then the cut at 40 removes it again, leaving the
    // header and the type word 3. The offsetOf argument needs addInt to have run, which C++17
    // guarantees by sequencing the object expression before the arguments.
    reply.addInt(15, 1).patch(reply.offsetOf(0) + 4, 0).truncate(40);
    EXPECT_EQ(reply.bytes(), le({2, 36, 1, 13, 1, 1, 0, 0, 1, 3}));
    // Raw bytes count as one more parameter, and the count word at offset 32 is updated although
    // the first structure is cut short.
    reply.addRaw(le({99, 8}));
    EXPECT_EQ(reply.parameterCount(), 2);
    EXPECT_EQ(reply.bytes().substr(32, 4), le({2}));
}

TEST(TextReplyTest, HeaderFieldsStandAtTheirOffsets) {
    std::string h = TextReply::header(3, 0, kMoreSeries);
    EXPECT_EQ(h, "WYDN205I COUNT=         3, RETURN=00000000, REASON=00000004");
    // The count is right-aligned in ten columns from 15 to 24; this reads the last eight of them.
    EXPECT_EQ(h.substr(17, 8), "       3");
    EXPECT_EQ(h.substr(34, 8), "00000000");
    EXPECT_EQ(h.substr(51, 8), "00000004");
    EXPECT_EQ(TextReply::header(2, 0x2085, 0).substr(34, 8), "00002085");
}

TEST(TextReplyTest, SeriesCountsHeaderRecordsAndEnd) {
    auto messages = TextReply()
                        .record("WYDM401I", "QUEUE(Q1) TYPE(QLOCAL)")
                        .record("WYDM401I", "QUEUE(Q2)")
                        .messages();
    ASSERT_EQ(messages.size(), 4u);
    // The count covers the header and the end message too: 1 + 2 records + 1 = 4.
    EXPECT_EQ(messages[0].substr(17, 8), "       4");
    EXPECT_EQ(messages[1], "WYDM401I   QUEUE(Q1) TYPE(QLOCAL)");
    EXPECT_EQ(messages[1].substr(kRecordTextOffset), "QUEUE(Q1) TYPE(QLOCAL)");
    EXPECT_EQ(messages[3].substr(0, 8), kEndId);

    // setCount overrides the computed number, so the header claims 9 while two messages are
    // returned.
    auto damaged = TextReply().record("WYDM401I", "X").setCount(9).withoutEnd().messages();
    ASSERT_EQ(damaged.size(), 2u);
    EXPECT_EQ(damaged[0].substr(17, 8), "       9");
}

TEST(TextReplyTest, DescriptionIsPaddedToItsWidth) {
    std::string d = TextReply::descr("a (b) c");
    // Six characters for "DESCR(", the padded text, and one for the closing parenthesis, which
    // therefore comes after the blanks.
    EXPECT_EQ(d.size(), 6 + kDescrWidth + 1);
    EXPECT_EQ(d.substr(0, 13), "DESCR(a (b) c");
    EXPECT_EQ(d.back(), ')');
    EXPECT_EQ(d[d.size() - 2], ' ');
}

TEST(TextReplyTest, EbcdicEncodingAndItsGaps) {
    EXPECT_EQ(toEbcdic("A'z9 (.)"), "\xC1\x7D\xA9\xF9\x40\x4D\x4B\x5D");
    EXPECT_EQ(toEbcdic("{}\\~\""), "\xC0\xD0\xE0\xA1\x7F");
    // Characters without a mapping raise an exception instead of being replaced, so a fixture
    // can't silently send a wrong byte.
    for (const char* bad : {"[", "]", "^", "`", "\n"})
        EXPECT_THROW(toEbcdic(bad), std::invalid_argument) << bad;
    auto messages = TextReply().record("WYDM409I", "QMNAME(QM1)").ebcdicMessages();
    EXPECT_EQ(messages[1].substr(0, 4), "\xE6\xE8\xC4\xD4");
}

}  // namespace
