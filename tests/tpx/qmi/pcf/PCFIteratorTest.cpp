/*
 * Checks reading a message structure by structure, and turning a foreign message into the host's
 * byte order and character set. Messages come either from PCFMessage's own appends or from bytes
 * written by hand with Bytes and messageOf, which allows damaged and foreign layouts. An iterator
 * is a position in a message: it starts on the first structure and is read between steps.
 * Translate changes the message itself, after which an ordinary iterator reads the result. The
 * conversions of integers and text, the code table and the string copy are also checked on their
 * own.
 */
#include "PCFMessageIterator.h"

#include <gtest/gtest.h>

#include <string>

#include "PCFMessage.h"
#include "PCFTestSupport.h"
#include "PCFTranslate.h"

using pcftest::Bytes;
using pcftest::dataOf;
using pcftest::messageOf;

namespace {

TEST(PCFMessageIterator, WalksTwoStructuresThenEnds) {
    PCFMessage m;
    m.NewParameter(1, 5L);
    m.NewParameter(2, "AB");
    PCFMessageIterator it(&m);
    EXPECT_EQ(it.Type(), 3);
    EXPECT_EQ(it.Value(), 5);
    // The increment returns the type of the structure it lands on, here 4 for a string, and 0 when
    // there is none left.
    EXPECT_EQ(++it, 4);
    // A copy has its own position: it stays on the second structure while the original runs to the
    // end and is reset.
    PCFMessageIterator copy = it;
    EXPECT_EQ(copy.Parameter(), 2);
    EXPECT_EQ(copy == it, 1);
    EXPECT_EQ(++it, 0);
    EXPECT_TRUE(it.IsNull());
    // Stepping at the end is allowed and gives 0 again. The readers then give 0 and the conversion
    // to a pointer gives null.
    EXPECT_EQ(++it, 0);
    EXPECT_EQ(it.Type(), 0);
    EXPECT_EQ(static_cast<unsigned char*>(it), nullptr);
    it.Reset();
    EXPECT_EQ(it.Parameter(), 1);
    EXPECT_EQ(copy != it, 1);

    // An iterator made before the appends sees them; it survives the buffer's growth.
    PCFMessage g(40);
    // The 40-byte buffer holds the 36-byte header but no 16-byte integer structure, so the first
    // append already has to enlarge it (36 + 16 = 52). An iterator that kept an address into the
    // old buffer could be left dangling.
    PCFMessageIterator early(&g);
    EXPECT_TRUE(early.IsNull());
    for (int i = 0; i < 50; ++i) g.NewParameter(i, static_cast<long>(i));
    // The iterator was null when made, yet it now stands on the first structure, and one step
    // leads to the one appended with i = 1.
    EXPECT_EQ(early.Parameter(), 0);
    EXPECT_EQ(++early, 3);
    EXPECT_EQ(early.Value(), 1);
}

// Each malformed message: the walk ends within the data, readers of the bad structure give 0,
// and translating the message touches nothing outside it (the sanitizer build checks that).
TEST(PCFMessageIterator, MalformedStructuresEndTheWalk) {
    struct Case {
        const char* what;
        Bytes tail;      // after one good integer structure
        long goodSteps;  // structures the walk visits, the bad one included
    };
    // The walk still visits a bad structure, hence 2 steps, but does not go beyond it. Three stray
    // bytes do not count as a structure, eight bytes with a type and length do. In the list of
    // huge strings 65536 x 65536 is 2^32, which becomes 0 in 32 bits, so a size check done in 32
    // bits would let it through.
    const Case cases[] = {
        {"zero StrucLength", Bytes().i32(3).i32(0).i32(1).i32(2), 2},
        {"StrucLength past the data", Bytes().i32(3).i32(64).i32(1).i32(2), 2},
        {"StrucLength not a multiple of 4", Bytes().i32(3).i32(18).i32(1).i32(2).i32(0), 2},
        {"negative StrucLength", Bytes().i32(4).i32(-20).i32(1).i32(0).i32(4), 2},
        {"StringLength past the structure",
         Bytes().i32(4).i32(24).i32(1).i32(500).i32(4000).text("ABCD"), 2},
        {"negative StringLength", Bytes().i32(4).i32(24).i32(1).i32(500).i32(-8).text("ABCD"), 2},
        {"Count past the structure", Bytes().i32(5).i32(20).i32(1).i32(1000000).i32(7), 2},
        {"negative Count", Bytes().i32(5).i32(20).i32(1).i32(-1).i32(7), 2},
        {"list of huge strings",
         Bytes().i32(6).i32(32).i32(1).i32(500).i32(65536).i32(65536).i32(0x7FFFFFFF).i32(0), 2},
        {"unknown type", Bytes().i32(99).i32(16).i32(1).i32(2), 2},
        {"a few stray bytes", Bytes().raw({3, 0, 0}), 1},
        {"half a header of a structure", Bytes().i32(4).i32(24), 2},
    };
    for (const Case& c : cases) {
        Bytes b;
        // The header claims five parameters, more than are present, so the end of the data and not
        // the count has to stop the walk.
        b.header(13, 5).i32(3).i32(16).i32(7).i32(8);
        b.data.insert(b.data.end(), c.tail.data.begin(), c.tail.data.end());
        // The flag changes only the encoding given to the translated message; the bytes are
        // little-endian both times. With 273 even the good structure looks damaged to Translate,
        // since its length 16 reads as 0x10000000.
        for (bool big : {false, true}) {
            PCFMessage m = messageOf(b.data);
            PCFMessageIterator it(&m);
            // Counting starts at 1 because a new iterator already stands on the first structure.
            long steps = 1;
            while (++it != 0) ++steps;
            EXPECT_EQ(steps, c.goodSteps) << c.what;
            it.Reset();
            ++it;
            // After the three stray bytes the step leads to the end, so there is no bad structure
            // to read.
            if (!it.IsNull()) {
                EXPECT_EQ(it.Length(), 0) << c.what;
                EXPECT_EQ(it.Parameter(), 0) << c.what;
                EXPECT_EQ(it.Count(), 0) << c.what;
                EXPECT_EQ(it.StringLength(), 0) << c.what;
                EXPECT_EQ(it.Strings(), nullptr) << c.what;
                EXPECT_EQ(it.IntValues(), nullptr) << c.what;
            }
            // The search finds the good structure in front of the damage. It must not match the
            // bad one, although several cases carry type 4 with parameter 1.
            EXPECT_EQ(m.TestDup(3, 7), 1) << c.what;
            EXPECT_EQ(m.TestDup(4, 1), 0) << c.what;
            // Translation with a foreign encoding and an EBCDIC code page.
            PCFMessage t = messageOf(b.data, big ? 273 : 546, 500);
            t.Translate();
            // Damage does not change the data length, and the descriptor is set to the host's
            // encoding all the same.
            EXPECT_EQ(t.DataLength(), static_cast<long>(b.data.size())) << c.what;
            EXPECT_EQ(t.Encoding(), 546);
        }
    }
}

TEST(PCFTranslate, IntegerByteOrder) {
    struct Case {
        long encoding;
        bool reversed;
    };
    // In this table the reversed encodings are those with the lowest bit set: 273 is 0x111, and 3
    // is reversed while 16 and 546 are not.
    const Case cases[] = {{273, true}, {1, true},   {546, false},  {2, false},
                          {0, false},  {16, false}, {0x111, true}, {3, true}};
    for (const Case& c : cases) {
        // Four bytes are swapped even where a long has eight. For -2 the bytes FE FF FF FF turn
        // into the value 0xFEFFFFFF.
        long v = 0x04030201;
        Translate(v, c.encoding);
        EXPECT_EQ(v, c.reversed ? 0x01020304 : 0x04030201) << c.encoding;
        std::int32_t w = -2;
        Translate(w, c.encoding);
        EXPECT_EQ(w, c.reversed ? static_cast<std::int32_t>(0xFEFFFFFF) : -2) << c.encoding;
    }
}

TEST(PCFTranslate, OneTableServesTheTenEbcdicCodePages) {
    for (long ccsid : {37L, 273L, 277L, 278L, 280L, 284L, 285L, 297L, 500L, 871L}) {
        // 0x7D and 0x79 both become an apostrophe, and a zero byte stays zero. The expected string
        // needs its length of 6 because it ends in that zero.
        unsigned char text[] = {0xC1, 0x7D, 0x79, 0x40, 0xF7, 0x00};
        Translate(text, 6, ccsid);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(text), 6), std::string("A'' 7\0", 6))
            << ccsid;
    }
    // Text under any of these CCSIDs is left as it is.
    for (long ccsid : {1208L, 819L, 0L, -1000L}) {
        unsigned char text[] = {0xC1, 0x7D, 0x79};
        Translate(text, 3, ccsid);
        EXPECT_EQ(text[0], 0xC1) << ccsid;
        EXPECT_EQ(text[2], 0x79) << ccsid;
    }
    // The table, range by range; everything else is a blank.
    struct Range {
        int from, to;
        const char* ascii;
    };
    const Range ranges[] = {
        {0x4B, 0x50, ".<(+|&"},     {0x5A, 0x5E, "!$*);"},     {0x60, 0x61, "-/"},
        {0x6B, 0x6F, ",%_>?"},      {0x79, 0x7F, "':#@'=\""},  {0x81, 0x89, "abcdefghi"},
        {0x91, 0x99, "jklmnopqr"},  {0xA1, 0xA9, "~stuvwxyz"}, {0xC0, 0xC9, "{ABCDEFGHI"},
        {0xD0, 0xD9, "}JKLMNOPQR"}, {0xE0, 0xE0, "\\"},        {0xE2, 0xE9, "STUVWXYZ"},
        {0xF0, 0xF9, "0123456789"},
    };
    // Start from blanks with zero kept, then lay the ranges over them: 0x83 is two past 0x81 and
    // so becomes 'c'.
    std::string expected(256, ' ');
    expected[0] = '\0';
    for (const Range& r : ranges)
        for (int b = r.from; b <= r.to; ++b) expected[b] = r.ascii[b - r.from];
    // The index is an int because an unsigned char would wrap at 255 and the loop would not end.
    for (int b = 0; b < 256; ++b)
        EXPECT_EQ(TranTable[b], static_cast<unsigned char>(expected[b])) << std::hex << b;
}

TEST(PCFTranslate, CopyStringTakesTheFirstWord) {
    struct Case {
        const char* source;
        int targetSize, sourceLength;
        const char* want;
    };
    // The target size includes the terminator: size 5 keeps "QUEU", size 1 leaves room for the
    // terminator alone, and size 0 writes nothing. The copy also ends at a blank, a NUL or the
    // source length, so a leading blank gives an empty string.
    const Case cases[] = {
        {"QM1   ", 49, 6, "QM1"}, {"QUEUE.NAME", 5, 10, "QUEU"},
        {"ABCDEF", 49, 3, "ABC"}, {"AB\0CD", 49, 5, "AB"},
        {"ABC", 1, 3, ""},        {"ABC", 0, 3, "untouched"},
        {" ABC", 49, 4, ""},
    };
    for (const Case& c : cases) {
        char target[64] = "untouched";
        CopyString(target, c.source, c.targetSize, c.sourceLength);
        EXPECT_STREQ(target, c.want) << c.source;
    }
}

TEST(PCFMessage, TranslatesAForeignReplyToTheHost) {
    // A big-endian reply in code page 500, built by hand.
    Bytes b(true);
    b.i32(2).i32(36).i32(1).i32(13).i32(1).i32(1).i32(0).i32(0).i32(6);
    b.i32(3).i32(16).i32(20).i32(1);
    // The next three strings differ in their own CCSID: 0 takes the descriptor's 500, -1000 keeps
    // the bytes untranslated, and 37 names a code page for that string alone.
    b.i32(4).i32(24).i32(2016).i32(0).i32(4).raw({0xD8, 0xF1, 0x4B, 0xC1});  // "Q1.A"
    b.i32(4).i32(24).i32(2017).i32(-1000).i32(4).raw({0xD8, 0xF1, 0x4B, 0xC1});
    b.i32(4).i32(24).i32(2018).i32(37).i32(4).raw({0x81, 0x82, 0x83, 0x84});  // "abcd"
    b.i32(5).i32(24).i32(1001).i32(2).i32(31).i32(32);
    b.i32(6).i32(32).i32(2010).i32(0).i32(2).i32(4).raw(
        {0xC1, 0xC2, 0x40, 0x40, 0xF1, 0xF2, 0x40, 0x40});
    PCFMessage m = messageOf(b.data, 273, 500);
    m.Translate();
    EXPECT_EQ(m.Encoding(), 546);
    EXPECT_EQ(m.CodedCharSetId(), PCFMessage::kWorkingCodedCharSetId);
    EXPECT_EQ(m.Type(), 2);
    EXPECT_EQ(m.Command(), 13);
    EXPECT_EQ(m.NumberParameters(), 6);
    PCFMessageIterator it(&m);
    EXPECT_EQ(it.Value(), 1);
    ++it;
    EXPECT_EQ(std::string(reinterpret_cast<char*>(it.Strings()), 4), "Q1.A");
    // The 0 stays in the structure after translation and so goes on meaning the descriptor's code
    // page, which has changed with the text.
    EXPECT_EQ(it.CodedCharSetId(), 0);
    ++it;
    EXPECT_EQ(std::string(reinterpret_cast<char*>(it.Strings()), 4), "\xD8\xF1\x4B\xC1");
    EXPECT_EQ(it.CodedCharSetId(), -1000);
    ++it;
    EXPECT_EQ(std::string(reinterpret_cast<char*>(it.Strings()), 4), "abcd");
    ++it;
    ASSERT_EQ(it.Count(), 2);
    EXPECT_EQ(it.IntValues()[0], 31);
    EXPECT_EQ(it.IntValues()[1], 32);
    ++it;
    EXPECT_EQ(std::string(reinterpret_cast<char*>(it.Strings()), 8), "AB  12  ");
    EXPECT_EQ(++it, 0);

    // Already in the host's form: nothing changes.
    std::vector<unsigned char> before = dataOf(m);
    // Translate has to recognise its own result by the descriptor. A second swap would turn
    // command 13 back into 0x0D000000.
    m.Translate();
    EXPECT_EQ(dataOf(m), before);

    // Host byte order, EBCDIC text: a string with CCSID 0 takes the descriptor's code page.
    Bytes h;
    h.header(13, 1).i32(4).i32(24).i32(2016).i32(0).i32(4).raw({0xD8, 0xF1, 0x40, 0x40});
    PCFMessage e = messageOf(h.data, 546, 37);
    e.Translate();
    char name[49];
    // The name is found because command 13 goes with parameter 2016. Its two EBCDIC blanks (0x40)
    // have to be translated first for the copy to stop after "Q1".
    EXPECT_STREQ(e.ResourceName(name, sizeof name), "Q1");
    PCFMessageIterator s(&e);
    EXPECT_EQ(s.CodedCharSetId(), 0);
}

}  // namespace
