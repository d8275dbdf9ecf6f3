// CMThreadRecoveryEnvironmentElement: one open recovery frame on a thread's recovery stack:
// the frame owner's unit and function names and the exception caught there. Owned by the
// thread's CMRecoverableThread and written only by that thread; other threads read the two
// names when they dump it, so those are atomic. The names are constants that outlive it.
#pragma once

#include <atomic>

#include "CMCollectable.h"
#include "CMException.h"

class CMThreadRecoveryEnvironmentElement : public CMCollectable {
  public:
    static constexpr RWClassID kClassId = 32738;

    CMThreadRecoveryEnvironmentElement() = default;
    CMThreadRecoveryEnvironmentElement(char const* unit, char const* function)
        : m_unit(unit), m_function(function) {}
    CMThreadRecoveryEnvironmentElement(CMThreadRecoveryEnvironmentElement const& other);
    ~CMThreadRecoveryEnvironmentElement() override = default;

    CMThreadRecoveryEnvironmentElement& operator=(CMThreadRecoveryEnvironmentElement const& other);
    bool operator==(CMThreadRecoveryEnvironmentElement const& other) const {
        return this == &other;
    }

    RWClassID isA() const override { return kClassId; }

    char const* getUnit() const { return m_unit.load(std::memory_order_relaxed); }
    char const* getFunction() const { return m_function.load(std::memory_order_relaxed); }
    CMException* getCurrentException() { return &m_exception; }
    CMException const* getCurrentException() const { return &m_exception; }

    // Stores a copy of the exception; no transfer.
    void setException(CMException const& exception);

    // Stores a copy and resumes the innermost open recovery frame of this thread; does not
    // return. Only the frame helper of CMRecoveryFrame.h catches the transfer.
    [[noreturn]] void throwException(CMException const& exception);

  private:
    CMException m_exception;
    std::atomic<char const*> m_unit{nullptr};
    std::atomic<char const*> m_function{nullptr};
};
