// Integrity of the generated token, value and selector tables.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "ZVTables.h"

namespace {

// Keys every token keyword by its selector, the row's third field. A multimap keeps rows that
// share a selector; emplace on a plain map would drop the second one, and the duplicates test
// below needs to see both.
std::multimap<int, std::string> bySelector() {
    std::multimap<int, std::string> out;
    for (int i = 0; i < iSizeOfTokensArray; ++i)
        out.emplace(ZVTokens[i].third, ZVTokens[i].keyword);
    return out;
}

TEST(ZVTables, RowCountsAndKeywordShape) {
    EXPECT_EQ(iSizeOfTokensArray, 351);
    EXPECT_EQ(iSizeOfEnumsArray, 145);
    EXPECT_EQ(AttributeTranslationSize, 3);
    // An array passed as a pointer loses its length, so each table travels with its own row count
    // and one loop can check both.
    const std::pair<const ZVToken*, int> tables[] = {{ZVTokens, iSizeOfTokensArray},
                                                     {ZVEnums, iSizeOfEnumsArray}};
    for (const auto& [rows, n] : tables) {
        for (int i = 0; i < n; ++i) {
            const std::string keyword = rows[i].keyword;
            ASSERT_FALSE(keyword.empty());
            // The look-up index is addressed by first character minus '0' and runs up to 'z', so
            // 'A' lands in slot 17. A keyword that began outside this range would have no slot.
            EXPECT_GE(keyword[0], '0') << keyword;
            EXPECT_LE(keyword[0], 'z') << keyword;
            // Look-ups are case-sensitive, so a lower-case letter in a row would make that row
            // unreachable by its upper-case spelling.
            for (char c : keyword) EXPECT_TRUE(std::isupper(c) || std::isdigit(c)) << keyword;
        }
    }
    EXPECT_STREQ(ZVEnums[0].keyword, "0");
}

TEST(ZVTables, DuplicatesAreExactlyTheKnownOnes) {
    // Selectors: four pairs, all of value type 0. Keywords: none in the tokens.
    std::map<int, std::set<std::string>> shared;
    std::set<std::string> keywords;
    // Two rows with the same selector and the same keyword would collapse into one set entry here;
    // the keyword check that follows is what catches them.
    for (const auto& [selector, keyword] : bySelector()) shared[selector].insert(keyword);
    for (int i = 0; i < iSizeOfTokensArray; ++i)
        EXPECT_TRUE(keywords.insert(ZVTokens[i].keyword).second) << ZVTokens[i].keyword;
    // Keeps just the selectors with more than one name, so the comparison fails both when a new
    // pair appears and when a known pair goes away.
    std::map<int, std::set<std::string>> twice;
    for (const auto& [selector, names] : shared)
        if (names.size() > 1) twice[selector] = names;
    const std::map<int, std::set<std::string>> expected = {{8, {"HARDENBO", "NOHARDENBO"}},
                                                           {23, {"NOSHARE", "SHARE"}},
                                                           {24, {"NOTRIGGER", "TRIGGER"}},
                                                           {1523, {"CURRENT", "SAVED"}}};
    EXPECT_EQ(twice, expected);

    // Values: STARTONLY twice, kind 0 first.
    std::map<std::string, std::vector<int>> kinds;
    // The kinds are appended in table order, which is why the vector {0, 1} also proves that the
    // kind 0 row comes before the kind 1 row.
    for (int i = 0; i < iSizeOfEnumsArray; ++i)
        kinds[ZVEnums[i].keyword].push_back(ZVEnums[i].second);
    for (const auto& [keyword, k] : kinds) {
        if (keyword == "STARTONLY")
            EXPECT_EQ(k, (std::vector<int>{0, 1}));
        else
            EXPECT_EQ(k.size(), 1u) << keyword;
    }
}

TEST(ZVTables, TypeAndKindCounts) {
    std::map<int, std::set<std::string>> byType;
    for (int i = 0; i < iSizeOfTokensArray; ++i)
        byType[ZVTokens[i].second].insert(ZVTokens[i].keyword);
    for (const auto& [type, rows] : byType) {
        EXPECT_GE(type, ZV_TYPE_NONE);
        EXPECT_LE(type, ZV_TYPE_INT_LIST);
    }
    // Checked before the look-ups below, because operator[] on a map adds an empty set for an
    // absent type and would change the size.
    EXPECT_EQ(byType.size(), 7u);  // every value type is used
    EXPECT_EQ(byType[ZV_TYPE_NONE],
              (std::set<std::string>{"CURRENT", "HARDENBO", "NOHARDENBO", "NOSHARE", "NOTRIGGER",
                                     "SAVED", "SHARE", "TRIGGER"}));
    EXPECT_EQ(byType[ZV_TYPE_STRING_LIST], (std::set<std::string>{"NAMES"}));
    EXPECT_EQ(byType[ZV_TYPE_INT_LIST], (std::set<std::string>{"COMPHDR", "COMPMSG"}));
    // The sets drop a keyword repeated within one type, so the sum reaches 351 only if no row was
    // lost that way.
    size_t total = 0;
    for (const auto& [type, rows] : byType) total += rows.size();
    EXPECT_EQ(total, 351u);

    int kind0 = 0, kind1 = 0;
    for (int i = 0; i < iSizeOfEnumsArray; ++i) {
        // Stops on any third kind, since the conditional below would otherwise count it as
        // per-selector and the sum would still come to 145.
        ASSERT_TRUE(ZVEnums[i].second == ZV_KIND_COMMON ||
                    ZVEnums[i].second == ZV_KIND_PER_SELECTOR);
        (ZVEnums[i].second == ZV_KIND_COMMON ? kind0 : kind1)++;
    }
    EXPECT_EQ(kind0 + kind1, 145);
    EXPECT_GT(kind1, 0);
}

TEST(ZVTables, AttributeTranslationRows) {
    // Pairs of agent selector and PCF identifier in table order. The loop bound comes from the
    // table, so this list needs one entry for each table row.
    const std::vector<std::pair<int, int>> expected = {{4095, 2010}, {4094, 2009}, {4093, 2020}};
    for (int i = 0; i < AttributeTranslationSize; ++i) {
        EXPECT_EQ(AttributeTranslation[i].agentSelector, expected[i].first);
        EXPECT_EQ(AttributeTranslation[i].pcfIdentifier, expected[i].second);
    }
}

TEST(ZVTables, SelectorListsByType) {
    // Types that share a list sit in one case. The first and last selectors pin both ends of the
    // list: for type 0 with count 98, last is compared with selectors[97].
    struct Case {
        std::vector<int> types;
        const char* name;
        int count;
        int first;
        int last;
    };
    const Case cases[] = {
        {{0}, "ZVQueueManager", 98, 47, 68},
        {{1}, "ZVQueue", 13, 47, 57},
        {{2, 9, 10, 11, 12, 13, 15, 16, 19}, "ZVChannel", 62, 3506, 1621},
        {{3}, "ZVProcess", 6, 2001, 3570},
        {{4}, "ZVName", 4, 3570, 72},
        {{14}, "ZVStgClass", 6, 3570, 2086},
        {{5}, "ZVQLocal", 49, 6, 190},
        {{6}, "ZVQRemote", 17, 6, 95},
        {{7}, "ZVQAlias", 19, 6, 190},
        {{8}, "ZVQModel", 43, 6, 190},
        {{20}, "ZVAuthInfo", 8, 2045, 2109},
        {{21}, "ZVCFStruct", 4, 2039, 71},
        {{22}, "ZVListener", 13, 3555, 1521},
        {{23}, "ZVService", 9, 2078, 121},
    };
    std::set<int> listed;
    for (const Case& c : cases) {
        for (int type : c.types) {
            SCOPED_TRACE(type);
            const ZVSelectorList list = ZVSelectorListForType(type);
            // Fatal, because the pointer is read a few lines further down.
            ASSERT_NE(list.selectors, nullptr);
            EXPECT_STREQ(list.name, c.name);
            EXPECT_EQ(list.count, c.count);
            EXPECT_EQ(list.selectors[0], c.first);
            EXPECT_EQ(list.selectors[list.count - 1], c.last);
            listed.insert(type);
        }
    }
    // Values around the valid ones: -1 lies below 0, 17 and 18 fill the gap between 16 and 19, and
    // 24 follows 23. An unknown type gives a null list with count 0, not an error.
    for (int type : {-1, 17, 18, 24, 4096, 4097}) {
        EXPECT_EQ(ZVSelectorListForType(type).selectors, nullptr) << type;
        EXPECT_EQ(ZVSelectorListForType(type).count, 0) << type;
    }
    // Types 0 to 16 make 17 and types 19 to 23 make 5, so 22 distinct types show that none was
    // left out or listed twice in place of another.
    EXPECT_EQ(listed.size(), 22u);
}

}  // namespace
