// CMConfigEnvironment: the process-wide configuration environment. Exactly one exists at a
// time (the application object derives from it), reachable through getConfigEnvironment().
// It holds the internal-trace and error-recovery switches, the internal-trace table size,
// the framework message log and the thread table, and it is the entry point of recovery
// frames and the internal trace. The switches are set by the derived application's
// constructor before other threads exist and are read without locks afterwards. Any thread
// may call every operation; the thread operations act on the calling thread.
#pragma once

#include <pthread.h>

#include <atomic>
#include <cstdint>

#include "CMInternalTraceEntry.h"
#include "CMMemoryManager.h"
#include "CMReturnCode.h"
#include "CMThreadTable.h"
#include "CM_Log.h"

class CMRecoverableThread;
class CMThreadRecoveryEnvironmentElement;
class RWCString;

class CMConfigEnvironment : public CMMemoryManager {
  public:
    // Internal-trace levels.
    static constexpr int kTracePublic = 0x200;
    static constexpr int kTraceRestricted = 0x400;
    static constexpr int kTracePrivate = 0x800;
    static constexpr int kTraceMinor = 0x1000;
    static constexpr int kDefaultTraceSize = 500;

    CMConfigEnvironment();
    CMConfigEnvironment(CMConfigEnvironment const&) = delete;
    CMConfigEnvironment& operator=(CMConfigEnvironment const&) = delete;
    virtual ~CMConfigEnvironment();

    static CMConfigEnvironment* getConfigEnvironment() {
        return pEnvironment.load(std::memory_order_acquire);
    }

    bool isInternalTraceEnabled(int level) const { return (m_traceMask & level) > 0; }
    bool isInternalTraceEnabled() const { return m_traceMask > 0; }
    int internalTraceSize() const { return m_traceSize; }
    static int isErrorRecoveryEnabled();
    // The calling thread's object, null without an environment or object.
    static CMRecoverableThread* getActiveThread();
    // The calling thread's object; with create != 0 one is adopted when there is none.
    CMRecoverableThread* findThread(int create);

    // Opens and closes the calling thread's recovery element (used by CMRecoveryFrame).
    static void setRecoveryEnvironment(char const* unit, char const* function);
    static bool deleteRecoveryEnvironment();

    CM_Log& getMessageLog() { return m_log; }
    CM_Log const& getMessageLog() const { return m_log; }
    CMThreadTable& getThreadTable() { return m_threadTable; }
    CMThreadTable const& getThreadTable() const { return m_threadTable; }

    virtual int removeThread(CMRecoverableThread* t);
    virtual CMRecoverableThread* findThread() const;
    virtual CMRecoverableThread* createThread() const;
    virtual void displayException(char const* unit, char const* function) const;
    virtual CMThreadRecoveryEnvironmentElement* getCurrentRecoveryElement() const;
    virtual void saveTraceEntry(char const* unit, char const* function, _ZYNInternalTraceType type,
                                std::int32_t value = 0);
    // Table entry only; a thread registers itself with CMRecoverableThread::registerThread,
    // which also marks the object registered (an unmarked one is removed and deleted when
    // its outermost frame closes).
    virtual CMRecoverableThread* registerThread(CMRecoverableThread* t);
    virtual int deregisterThread(CMRecoverableThread* t);
    virtual CMRecoverableThread* findThread(pthread_t const* id) const;
    virtual void diagDump() const;
    // Does nothing and returns 1; the application shuts the process down.
    virtual int startQuiesce(CMReturnCode& code);
    virtual int getSourceFileAndFunctionName(RWCString& unit, RWCString& function, int level) const;

    // The mask of a ZYN_INTERNAL_TRACE word: PUBLIC 0x200, RESTRICTED 0x600, PRIVATE 0xE00,
    // MINOR and YES 0x1E00 (any case), anything else 0.
    static int traceMaskFromSetting(char const* word);

  protected:
    void setInternalTraceMask(int mask) { m_traceMask = mask; }
    void setErrorRecoveryEnabled(int enabled) { m_recovery = enabled; }
    // A size of 0 or below gives the default of 500 entries.
    void setInternalTraceSize(int size) { m_traceSize = size > 0 ? size : kDefaultTraceSize; }

  private:
    static std::atomic<CMConfigEnvironment*> pEnvironment;

    std::int32_t m_traceMask = 0;
    std::int32_t m_recovery = 0;
    std::int32_t m_traceSize = 0;
    CM_Log m_log;
    CMThreadTable m_threadTable;
};
