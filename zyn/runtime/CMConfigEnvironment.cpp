/*
 * Connects the running threads with their recovery and trace records through one process-wide
 * environment object. setRecoveryEnvironment pushes a recovery element on the calling thread's
 * record, creating and registering the record at first need; deleteRecoveryEnvironment pops it and
 * discards the record once it can be deleted, so the two calls must be paired on the same thread.
 * Between them, displayException and the trace methods find the thread's state through the thread
 * table. Records leave the table only under the lock mutex, which the dump holds while it walks
 * the table.
 */
#include "CMConfigEnvironment.h"

#include <strings.h>

#include "CMInternalTraceScope.h"
#include "CMLock.h"
#include "CMMutexHandle.h"
#include "CMRecoverableThread.h"
#include "CMRecoveryFrame.h"
#include "CMThreadRecoveryEnvironmentElement.h"
#include "RWCString.h"
#include "RWxmsg.h"
#include "ZYNErrorHandlers.h"
#include "ZynTrace.h"

ZYN_TRACE_UNIT("ZYNCCMFR");

namespace {
constexpr char kUnit[] = "ZYNCCMFR";
constexpr int kPublic = CMConfigEnvironment::kTracePublic;
constexpr int kPrivate = CMConfigEnvironment::kTracePrivate;
constexpr int kMinor = CMConfigEnvironment::kTraceMinor;
}  // namespace

// The constructor stores it with release order, so a thread that loads it with acquire order also
// sees the members initialised before the store.
std::atomic<CMConfigEnvironment*> CMConfigEnvironment::pEnvironment{nullptr};

CMConfigEnvironment::CMConfigEnvironment() {
    ZYN_INTERNAL_TRACE(kUnit, "CMConfigEnvironment::CMConfigEnvironment", kMinor);
    // An environment built later takes the place of an earlier one here.
    pEnvironment.store(this, std::memory_order_release);
    CMLock::init();
    rwSetErrHandler(ZYNRWErrorHandler);
}

CMConfigEnvironment::~CMConfigEnvironment() {
    ZYN_INTERNAL_TRACE(kUnit, "CMConfigEnvironment::~CMConfigEnvironment", kMinor);
    // The exchange clears the pointer only while it still names this object. If A was built first
    // and B second, destroying A leaves B in place. A local is needed because a failed exchange
    // overwrites the expected value.
    CMConfigEnvironment* self = this;
    pEnvironment.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
}

int CMConfigEnvironment::isErrorRecoveryEnabled() {
    ZYN_INTERNAL_TRACE(kUnit, "CMConfigEnvironment::isErrorRecoveryEnabled", kMinor);
    CMConfigEnvironment* env = getConfigEnvironment();
    return ZYN_INTERNAL_RESULT(env != nullptr ? env->m_recovery : 0);
}

CMRecoverableThread* CMConfigEnvironment::getActiveThread() {
    CMConfigEnvironment* env = getConfigEnvironment();
    // Passing 0 makes this a pure lookup: a thread without a record gets null, not a new record.
    return env != nullptr ? env->findThread(0) : nullptr;
}

// Returns the calling thread's record. With create set, a missing one is built, marked Running and
// only then inserted, so a table lookup cannot meet it in an earlier state. Null then means that
// createThread supplied none.
CMRecoverableThread* CMConfigEnvironment::findThread(int create) {
    CMRecoverableThread* thread = m_threadTable.findCurrentThread();
    if (thread != nullptr || create == 0) return thread;
    thread = createThread();
    if (thread == nullptr) return nullptr;
    thread->setState(CMThread::Running);
    m_threadTable.insert(thread);
    return thread;
}

CMRecoverableThread* CMConfigEnvironment::findThread() const {
    return m_threadTable.findCurrentThread();
}

CMRecoverableThread* CMConfigEnvironment::findThread(pthread_t const* id) const {
    return m_threadTable.findThread(id);
}

CMRecoverableThread* CMConfigEnvironment::createThread() const {
    ZYN_INTERNAL_TRACE(kUnit, "CMConfigEnvironment::createThread", kPrivate);
    return new CMRecoverableThread();
}

void CMConfigEnvironment::setRecoveryEnvironment(char const* unit, char const* function) {
    CMConfigEnvironment* env = getConfigEnvironment();
    if (env == nullptr) return;
    ZYN_INTERNAL_TRACE(kUnit, "CMConfigEnvironment::setRecoveryEnvironment", kPrivate);
    if (CMRecoverableThread* thread = env->findThread(1)) {
        thread->pushRecoveryEnvironment(unit, function);
    }
}

bool CMConfigEnvironment::deleteRecoveryEnvironment() {
    CMConfigEnvironment* env = getConfigEnvironment();
    if (env == nullptr) return false;
    ZYN_INTERNAL_TRACE(kUnit, "CMConfigEnvironment::deleteRecoveryEnvironment", kPrivate);
    // Looks up without creating, since a thread without a record has nothing to pop. That case
    // still returns true; false is kept for a process without an environment.
    CMRecoverableThread* thread = env->findThread(0);
    if (thread == nullptr) return true;
    thread->popRecoveryEnvironment();
    // The record may be destroyed by this call, so it must not be used afterwards.
    if (thread->canBeDeleted()) env->removeThread(thread);
    return true;
}

// Takes the record out of the table and deletes it, so the caller's pointer is dead on return. Use
// deregisterThread when the object has to live on.
int CMConfigEnvironment::removeThread(CMRecoverableThread* t) {
    ZYN_INTERNAL_TRACE(kUnit, "CMConfigEnvironment::removeThread", kPrivate);
    t->prepareToDelete();
    int count;
    {
        // Lock walks and dumps read thread objects under the lock mutex.
        CMMutexHandle hold(CMLock::lockMutex());
        count = m_threadTable.remove(t);
    }
    // Deleting comes after the removal: a walk under the lock mutex has either finished with the
    // record or no longer finds it.
    delete t;
    return count;
}

// Does the same as removeThread up to the removal but leaves the object, and the duty to delete
// it, with the caller. The mutex is held until the return value has been computed.
int CMConfigEnvironment::deregisterThread(CMRecoverableThread* t) {
    ZYN_INTERNAL_TRACE(kUnit, "CMConfigEnvironment::deregisterThread", kPrivate);
    t->prepareToDelete();
    CMMutexHandle hold(CMLock::lockMutex());
    return m_threadTable.remove(t);
}

CMRecoverableThread* CMConfigEnvironment::registerThread(CMRecoverableThread* t) {
    ZYN_INTERNAL_TRACE(kUnit, "CMConfigEnvironment::registerThread", kPrivate);
    return m_threadTable.insert(t);
}

CMThreadRecoveryEnvironmentElement* CMConfigEnvironment::getCurrentRecoveryElement() const {
    ZYN_INTERNAL_TRACE(kUnit, "CMConfigEnvironment::getCurrentRecoveryElement", kMinor);
    CMRecoverableThread* thread = findThread();
    return thread != nullptr ? thread->getCurrentRecoveryElement() : nullptr;
}

void CMConfigEnvironment::saveTraceEntry(char const* unit, char const* function,
                                         _ZYNInternalTraceType type, std::int32_t value) {
    // Entries of a thread without a record are dropped; tracing does not create one.
    if (CMRecoverableThread* thread = findThread()) {
        // The address is that of this call's own parameter and is valid only until the call
        // returns.
        thread->saveTraceEntry(unit, function, type, &value);
    }
}

// Logs the calling thread's current exception, then its internal trace if tracing is on, then the
// general dump. Without a recovery element the logging is skipped, but the trace and the dump are
// still written.
void CMConfigEnvironment::displayException(char const* unit, char const* function) const {
    ZYN_TRACE_FN("CMConfigEnvironment::displayException");
    ZYN_INTERNAL_TRACE(kUnit, "CMConfigEnvironment::displayException", kPublic);
    if (CMThreadRecoveryEnvironmentElement* element = getCurrentRecoveryElement()) {
        CMException* exception = element->getCurrentException();
        // A true result ends the whole display, so the internal trace and the dump are left out as
        // well.
        if (exception->displayOK()) return;
        m_log.LogError(37, exception->getExceptionType(), unit != nullptr ? unit : "",
                       function != nullptr ? function : "");
        exception->logExceptionMessage(&m_log);
    }
    if (CMRecoverableThread* thread = findThread(); thread != nullptr && m_traceMask > 0) {
        thread->printInternalTrace();
    }
    diagDump();
}

void CMConfigEnvironment::diagDump() const {
    ZYN_TRACE_FN("CMConfigEnvironment::diagDump");
    ZYN_INTERNAL_TRACE(kUnit, "CMConfigEnvironment::diagDump", kPrivate);
    CMRecoveryFrame::closing(kUnit, "CMConfigEnvironment::diagDump", [this] {
        // Runs before the lock mutex is taken, so that mutex is held only for the table walk.
        CMMemoryManager::displayMemoryUse(1);
        ZYN_TRACE_PRINTF("Dump of all registered threads follows");
        // Threads leave the table only under the lock mutex, so none goes away meanwhile.
        CMMutexHandle hold(CMLock::lockMutex());
        m_threadTable.diagDump();
    });
}

// Answers 1 at once; the return code is left untouched and no thread is stopped or waited for.
int CMConfigEnvironment::startQuiesce(CMReturnCode&) {
    return 1;
}

int CMConfigEnvironment::getSourceFileAndFunctionName(RWCString& unit, RWCString& function,
                                                      int level) const {
    CMRecoverableThread* thread = findThread();
    // Without a record for the calling thread the result is 0 and both strings keep their
    // contents.
    return thread != nullptr ? thread->getSourceFileAndFunctionName(unit, function, level) : 0;
}

// Turns a setting word into trace bits, ignoring case. Each wider level keeps the bits of the
// narrower ones: 0x200, then 0x400 added for 0x600, 0x800 for 0xE00 and 0x1000 for 0x1E00. So
// "private" fails the first two comparisons and gives 0xE00, while null or an unlisted word such
// as "on" gives 0, no tracing.
int CMConfigEnvironment::traceMaskFromSetting(char const* word) {
    if (word == nullptr) return 0;
    if (strcasecmp(word, "PUBLIC") == 0) return 0x200;
    if (strcasecmp(word, "RESTRICTED") == 0) return 0x600;
    if (strcasecmp(word, "PRIVATE") == 0) return 0xE00;
    if (strcasecmp(word, "MINOR") == 0 || strcasecmp(word, "YES") == 0) return 0x1E00;
    return 0;
}
