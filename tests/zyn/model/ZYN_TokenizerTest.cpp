/*
 * Checks how a tokenizer walks through its own copy of a text: each call skips delimiters, returns
 * the next run of other characters and moves the position to the end of that run. A null
 * substring, as opposed to an empty one, means that nothing is left. Callers can mix this with
 * fixed-width reading: getString looks at a given place without moving, and setPos then steps over
 * what was read.
 */
#include "ZYN_Tokenizer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> tokens(ZYN_Tokenizer& t, const char* delimiters) {
    std::vector<std::string> out;
    // (Assigning a substring would write into the text, so each token is a new one.)
    for (;;) {
        RWCSubString s = t(delimiters);
        if (s.isNull()) break;
        out.emplace_back(s.view());
    }
    return out;
}

TEST(ZYN_TokenizerTest, TokensAreRunsOutsideTheDelimiters) {
    struct Case {
        std::string text;
        const char* delimiters;
        std::vector<std::string> expected;
    };
    // Adjacent, leading and trailing delimiters produce no empty tokens. A zero byte separates
    // tokens even when it is not in the delimiter list, which is why that row and the constructor
    // call below pass explicit lengths.
    const Case cases[] = {
        {"  ab  c ", " ", {"ab", "c"}},
        {"a,,b", ",", {"a", "b"}},
        {",a,", ",", {"a"}},
        {"", ",", {}},
        {",,,", ",", {}},
        {"x;y z", "; ", {"x", "y", "z"}},
        {std::string("a\0b", 3), ",", {"a", "b"}},
        {"no delimiter", "", {"no delimiter"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ZYN_Tokenizer t(RWCString(c.text.data(), c.text.size()));
        EXPECT_EQ(tokens(t, c.delimiters), c.expected);
        EXPECT_TRUE(t(c.delimiters).isNull());  // stays at the end
    }
    // Without an argument, blank, tab and newline all separate.
    ZYN_Tokenizer blanks(RWCString("one\ttwo\nthree four"));
    std::vector<std::string> got;
    for (;;) {
        RWCSubString s = blanks();
        if (s.isNull()) break;
        got.emplace_back(s.view());
    }
    EXPECT_EQ(got, (std::vector<std::string>{"one", "two", "three", "four"}));
}

TEST(ZYN_TokenizerTest, PositionAndFixedFields) {
    const std::string field(64, 'F');
    const std::string text = "KEY " + field + " next";
    ZYN_Tokenizer t(RWCString(text.c_str()));

    // Before any token the position is the start of the text.
    EXPECT_EQ(std::string(t.getString(t.getPos(), 3).view()), "KEY");
    EXPECT_EQ(std::string(t().view()), "KEY");
    // The position rests on the blank after "KEY", at offset 3. The 64-byte field fills offsets 4
    // to 67, so pos + 65 is the blank before "next".
    const char* pos = t.getPos();
    EXPECT_EQ(*pos, ' ');
    EXPECT_EQ(std::string(t.getString(pos + 1, 64).view()), field);
    t.setPos(pos + 65);
    EXPECT_EQ(std::string(t().view()), "next");

    // Backwards is refused, beyond the end is lowered to the end.
    const char* end = t.getPos();
    EXPECT_EQ(t.setPos(pos), end);
    ZYN_Tokenizer u(RWCString("abc def"));
    const char* start = u.getPos();
    EXPECT_EQ(u.setPos(start + 100), start + 7);
    EXPECT_TRUE(u().isNull());
}

TEST(ZYN_TokenizerTest, SubstringsAreCutAtTheEnd) {
    ZYN_Tokenizer t(RWCString("0123456789ABCDEFGHIJ"));
    const char* start = t.getPos();
    // The text has 20 characters, so 64 requested from offset 10 are cut to 10. Offset 20 is the
    // end and still gives an empty, non-null substring; offset 21 lies outside and gives null.
    EXPECT_EQ(std::string(t.getString(start + 10, 64).view()), "ABCDEFGHIJ");
    EXPECT_EQ(t.getString(start + 20, 64).length(), 0u);
    EXPECT_FALSE(t.getString(start + 20, 64).isNull());
    EXPECT_TRUE(t.getString(start + 21, 5).isNull());
    EXPECT_EQ(t.getPos(), start);
}

}  // namespace
