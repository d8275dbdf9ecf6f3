/*
 * Tests an event that remembers at most one post until a wait consumes it, and a recursive mutex
 * owned by the thread that took it. A timed wait returns 1 if it got a post and 0 if it did not,
 * which also lets a test check that no post is left over.
 */
#include "CMEvent.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "CMMutex.h"
#include "CMMutexHandle.h"
#include "RuntimeTestSupport.h"

namespace {

TEST(CMEventTest, PostsAreRememberedOnceAndConsumedByOneWait) {
    struct Case {
        char const* name;
        int posts;
        bool resetAfter;
        int firstWait;   // result of waitWithTimeout(0) afterwards
        int secondWait;  // result of waitWithTimeout(999) after that
    } cases[] = {
        {"no post", 0, false, 0, 0},
        {"one post", 1, false, 1, 0},
        {"two posts do not add up", 2, false, 1, 0},
        {"reset forgets the post", 1, true, 0, 0},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        CMEvent event;
        ASSERT_EQ(event.OK(), 1);
        for (int i = 0; i < c.posts; ++i) event.post();
        if (c.resetAfter) event.reset();
        EXPECT_EQ(event.waitWithTimeout(0), c.firstWait);
        EXPECT_EQ(event.waitWithTimeout(999), c.secondWait);
    }
}

TEST(CMEventTest, WaitReturnsAtOnceForAnEarlierPost) {
    CMEvent event;
    event.post();
    event.wait();  // would block for good if the post were lost
    EXPECT_EQ(event.waitWithTimeout(0), 0);
}

TEST(CMEventTest, PostFromAnotherThreadEndsATimedWait) {
    CMEvent event;
    std::thread poster([&] { event.post(); });
    // Either thread may be first: an early post is remembered and a late one ends the wait. The
    // limit turns a lost post into a failure instead of a hang.
    EXPECT_EQ(event.waitWithTimeout(60000), 1);
    poster.join();
}

TEST(CMEventTest, OnePostWakesOneOfTwoWaiters) {
    CMEvent event;
    std::atomic<int> woken{0};
    auto waiter = [&] {
        event.wait();
        woken.fetch_add(1);
    };
    std::thread a(waiter), b(waiter);
    event.post();
    waitUntil([&] { return woken.load() == 1; });
    // Gives the second waiter time to wake by mistake; without the pause the check could pass too
    // early.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(woken.load(), 1);
    // The remaining waiter needs its own post, or one of the joins would never return.
    event.post();
    a.join();
    b.join();
    EXPECT_EQ(woken.load(), 2);
}

TEST(CMMutexTest, RecursiveHolderMustReleaseAsOftenAsItTook) {
    CMMutex mutex;
    EXPECT_EQ(mutex.OK(), 1);
    EXPECT_EQ(mutex.getErrorCode(), 0);
    mutex.get();
    mutex.get();
    mutex.get();
    EXPECT_TRUE(mutex.heldByCaller());
    std::atomic<bool> otherHasIt{false};
    std::thread other([&] {
        CMMutexHandle hold(mutex);
        otherHasIt = true;
    });
    mutex.release();
    mutex.release();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Two of the three holds are released, so the other thread must still be blocked.
    EXPECT_FALSE(otherHasIt.load());
    mutex.release();
    other.join();
    EXPECT_TRUE(otherHasIt.load());
    EXPECT_FALSE(mutex.heldByCaller());
}

}  // namespace
