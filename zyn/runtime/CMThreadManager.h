// CMThreadManager: runs thread objects with a bound on how many execute at once. Threads
// handed over beyond the bound wait, oldest first, and start as executing threads end (each
// end starts at most one). A caller can wait until every thread handed over has ended, and
// can kill them all, which also makes the manager unusable.
//
// The manager owns every thread object it accepted and deletes them when it is destroyed.
// Lists are kept by object identity. Any thread may call every operation; the manager mutex
// guards the lists, the bound and the all-done event, and is released around each kill
// because a killed thread reports back through ThreadIsDone. Lock order: an ending thread's
// own mutex, then the manager mutex, then the mutex of a thread not yet started. One caller
// at a time may wait for all threads (the event wakes one waiter).
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "CMEvent.h"
#include "CMMemoryManager.h"
#include "CMMutex.h"

class CMThread;
class CM_Log;

class CMThreadManager : public CMMemoryManager {
  public:
    static constexpr int kDefaultMaxThreads = 20;

    // A maximum of 0 or below takes DefaultMaxExecutingThreads(). `log` (not owned, may be
    // null) receives the failures of the manager and of the threads it starts.
    CMThreadManager(CM_Log const* log, int maxExecutingThreads);
    CMThreadManager(CMThreadManager const&) = delete;
    CMThreadManager& operator=(CMThreadManager const&) = delete;
    virtual ~CMThreadManager();

    // Starts the thread now, or queues it when the bound is reached. The manager takes
    // ownership (unless it is unusable: then nothing happens and the caller keeps it).
    void executeNewThread(CMThread& thread);
    // Called by a managed thread when it ends or is killed.
    void ThreadIsDone(CMThread& thread);
    // Blocks until no thread executes or waits.
    void waitForAllThreads();
    // Kills every executing thread, drops the waiting ones and makes the manager unusable;
    // returns once the killed threads have reported their end.
    void killAllThreads();

    CM_Log const* getLog() const { return m_log; }
    int OK() const { return m_ok; }

    // The bound used when none is given: 20, or the decimal value of ZYN_MAX_TM_THREADS
    // when it is set, not empty and not 0 (a negative value sets no bound). Read once per
    // process.
    static int DefaultMaxExecutingThreads();
    // The bound a value of ZYN_MAX_TM_THREADS gives (null: unset).
    static int maxThreadsFromSetting(const char* text);

    // The current bound on executing threads.
    int getMaxExecutingThreads() const;

    // The number of threads in each list (for dumps and tests).
    int executingCount() const;
    int waitingCount() const;
    int finishedCount() const;

  private:
    class Hold;

    // Starts `thread` under this manager from the waiting state; the bound and lists are
    // adjusted as the start went. Returns true when the manager must give up (nothing can
    // be started at all). Called with the manager mutex held.
    bool startOrRequeue(CMThread& thread);

    std::vector<CMThread*> m_finished;
    std::vector<CMThread*> m_executing;
    std::vector<CMThread*> m_waiting;
    CMEvent m_allDone;
    mutable CMMutex m_mutex;
    std::int32_t m_max = 0;
    CM_Log const* m_log;
    std::atomic<std::int32_t> m_ok{0};
};
