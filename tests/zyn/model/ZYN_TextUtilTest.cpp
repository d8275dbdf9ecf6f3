/*
 * Checks the free text helpers: hex parsing, packing and unpacking of delimited lists, edits made
 * inside a caller's buffer, and sleeping through a replaceable function. The list tests hand
 * supply and collect over as callbacks with one Items object as their context, so what is packed
 * from in can be compared with what arrives in out. The sleep test swaps in a recording function
 * and puts the previous one back.
 */
#include "ZYN_TextUtil.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "WUN1.h"

namespace {

TEST(ZYN_TextUtilTest, HexTextReadsAsAuthorityMask) {
    struct Case {
        const char* text;
        std::int32_t value;
    };
    // Parsing stops at the first character that is not a hex digit, so "1fz9" gives 31 and "0XFF"
    // gives the 0 before the X; just the lowercase prefix is skipped. Values too large for a
    // positive 32-bit integer are held at 0x7FFFFFFF.
    const Case cases[] = {
        {"ff", 255},
        {"0xff", 255},
        {"0XFF", 0},
        {" ff", 0},
        {"", 0},
        {"0x", 0},
        {"1fz9", 0x1f},
        {"0x00000731", 0x731},
        {"7FFFFFFF", 0x7FFFFFFF},
        {"80000000", 0x7FFFFFFF},
        {"FFFFFFFFFFFF", 0x7FFFFFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ConvertExternalHexToBin(c.text), c.value);
    }
}

struct Items {
    std::vector<std::string> in;
    std::vector<std::pair<int, std::string>> out;
};

// The packer is not told how many items there are; the 0 returned past the last one ends the list.
int supply(void* context, int index, RWCString& text) {
    auto* items = static_cast<Items*>(context);
    if (index >= static_cast<int>(items->in.size())) return 0;
    text = RWCString(items->in[index].c_str());
    return 1;
}

void collect(void* context, int index, const char* text) {
    static_cast<Items*>(context)->out.emplace_back(index, text);
}

TEST(ZYN_TextUtilTest, PackedListsRoundTrip) {
    struct Case {
        std::vector<std::string> items;
        const char* packed;
    };
    // The text is the item count, then each item closed by a delimiter. A delimiter inside an item
    // is doubled, so "b,c" becomes "b,,c,". An empty item is written as a lone '#', since two
    // adjacent delimiters would read as a doubled one; an item that starts with '#' gets one more
    // in front, so "##" becomes "###".
    const Case cases[] = {
        {{"a", "", "#x", "b,c"}, "4,a,#,##x,b,,c,"},
        {{}, "0,"},
        {{"x,", "##", "y"}, "3,x,,,###,y,"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.packed);
        Items items{c.items, {}};
        // Packing appends, so text already in the string must survive.
        RWCString out("pre:");
        PackWithDelimeters(&supply, &items, out, ',', '#');
        EXPECT_EQ(std::string(out.data(), out.length()), std::string("pre:") + c.packed);

        const char* end = UnpackWithDelimeters(&collect, &items, c.packed, ',', '#');
        ASSERT_EQ(items.out.size(), c.items.size());
        for (std::size_t i = 0; i < c.items.size(); ++i) {
            EXPECT_EQ(items.out[i].first, static_cast<int>(i));
            EXPECT_EQ(items.out[i].second, c.items[i]);
        }
        // The last item's delimiter, or the count's when there are no items.
        EXPECT_EQ(end, c.packed + std::strlen(c.packed) - 1);
    }
}

TEST(ZYN_TextUtilTest, UnpackingOddTexts) {
    Items items;
    EXPECT_EQ(UnpackWithDelimeters(&collect, &items, "no delimiter", ',', '#'), nullptr);
    EXPECT_TRUE(items.out.empty());

    const char* text = "2,a,tail";
    // A last item without its closing delimiter is still delivered, and the result then points at
    // the terminator.
    EXPECT_EQ(UnpackWithDelimeters(&collect, &items, text, ',', '#'), text + std::strlen(text));
    ASSERT_EQ(items.out.size(), 2u);
    EXPECT_EQ(items.out[1].second, "tail");
}

TEST(ZYN_TextUtilTest, InPlaceHelpers) {
    char upper[] = "abz-AZ_\xe4q";
    EXPECT_STREQ(TranslateToUpper(upper), "ABZ-AZ_\xe4Q");

    char rep[] = "a.b.c";
    EXPECT_STREQ(strrep(rep, '.', '/'), "a/b/c");

    char blanks[] = "   ";
    char* p = blanks;
    RemoveTrailingBlanks(p);
    // Comparing all four bytes shows that each blank was overwritten, not just the first.
    EXPECT_EQ(std::memcmp(blanks, "\0\0\0", 4), 0);
    char word[] = " ab  ";
    p = word;
    RemoveTrailingBlanks(p);
    EXPECT_STREQ(word, " ab");

    char name[8] = "xyz";
    NT_GetName(name, sizeof name);
    EXPECT_STREQ(name, "");
}

int slept = -1;
void fakeSleep(int seconds) {
    slept = seconds;
}

TEST(ZYN_TextUtilTest, SleepGoesThroughThePlatform) {
    ovtsvc::SleepFunction previous = ovtsvc::setSleepFunction(&fakeSleep);
    CMSleep(4);
    ovtsvc::setSleepFunction(previous);
    EXPECT_EQ(slept, 4);
}

}  // namespace
