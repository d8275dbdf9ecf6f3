#include "CMThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "CMConfigEnvironment.h"
#include "CMEvent.h"
#include "CMInternalTraceTable.h"
#include "CMLock.h"
#include "CMRecoverableThread.h"
#include "CMRecoveryFrame.h"
#include "CMThreadTable.h"
#include "RWCString.h"
#include "RuntimeTestSupport.h"
#include "VOK1.h"

namespace {

TEST(CMThreadTest, StartedThreadRunsToCompletion) {
    CMThread thread([](void*, CMThread*) { return 5; }, nullptr, 0);
    EXPECT_EQ(thread.getState(), CMThread::WaitingToRun);
    ASSERT_EQ(thread.start(), 1);
    thread.waitForThreadToFinish();
    EXPECT_EQ(thread.isRunning(), 0);
    EXPECT_EQ(thread.getState(), CMThread::Completed);
    EXPECT_EQ(thread.getResult(), 5);
    thread.waitForThreadToFinish();  // returns at once now
    EXPECT_EQ(thread.kill(), 0);
}

TEST(CMThreadTest, NeverStartedThreadDoesNotWait) {
    CMThread thread([](void*, CMThread*) { return 0; }, nullptr, 0);
    thread.waitForThreadToFinish();
    EXPECT_EQ(thread.kill(), 0);
}

TEST(CMThreadTest, SizedArgumentIsCopiedForTheThread) {
    char buffer[16] = "fifteen chars!!";
    std::atomic<bool> go{false};
    struct Shared {
        std::atomic<bool>* go;
        char seen[16];
    };
    static Shared shared;
    shared.go = &go;
    CMThread thread(
        [](void* argument, CMThread*) {
            waitUntil([] { return shared.go->load(); });
            std::memcpy(shared.seen, argument, 16);
            return 0;
        },
        buffer, 16);
    ASSERT_EQ(thread.start(), 1);
    std::memset(buffer, 'x', sizeof buffer);  // the caller may change its buffer at once
    go = true;
    thread.waitForThreadToFinish();
    EXPECT_STREQ(shared.seen, "fifteen chars!!");
}

TEST(CMThreadTest, StateTexts) {
    EXPECT_STREQ(CMThread::stateText(3), "Waiting for lock");
    EXPECT_STREQ(CMThread::stateText(7), "Completed");
    EXPECT_STREQ(CMThread::stateText(9), "Unknown");
}

TEST(CMRecoverableThreadTest, RegisteredThreadKeepsItsSlotAndFailsInOrder) {
    TestEnvironment env;
    ovtsvc::TraceCapture capture;
    struct Seen {
        CMRecoverableThread* active = nullptr;
        CMRecoverableThread* afterFrame = nullptr;
    };
    static Seen seen;
    CMRecoverableThread thread(
        [](void*, CMThread* self) {
            CMRecoveryFrame::closing("WORKUNIT", "work",
                                     [] { seen.active = CMConfigEnvironment::getActiveThread(); });
            seen.afterFrame = CMConfigEnvironment::getActiveThread();
            CMRecoveryFrame::raise(CMException(CMReturnCode::ZYN_RC_OutOfStorage, 0, 0));
            return self != nullptr ? 1 : 0;
        },
        nullptr, 0);
    ASSERT_EQ(thread.start(), 1);
    thread.waitForThreadToFinish();
    EXPECT_EQ(seen.active, &thread);
    EXPECT_EQ(seen.afterFrame, &thread);  // an empty stack does not unregister it
    EXPECT_EQ(thread.threadFailed(), 1);  // the raise reached the entry frame
    EXPECT_EQ(thread.isRegistered(), 0);
    EXPECT_EQ(env.getThreadTable().count(), 0);
    EXPECT_EQ(countLines(capture, "Unit ZYNCCMTR  Function CMRecoverableThread::callThreadEP"), 1);
    EXPECT_EQ(env.quiesces.load(), 1);
}

TEST(CMRecoverableThreadTest, KilledThreadEndsAndGivesUpItsLocks) {
    TestEnvironment env;
    struct Shared {
        CMLock lock;
        CMEvent never;
        std::atomic<bool> holding{false};
    };
    static Shared* shared;
    Shared state;
    shared = &state;
    CMRecoverableThread thread(
        [](void*, CMThread*) {
            shared->lock.get(ZYN_LOCK_EXCLUSIVE, ZYN_LOCK_WAIT);
            shared->holding = true;
            shared->never.wait();  // a cancellation point
            return 0;
        },
        nullptr, 0);
    ASSERT_EQ(thread.start(), 1);
    waitUntil([&] { return state.holding.load(); });
    EXPECT_EQ(thread.kill(), 1);
    thread.waitForThreadToFinish();
    EXPECT_EQ(thread.isRunning(), 0);
    EXPECT_EQ(thread.getState(), CMThread::Completed);
    EXPECT_EQ(state.lock.getExclusiveCount(), 0);  // not left held by the killed thread
    EXPECT_EQ(env.getThreadTable().count(), 0);
}

TEST(CMThreadTableTest, ThreadBeyondTheCapacityWaitsForAFreeSlot) {
    TestEnvironment env;
    std::atomic<bool> releaseOne{false}, releaseAll{false};
    std::atomic<int> inside{0};
    std::vector<std::thread> holders;
    for (int i = 0; i < CMThreadTable::kCapacity; ++i) {
        holders.emplace_back([&, i] {
            CMRecoveryFrame::closing("TABLTEST", "holder", [&] {
                inside.fetch_add(1);
                waitUntil([&] { return (i == 0 && releaseOne.load()) || releaseAll.load(); });
            });
        });
    }
    waitUntil([&] { return inside.load() == CMThreadTable::kCapacity; });
    EXPECT_EQ(env.getThreadTable().count(), CMThreadTable::kCapacity);

    std::atomic<bool> lastInside{false};
    std::thread last(
        [&] { CMRecoveryFrame::closing("TABLTEST", "last", [&] { lastInside = true; }); });
    waitUntil([&] { return env.getThreadTable().waiterCount() == 1; });
    EXPECT_FALSE(lastInside.load());
    releaseOne = true;  // one holder leaves, the waiter takes its slot
    last.join();
    EXPECT_TRUE(lastInside.load());
    releaseAll = true;
    for (std::thread& t : holders) t.join();
    EXPECT_EQ(env.getThreadTable().count(), 0);
}

TEST(CMConfigEnvironmentTest, SwitchesFromTheirSettings) {
    struct Case {
        char const* word;
        int mask;
    } cases[] = {{"PUBLIC", 0x200},
                 {"restricted", 0x600},
                 {"Private", 0xE00},
                 {"MINOR", 0x1E00},
                 {"yes", 0x1E00},
                 {"NO", 0},
                 {"", 0}};
    for (Case const& c : cases)
        EXPECT_EQ(CMConfigEnvironment::traceMaskFromSetting(c.word), c.mask);

    TestEnvironment restricted(0x600, -5);
    EXPECT_TRUE(restricted.isInternalTraceEnabled(0x200));
    EXPECT_FALSE(restricted.isInternalTraceEnabled(0x800));
    EXPECT_EQ(restricted.internalTraceSize(), 500);  // a size of 0 or below gives the default
    EXPECT_EQ(CMConfigEnvironment::isErrorRecoveryEnabled(), 1);
}

// Unit and function names of entries e1.. for the ring and stack cases.
std::vector<std::string> ringNames(CMInternalTraceTable const& table) {
    std::vector<CMInternalTraceEntry> entries(static_cast<std::size_t>(table.size()));
    int n = table.snapshot(entries.data(), table.size());
    std::vector<std::string> names;
    for (int i = 0; i < n; ++i)
        names.push_back(entries[static_cast<std::size_t>(i)].getFunctionName());
    return names;
}

TEST(CMInternalTraceTableTest, RingKeepsTheLastEntriesOldestFirst) {
    struct Case {
        int size, entries;
        std::vector<std::string> expected;
    } cases[] = {
        {3, 5, {"e3", "e4", "e5"}},
        {3, 3, {"e1", "e2", "e3"}},
        {3, 2, {"e1", "e2"}},
        {3, 0, {}},
    };
    for (Case const& c : cases) {
        CMInternalTraceTable table(c.size);
        for (int i = 1; i <= c.entries; ++i) {
            std::string name = std::string("e").append(std::to_string(i));
            std::int32_t value = i;
            table.newTraceEntry("UNIT", name.c_str(), ZYN_TRACE_EXIT, &value);
        }
        EXPECT_EQ(ringNames(table), c.expected);
    }
}

TEST(CMInternalTraceTableTest, ShadowStackFollowsEntriesAndExits) {
    std::int32_t zero = 0;
    CMInternalTraceTable table(2);
    table.newTraceEntry("UNIT", "f1", ZYN_TRACE_ENTRY, &zero);
    table.newTraceEntry("UNIT", "f2", ZYN_TRACE_ENTRY, &zero);
    table.newTraceEntry("UNIT", "f3", ZYN_TRACE_ENTRY, &zero);  // no room: not pushed
    EXPECT_EQ(table.stackHeight(), 2);
    RWCString unit, function;
    EXPECT_EQ(table.getSourceFileAndFunctionName(unit, function, 0), 1);
    EXPECT_STREQ(function.data(), "f2");
    EXPECT_EQ(table.getSourceFileAndFunctionName(unit, function, 1), 1);
    EXPECT_STREQ(function.data(), "f1");
    EXPECT_EQ(table.getSourceFileAndFunctionName(unit, function, 2), 0);
    EXPECT_STREQ(function.data(), "f1");                       // unchanged
    table.newTraceEntry("UNIT", "f3", ZYN_TRACE_EXIT, &zero);  // no match: empties the stack
    EXPECT_EQ(table.stackHeight(), 0);

    CMInternalTraceEntry cut("ABCDEFGHIJKLMNOPQRSTUVWXY", "f", ZYN_TRACE_ENTRY, &zero);
    EXPECT_STREQ(cut.getFileName(), "ABCDEFGHIJKLMNOPQRS");
}

TEST(CMInternalTraceTest, FramesAndTracedCallsAreRecordedPerThread) {
    TestEnvironment env(0x1E00, 50);
    ovtsvc::TraceCapture capture;
    CMRecoveryFrame::closing("TRACUNIT", "traced", [&] {
        CMRecoverableThread* self = CMConfigEnvironment::getActiveThread();
        ASSERT_TRUE(self->hasTraceTable());
        env.saveTraceEntry("TRACUNIT", "outer", ZYN_TRACE_ENTRY);
        env.saveTraceEntry("TRACUNIT", "inner", ZYN_TRACE_ENTRY);
        RWCString unit, function;
        ASSERT_EQ(env.getSourceFileAndFunctionName(unit, function, 1), 1);
        EXPECT_STREQ(function.data(), "outer");
        CMRecoveryFrame::raise(CMException(CMReturnCode::ZYN_RC_OutOfStorage, 1, 0));
    });
    EXPECT_EQ(countLines(capture, "Internal Trace for thread id"), 1);
    EXPECT_GT(countLines(capture, "Function: inner   Type: Entry"), 0);
}

// Other threads' dumps read recovery stacks and trace tables while their owners change
// and free them; under ThreadSanitizer this shows the reads are safe.
TEST(CMInternalTraceTest, DumpsOfRunningThreadsAreSafe) {
    TestEnvironment env(0x1E00, 8);
    ovtsvc::TraceCapture capture;
    std::atomic<bool> stop{false};
    std::vector<std::thread> workers;
    for (int w = 0; w < 3; ++w) {
        workers.emplace_back([&] {
            while (!stop.load()) {
                CMRecoveryFrame::closing("DUMPUNIT", "outer", [&] {
                    for (int depth = 0; depth < 40; ++depth) {
                        CMRecoveryFrame::closing("DUMPUNIT", "nested", [&] {
                            env.saveTraceEntry("DUMPUNIT", "step", ZYN_TRACE_ENTRY);
                        });
                    }
                });
            }
        });
    }
    for (int i = 0; i < 30; ++i) {
        env.diagDump();
        capture.clear();
    }
    stop = true;
    for (std::thread& t : workers) t.join();
    EXPECT_EQ(env.getThreadTable().count(), 0);
}

}  // namespace
