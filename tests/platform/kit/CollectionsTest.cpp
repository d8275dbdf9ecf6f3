// Sequences (RWOrdered, the linked lists, the queue) and what they share through
// RWCollection: look-up by isEqual, clearAndDestroy through the base.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "KitTestSupport.h"
#include "RWCollectableString.h"
#include "RWDlistCollectables.h"
#include "RWFactory.h"
#include "RWOrdered.h"
#include "RWSlistCollectables.h"
#include "RWSlistCollectablesQueue.h"

namespace {

template <class C>
class SequenceTest : public KitHandlerTest {};

using Sequences =
    ::testing::Types<RWOrdered, RWSlistCollectables, RWSlistCollectablesQueue, RWDlistCollectables>;
// Each typed test below runs once per type in the list, so it may use only calls that all four
// offer.
TYPED_TEST_SUITE(SequenceTest, Sequences);

TYPED_TEST(SequenceTest, LooksUpAndRemovesByIsEqual) {
    // a, c and probe share the first argument and differ in the second. They are expected to be
    // equal, so comparing addresses shows which object a look-up really returned.
    Item a(1, 10), b(2, 20), c(1, 30), probe(1, 99);
    TypeParam seq;
    RWCollection& base = seq;
    base.insert(&a);
    base.insert(&b);
    base.insert(&c);
    // A null pointer is refused and not stored, so the count below is 3 and not 4.
    EXPECT_EQ(base.insert(nullptr), nullptr);
    ASSERT_EQ(seq.entries(), 3u);
    EXPECT_EQ(seq.first(), &a);
    EXPECT_EQ(seq.last(), &c);

    EXPECT_TRUE(base.contains(&probe));
    EXPECT_EQ(base.find(&probe), &a);
    EXPECT_EQ(base.occurrencesOf(&probe), 2u);
    EXPECT_EQ(seq.index(&b), 1u);
    Item missing(7);
    EXPECT_EQ(seq.index(&missing), RW_NPOS);
    EXPECT_FALSE(base.contains(&missing));
    EXPECT_EQ(base.remove(&missing), nullptr);

    // remove takes the first equal entry, in insertion order.
    EXPECT_EQ(base.remove(&probe), &a);
    // With a gone, the same probe now reaches c, and after that nothing equal is left; only b
    // remains.
    EXPECT_EQ(base.remove(&probe), &c);
    EXPECT_EQ(base.remove(&probe), nullptr);
    EXPECT_EQ(seq.entries(), 1u);

    // Starting from b alone, prepend gives c, b and insertAt(1) gives c, a, b.
    seq.prepend(&c);
    seq.insertAt(1, &a);
    EXPECT_EQ(seq.at(0), &c);
    EXPECT_EQ(seq.at(1), &a);
    EXPECT_EQ(seq.at(2), &b);
    // The items are on the stack, so clear may only drop the pointers and must not delete them.
    seq.clear();
    EXPECT_TRUE(seq.isEmpty());
    EXPECT_EQ(seq.first(), nullptr);
    EXPECT_EQ(seq.last(), nullptr);
}

TYPED_TEST(SequenceTest, ClearAndDestroyDeletesThroughTheBaseOnce) {
    {
        // Held by a base pointer, so that destroying the items and the collection itself both go
        // through RWCollection.
        std::unique_ptr<RWCollection> seq = std::make_unique<TypeParam>();
        auto* twice = new Item(1);
        seq->insert(twice);
        seq->insert(new Item(2));
        seq->insert(twice);  // the same object twice: deleted once
        seq->insert(new RWCollectableString("text"));
        // Four inserts but two live Items: twice is one object, and the string is not an Item.
        EXPECT_EQ(Item::live, 2);
        seq->clearAndDestroy();
        EXPECT_TRUE(seq->isEmpty());
        EXPECT_EQ(Item::live, 0);

        Item probe(3);
        seq->insert(new Item(3));
        seq->insert(new Item(4));
        // The stored Item(3) is deleted, not the probe that matched it; deleting the probe would
        // free a stack object.
        seq->removeAndDestroy(&probe);
        EXPECT_EQ(seq->entries(), 1u);
        EXPECT_EQ(Item::live, 2);  // probe and Item(4)
        // Deletes Item(4); probe goes at the closing brace, which brings the count to 0 for the
        // check after the block.
        seq->clearAndDestroy();
    }
    EXPECT_EQ(Item::live, 0);
}

TEST_F(KitHandlerTest, OrderedRemovesAtBothEnds) {
    Item a(1), b(2), c(3);
    RWOrdered ordered;
    EXPECT_EQ(ordered.removeFirst(), nullptr);
    EXPECT_EQ(ordered.removeLast(), nullptr);
    ordered.insert(&a);
    ordered.insert(&b);
    ordered.insert(&c);
    EXPECT_EQ(ordered.removeFirst(), &a);
    EXPECT_EQ(ordered.removeLast(), &c);
    // Taking a and c off the ends moves b from index 1 to 0.
    EXPECT_EQ(ordered[0], &b);
    RWOrdered copy(ordered);  // shallow: the same pointers
    EXPECT_EQ(copy.at(0), &b);
}

TEST_F(KitHandlerTest, ListGetAndIterator) {
    // d equals b but is another object, so the second findNext below can show that it moved on.
    Item a(1), b(2), c(3), d(2, 1);
    RWSlistCollectablesQueue queue;
    EXPECT_EQ(queue.get(), nullptr);
    for (Item* item : {&a, &b, &c, &d}) queue.insert(item);

    // Oldest first; findNext goes on from the current position.
    RWSlistCollectablesIterator next(queue);
    // A new iterator stands before the first entry, so it has no current item yet.
    EXPECT_EQ(next.key(), nullptr);
    EXPECT_EQ(next.findNext(&b), &b);
    EXPECT_EQ(next.key(), &b);
    // The search starts after the current entry; starting at it would give b again.
    EXPECT_EQ(next.findNext(&b), &d);
    EXPECT_EQ(next(), nullptr);
    // Asking again at the end stays at the end and does not wrap round to a.
    EXPECT_EQ(next(), nullptr);
    next.reset();
    EXPECT_EQ(next(), &a);
    EXPECT_EQ(next(), &b);
    // Removing the current entry leaves the iterator between a and c: key is null, and the next
    // step gives c without skipping it.
    EXPECT_EQ(next.remove(), &b);
    EXPECT_EQ(next.key(), nullptr);
    EXPECT_EQ(next(), &c);

    // b was removed through the iterator, so the queue gives a, c, d. The iterator is not used
    // again once get changes the list.
    EXPECT_EQ(queue.get(), &a);
    EXPECT_EQ(queue.get(), &c);
    EXPECT_EQ(queue.get(), &d);
    EXPECT_TRUE(queue.isEmpty());
}

TEST_F(KitHandlerTest, CollectableStringsCompareByText) {
    RWCollectableString a("QMGR"), b(RWCString("QMGR")), c("other");
    EXPECT_TRUE(a.isEqual(&b));
    EXPECT_FALSE(a.isEqual(&c));
    EXPECT_EQ(a.hash(), b.hash());
    EXPECT_EQ(a.compareTo(&b), 0);
    // Upper-case 'Q' comes before lower-case 'o' in ASCII, so the result is negative.
    EXPECT_LT(a.compareTo(&c), 0);
    Item item(1);
    // Comparing with an object of another class must give false, not read it as a string.
    EXPECT_FALSE(a.isEqual(&item));
    // copy returns a new object that the caller has to delete, hence the unique_ptr.
    std::unique_ptr<RWCollectable> copy(a.copy());
    EXPECT_TRUE(copy->isEqual(&a));
    EXPECT_EQ(copy->isA(), RWCollectableString::kClassId);
}

RWCollectable* makeItem() {
    return new Item(42);
}

TEST_F(KitHandlerTest, FactoryAddsAndRemovesByEitherId) {
    RWFactory* factory = getRWFactory();
    // Every call gives the same factory, so a registration would outlast this test; each one added
    // here is removed again.
    ASSERT_EQ(factory, getRWFactory());
    factory->addFunction(makeItem, 0x7FC4, "TestItem");
    EXPECT_EQ(factory->getFunction(0x7FC4), makeItem);
    EXPECT_EQ(factory->getFunction("TestItem"), makeItem);
    // Removing by name must drop the id entry too; the second round checks the reverse.
    factory->removeFunction("TestItem");
    EXPECT_EQ(factory->getFunction(0x7FC4), nullptr);
    factory->addFunction(makeItem, 0x7FC4, "TestItem");
    factory->removeFunction(0x7FC4);
    EXPECT_EQ(factory->getFunction("TestItem"), nullptr);
    EXPECT_EQ(factory->create(0x7FC4), nullptr);
}

}  // namespace
