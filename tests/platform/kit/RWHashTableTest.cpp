// The hash table's bucket rule and iteration order, which the attribute sets' text forms
// depend on.
#include "RWHashTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <vector>

#include "KitAllocHook.h"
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

// An item whose key (and so its bucket) can change while it is in a table.
class MovableItem : public RWCollectable {
  public:
    explicit MovableItem(int key) : key_(key) { ++live; }
    ~MovableItem() override { --live; }
    unsigned hash() const override { return static_cast<unsigned>(key_); }
    bool isEqual(const RWCollectable* other) const override { return other == this; }
    void setKey(int key) { key_ = key; }
    static inline int live = 0;

  private:
    int key_;
};

TEST_F(KitHandlerTest, HashTableClearAndDestroyDeletesTwicePresentObjectsOnce) {
    // Sizes on both sides of what the table dedupes without allocating.
    for (int count : {3, 200}) {
        SCOPED_TRACE(count);
        MovableItem::live = 0;
        RWHashTable table(7);
        std::vector<MovableItem*> items;
        for (int i = 0; i < count; ++i) items.push_back(new MovableItem(i));
        for (MovableItem* item : items) table.insert(item);
        table.insert(items[0]);  // twice in one bucket
        items[1]->setKey(5);
        table.insert(items[1]);  // in two buckets
        table.insert(items[1]);  // and three times
        EXPECT_EQ(table.entries(), static_cast<std::size_t>(count) + 3);
        table.clearAndDestroy();
        EXPECT_TRUE(table.isEmpty());
        EXPECT_EQ(MovableItem::live, 0);
        // The emptied table is usable again.
        Item again(4);
        table.insert(&again);
        EXPECT_EQ(table.find(&again), &again);
    }
}

// Random inserts, removals (by the table and by an iterator), clears and copies against a
// model of one vector per bucket: the walk order must match the model after every step.
TEST_F(KitHandlerTest, HashTableMatchesBucketModelThroughReuse) {
    constexpr std::size_t kBuckets = 11;
    std::vector<Item> items;
    items.reserve(300);
    for (int i = 0; i < 300; ++i) items.emplace_back(i % 97, i);
    RWHashTable table(kBuckets);
    std::vector<std::vector<const Item*>> model(kBuckets);
    auto expected = [&] {
        std::vector<const Item*> order;
        for (const auto& bucket : model) order.insert(order.end(), bucket.begin(), bucket.end());
        return order;
    };
    unsigned seed = 12345;
    auto next = [&] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7FFF;
    };
    for (int step = 0; step < 3000; ++step) {
        const unsigned op = next() % 100;
        if (op < 55) {
            Item& item = items[next() % items.size()];
            table.insert(&item);
            model[static_cast<std::size_t>(item.key()) % kBuckets].push_back(&item);
        } else if (op < 80) {
            Item probe(static_cast<int>(next() % 97));
            auto& bucket = model[static_cast<std::size_t>(probe.key()) % kBuckets];
            auto it = std::find_if(bucket.begin(), bucket.end(),
                                   [&](const Item* i) { return i->key() == probe.key(); });
            const Item* want = it == bucket.end() ? nullptr : *it;
            if (it != bucket.end()) bucket.erase(it);
            ASSERT_EQ(table.remove(&probe), want);
        } else if (op < 97) {
            // Removes every entry of one key through an iterator.
            Item probe(static_cast<int>(next() % 97));
            RWHashTableIterator walker(table);
            while (walker.findNext(&probe) != nullptr) walker.remove();
            auto& bucket = model[static_cast<std::size_t>(probe.key()) % kBuckets];
            std::erase_if(bucket, [&](const Item* i) { return i->key() == probe.key(); });
        } else if (op < 98) {
            table.clear();
            for (auto& bucket : model) bucket.clear();
        } else {
            RWHashTable copy(table);
            table = RWHashTable(3);
            EXPECT_EQ(table.buckets(), 3u);
            table = copy;
        }
        ASSERT_EQ(table.entries(), expected().size()) << "step " << step;
        ASSERT_EQ(walk(table), expected()) << "step " << step;
    }
}

TEST_F(KitHandlerTest, HashTableIteratorSurvivesRemovalsByTheTable) {
    // One bucket: a b c d, the walk standing on b.
    std::vector<Item> items;
    items.reserve(4);
    for (int tag = 0; tag < 4; ++tag) items.emplace_back(tag * 2, tag);
    RWHashTable table(2);
    for (Item& item : items) table.insert(&item);
    RWHashTableIterator next(table);
    next();
    EXPECT_EQ(next(), &items[1]);
    // Removing the current entry by the table moves the walk on by position.
    EXPECT_EQ(table.remove(&items[1]), &items[1]);
    EXPECT_EQ(next.key(), &items[2]);
    EXPECT_EQ(next(), &items[3]);
    // The walk stands on the last entry; one appended now is still seen.
    Item e(8, 4);
    table.insert(&e);
    EXPECT_EQ(next(), &e);
    table.clear();
    EXPECT_EQ(next.key(), nullptr);
    EXPECT_EQ(next(), nullptr);

    // apply walks by position too: a function removing what it is given sees every other
    // entry of a bucket.
    for (Item& item : items) table.insert(&item);
    struct Visit {
        RWHashTable* table;
        std::vector<const Item*> seen;
    } visit{&table, {}};
    table.apply(
        [](RWCollectable* item, void* context) {
            auto* v = static_cast<Visit*>(context);
            v->seen.push_back(static_cast<Item*>(item));
            v->table->remove(item);
        },
        &visit);
    EXPECT_EQ(visit.seen, (std::vector<const Item*>{&items[0], &items[2]}));
    EXPECT_EQ(walk(table), (std::vector<const Item*>{&items[1], &items[3]}));
}

TEST_F(KitHandlerTest, HashTableCopyFailureLeavesTargetUnchanged) {
    rwSetErrHandler(raisingHandler);
    std::vector<Item> items;
    items.reserve(100);
    for (int i = 0; i < 100; ++i) items.emplace_back(i);
    RWHashTable source(5);
    for (Item& item : items) source.insert(&item);
    RWHashTable target(5);
    target.insert(&items[7]);
    // Fail each allocation of the copy in turn until none is left to fail: until then
    // target keeps its one entry.
    int failures = 0;
    for (int n = 1;; ++n) {
        gFailIn = n;
        bool raised = false;
        try {
            target = source;
        } catch (const Raised&) {
            raised = true;
        }
        gFailIn = 0;
        if (!raised) break;
        ++failures;
        ASSERT_EQ(walk(target), (std::vector<const Item*>{&items[7]}));
    }
    EXPECT_GE(failures, 1);
    target = source;
    EXPECT_EQ(walk(target), walk(source));
}

}  // namespace
