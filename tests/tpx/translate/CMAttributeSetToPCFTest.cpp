// Attribute sets to PCF command messages, compared byte for byte with images built here from
// the structure layout.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "CMZVTranslate.h"
#include "PCFMessage.h"
#include "TranslateFixture.h"

namespace {

// The translator takes 4096 plus the small type number of a row, so a local queue, type 5, is
// passed as 4101.
constexpr int kApp = 4096;
using T = CMZVTranslate;

// One parameter structure of an expected message.
struct Param {
    int type;  // 3 integer, 4 string, 5 integer list, 6 string list
    int id;
    // The empty defaults let the helpers below fill just the list that their structure type uses.
    std::vector<int> ints = {};
    std::vector<std::string> strings = {};
};
Param In(int id, int value) {
    return {3, id, {value}};
}
Param St(int id, std::string text) {
    return {4, id, {}, {std::move(text)}};
}
Param Il(int id, std::vector<int> values) {
    return {5, id, std::move(values)};
}
Param Sl(int id, std::vector<std::string> items) {
    return {6, id, {}, std::move(items)};
}

// Collects the expected bytes front to back. Nothing is patched afterwards, so a structure's
// length has to be worked out before its first word is written.
class Image {
  public:
    void word(std::int32_t v) {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<unsigned char>((v >> (8 * i)) & 0xFF));
    }
    // Writes exactly n bytes, with blanks past the end of s. A longer s would be cut, so callers
    // pass a width that is at least the text's size.
    void text(const std::string& s, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i)
            bytes.push_back(i < s.size() ? static_cast<unsigned char>(s[i]) : ' ');
    }
    std::vector<unsigned char> bytes;
};

// Rounds up to a multiple of four: 5 gives 8, 8 stays 8 and 0 stays 0. Because 0 stays 0, an empty
// string needs its own handling in image().
std::size_t padded(std::size_t n) {
    return (n + 3) / 4 * 4;
}

// The message a builder should leave: the header, then the structures in order.
std::vector<unsigned char> image(int command, const std::vector<Param>& params) {
    Image out;
    // The last header word is the number of structures, taken from the list itself so that rows
    // need not state it. The two zeros before it are the code words, which stay 0 in a command.
    for (std::int32_t v : {1, 36, 1, command, 1, 1, 0, 0, static_cast<int>(params.size())})
        out.word(v);
    for (const Param& p : params) {
        switch (p.type) {
            case 3:
                for (std::int32_t v : {3, 16, p.id, p.ints[0]}) out.word(v);
                break;
            case 4: {
                // An empty value is sent as one blank, which padding turns into four, so the
                // structure is 24 bytes long. Without this step the expected text length would be
                // 0.
                const std::string s = p.strings[0].empty() ? " " : p.strings[0];
                const std::size_t n = padded(s.size());
                for (std::int32_t v : {4, static_cast<int>(20 + n), p.id, 0, static_cast<int>(n)})
                    out.word(v);
                out.text(s, n);
                break;
            }
            case 5:
                // Integer lists have 16 fixed bytes and four for each value: {0, 8} gives 16 + 4 *
                // 2 = 24.
                for (std::int32_t v : {5, static_cast<int>(16 + 4 * p.ints.size()), p.id,
                                       static_cast<int>(p.ints.size())})
                    out.word(v);
                for (int v : p.ints) out.word(v);
                break;
            case 6: {
                // Items are stored at one common width. For AB, C, a blank and DEF the longest has
                // 3 characters, padded to 4, so the length is 24 + 4 * 4 = 40. An empty item isn't
                // replaced here, so rows spell it as " ".
                std::size_t width = 0;
                for (const std::string& s : p.strings) width = std::max(width, s.size());
                const std::size_t n = padded(width);
                const int count = static_cast<int>(p.strings.size());
                for (std::int32_t v :
                     {6, static_cast<int>(24 + count * n), p.id, 0, count, static_cast<int>(n)})
                    out.word(v);
                for (const std::string& s : p.strings) out.text(s, n);
                break;
            }
        }
    }
    return out.bytes;
}

// Copies just the DataLength() bytes in use, not the buffer's capacity. The braces select the
// vector's iterator-range constructor, since pointers don't convert to unsigned char elements.
std::vector<unsigned char> bytesOf(const PCFMessage& message) {
    const unsigned char* data = message.Address();
    return {data, data + message.DataLength()};
}

// One call and its expected message. In update, 1 stands for define, 2 for alter and 3 for delete.
// The params of a row with command -1 aren't looked at.
struct PcfCase {
    const char* what;
    int type;
    const char* name;
    int update;
    std::vector<TestAttr> attrs;
    int command;  // -1: refused
    std::vector<Param> params;
};

TEST(CMAttributeSetToPCF, Cases) {
    // Structures follow the translator's order, not the row's: attributes 15, 5, 2013 come out as
    // 5, 2013, 15, after the name and the type. Some structures are added without being asked for,
    // such as 1007 = 1 on a local queue delete, 1005 = 1 after DEFXMITQ, or transport 2 on a
    // listener define. Strings go out as they are, so d'q keeps its single quote, unlike in
    // command text, where it is doubled.
    const std::vector<PcfCase> cases = {
        {"local queue define in list order",
         5,
         "Q1",
         1,
         {{15, {"5000"}}, {5, {"1"}}, {2013, {"d'q"}}},
         11,
         {St(2016, "Q1"), In(20, 1), In(5, 1), St(2013, "d'q"), In(15, 5000)}},
        {"local queue delete purges", 5, "Q1", 3, {}, 12, {St(2016, "Q1"), In(20, 1), In(1007, 1)}},
        {"local queue delete, 1007 = 0",
         5,
         "Q1",
         3,
         {{1007, {"0"}}},
         12,
         {St(2016, "Q1"), In(20, 1), In(1007, 0)}},
        {"client-connection delete", 19, "C1", 3, {}, 24, {St(3501, "C1"), In(1526, 2)}},
        {"sender delete", 9, "C1", 3, {}, 24, {St(3501, "C1")}},
        {"generic channel alter", 2, "C1", 2, {}, 21, {St(3501, "C1"), In(1511, 6)}},
        {"server-connection with compression",
         13,
         "C1",
         1,
         {{1575, {"NONE, SYSTEM"}}},
         23,
         {St(3501, "C1"), In(1511, 7), Il(1575, {0, 8})}},
        {"queue manager alter forces after DEFXMITQ",
         0,
         "",
         2,
         {{2025, {"XQ"}}, {47, {"1"}}},
         1,
         {In(47, 1), St(2025, "XQ"), In(1005, 1)}},
        {"listener transport first",
         22,
         "L1",
         1,
         {{1522, {"1414"}}},
         95,
         {St(3554, "L1"), In(1501, 2), In(1522, 1414)}},
        {"listener delete has no transport", 22, "L1", 3, {{1501, {"3"}}}, 96, {St(3554, "L1")}},
        {"namelist names as a string list",
         4,
         "N1",
         1,
         {{4093, {"AB,C,,DEF"}}},
         34,
         {St(2010, "N1"), Sl(2020, {"AB", "C", " ", "DEF"})}},
        {"storage class of a queue is a string",
         5,
         "Q1",
         2,
         {{3583, {"SYSTEM"}}},
         8,
         {St(2016, "Q1"), In(20, 1), St(3583, "SYSTEM")}},
        {"SSLCAUTH other than OPTIONAL is 0",
         9,
         "C1",
         2,
         {{1568, {"5"}}},
         21,
         {St(3501, "C1"), In(1511, 1), In(1568, 0)}},
        {"enum without keyword adds nothing", 0, "", 2, {{119, {"1"}}}, 1, {}},
        {"empty string value is one blank",
         5,
         "Q1",
         2,
         {{2023, {""}}},
         8,
         {St(2016, "Q1"), In(20, 1), St(2023, " ")}},
        {"generic queue", 1, "Q1", 3, {}, 12, {St(2016, "Q1")}},
        {"queue manager define", 0, "", 1, {}, -1, {}},
        {"storage class", 14, "S1", 1, {}, -1, {}},
        {"CF structure", 21, "CF1", 2, {{2039, {"CF1"}}}, -1, {}},
        {"type 17", 17, "X", 1, {}, -1, {}},
        {"unknown update type", 5, "Q1", 0, {}, -1, {}},
        {"bad name", 5, "Q'1", 1, {}, -1, {}},
        {"integer not a number", 5, "Q1", 2, {{15, {"12x"}}}, -1, {}},
        {"compression prefix", 9, "C1", 2, {{1576, {"Z"}}}, -1, {}},
    };
    // One translator serves the whole table, so whatever a row leaves in it must not change the
    // bytes of the next.
    CMZVTranslate translator;
    for (const PcfCase& c : cases) {
        SCOPED_TRACE(c.what);
        CMAttributeSet set;
        fillSet(set, c.attrs);
        // Translating appends to the message, as the OneAttribute test shows, so each row needs a
        // new one.
        PCFMessage message(1024, 524288);
        const int ok =
            translator.CMAttributeSetToPCF(kApp + c.type, c.name, c.update, set, &message);
        if (c.command == -1) {
            // A refusal is a 0 result plus some reason other than TranslateOK. Which reason it is
            // gets checked in the text tests; the message content isn't examined.
            EXPECT_EQ(ok, 0);
            EXPECT_NE(translator.getRefusal(), T::TranslateOK);
            continue;
        }
        // A failure here ends the whole test, not just this row, so later rows don't run until it
        // passes.
        ASSERT_EQ(ok, 1);
        EXPECT_EQ(bytesOf(message), image(c.command, c.params));
    }
}

TEST(CMAttributeSetToPCF, OneAttribute) {
    CMZVTranslate translator;
    PCFMessage message(1024, 524288);
    const CMAttribute names = makeAttribute({4093, {",A,,B,"}});
    // Both calls, here and on the next line, append to the same message, which is why the expected
    // image holds the list twice. With a message given, the returned text is empty but not null.
    ASSERT_NE(translator.CMAttributeToTextPCF(names, 0, &message), nullptr);
    EXPECT_STREQ(translator.CMAttributeToTextPCF(names, 0, &message), "");
    // Leading, doubled and trailing commas each yield a blank item, so ",A,,B," has five items.
    // The command word is still 0 because translating one attribute sets no command.
    EXPECT_EQ(bytesOf(message),
              image(0, {Sl(2020, {" ", "A", " ", "B", " "}), Sl(2020, {" ", "A", " ", "B", " "})}));
}

}  // namespace
