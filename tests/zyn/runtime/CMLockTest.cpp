/*
 * Tests a lock that threads hold shared or exclusive: re-entry, conversion from shared to
 * exclusive, waiting order, deadlock detection, the limit on holds and the dump. Work that needs a
 * thread object runs in CMRecoveryFrame::closing, either directly or through FramedThread, which
 * also keeps the exception that ended it. Tests with several threads poll the lock's holder and
 * waiter counts with waitUntil, so that a step begins once the other thread has reached the lock.
 * Here get returns 0 when it grants a request and 4 when it refuses one.
 */
#include "CMLock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "CMRecoverableThread.h"
#include "CMRecoveryFrame.h"
#include "RuntimeTestSupport.h"
#include "VOK1.h"

namespace {

constexpr auto S = ZYN_LOCK_SHARED;
constexpr auto X = ZYN_LOCK_EXCLUSIVE;
constexpr auto ALL = ZYN_LOCK_RELEASE_ALL;
constexpr auto WAIT = ZYN_LOCK_WAIT;
constexpr auto NOWAIT = ZYN_LOCK_NO_WAIT;

// A thread whose work runs inside a closing frame, so it has an object in the thread table.
class FramedThread {
  public:
    template <class F>
    explicit FramedThread(F work)
        : m_thread([this, work] {
              m_completed = CMRecoveryFrame::closing(
                  "LOCKTEST", "worker", [&] { work(); }, &m_caught);
              // Set last, after the result and the exception have been stored.
              m_done = true;
          }) {}
    ~FramedThread() {
        // A thread that was joined explicitly is no longer joinable, and joining it again would
        // throw. Otherwise the join here keeps the worker from outliving the locals it refers to.
        if (m_thread.joinable()) m_thread.join();
    }
    void join() { m_thread.join(); }
    bool done() const { return m_done.load(); }
    // A plain member, as is m_caught, so read both after join, which makes the worker's writes
    // visible.
    bool completed() const { return m_completed; }
    CMException const& caught() const { return m_caught; }

  private:
    std::atomic<bool> m_done{false};
    bool m_completed = false;
    CMException m_caught;
    // Declared last because members are initialised in this order: the worker starts at once and
    // writes to the members above, which must already exist.
    std::thread m_thread;
};

class CMLockTest : public ::testing::Test {
  protected:
    TestEnvironment env_;
};

TEST_F(CMLockTest, TransitionsOfOneThread) {
    struct Op {
        bool get;
        _LockRequestType type;
        int exclusive;  // exclusive count afterwards
        int holders;    // shared holders afterwards
    };
    // Some rows traced: an exclusive owner at depth 2 that asks for shared goes to 3, and
    // releasing shared takes it back to 2. A sole shared holder that asks for exclusive twice
    // shows 2 exclusive and still 1 holder. From there two exclusive releases, or a single ALL,
    // lead to 0 and 1, and a further ALL ends the shared hold as well.
    struct Case {
        char const* name;
        std::vector<Op> ops;
    } cases[] = {
        {"shared and back", {{true, S, 0, 1}, {false, S, 0, 0}}},
        {"shared twice is one holder",
         {{true, S, 0, 1}, {true, S, 0, 1}, {false, S, 0, 1}, {false, S, 0, 0}}},
        {"exclusive re-entry, shared by the owner counts as exclusive",
         {{true, X, 1, 0},
          {true, X, 2, 0},
          {true, S, 3, 0},
          {false, S, 2, 0},
          {false, X, 1, 0},
          {false, X, 0, 0}}},
        {"release completely at depth 3",
         {{true, X, 1, 0}, {true, X, 2, 0}, {true, X, 3, 0}, {false, ALL, 0, 0}}},
        {"only holder converts; first release ends the exclusive hold",
         {{true, S, 0, 1},
          {true, X, 1, 1},
          {true, X, 2, 1},
          {false, X, 1, 1},
          {false, X, 0, 1},
          {false, S, 0, 0}}},
        {"release completely of a converted hold keeps the shared one",
         {{true, S, 0, 1},
          {true, X, 1, 1},
          {true, X, 2, 1},
          {false, ALL, 0, 1},
          {false, ALL, 0, 0}}},
        {"release of nothing changes nothing", {{false, X, 0, 0}, {false, S, 0, 0}}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        CMLock lock;
        ASSERT_TRUE(CMRecoveryFrame::closing("LOCKTEST", "transitions", [&] {
            int step = 0;
            for (Op const& op : c.ops) {
                SCOPED_TRACE(step++);
                if (op.get) {
                    EXPECT_EQ(lock.get(op.type, WAIT), 0);
                } else {
                    lock.release(op.type);
                }
                EXPECT_EQ(lock.getExclusiveCount(), op.exclusive);
                EXPECT_EQ(lock.sharedHolderCount(), op.holders);
            }
            // The thread keeps its own record of the locks it holds. The sequences above all end
            // at 0 and 0, so that record must be empty for both kinds too.
            CMThread* self = CMConfigEnvironment::getActiveThread();
            EXPECT_EQ(self->heldLockCount(S), c.ops.back().holders);
            EXPECT_EQ(self->heldLockCount(X), c.ops.back().exclusive > 0 ? 1 : 0);
        }));
    }
}

TEST_F(CMLockTest, ConvertedHoldIsReportedOnceAndFreedWhole) {
    CMLock lock;
    CMRecoveryFrame::closing("LOCKTEST", "converted", [&] {
        ASSERT_EQ(lock.get(S, WAIT), 0);
        ASSERT_EQ(lock.get(X, WAIT), 0);
        CMThread* self = CMConfigEnvironment::getActiveThread();
        // The lock is now held in both ways, yet the walk over the thread's locks must add it to
        // the container once.
        std::vector<CMLock const*> held;
        self->callForEachLockHeld(BuildContainerOfLocksHeld, &held);
        EXPECT_EQ(held, std::vector<CMLock const*>{&lock});
        // One call has to end the exclusive hold and the shared hold beneath it; the test makes no
        // release of its own.
        self->freeAllLocks();
        EXPECT_EQ(lock.getExclusiveCount(), 0);
        EXPECT_EQ(lock.sharedHolderCount(), 0);
        EXPECT_EQ(self->heldLockCount(S) + self->heldLockCount(X), 0);
    });
}

TEST_F(CMLockTest, NoWaitRequestsOfAnotherThread) {
    struct Case {
        char const* name;
        _LockRequestType held;
        _LockRequestType asked;
        int result;
    } cases[] = {
        {"exclusive blocks shared", X, S, 4},
        {"exclusive blocks exclusive", X, X, 4},
        {"shared blocks exclusive", S, X, 4},
        {"shared admits shared", S, S, 0},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        CMLock lock;
        ASSERT_EQ(lock.get(c.held, WAIT), 0);
        FramedThread other([&] {
            int rc = lock.get(c.asked, NOWAIT);
            EXPECT_EQ(rc, c.result);
            // Gives back just what was granted, so that the counts can return to 0 once the outer
            // thread releases its hold.
            if (rc == 0) lock.release(c.asked);
        });
        // The outer hold must last until the other thread has its answer. NOWAIT keeps that thread
        // from blocking, so the join returns.
        other.join();
        lock.release(c.held);
        EXPECT_EQ(lock.getExclusiveCount(), 0);
        EXPECT_EQ(lock.sharedHolderCount(), 0);
    }
}

TEST_F(CMLockTest, ManySharedHoldersLeaveInAnyOrder) {
    constexpr int kHolders = 6;
    int const leaveOrder[kHolders] = {2, 0, 5, 1, 4, 3};
    CMLock lock;
    std::atomic<int> leave{-1};
    std::vector<std::unique_ptr<FramedThread>> holders;
    for (int i = 0; i < kHolders; ++i) {
        // The index is captured by value: the loop goes on changing i while the threads compare
        // theirs with leave.
        holders.push_back(std::make_unique<FramedThread>([&, i] {
            ASSERT_EQ(lock.get(S, WAIT), 0);
            waitUntil([&] { return leave.load() == i; });
            lock.release(S);
        }));
    }
    waitUntil([&] { return lock.sharedHolderCount() == kHolders; });
    for (int n = 0; n < kHolders; ++n) {
        SCOPED_TRACE(n);
        // A single remaining shared holder is enough to refuse an exclusive request from a thread
        // that holds nothing.
        EXPECT_EQ(lock.get(X, NOWAIT), 4);
        leave = leaveOrder[n];
        // After the join the holder has released for certain, so the count can be checked without
        // polling: 5 are left after the first round and 0 after the sixth.
        holders[static_cast<std::size_t>(leaveOrder[n])]->join();
        EXPECT_EQ(lock.sharedHolderCount(), kHolders - 1 - n);
    }
    EXPECT_EQ(lock.get(X, NOWAIT), 0);
    lock.release(X);
}

TEST_F(CMLockTest, HolderThatCannotConvertWithoutWaitingKeepsItsSharedHold) {
    CMLock lock;
    ASSERT_EQ(lock.get(S, WAIT), 0);
    FramedThread other([&] {
        ASSERT_EQ(lock.get(S, WAIT), 0);
        // Conversion needs the caller to be the sole shared holder, and the outer thread holds the
        // lock too. The refusal must leave the caller's own hold in place, so 2 holders remain and
        // the release below still has something to release.
        EXPECT_EQ(lock.get(X, NOWAIT), 4);
        EXPECT_EQ(lock.sharedHolderCount(), 2);
        lock.release(S);
    });
    other.join();
    EXPECT_EQ(lock.sharedHolderCount(), 1);
    lock.release(S);
}

TEST_F(CMLockTest, ExclusiveReleaseWakesEveryWaiter) {
    CMLock lock;
    CMRecoveryFrame::closing("LOCKTEST", "owner", [&] {
        ASSERT_EQ(lock.get(X, WAIT), 0);
        std::atomic<int> granted{0};
        std::atomic<bool> finish{false};
        // Declared after granted and finish, so the threads are joined before the atomics they use
        // are destroyed.
        std::vector<std::unique_ptr<FramedThread>> readers;
        for (int i = 0; i < 3; ++i) {
            readers.push_back(std::make_unique<FramedThread>([&] {
                EXPECT_EQ(lock.get(S, WAIT), 0);
                granted.fetch_add(1);
                waitUntil([&] { return finish.load(); });
                lock.release(S);
            }));
        }
        // All three readers must be queued before the release, or a late one would get the lock
        // without having been woken.
        waitUntil([&] { return lock.waiterCount() == 3; });
        lock.release(X);
        // No reader releases before finish is set, so a count of 3 means that they hold the lock
        // together. If the release woke just one reader, the count would stay at 1.
        waitUntil([&] { return granted.load() == 3; });  // all three, at once shared
        EXPECT_EQ(lock.sharedHolderCount(), 3);
        finish = true;
    });
}

// The steps are forced into this order: reader and converter share the lock, the writer queues,
// the converter asks for exclusive, and the reader leaves. Although the writer asked first, the
// converter must get turn 1 and the writer turn 2.
TEST_F(CMLockTest, ConvertingHolderGoesBeforeAWaitingWriter) {
    CMLock lock;
    std::atomic<int> order{0};
    std::atomic<int> converterTurn{0}, writerTurn{0};
    std::atomic<bool> releaseReader{false};
    FramedThread reader([&] {  // a second shared holder that keeps the converter waiting
        ASSERT_EQ(lock.get(S, WAIT), 0);
        waitUntil([&] { return releaseReader.load(); });
        lock.release(S);
    });
    waitUntil([&] { return lock.sharedHolderCount() == 1; });
    FramedThread converter([&] {
        ASSERT_EQ(lock.get(S, WAIT), 0);
        waitUntil([&] { return lock.waiterCount() == 1; });  // the writer queues first
        ASSERT_EQ(lock.get(X, WAIT), 0);
        converterTurn = ++order;
        EXPECT_EQ(lock.getExclusiveCount(), 1);
        EXPECT_EQ(lock.sharedHolderCount(), 1);  // its own holder, now converted
        // Releasing exclusive leaves the shared hold, so the writer cannot get in before the next
        // line has run as well.
        lock.release(X);
        lock.release(S);
    });
    // Both shared holds must exist before the writer starts, because the converter takes a waiter
    // count of 1 as the sign that the writer has queued.
    waitUntil([&] { return lock.sharedHolderCount() == 2; });
    FramedThread writer([&] {
        ASSERT_EQ(lock.get(X, WAIT), 0);
        writerTurn = ++order;
        lock.release(X);
    });
    // Wait for the converter to queue for its conversion before the reader leaves; otherwise the
    // lock would not have to choose between it and the writer.
    waitUntil([&] { return lock.upgradeWaiterCount() == 1; });
    EXPECT_EQ(lock.sharedHolderCount(), 1);  // the converter's holder is out while it waits
    releaseReader = true;
    reader.join();
    converter.join();
    writer.join();
    EXPECT_EQ(converterTurn.load(), 1);
    EXPECT_EQ(writerTurn.load(), 2);
    EXPECT_EQ(lock.getExclusiveCount(), 0);
    EXPECT_EQ(lock.sharedHolderCount(), 0);
}

TEST_F(CMLockTest, ShareOfTheOnlyHolderThenConversionMakesOthersWait) {
    CMLock lock;
    std::atomic<bool> otherGranted{false};
    CMRecoveryFrame::closing("LOCKTEST", "converter", [&] {
        ASSERT_EQ(lock.get(S, WAIT), 0);
        ASSERT_EQ(lock.get(X, WAIT), 0);
        FramedThread other([&] {
            EXPECT_EQ(lock.get(S, WAIT), 0);
            otherGranted = true;
            lock.release(S);
        });
        // The other thread is now known to be blocked. The lock still counts a shared holder, but
        // the exclusive hold on top of it keeps new readers out.
        waitUntil([&] { return lock.waiterCount() == 1; });
        EXPECT_FALSE(otherGranted.load());
        lock.release(X);  // back to shared: the other reader gets in
        // This thread still holds the lock shared, so the join can return only if releasing
        // exclusive was enough to let the reader in.
        other.join();
        EXPECT_TRUE(otherGranted.load());
        EXPECT_EQ(lock.sharedHolderCount(), 1);
        lock.release(S);
    });
}

// Each thread takes its first lock, waits for the others, then asks for the next one.
struct CycleResult {
    // Threads whose second request raised. Together with finished this adds up to the number of
    // threads.
    int deadlocks = 0;
    int finished = 0;
};

// Builds a ring of waits: thread i holds lock i and asks for lock (i + 1) % threads. With three
// threads, 0 wants lock 1, 1 wants lock 2 and 2 wants lock 0. The request that closes the ring
// raises; that thread's first lock is then released, and the others can finish one after another.
CycleResult runCycle(TestEnvironment& env, int threads) {
    ovtsvc::TraceCapture capture;
    std::vector<std::unique_ptr<CMLock>> locks;
    for (int i = 0; i < threads; ++i) locks.push_back(std::make_unique<CMLock>());
    std::atomic<int> holding{0};
    std::vector<std::unique_ptr<FramedThread>> workers;
    for (int i = 0; i < threads; ++i) {
        workers.push_back(std::make_unique<FramedThread>([&, i] {
            CMLock& first = *locks[static_cast<std::size_t>(i)];
            CMLock& second = *locks[static_cast<std::size_t>((i + 1) % threads)];
            EXPECT_EQ(first.get(X, WAIT), 0);
            holding.fetch_add(1);
            // No thread may ask for its second lock until all of them hold their first, or an
            // early one could finish and the ring would never close.
            waitUntil([&] { return holding.load() == threads; });
            // A destructor releases the first lock on a normal return and also when the raise
            // leaves the lambda, which lets the neighbour waiting for it go on.
            struct Release {
                CMLock& lock;
                ~Release() { lock.release(X); }
            } releaseFirst{first};
            EXPECT_EQ(second.get(X, WAIT), 0);  // raises 6157 in the thread that closes the cycle
            second.release(X);
        }));
    }
    CycleResult result;
    for (auto& w : workers) {
        w->join();
        if (w->completed()) {
            ++result.finished;
        } else {
            // The raise must carry code 6157 and be recoverable; the quiesce count below has to
            // stay at 0 for the same reason.
            EXPECT_EQ(static_cast<unsigned int>(w->caught()), fullCode(6157));
            EXPECT_TRUE(w->caught().isRecoverable());
            ++result.deadlocks;
        }
    }
    // The number of detection lines in the trace must match the number of raises.
    EXPECT_EQ(countLines(capture, "Deadlock condition detected between thread "), result.deadlocks);
    EXPECT_EQ(env.quiesces.load(), 0);
    for (auto& lock : locks) {
        EXPECT_EQ(lock->getExclusiveCount(), 0);
        EXPECT_EQ(lock->waiterCount(), 0);
    }
    return result;
}

TEST_F(CMLockTest, TwoThreadCycleRaisesDeadlockInExactlyOneThread) {
    CycleResult r = runCycle(env_, 2);
    // One raise is enough to break a ring, whatever its size: two threads give 1 raised and 1
    // finished, three give 1 and 2.
    EXPECT_EQ(r.deadlocks, 1);
    EXPECT_EQ(r.finished, 1);
}

TEST_F(CMLockTest, ThreeThreadCycleRaisesDeadlockInExactlyOneThread) {
    CycleResult r = runCycle(env_, 3);
    EXPECT_EQ(r.deadlocks, 1);
    EXPECT_EQ(r.finished, 2);
}

TEST_F(CMLockTest, DeadlockWithoutRecoveryFrameRefusesTheRequest) {
    // A registered thread outside every frame has no element to raise 6157 on.
    auto* self = new CMRecoverableThread();
    self->registerThread();
    CMLock first, second;
    ASSERT_EQ(first.get(X, WAIT), 0);
    std::atomic<bool> holdsSecond{false};
    FramedThread other([&] {
        ASSERT_EQ(second.get(X, WAIT), 0);
        holdsSecond = true;
        EXPECT_EQ(first.get(X, WAIT), 0);  // waits, then gets it after the refusal
        first.release(X);
        second.release(X);
    });
    // Both conditions are needed. Once the other thread holds second and waits for first, the next
    // request is the one that closes the ring.
    waitUntil([&] { return holdsSecond.load() && first.waiterCount() == 1; });
    // The request asked to wait, yet it gets 4, because waiting could never end.
    EXPECT_EQ(second.get(X, WAIT), 4);
    EXPECT_EQ(self->getState(), CMThread::Running);  // not left looking like a waiter
    // Lets the other thread take first, finish and release both locks.
    first.release(X);
    other.join();
    EXPECT_TRUE(other.completed());
    // Deregister before deleting, so that no registration is left pointing at a freed object.
    self->deregisterThread();
    delete self;
}

TEST_F(CMLockTest, ThreadWithoutObjectCanReleaseItsSharedHolds) {
    CMLock lock;
    std::thread plain([&] {
        ASSERT_EQ(CMConfigEnvironment::getActiveThread(), nullptr);
        ASSERT_EQ(lock.get(S, WAIT), 0);
        // A repeated request adds depth, not a holder: the count stays at 1 and two releases are
        // needed, although this thread has no object of its own to record holds in.
        ASSERT_EQ(lock.get(S, WAIT), 0);
        EXPECT_EQ(lock.sharedHolderCount(), 1);
        lock.release(S);
        EXPECT_EQ(lock.sharedHolderCount(), 1);
        lock.release(S);
        EXPECT_EQ(lock.sharedHolderCount(), 0);
        ASSERT_EQ(lock.get(X, WAIT), 0);
        lock.release(X);
    });
    plain.join();
    EXPECT_EQ(lock.get(X, NOWAIT), 0);  // nothing left behind
    lock.release(X);
}

TEST_F(CMLockTest, FiftyFirstHoldOfOneKindIsRefusedWithoutGrant) {
    std::vector<std::unique_ptr<CMLock>> locks;
    for (int i = 0; i < 102; ++i) locks.push_back(std::make_unique<CMLock>());
    CMException caught;
    bool completed = CMRecoveryFrame::closing(
        "LOCKTEST", "fifty",
        [&] {
            // The limit applies to each kind separately: 50 exclusive and then 50 shared holds are
            // all granted, 100 in total.
            for (int i = 0; i < 50; ++i)
                ASSERT_EQ(locks[static_cast<std::size_t>(i)]->get(X, WAIT), 0);
            for (int i = 50; i < 100; ++i)
                ASSERT_EQ(locks[static_cast<std::size_t>(i)]->get(S, WAIT), 0);
            // The 51st exclusive hold raises 6165, so the line after it must not be reached.
            locks[100]->get(X, WAIT);
            ADD_FAILURE() << "the 51st exclusive hold was granted";
        },
        &caught);
    EXPECT_FALSE(completed);
    EXPECT_EQ(static_cast<unsigned int>(caught), fullCode(6165));
    // This raise quiesces the environment once, unlike the deadlock raise, after which runCycle
    // expects 0.
    EXPECT_EQ(env_.quiesces.load(), 1);
    EXPECT_EQ(locks[100]->getExclusiveCount(), 0);  // not left held behind the refusal
    // The adopted thread's object freed the 100 holds it had when it went.
    for (auto& lock : locks) {
        EXPECT_EQ(lock->getExclusiveCount(), 0);
        EXPECT_EQ(lock->sharedHolderCount(), 0);
    }
}

TEST_F(CMLockTest, TraceLinesAndDumpNameALockWithoutName) {
    ovtsvc::setTraceSettings("ZYNCCMLK=0x50");
    ovtsvc::TraceCapture capture;
    CMLock lock;
    ASSERT_EQ(lock.get(X, WAIT), 0);
    lock.diagDump();
    lock.release(X);
    lock.diagDump();
    // The last dump has been written, so the test's trace setting can go; the checks below read
    // what was captured.
    ovtsvc::reloadTraceSettings();
    EXPECT_EQ(countLines(capture, "Locking 0x"), 1);
    EXPECT_EQ(countLines(capture, "Leaving 0x"), 1);
    EXPECT_EQ(countLines(capture, "acquiring exclusive lock (null) at 0x"), 1);
    EXPECT_EQ(countLines(capture, "releasing exclusive lock (null) at 0x"), 1);
    // One dump is taken while the lock is held and one after its release, so the name line comes
    // twice and the two state lines once each.
    EXPECT_EQ(countLines(capture, "Lock name = (null)"), 2);
    EXPECT_EQ(countLines(capture, "      Lock is held exclusively by threadid "), 1);
    EXPECT_EQ(countLines(capture, "      Lock is available"), 1);
}

}  // namespace
