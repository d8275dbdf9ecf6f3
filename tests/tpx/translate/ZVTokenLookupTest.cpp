// Look-ups over the translator's process copies: by keyword, by selector, the index.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "CMAttribute.h"
#include "CMZVTranslate.h"

namespace {

class ZVTokenLookup : public ::testing::Test {
  protected:
    CMZVTranslate translator;  // builds the copies
};

TEST_F(ZVTokenLookup, ByKeyword) {
    struct Case {
        const char* keyword;
        bool inTokens;  // else the value table
        bool found;
        int second;
        int third;
    };
    const Case cases[] = {
        {"ACCTONO", true, true, 4, 136},
        {"CHAD", true, true, 4, 55},  // a prefix of CHADEV
        {"CHADEV", true, true, 4, 56},
        {"STATQ", true, true, 4, 128},  // STATZVI sorts after it
        {"STATZVI", true, true, 4, 127},
        {"ZVCAPLVL", true, true, 2, 2814},
        {"XMITQ", true, true, 1, 2024},
        {"AAA", true, false, 0, 0},       // before every A row: the scan ends at once
        {"CHA", true, false, 0, 0},       // a prefix of rows, itself no row
        {"ZZZZ", true, false, 0, 0},      // after every Z row
        {"chad", true, false, 0, 0},      // case-sensitive
        {"WAIT", true, false, 0, 0},      // no keyword begins with W
        {"1ST", true, false, 0, 0},       // nor with a digit
        {"", true, false, 0, 0},          // NUL first
        {"~X", true, false, 0, 0},        // code above 'z'
        {"/X", true, false, 0, 0},        // code below '0'
        {"\xC3\x84", true, false, 0, 0},  // code above 127
        {"0", false, true, 1, 0},
        {"STARTONLY", false, true, 0, 1},  // the kind-0 row of the two
        {"ZLIBHIGH", false, true, 0, 4},
        {"WIN95", false, true, 0, 996},
        {"YES", false, true, 1, 0},
        {"JOB", false, false, 0, 0},  // no value keyword begins with J
        {"1", false, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keyword);
        const ZVToken* row =
            c.inTokens ? CMZVTranslate::findToken(c.keyword) : CMZVTranslate::findEnum(c.keyword);
        ASSERT_EQ(row != nullptr, c.found);
        if (!c.found) continue;
        EXPECT_STREQ(row->keyword, c.keyword);
        EXPECT_EQ(row->second, c.second);
        EXPECT_EQ(row->third, c.third);
    }
    int row = -7;
    EXPECT_EQ(FindRowByToken(CMZVTranslate::ZVTSortedByToken, 351, nullptr, row,
                             CMZVTranslate::tokenIndex),
              0);
    EXPECT_EQ(FindRowByToken(CMZVTranslate::ZVTSortedByToken, 351, "NOPE", row,
                             CMZVTranslate::tokenIndex),
              0);
    EXPECT_EQ(row, -7);  // unchanged on a miss
}

TEST_F(ZVTokenLookup, BySelector) {
    struct Case {
        int selector;
        const char* keyword;  // null: not found
    };
    const Case cases[] = {
        {136, "ACCTONO"}, {1, "APPLTYPE"},  {4095, "NAMELIST"}, {2013, nullptr}, {0, nullptr},
        {4096, nullptr},  {-1, nullptr},    {8, "NOHARDENBO"},  {23, "NOSHARE"}, {24, "NOTRIGGER"},
        {1523, "SAVED"},  {190, "PROPCTL"}, {3583, "STGCLASS"}, {4093, "NAMES"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selector);
        CMAttribute attribute(CMAttributeKey(c.selector));
        const ZVToken* row = CMZVTranslate::findTokenBySelector(attribute);
        ASSERT_EQ(row != nullptr, c.keyword != nullptr);
        if (row == nullptr) continue;
        EXPECT_STREQ(row->keyword, c.keyword);
        EXPECT_EQ(row->third, c.selector);
        if (c.selector == 8 || c.selector == 23 || c.selector == 24 || c.selector == 1523) {
            EXPECT_EQ(row->second, ZV_TYPE_NONE);
        }
    }
    // The application key alone counts: type 1 of selector 136 is still ACCTONO.
    CMAttribute typed(static_cast<short>(136), static_cast<short>(1));
    ASSERT_NE(CMZVTranslate::findTokenBySelector(typed), nullptr);
    EXPECT_STREQ(CMZVTranslate::findTokenBySelector(typed)->keyword, "ACCTONO");
}

TEST_F(ZVTokenLookup, HSearchRanges) {
    const ZVToken rows[] = {{"A", 0, 10}, {"B", 0, 20}, {"C", 0, 30}};
    EXPECT_EQ(hSearch(rows, 0, -1, 10), -1);  // empty range
    EXPECT_EQ(hSearch(rows, 0, 0, 10), 0);
    EXPECT_EQ(hSearch(rows, 0, 0, 20), -1);
    EXPECT_EQ(hSearch(rows, 0, 2, 30), 2);
    EXPECT_EQ(hSearch(rows, 0, 2, 25), -1);
    EXPECT_EQ(hSearch(rows, 1, 2, 10), -1);  // outside the range searched
    int row = 5;
    CMAttribute attribute(CMAttributeKey(10));
    EXPECT_EQ(FindRowByAttrValue(rows, 0, attribute, row), 0);
    EXPECT_EQ(row, 5);
}

TEST_F(ZVTokenLookup, SortedCopiesAndIndexes) {
    const ZVToken* byKeyword = CMZVTranslate::ZVTSortedByToken;
    const ZVToken* bySelector = CMZVTranslate::ZVTSortedByAttrValue;
    for (int i = 1; i < iSizeOfTokensArray; ++i) {
        EXPECT_LT(std::string(byKeyword[i - 1].keyword), byKeyword[i].keyword);
        EXPECT_LE(bySelector[i - 1].third, bySelector[i].third);
    }
    // Stable: rows sharing a selector keep their table order.
    int hardenbo = -1;
    for (int i = 0; i < iSizeOfTokensArray; ++i)
        if (bySelector[i].third == 8 && hardenbo == -1) hardenbo = i;
    ASSERT_GE(hardenbo, 0);
    EXPECT_STREQ(bySelector[hardenbo].keyword, "HARDENBO");
    EXPECT_STREQ(bySelector[hardenbo + 1].keyword, "NOHARDENBO");

    // Token index: every digit, W, Y and the lower-case letters have no rows; C has 55.
    const _ZV_TOKEN_INDEX* index = CMZVTranslate::tokenIndex;
    int covered = 0;
    for (int c = '0'; c <= 'z'; ++c) {
        const _ZV_TOKEN_INDEX& entry = index[c - '0'];
        const bool none = (c >= '0' && c <= '9') || c == 'W' || c == 'Y' || c > 'Z' || c < 'A';
        SCOPED_TRACE(static_cast<char>(c));
        if (none) {
            EXPECT_EQ(entry.start, -1);
            EXPECT_EQ(entry.count, -1);
            continue;
        }
        ASSERT_GE(entry.start, 0);
        ASSERT_GT(entry.count, 0);
        EXPECT_EQ(covered, entry.start);  // buckets follow each other
        for (int i = entry.start; i < entry.start + entry.count; ++i)
            EXPECT_EQ(byKeyword[i].keyword[0], c);
        covered += entry.count;
    }
    EXPECT_EQ(covered, iSizeOfTokensArray);
    EXPECT_EQ(index['C' - '0'].count, 55);

    // Value index: among the digits only 0 (start 0, count 1); no J.
    const _ZV_TOKEN_INDEX* eIndex = CMZVTranslate::eTokenIndex;
    EXPECT_EQ(eIndex[0].start, 0);
    EXPECT_EQ(eIndex[0].count, 1);
    for (int d = 1; d <= 9; ++d) EXPECT_EQ(eIndex[d].start, -1) << d;
    EXPECT_EQ(eIndex['J' - '0'].start, -1);
    EXPECT_EQ(eIndex['J' - '0'].count, -1);
    EXPECT_GT(eIndex['W' - '0'].count, 0);
}

TEST(ZVTranslateCopies, BuiltOnceAndKept) {
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) threads.emplace_back([] { CMZVTranslate t; });
    for (auto& t : threads) t.join();
    const ZVToken* first = CMZVTranslate::ZVTSortedByToken;
    ASSERT_NE(first, nullptr);
    { CMZVTranslate second, third; }
    EXPECT_EQ(CMZVTranslate::ZVTSortedByToken, first);
    ASSERT_NE(CMZVTranslate::findToken("TRIGGER"), nullptr);  // still usable, no translator left
}

TEST(ZVTranslateTraceFormat, Parm) {
    const char* empty = "";
    EXPECT_EQ(zynsprintf(empty), " Parm:None\n");
    EXPECT_EQ(zynsprintf("RType=%d,RName=%s", 4097, "Q1"), " Parm:RType=4097,RName=Q1\n");
    const std::string longText(3000, 'x');
    EXPECT_EQ(zynsprintf("%s", longText.c_str()), " Parm:" + longText + "\n");  // kept whole
}

}  // namespace
