/*
 * Checks the order in which an iterator walks a set and the lock hooks it calls on that set. A
 * subclass logs the hooks as numbers in one vector, so a comparison covers both the calls and
 * their order.
 */
#include "CMAttributeSetIterator.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Records the hooks that bracket every walk.
class RecordingSet : public CMAttributeSet {
  public:
    using CMAttributeSet::doneWith;
    using CMAttributeSet::okToUse;
    // Returning 0 lets the walk go ahead: getNext still delivers the attribute in the hook test.
    int okToUse(_LockRequestType type, _WaitRequestType wait) override {
        calls.push_back(10 * type + wait);
        return 0;
    }
    void doneWith(_LockRequestType type) override { calls.push_back(100 + type); }
    std::vector<int> calls;
};

TEST(CMAttributeSetIteratorTest, WalksBucketsThenInsertionOrder) {
    CMAttributeSet s;
    // Buckets are the key modulo 53: 0, 106 and 53 share bucket 0, 54 and 1 share bucket 1, and 52
    // comes last.
    for (int key : {54, 0, 106, 1, 53, 52, -1}) s.insert(new CMAttribute(CMAttributeKey(key)));
    std::vector<int> order;
    CMAttributeSetIterator it(s, ZYN_LOCK_SHARED);
    while (CMAttribute* a = it.getNext()) order.push_back(a->getFullAttrKey());
    // -1 is 4294967295 unsigned, which is 41 modulo 53.
    EXPECT_EQ(order, (std::vector<int>{0, 106, 53, 54, 1, -1, 52}));
    EXPECT_EQ(it.getNext(), nullptr);
    it.reset();
    EXPECT_EQ(static_cast<int>(it.getNext()->getFullAttrKey()), 0);
}

TEST(CMAttributeSetIteratorTest, CallsTheSetsHooks) {
    RecordingSet s;
    s.insert(new CMAttribute(CMAttributeKey(1)));
    {
        CMAttributeSetIterator it(s, ZYN_LOCK_EXCLUSIVE);
        EXPECT_NE(it.getNext(), nullptr);
        EXPECT_EQ(s.calls, (std::vector<int>{10 * ZYN_LOCK_EXCLUSIVE + ZYN_LOCK_WAIT}));
    }
    // Leaving the scope destroys the iterator, and only then is the release logged.
    EXPECT_EQ(s.calls.back(), 100 + ZYN_LOCK_EXCLUSIVE);

    // The set's own walks use the shared lock type.
    s.calls.clear();
    s.getFirst();
    EXPECT_EQ(s.calls,
              (std::vector<int>{10 * ZYN_LOCK_SHARED + ZYN_LOCK_WAIT, 100 + ZYN_LOCK_SHARED}));
}

}  // namespace
