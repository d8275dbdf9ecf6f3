// CMRecoveryFrame: the protected regions of the system. A frame pushes a recovery element
// (unit, function) on the calling thread's recovery stack, runs its body, and pops the
// element again. An exception raised inside (CMRecoveryFrame::raise, CMLock, the memory
// manager...) or a trapped fault (SIGSEGV, SIGBUS, SIGFPE, SIGILL) resumes the innermost
// open frame of the same thread, which displays it once and starts a quiesce when it is
// not recoverable (a trapped fault is exception 6006, never recoverable).
//
//   closing:   goes on after the region; the caller returns its own failure result.
//   passingOn: raises the exception again on the next outer frame of the thread (the
//              displayed flag kept); returns false only when there is no outer frame.
//
// Raises are carried as a private C++ exception, so destructors and scoped guards between
// the raise and the frame run. Trapped faults jump straight back to the frame and skip
// destructors; that is acceptable only because they always end in a quiesce. Thread
// cancellation (forced unwinding) passes through frames, which pop their element.
// Never let a body raise across a C callback that has no frame of its own.
// Any thread may open frames; frames and elements are per thread.
#pragma once

#include <memory>
#include <type_traits>

#include "CMException.h"

// A non-owning reference to a callable taking no arguments (the frame's body).
class CMFrameBody {
  public:
    template <class F>
    requires(!std::is_same_v<std::remove_cvref_t<F>, CMFrameBody> && std::is_invocable_v<F&>)
        CMFrameBody(F&& f)  // NOLINT: implicit on purpose, callers pass lambdas
        : m_object(const_cast<void*>(static_cast<void const*>(std::addressof(f)))),
          m_call([](void* object) { (*static_cast<std::remove_reference_t<F>*>(object))(); }) {}

    void operator()() const { m_call(m_object); }

  private:
    void* m_object;
    void (*m_call)(void*);
};

class CMRecoveryFrame {
  public:
    // Runs body in a closing frame. True when the body ran to its end; false when an
    // exception or fault ended it. `caught`, when given, receives a copy of the exception.
    static bool closing(char const* unit, char const* function, CMFrameBody body,
                        CMException* caught = nullptr);

    // Runs body in a passing-on frame: as closing, but a caught exception is raised again
    // on the next outer frame. Returns false only when there was nothing to raise it on.
    static bool passingOn(char const* unit, char const* function, CMFrameBody body,
                          CMException* caught = nullptr);

    // Raises the exception on the calling thread's current recovery element. Returns false
    // (and does nothing) when the thread has no current element: the raiser goes on.
    static bool raise(CMException const& exception);

    // True while the calling thread is inside at least one frame.
    static bool inFrame();

  private:
    static bool run(bool passOn, char const* unit, char const* function, CMFrameBody body,
                    CMException* caught);
};
