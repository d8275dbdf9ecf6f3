// The sorted vector's order and look-up, and the typed linked list.
#include <gtest/gtest.h>

#include <vector>

#include "KitTestSupport.h"
#include "RWGDlist.h"
#include "RWSortedVector.h"

namespace {

// Ordered by key, equal by tag: compareTo and isEqual weigh different fields.
class Ranked : public Item {
  public:
    using Item::Item;
    // A null or foreign object fails the cast and sorts after this one; equal keys give 0 whatever
    // their tags.
    int compareTo(const RWCollectable* other) const override {
        auto const* r = dynamic_cast<const Ranked*>(other);
        if (r == nullptr) return -1;
        return key() < r->key() ? -1 : key() > r->key() ? 1 : 0;
    }
    bool isEqual(const RWCollectable* other) const override {
        auto const* r = dynamic_cast<const Ranked*>(other);
        return r != nullptr && r->tag() == tag();
    }
};

TEST_F(KitHandlerTest, SortedVectorKeepsCompareToOrderAndFindsByIsEqual) {
    std::vector<Ranked> items;
    // The vector stores pointers to these elements, so items must not reallocate while it is in
    // use.
    items.reserve(6);
    const int keys[] = {5, 1, 3, 1, 9, 3};
    for (int i = 0; i < 6; ++i) items.emplace_back(keys[i], i);
    RWSortedVector sorted;
    for (Ranked& r : items) sorted.insert(&r);

    // Ascending keys; equal keys in insertion order.
    std::vector<int> tags;
    for (std::size_t i = 0; i < sorted.entries(); ++i) {
        tags.push_back(static_cast<Ranked*>(sorted.at(i))->tag());
    }
    // Key 1 has tags 1 and 3, key 3 has 2 and 5, then come key 5 (tag 0) and key 9 (tag 4).
    EXPECT_EQ(tags, (std::vector<int>{1, 3, 2, 5, 0, 4}));

    Ranked byTag(100, 5);  // a key that is nowhere, the tag of the second key 3
    // A search by order alone would look for key 100 past the end and miss this entry.
    EXPECT_EQ(sorted.find(&byTag), &items[5]);
    EXPECT_EQ(sorted.index(&byTag), 3u);
    EXPECT_EQ(sorted.remove(&byTag), &items[5]);
    EXPECT_FALSE(sorted.contains(&byTag));
    EXPECT_EQ(sorted.entries(), 5u);
    EXPECT_EQ(sorted.first(), &items[1]);
    EXPECT_EQ(sorted.last(), &items[4]);

    rwSetErrHandler(returningHandler);
    // Five entries remain, so 5 is the first index out of range.
    EXPECT_EQ(sorted.at(5), nullptr);
    EXPECT_EQ(returnedCount, 1);
}

TEST_F(KitHandlerTest, TypedListAppendsAndGetsFromTheFront) {
    Item a(1), b(2), c(3);
    RWGDlist(Item) list;
    EXPECT_TRUE(list.isEmpty());
    EXPECT_EQ(list.get(), nullptr);
    list.insert(&a);
    list.insert(&b);
    list.prepend(&c);
    // A null pointer is refused and adds no entry, so the count below stays at 3.
    EXPECT_EQ(list.insert(nullptr), nullptr);
    ASSERT_EQ(list.entries(), 3u);
    EXPECT_EQ(list.at(0), &c);
    EXPECT_EQ(list.at(2), &b);
    rwSetErrHandler(raisingHandler);
    EXPECT_THROW(list.at(3), Raised);
    // The failed at left the list as c, a, b; get unlinks the front entry each time.
    EXPECT_EQ(list.get(), &c);
    EXPECT_EQ(list.get(), &a);
    // last only looks, so the get that follows still returns b.
    EXPECT_EQ(list.last(), &b);
    EXPECT_EQ(list.get(), &b);
    EXPECT_TRUE(list.isEmpty());
}

}  // namespace
