#include "CMThreadManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "CMEvent.h"
#include "CMThread.h"
#include "RuntimeTestSupport.h"

namespace {

// Jobs that run until the test lets them end, recording the order they started in.
struct Jobs {
    std::mutex mutex;
    std::vector<int> started;
    CMEvent release[8];

    std::vector<int> startedSoFar() {
        std::lock_guard<std::mutex> lock(mutex);
        return started;
    }
};

struct Job {
    Jobs* jobs;
    int id;
};

int runJob(void* argument, CMThread*) {
    auto* job = static_cast<Job*>(argument);
    {
        std::lock_guard<std::mutex> lock(job->jobs->mutex);
        job->jobs->started.push_back(job->id);
    }
    // The wait is a cancellation point, so a killed job ends here.
    job->jobs->release[job->id].wait();
    return job->id;
}

// A thread the platform refuses the first `refusals` times.
class RefusedThread : public CMThread {
  public:
    RefusedThread(Job* job, int refusals) : CMThread(&runJob, job, 0), m_refusals(refusals) {}
    int start(CMThreadManager* manager) override {
        if (m_refusals > 0) {
            --m_refusals;
            return 0;
        }
        return CMThread::start(manager);
    }

  private:
    int m_refusals;
};

class CMThreadManagerTest : public testing::Test {
  protected:
    void SetUp() override {
        jobs_ = std::make_unique<Jobs>();
        for (int i = 0; i < 8; ++i) job_[i] = Job{jobs_.get(), i};
    }
    CMThread* thread(int i) { return new CMThread(&runJob, &job_[i], 0); }
    void finish(int i) { jobs_->release[i].post(); }

    std::unique_ptr<Jobs> jobs_;
    Job job_[8];
};

TEST_F(CMThreadManagerTest, WaitingThreadsStartOldestFirstAsOthersEnd) {
    CMThreadManager manager(nullptr, 2);
    ASSERT_EQ(manager.OK(), 1);
    for (int i = 0; i < 5; ++i) manager.executeNewThread(*thread(i));
    waitUntil([&] { return jobs_->startedSoFar().size() == 2; });
    EXPECT_EQ(manager.executingCount(), 2);
    EXPECT_EQ(manager.waitingCount(), 3);

    finish(0);
    waitUntil([&] { return jobs_->startedSoFar().size() == 3; });
    EXPECT_EQ(jobs_->startedSoFar().back(), 2);
    finish(1);
    waitUntil([&] { return jobs_->startedSoFar().size() == 4; });
    EXPECT_EQ(jobs_->startedSoFar().back(), 3);
    for (int i = 2; i < 5; ++i) finish(i);
    manager.waitForAllThreads();
    std::vector<int> order = jobs_->startedSoFar();
    ASSERT_EQ(order.size(), 5u);
    std::sort(order.begin(), order.begin() + 2);  // the first two start together
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(manager.finishedCount(), 5);
    EXPECT_EQ(manager.executingCount(), 0);
}

TEST_F(CMThreadManagerTest, AWaiterOfAManagedThreadIsWokenAtItsEnd) {
    CMThreadManager manager(nullptr, 2);
    CMThread* managed = thread(0);
    manager.executeNewThread(*managed);
    waitUntil([&] { return jobs_->startedSoFar().size() == 1; });
    std::thread waiter([&] { managed->waitForThreadToFinish(); });
    finish(0);
    waiter.join();
    EXPECT_EQ(managed->isRunning(), 0);
    manager.waitForAllThreads();
}

TEST_F(CMThreadManagerTest, WaitingWithNothingHandedOverReturnsAtOnce) {
    CMThreadManager manager(nullptr, 3);
    manager.waitForAllThreads();
    EXPECT_EQ(manager.finishedCount(), 0);
}

TEST_F(CMThreadManagerTest, KillAllDropsWaitingAndCancelsExecutingThreads) {
    CMThreadManager manager(nullptr, 3);
    for (int i = 0; i < 5; ++i) manager.executeNewThread(*thread(i));
    waitUntil([&] { return jobs_->startedSoFar().size() == 3; });
    manager.killAllThreads();
    EXPECT_EQ(manager.finishedCount(), 5);
    EXPECT_EQ(manager.executingCount(), 0);
    EXPECT_EQ(manager.waitingCount(), 0);
    EXPECT_EQ(jobs_->startedSoFar().size(), 3u);  // the waiting ones never ran
    EXPECT_EQ(manager.OK(), 0);

    // Unusable now: a new thread stays with the caller.
    std::unique_ptr<CMThread> later(thread(5));
    manager.executeNewThread(*later);
    EXPECT_EQ(later->isRunning(), 0);
    EXPECT_EQ(manager.finishedCount(), 5);
    manager.waitForAllThreads();
}

TEST_F(CMThreadManagerTest, RefusedThreadLowersTheBoundAndWaitsForTheNextEnd) {
    CMThreadManager manager(nullptr, 5);
    manager.executeNewThread(*thread(0));
    manager.executeNewThread(*thread(1));
    manager.executeNewThread(*new RefusedThread(&job_[2], 1));
    EXPECT_EQ(manager.getMaxExecutingThreads(), 2);
    EXPECT_EQ(manager.waitingCount(), 1);
    waitUntil([&] { return jobs_->startedSoFar().size() == 2; });

    finish(0);
    waitUntil([&] { return jobs_->startedSoFar().size() == 3; });
    EXPECT_EQ(jobs_->startedSoFar().back(), 2);
    finish(1);
    finish(2);
    manager.waitForAllThreads();
    EXPECT_EQ(manager.finishedCount(), 3);
}

TEST_F(CMThreadManagerTest, NothingStartableMakesTheManagerGiveUp) {
    CMThreadManager manager(nullptr, 2);
    manager.executeNewThread(*new RefusedThread(&job_[0], 5));
    EXPECT_EQ(manager.OK(), 0);
    EXPECT_EQ(manager.finishedCount(), 1);
    EXPECT_EQ(manager.waitingCount(), 0);
}

TEST(CMThreadManagerSettingTest, MaximumFromTheSetting) {
    struct Case {
        const char* text;
        int maximum;
    };
    const Case cases[] = {
        {nullptr, 20}, {"", 20}, {"0", 20}, {"abc", 20}, {"5", 5}, {"-3", -3}, {"7x", 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text != nullptr ? c.text : "(unset)");
        EXPECT_EQ(CMThreadManager::maxThreadsFromSetting(c.text), c.maximum);
    }
}

TEST(CMThreadManagerSettingTest, SettingIsReadOncePerProcess) {
    const char* saved = std::getenv("ZYN_MAX_TM_THREADS");
    std::string keep = saved != nullptr ? saved : "";
    int first = CMThreadManager::DefaultMaxExecutingThreads();
    setenv("ZYN_MAX_TM_THREADS", first == 7 ? "8" : "7", 1);
    EXPECT_EQ(CMThreadManager::DefaultMaxExecutingThreads(), first);
    CMThreadManager manager(nullptr, 0);
    EXPECT_EQ(manager.getMaxExecutingThreads(), first);
    CMThreadManager given(nullptr, 4);
    EXPECT_EQ(given.getMaxExecutingThreads(), 4);
    if (saved != nullptr)
        setenv("ZYN_MAX_TM_THREADS", keep.c_str(), 1);
    else
        unsetenv("ZYN_MAX_TM_THREADS");
}

}  // namespace
