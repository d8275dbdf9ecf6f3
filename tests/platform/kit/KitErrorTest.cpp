// The kit's error path: bad indices and allocation failures reach the handler, a raising
// handler leaves strings and containers as they were.
#include <gtest/gtest.h>

#include <vector>

#include "KitTestSupport.h"
#include "RWCString.h"
#include "RWHashTable.h"
#include "RWOrdered.h"
#include "RWSlistCollectables.h"

#include "KitAllocHook.h"

namespace {

class KitErrorTest : public KitHandlerTest {
  protected:
    void TearDown() override {
        gFailIn = 0;
        KitHandlerTest::TearDown();
    }
};

TEST_F(KitErrorTest, BadSubstringBoundsGoToTheHandler) {
    RWCString s("abcdef");
    // In range, up to the very end.
    EXPECT_EQ(s(6, 0).length(), 0u);
    EXPECT_FALSE(s(6, 0).isNull());
    EXPECT_EQ(s(2, 4), "cdef");

    // No handler: the kit throws RWxmsg.
    EXPECT_THROW(s(2, 5), RWxmsg);
    EXPECT_THROW(s(7, 0), RWxmsg);
    EXPECT_THROW(s(RW_NPOS, 2), RWxmsg);

    // A returning handler: the null substring.
    rwSetErrHandler(returningHandler);
    RWCSubString bad = s(5, 2);
    EXPECT_TRUE(bad.isNull());
    EXPECT_EQ(bad.length(), 0u);
    EXPECT_EQ(returnedCount, 1);
    // A character reference has no safe result: RWxmsg after the handler returned.
    EXPECT_THROW(s[6] = 'x', RWxmsg);
    EXPECT_EQ(returnedCount, 2);
    const RWCString& cs = s;
    EXPECT_EQ(cs[6], '\0');

    // A raising handler: its exception comes through, the string is unchanged.
    rwSetErrHandler(raisingHandler);
    EXPECT_THROW(s.replace(4, 3, "xyz"), Raised);
    EXPECT_THROW(s.insert(7, "x"), Raised);
    EXPECT_EQ(s, "abcdef");
    EXPECT_EQ(rwSetErrHandler(nullptr), raisingHandler);
}

TEST_F(KitErrorTest, BadContainerIndexGoesToTheHandler) {
    Item a(1), b(2);
    RWOrdered ordered;
    ordered.insert(&a);
    RWSlistCollectables list;
    list.insert(&b);

    rwSetErrHandler(raisingHandler);
    EXPECT_THROW(ordered.at(1), Raised);
    EXPECT_THROW(ordered.insertAt(2, &b), Raised);
    EXPECT_THROW(list.at(1), Raised);
    EXPECT_EQ(ordered.entries(), 1u);
    EXPECT_EQ(list.entries(), 1u);

    rwSetErrHandler(returningHandler);
    const RWOrdered& constOrdered = ordered;
    EXPECT_EQ(constOrdered.at(5), nullptr);
    EXPECT_EQ(ordered.removeAt(5), nullptr);
    EXPECT_EQ(ordered.at(0), &a);
}

TEST_F(KitErrorTest, AllocationFailureLeavesContainersConsistent) {
    rwSetErrHandler(raisingHandler);
    std::vector<Item> items;
    items.reserve(40);
    for (int i = 0; i < 40; ++i) items.emplace_back(i);
    RWOrdered ordered(1);
    RWSlistCollectables list;
    RWHashTable table(3);
    RWCString text("start");
    int raised = 0;
    for (Item& item : items) {
        gFailIn = 1;  // every growth step fails once, then is retried
        try {
            ordered.insert(&item);
        } catch (const Raised&) {
            ++raised;
            gFailIn = 0;
            ordered.insert(&item);
        }
        gFailIn = 1;
        try {
            list.insert(&item);
        } catch (const Raised&) {
            ++raised;
            gFailIn = 0;
            list.insert(&item);
        }
        gFailIn = 1;
        try {
            table.insert(&item);
        } catch (const Raised&) {
            ++raised;
            gFailIn = 0;
            table.insert(&item);
        }
        gFailIn = 1;
        try {
            text += "0123456789abcdef";
        } catch (const Raised&) {
            ++raised;
            gFailIn = 0;
            text += "0123456789abcdef";
        }
        gFailIn = 0;
    }
    EXPECT_GT(raised, 40);
    ASSERT_EQ(ordered.entries(), 40u);
    ASSERT_EQ(list.entries(), 40u);
    ASSERT_EQ(table.entries(), 40u);
    EXPECT_EQ(text.length(), 5u + 40u * 16u);
    RWSlistCollectablesIterator next(list);
    for (int i = 0; i < 40; ++i) {
        auto k = static_cast<std::size_t>(i);
        EXPECT_EQ(ordered.at(k), &items[k]);
        EXPECT_EQ(next(), &items[k]);
        EXPECT_EQ(table.find(&items[k]), &items[k]);
    }

    // Without a handler the failure comes out as RWxmsg.
    rwSetErrHandler(nullptr);
    gFailIn = 1;
    EXPECT_THROW(text.append('x', 10000), RWxmsg);
    EXPECT_EQ(text.length(), 5u + 40u * 16u);
}

}  // namespace
