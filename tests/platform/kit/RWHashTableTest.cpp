// The hash table's bucket rule and iteration order, which the attribute sets' text forms
// depend on.
#include "RWHashTable.h"

#include <gtest/gtest.h>

#include <vector>

#include "KitTestSupport.h"

namespace {

std::vector<const Item*> walk(RWHashTable& table) {
    std::vector<const Item*> order;
    RWHashTableIterator next(table);
    while (RWCollectable* item = next()) order.push_back(static_cast<Item*>(item));
    return order;
}

TEST_F(KitHandlerTest, IteratesBucketsInOrderThenInsertionOrder) {
    // Keys inserted in this order into 53 buckets: bucket = key % 53.
    std::vector<Item> items;
    const int keys[] = {4096 + 10, 52, 53, 1, 4096 + 10, 106, 0, 4149, 54};
    items.reserve(std::size(keys));
    int tag = 0;
    for (int key : keys) items.emplace_back(key, tag++);
    RWHashTable table(53);
    for (Item& item : items) table.insert(&item);
    EXPECT_EQ(table.entries(), items.size());

    // 53, 106, 0 -> bucket 0; 1, 54 -> 1; 4106 (twice) -> 25; 4149 -> 15; 52 -> 52.
    std::vector<int> tags;
    for (const Item* item : walk(table)) tags.push_back(item->tag());
    EXPECT_EQ(tags, (std::vector<int>{2, 5, 6, 3, 8, 7, 0, 4, 1}));

    // No uniqueness check, and find gives the first equal entry of the bucket.
    Item probe(4106);
    EXPECT_EQ(table.find(&probe), &items[0]);
    EXPECT_EQ(table.occurrencesOf(&probe), 2u);
    EXPECT_EQ(table.remove(&probe), &items[0]);
    EXPECT_EQ(table.find(&probe), &items[4]);
    Item absent(4107);
    EXPECT_EQ(table.find(&absent), nullptr);
    EXPECT_EQ(table.remove(&absent), nullptr);
    EXPECT_EQ(table.entries(), items.size() - 1);
    // Insertion after a removal goes to the end of its bucket.
    table.insert(&items[0]);
    tags.clear();
    for (const Item* item : walk(table)) tags.push_back(item->tag());
    EXPECT_EQ(tags, (std::vector<int>{2, 5, 6, 3, 8, 7, 4, 0, 1}));
}

TEST_F(KitHandlerTest, HashTableIteratorKeyResetFindNextRemove) {
    std::vector<Item> items;
    items.reserve(5);
    for (int key : {3, 8, 3, 13, 0}) items.emplace_back(key);
    RWHashTable table(5);  // 0 | 3, 8, 3, 13  (8 % 5 = 3, 13 % 5 = 3)
    for (Item& item : items) table.insert(&item);

    RWHashTableIterator next(table);
    EXPECT_EQ(next.key(), nullptr);
    Item three(3);
    EXPECT_EQ(next.findNext(&three), &items[0]);
    EXPECT_EQ(next.key(), &items[0]);
    EXPECT_EQ(next.findNext(&three), &items[2]);
    EXPECT_EQ(next.remove(), &items[2]);
    EXPECT_EQ(next(), &items[3]);
    EXPECT_EQ(next(), nullptr);
    EXPECT_EQ(next.key(), nullptr);
    EXPECT_EQ(next(), nullptr);
    next.reset();
    EXPECT_EQ(next(), &items[4]);
    EXPECT_EQ(table.entries(), 4u);

    RWHashTable empty(0);  // taken as one bucket
    EXPECT_EQ(empty.buckets(), 1u);
    RWHashTableIterator none(empty);
    EXPECT_EQ(none(), nullptr);
}

TEST_F(KitHandlerTest, HashTableClearAndDestroyAndCopy) {
    RWHashTable table(7);
    for (int key = 0; key < 20; ++key) table.insert(new Item(key % 9));
    RWHashTable copy(table);  // the same pointers, the same order
    RWHashTableIterator a(table), b(copy);
    for (RWCollectable* item = a(); item != nullptr; item = a()) EXPECT_EQ(b(), item);
    EXPECT_EQ(b(), nullptr);
    copy.clear();
    RWCollection& base = table;
    base.clearAndDestroy();
    EXPECT_TRUE(table.isEmpty());
    EXPECT_EQ(Item::live, 0);
}

}  // namespace
