/*
 * Checks the string class, its substrings and the tokenizer built on them. Each test owns its
 * strings, so no state passes between tests, but inside a test the steps build on one another: an
 * edit changes the string that the next expectation reads. Substrings act as views, so assigning
 * to one edits the string it came from. The tokenizer hands out such substrings and marks its end
 * with a null one.
 */
#include "RWCString.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "RWCTokenizer.h"

namespace {

TEST(RWCStringTest, KeepsEmbeddedNulBytes) {
    RWCString s("a\0b", 3);
    EXPECT_EQ(s.length(), 3u);
    // The lengths are given because a scan for the terminator would stop at the embedded NUL:
    // "a\0b" would count as 1 and "\0c" as 0.
    s += RWCString("\0c", 2);
    EXPECT_EQ(std::string(s.data(), s.length()), std::string("a\0b\0c", 5));
    EXPECT_EQ(s.data()[s.length()], '\0');
    EXPECT_TRUE(RWCString().isNull());
    EXPECT_TRUE(RWCString(static_cast<const char*>(nullptr)).isNull());
}

TEST(RWCStringTest, CompareToExactAndIgnoringCase) {
    struct Case {
        const char* a;
        const char* b;
        int exact;
        int ignoreCase;
    };
    // For "ab" against "ABC" the exact result is 1, as 'a' (97) is above 'A' (65); with case
    // ignored "ab" is a prefix, so the shorter text sorts first.
    const Case cases[] = {
        {"abc", "abc", 0, 0},     {"abc", "ABC", 1, 0},   {"ABC", "abd", -1, -1},
        {"ab", "ABC", 1, -1},     {"", "", 0, 0},         {"a", "", 1, 1},
        {"Zeta", "alpha", -1, 1}, {"\xE9", "\xC9", 1, 1},  // only ASCII letters fold
    };
    for (const Case& c : cases) {
        RWCString a(c.a);
        EXPECT_EQ(a.compareTo(c.b), c.exact) << c.a << " vs " << c.b;
        EXPECT_EQ(a.compareTo(RWCString(c.b), RWCString::ignoreCase), c.ignoreCase)
            << c.a << " vs " << c.b;
    }
    EXPECT_EQ(RWCString("MiXeD").hash(RWCString::ignoreCase),
              RWCString("mixed").hash(RWCString::ignoreCase));
}

TEST(RWCStringTest, SearchesAndEdits) {
    RWCString s("Queue QMGR queue");
    EXPECT_EQ(s.index("queue"), 11u);
    // Starting at 1 skips the match at 0, which ignoring case would otherwise find first.
    EXPECT_EQ(s.index("QUEUE", 1, RWCString::ignoreCase), 11u);
    EXPECT_EQ(s.index("queue", 12), RW_NPOS);
    // An empty pattern matches even at the start position 16, which equals the length.
    EXPECT_EQ(s.index("", 16), 16u);
    EXPECT_EQ(s.index("x", 99), RW_NPOS);
    EXPECT_TRUE(s.contains("qmgr", RWCString::ignoreCase));
    EXPECT_FALSE(s.contains("qmgr"));
    EXPECT_EQ(s.first('u'), 1u);
    EXPECT_EQ(s.last('u'), 14u);
    EXPECT_TRUE(s.subString("nothing").isNull());
    EXPECT_EQ(s.subString("QMGR"), "QMGR");

    s.replace(6, 4, "ZV");
    EXPECT_EQ(s, "Queue ZV queue");
    s.insert(0, ">").append('!', 2).prepend("[");
    EXPECT_EQ(s, "[>Queue ZV queue!!");
    // The first call drops "[>", the second cuts everything from position 8 on.
    s.remove(0, 2).remove(8);
    EXPECT_EQ(s, "Queue ZV");
    s.toUpper();
    EXPECT_EQ(s, "QUEUE ZV");
    EXPECT_EQ(toLower(s), "queue zv");
    // An edit whose text lies inside the string itself.
    s.replace(0, 5, s.data() + 6, 2);
    // The replacement is the "ZV" at offset 6, which moves left by three as five characters become
    // two. Still being upper case, it also shows that toLower returned a copy.
    EXPECT_EQ(s, "ZV ZV");
}

TEST(RWCStringTest, StripAndSubstringAssignment) {
    RWCString s("  pad me  ");
    EXPECT_EQ(RWCString(s.strip()), "  pad me");
    EXPECT_EQ(RWCString(s.strip(RWCString::leading)), "pad me  ");
    EXPECT_EQ(RWCString(s.strip(RWCString::both)), "pad me");
    EXPECT_EQ(RWCString(RWCString("   ").strip(RWCString::both)), "");

    RWCSubString sub = s(2, 3);
    EXPECT_EQ(sub.start(), 2u);
    // Three characters become six, so the string grows and "me" shifts right.
    sub = "PADDED";
    EXPECT_EQ(s, "  PADDED me  ");
    // Texts taken from the string being changed.
    RWCString t("ab");
    // Only the "b" is replaced, by the old value "ab": "a" + "ab".
    t(1, 1) = t;
    EXPECT_EQ(t, "aab");
    t.prepend(t.data() + 2, 1);
    EXPECT_EQ(t, "baab");
}

TEST(RWCStringTest, ReadLine) {
    std::istringstream in("  first line\nsecond\n");
    RWCString line;
    line.readLine(in);
    EXPECT_EQ(line, "first line");
    // With false, leading white space is not skipped; this line has none, so its text is the same
    // either way.
    line.readLine(in, false);
    EXPECT_EQ(line, "second");
    // The final newline ended the second line, so no empty third line follows.
    EXPECT_FALSE(line.readLine(in));
}

TEST(RWCTokenizerTest, SkipsEmptyTokensAndEndsWithNullSubstring) {
    struct Case {
        const char* text;
        const char* delimiters;
        std::vector<std::string> tokens;
    };
    const Case cases[] = {
        {"1;2;3", ";", {"1", "2", "3"}},
        {";;a;;b;", ";", {"a", "b"}},
        {"", ";", {}},
        {";;;", ";", {}},
        {"one, two,three", ", ", {"one", "two", "three"}},
        {"no-delimiter", ";", {"no-delimiter"}},
    };
    for (const Case& c : cases) {
        RWCString text(c.text);
        RWCTokenizer next(text);
        std::vector<std::string> got;
        for (RWCSubString token = next(c.delimiters); !token.isNull(); token = next(c.delimiters)) {
            ASSERT_GT(token.length(), 0u);
            got.emplace_back(token.view());
        }
        EXPECT_EQ(got, c.tokens) << c.text;
        // Once exhausted it stays exhausted.
        RWCSubString end = next(c.delimiters);
        EXPECT_TRUE(end.isNull());
        EXPECT_EQ(end.length(), 0u);
    }
}

TEST(RWCTokenizerTest, DefaultDelimitersAndEmbeddedNul) {
    // The length 9 takes in the NUL, which separates "c" from "d" just as white space does.
    RWCString text(" a\tb\n\nc\0d", 9);
    RWCTokenizer next(text);
    EXPECT_EQ(next(), "a");
    EXPECT_EQ(next(), "b");
    EXPECT_EQ(next(), "c");
    EXPECT_EQ(next(), "d");
    EXPECT_TRUE(next().isNull());
}

}  // namespace
