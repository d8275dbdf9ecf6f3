#include "CMRecoveryFrame.h"

#include <setjmp.h>
#include <signal.h>
#include <sys/mman.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "CMConfigEnvironment.h"
#include "CMRecoverableThread.h"
#include "CMThreadRecoveryEnvironmentElement.h"
#include "ZynRecoveryCarrier.h"

namespace {

// One open frame's landing point for trapped faults.
struct FaultTarget {
    sigjmp_buf jump;
    FaultTarget* previous;
    int depth;  // the thread's recovery depth with this frame's element on top
    char const* unit;
    char const* function;
    CMException* exception;
};

int currentDepth() {
    CMRecoverableThread* thread = CMConfigEnvironment::getActiveThread();
    return thread != nullptr ? thread->getRecoveryDepth() : 0;
}

thread_local FaultTarget* tlFaultTop = nullptr;
thread_local int tlOpenFrames = 0;
thread_local volatile sig_atomic_t tlFaultCode = 0;

constexpr int kTrappedSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};
struct sigaction gPreviousActions[4];
std::once_flag gHandlersOnce;

int signalIndex(int signo) {
    for (int i = 0; i < 4; ++i) {
        if (kTrappedSignals[i] == signo) return i;
    }
    return -1;
}

void faultHandler(int signo, siginfo_t* info, void* context) {
    FaultTarget* target = tlFaultTop;
    if (target != nullptr) {
        tlFaultCode = signo;
        siglongjmp(target->jump, 1);
    }
    // No frame open on this thread: the previous handling applies.
    int index = signalIndex(signo);
    struct sigaction const& previous = gPreviousActions[index];
    if ((previous.sa_flags & SA_SIGINFO) != 0 && previous.sa_sigaction != nullptr) {
        previous.sa_sigaction(signo, info, context);
        return;
    }
    if (previous.sa_handler == SIG_IGN) return;
    if (previous.sa_handler != SIG_DFL && previous.sa_handler != nullptr) {
        previous.sa_handler(signo);
        return;
    }
    signal(signo, SIG_DFL);
    raise(signo);
}

void installHandlers() {
    for (int i = 0; i < 4; ++i) {
        struct sigaction action;
        std::memset(&action, 0, sizeof action);
        action.sa_sigaction = faultHandler;
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        sigaction(kTrappedSignals[i], &action, &gPreviousActions[i]);
    }
}

// The alternate signal stack of a thread, so that a stack overflow can be trapped too.
class AlternateStack {
  public:
    AlternateStack() {
        stack_t current;
        if (sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) == 0) {
            return;  // the thread has one already
        }
        m_size = kSize;
        m_memory =
            mmap(nullptr, m_size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (m_memory == MAP_FAILED) {
            m_memory = nullptr;
            return;
        }
        stack_t stack;
        stack.ss_sp = m_memory;
        stack.ss_size = m_size;
        stack.ss_flags = 0;
        if (sigaltstack(&stack, nullptr) != 0) {
            munmap(m_memory, m_size);
            m_memory = nullptr;
        }
    }
    ~AlternateStack() {
        if (m_memory == nullptr) return;
        stack_t current;
        if (sigaltstack(nullptr, &current) == 0 && current.ss_sp == m_memory) {
            stack_t off;
            std::memset(&off, 0, sizeof off);
            off.ss_flags = SS_DISABLE;
            sigaltstack(&off, nullptr);
        }
        munmap(m_memory, m_size);
    }
    AlternateStack(AlternateStack const&) = delete;
    AlternateStack& operator=(AlternateStack const&) = delete;

  private:
    static constexpr std::size_t kSize = 64 * 1024;
    void* m_memory = nullptr;
    std::size_t m_size = 0;
};

void prepareThread() {
    std::call_once(gHandlersOnce, installHandlers);
    thread_local AlternateStack stack;
}

// Open frame bookkeeping: the element is pushed on construction and popped on destruction,
// also when the thread is cancelled (forced unwinding).
class OpenFrame {
  public:
    OpenFrame(FaultTarget& target, char const* unit, char const* function) : m_target(target) {
        target.previous = tlFaultTop;
        tlFaultTop = &target;
        ++tlOpenFrames;
        CMConfigEnvironment::setRecoveryEnvironment(unit, function);
        target.depth = currentDepth();
    }
    ~OpenFrame() {
        leaveTarget();
        CMConfigEnvironment::deleteRecoveryEnvironment();
    }
    // After a catch the frame no longer lands faults; the next outer frame does.
    void leaveTarget() {
        if (m_inTarget) {
            tlFaultTop = m_target.previous;
            --tlOpenFrames;
            m_inTarget = false;
        }
    }
    OpenFrame(OpenFrame const&) = delete;
    OpenFrame& operator=(OpenFrame const&) = delete;

  private:
    FaultTarget& m_target;
    bool m_inTarget = true;
};

// Steps of the catch while the frame's element is still on top: store 6006 for a trapped
// fault, display once, and start a quiesce when the exception is not recoverable.
void handleCatch(char const* unit, char const* function, unsigned int faultCode,
                 CMException& caught) {
    CMConfigEnvironment* env = CMConfigEnvironment::getConfigEnvironment();
    CMThreadRecoveryEnvironmentElement* element =
        env != nullptr ? env->getCurrentRecoveryElement() : nullptr;
    if (env == nullptr || element == nullptr) return;
    if (faultCode != 0) {
        element->setException(CMException(CMReturnCode::ZYN_RC_ProgramException, 0, faultCode));
    }
    env->displayException(unit, function);
    caught = *element->getCurrentException();
    if (!caught.isRecoverable()) {
        CMReturnCode quiesce(CMReturnCode::ZYN_RC_QuiesceAfterException);
        env->startQuiesce(quiesce);
    }
}

// Runs the body; 0 when it ran to its end, 1 when a raise was caught (already handled).
int runBody(FaultTarget& target, char const* unit, char const* function, CMFrameBody body,
            CMException& caught) {
    OpenFrame frame(target, unit, function);
    try {
        body();
        return 0;
    } catch (ZynRecoveryCarrier const&) {
    }
    frame.leaveTarget();
    handleCatch(unit, function, 0, caught);
    return 1;
}

}  // namespace

namespace zyn_recovery {
int openFrames() {
    return tlOpenFrames;
}
}  // namespace zyn_recovery

namespace {
// Opens the frame and runs the body; false when a raise or fault ended it. Everything used
// after a fault is read back from the target, which lives in memory.
__attribute__((noinline)) bool protectedRun(char const* unit, char const* function,
                                            CMFrameBody body, CMException& exception) {
    FaultTarget target;
    target.unit = unit;
    target.function = function;
    target.exception = &exception;
    if (sigsetjmp(target.jump, 1) == 0) {
        return runBody(target, unit, function, body, exception) == 0;
    }
    // Resumed from a trapped fault: the frames inside were left without unwinding.
    FaultTarget volatile& landed = target;
    unsigned int code = static_cast<unsigned int>(tlFaultCode);
    tlFaultCode = 0;
    tlFaultTop = landed.previous;
    --tlOpenFrames;
    // A fault in an inner frame's catch left that frame's element above this one.
    for (int depth = currentDepth(); depth > landed.depth && depth > 0; --depth) {
        CMConfigEnvironment::deleteRecoveryEnvironment();
    }
    handleCatch(landed.unit, landed.function, code, *landed.exception);
    CMConfigEnvironment::deleteRecoveryEnvironment();
    return false;
}
}  // namespace

bool CMRecoveryFrame::run(bool passOn, char const* unit, char const* function, CMFrameBody body,
                          CMException* caught) {
    prepareThread();
    CMException exception;
    if (protectedRun(unit, function, body, exception)) return true;
    if (caught != nullptr) *caught = exception;
    if (passOn) {
        CMConfigEnvironment* env = CMConfigEnvironment::getConfigEnvironment();
        CMThreadRecoveryEnvironmentElement* outer =
            env != nullptr ? env->getCurrentRecoveryElement() : nullptr;
        if (outer != nullptr && tlOpenFrames > 0) outer->throwException(exception);
    }
    return false;
}

bool CMRecoveryFrame::closing(char const* unit, char const* function, CMFrameBody body,
                              CMException* caught) {
    return run(false, unit, function, body, caught);
}

bool CMRecoveryFrame::passingOn(char const* unit, char const* function, CMFrameBody body,
                                CMException* caught) {
    return run(true, unit, function, body, caught);
}

bool CMRecoveryFrame::raise(CMException const& exception) {
    CMConfigEnvironment* env = CMConfigEnvironment::getConfigEnvironment();
    if (env == nullptr || tlOpenFrames == 0) return false;
    CMThreadRecoveryEnvironmentElement* element = env->getCurrentRecoveryElement();
    if (element == nullptr) return false;
    element->throwException(exception);
}

bool CMRecoveryFrame::inFrame() {
    return tlOpenFrames > 0;
}
