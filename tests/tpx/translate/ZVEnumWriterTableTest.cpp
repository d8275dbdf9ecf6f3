// Integrity of the enum writer's value keywords against the token table.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "ZVEnumWriterTable.h"
#include "ZVTables.h"

namespace {

// Guards the table that turns enum numbers into keywords for output. The first test compares its
// selectors with the enum tokens in both directions, so a row or token added on one side only
// fails unless it is entered in one of the two exception lists. The second looks up single rows
// and translates sample values through them.
TEST(ZVEnumWriterTable, SelectorsAgainstTheTokens) {
    int count = 0;
    const ZVEnumWriterRow* rows = ZVEnumWriterRows(count);
    std::set<int> selectors;
    for (int i = 0; i < count; ++i) {
        // insert reports false for a selector already seen, so a duplicate row fails here.
        EXPECT_TRUE(selectors.insert(rows[i].selector).second) << rows[i].selector;
        EXPECT_GT(rows[i].count, 0) << rows[i].selector;
    }
    std::set<int> enumTokens;
    for (int i = 0; i < iSizeOfTokensArray; ++i)
        if (ZVTokens[i].second == ZV_TYPE_ENUM) enumTokens.insert(ZVTokens[i].third);

    // Written as enums by the special writer, or (3326) carried by no token at all.
    const std::set<int> special = {1, 39, 68, 139, 192, 1546, 1566, 1601, 3839, 3326};
    for (int selector : selectors)
        EXPECT_TRUE(enumTokens.count(selector) == 1 || special.count(selector) == 1) << selector;
    // Enum tokens without a mapping: they write the bare keyword.
    const std::set<int> unmapped = {1528, 1542, 1527, 1543, 2779, 2780, 2781, 2782};
    // Both sides must agree: an enum token lacks a row exactly when it is listed as unmapped.
    for (int selector : enumTokens)
        EXPECT_EQ(selectors.count(selector) == 0, unmapped.count(selector) == 1) << selector;
    // Closes the count: 8 enum tokens have no row and 10 rows have no enum token, so the table
    // holds 2 rows more than there are enum tokens. This also fails if a selector listed as
    // special loses its row.
    EXPECT_EQ(selectors.size(), enumTokens.size() - unmapped.size() + special.size());
}

TEST(ZVEnumWriterTable, Keywords) {
    struct Case {
        int selector;
        int value;
        bool written;
        const char* keyword;
    };
    // A value without a keyword normally gives false and an empty text, as 5 does for selector 32.
    // Selector 39 writes the number itself instead, so 77 gives "77".
    const Case cases[] = {
        {32, 996, true, "Win95"},    {32, 993, true, "TANDEMOSS"},
        {32, 5, false, ""},          {1, 7, true, "DEF"},
        {1, 35, true, "SYSTEMEXT"},  {39, 0, true, "OFF"},
        {39, 77, true, "77"},        {192, -1, true, "NOLIMIT"},
        {1568, 9, true, "REQUIRED"}, {3318, 4, true, "UNKNOWN"},
        {3788, 0, true, "DISABLED"}, {3570, 8, true, "ANYSHARED-INVALID"},
        {1511, 5, true, "ALL"},      {122, -3, true, "QMGR"},
        {119, 1, false, ""},         {3326, 7003, true, "YES"},
        {1546, 1, true, "ENABLED"},  {3839, 1, true, "YES"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.selector) + "=" + std::to_string(c.value));
        const ZVEnumWriterRow* row = ZVEnumWriterRowFor(c.selector);
        // Stops the test on a missing row, because the row is dereferenced below.
        ASSERT_NE(row, nullptr);
        // Starts with other text to show that the output is cleared even when nothing is written.
        std::string keyword = "junk";
        EXPECT_EQ(ZVEnumWriterKeyword(*row, c.value, keyword), c.written);
        EXPECT_EQ(keyword, c.keyword);
    }
    EXPECT_EQ(ZVEnumWriterRowFor(1527), nullptr);  // STATUS
    EXPECT_EQ(ZVEnumWriterRowFor(32)->count, 15);
    EXPECT_EQ(ZVEnumWriterRowFor(1511)->count, 9);
}

}  // namespace
