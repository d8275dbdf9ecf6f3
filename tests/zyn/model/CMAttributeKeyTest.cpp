/*
 * Checks that a full key is the key part plus 4096 times the type, and that splitting a full key
 * gives both parts back with their signs.
 */
#include "CMAttributeKey.h"

#include <gtest/gtest.h>

namespace {

TEST(CMAttributeKeyTest, PairsAndParts) {
    struct Case {
        short key, type;
        int full;
    };
    // Negative keys split toward zero: -8197 is -2 * 4096 - 5, so both parts stay negative.
    const Case cases[] = {
        {13, 0, 13}, {5, 1, 4101},   {4095, 1, 8191}, {0, 1, 4096},
        {-1, 0, -1}, {0, -1, -4096}, {-5, -2, -8197}, {-4095, -32767, -134217727},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.full);
        CMAttributeKey fromPair(c.key, c.type);
        EXPECT_EQ(static_cast<int>(fromPair), c.full);
        CMAttributeKey fromFull(c.full);
        EXPECT_EQ(fromFull.getApplAttrKey(), c.key);
        EXPECT_EQ(fromFull.getAttrApplType(), c.type);
        EXPECT_TRUE(fromFull == fromPair);
    }
    // A key part beyond 4095 carries into the type.
    EXPECT_EQ(CMAttributeKey(5000, 0).getApplAttrKey(), 904);
    // 5000 = 1 * 4096 + 904.
    EXPECT_EQ(CMAttributeKey(5000, 0).getAttrApplType(), 1);
    EXPECT_EQ(CMAttributeKey().getFullAttrKey(), 0);
    EXPECT_FALSE(CMAttributeKey(1) == CMAttributeKey(4097));
}

}  // namespace
