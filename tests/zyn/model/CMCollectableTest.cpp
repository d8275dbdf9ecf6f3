/*
 * Checks how a resource type packs two numbers into one, and how collectable objects report their
 * class id, compare, and are charged to the memory manager. The memory tests follow one pattern:
 * take the current count, allocate, compare the growth with the expected charge, free, and expect
 * the starting count again. KeyedThing and OtherThing stand in for data-model classes, so that
 * equality and deletion can be tried on types larger than the base. The count is shared by the
 * whole process, which is why the tests compare differences and not absolute values.
 */
#include "CMCollectable.h"

#include <gtest/gtest.h>

#include <memory>

#include "CMCollectableString.h"
#include "CMMemoryManager.h"
#include "CMObjectType.h"
#include "CMResourceType.h"
#include "RWFactory.h"

namespace {

// The two getters work from the combined value, not from the numbers passed in, so parts outside 0
// to 4095 can come back changed. For {2, -1} the value is 2 * 4096 - 1 = 8191; dividing by 4096
// gives 1 with remainder 4095.
TEST(CMResourceType, PartsAreApplicationIdTimes4096PlusType) {
    struct Case {
        short applId;
        short type;
        int value;
        short gotApplId;
        short gotType;
    } cases[] = {
        {1, 5, 4101, 1, 5},
        {0, 0, 0, 0, 0},
        {0, -1, -1, 0, -1},        // truncating division
        {-1, 5, -4091, 0, -4091},  // the parts do not come back
        {2, -1, 8191, 1, 4095},
        {-2, -3, -8195, -2, -3},
        {32767, 4095, 134217727, 32767, 4095},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        CMResourceType t(c.applId, c.type);
        EXPECT_EQ(static_cast<int>(t), c.value);
        EXPECT_EQ(t.getType(), c.value);
        EXPECT_EQ(t.getApplId(), c.gotApplId);
        EXPECT_EQ(t.getResourceType(), c.gotType);
        // The combined value alone must rebuild an equal object, even where the original parts are
        // lost.
        CMResourceType fromValue(c.value);
        EXPECT_EQ(fromValue, t);
        CMResourceType copy(t);
        EXPECT_EQ(copy.getType(), c.value);
    }
}

TEST(CMObjectType, HoldsItsKind) {
    EXPECT_EQ(static_cast<int>(CMObjectType()), 0);
    EXPECT_EQ(static_cast<int>(CMObjectType(4)), 4);
    CMObjectType kind = 6;
    EXPECT_EQ(kind, 6);
}

// A data-model class with an id of its own whose equality needs the same class id.
class KeyedThing : public CMCollectable {
  public:
    static constexpr RWClassID kClassId = 0x7F00;
    explicit KeyedThing(int key = 0) : key_(key) {}
    RWClassID isA() const override { return kClassId; }
    // The class check has to come first: the cast is valid only once the other object is known to
    // have this class id. It also turns a null argument into unequal before key_ is read.
    bool isEqual(const RWCollectable* other) const override {
        return sameClassAs(other) && static_cast<const KeyedThing*>(other)->key_ == key_;
    }

  private:
    int key_;
    // Makes the object larger than CMCollectable, so giving back only the base size on delete
    // would leave the count too high.
    long padding_[3] = {};
};

// Same layout, another class id.
class OtherThing : public KeyedThing {
  public:
    static constexpr RWClassID kClassId = 0x7F01;
    using KeyedThing::KeyedThing;
    // Needed besides the new constant, because the inherited isA() would still return KeyedThing's
    // id.
    RWClassID isA() const override { return kClassId; }
};

std::uint64_t inUse() {
    return CMMemoryManager::getCurrentAllocation();
}

// What one heap object adds to the count: its size, plus a prefix per block while heap tracking is
// on. Asking at run time lets the tests hold in both modes.
std::uint64_t charged(std::size_t size) {
    return size + (CMMemoryManager::isHeapTracking() ? CMMemoryManager::kAllocPrefixSize : 0);
}

TEST(CMCollectable, ClassIdIsZeroAndCopiesComeFromTheMemoryManager) {
    CMCollectable base;
    EXPECT_EQ(base.isA(), 0);
    EXPECT_EQ(CMCollectable::classIsA(), 0);

    std::uint64_t before = inUse();
    std::unique_ptr<RWCollectable> species(base.newSpecies());
    std::unique_ptr<RWCollectable> copy(base.copy());
    ASSERT_NE(species, nullptr);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(species->isA(), 0);
    EXPECT_EQ(copy->isA(), 0);
    EXPECT_EQ(inUse(), before + 2 * charged(sizeof(CMCollectable)));
    // Both copies are released by hand because the pointers would otherwise free them only after
    // the last check.
    species.reset();
    copy.reset();
    EXPECT_EQ(inUse(), before);
}

TEST(CMCollectable, DeletingThroughTheKitBaseReturnsTheAllocatedSize) {
    std::uint64_t before = inUse();
    RWCollectable* thing = new KeyedThing(7);
    EXPECT_EQ(inUse(), before + charged(sizeof(KeyedThing)));
    // The static type here is the base, so the full size of KeyedThing can be returned only if
    // deletion goes by the real type of the object.
    delete thing;
    EXPECT_EQ(inUse(), before);
}

TEST(CMCollectable, EqualityTreatsAnotherClassIdAsUnequal) {
    KeyedThing a(1), b(1), c(2);
    OtherThing other(1);
    EXPECT_TRUE(a.isEqual(&b));
    EXPECT_FALSE(a.isEqual(&c));
    // Both keys are 1, so only the class id can make these two unequal.
    EXPECT_FALSE(a.isEqual(&other));
    EXPECT_FALSE(a.isEqual(nullptr));
    // The base keeps the kit's identity equality.
    CMCollectable x, y;
    EXPECT_TRUE(x.isEqual(&x));
    EXPECT_FALSE(x.isEqual(&y));
}

TEST(CMCollectable, FactoryCreatesItUnderItsIds) {
    RWFactory* factory = getRWFactory();
    // Number and name must lead to the same creator function, and the object it makes must report
    // the id it was requested under.
    EXPECT_EQ(factory->getFunction(CMCollectable::kClassId), &rwCreateCMCollectable);
    EXPECT_EQ(factory->getFunction("CMCollectable"), &rwCreateCMCollectable);
    std::unique_ptr<RWCollectable> made(factory->create(0));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->isA(), 0);
}

TEST(CMCollectableString, BehavesAsTheKitStringAndIsCounted) {
    std::uint64_t before = inUse();
    auto* empty = new CMCollectableString;
    auto* fromText = new CMCollectableString("QM1");
    auto* fromString = new CMCollectableString(RWCString("QM1"));
    auto* copied = new CMCollectableString(*fromText);
    // The empty string and the three holding text cost the same: the text itself adds nothing to
    // this count.
    EXPECT_EQ(inUse(), before + 4 * charged(sizeof(CMCollectableString)));
    EXPECT_TRUE(empty->isNull());
    // The class reports the id of its base string class and has none of its own here.
    EXPECT_EQ(fromText->isA(), RWCollectableString::kClassId);
    EXPECT_TRUE(fromText->isEqual(fromString));
    EXPECT_TRUE(copied->isEqual(fromText));
    EXPECT_EQ(fromText->hash(), fromString->hash());
    // One of the four is deleted through the collectable base and the others through their own
    // type; both ways must return the full charge.
    RWCollectable* asCollectable = copied;
    delete asCollectable;
    delete empty;
    delete fromText;
    delete fromString;
    EXPECT_EQ(inUse(), before);
}

}  // namespace
