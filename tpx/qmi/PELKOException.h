// PELKOException: the base of the API layer's error objects (not framework exceptions). An
// operation hands one to its caller through an out-parameter; the caller owns it and
// deletes it (through this base: the destructor is virtual). LogError writes the exception's
// agent message once; later calls do nothing. Used by one thread at a time.
#pragma once

#include <cstdint>

class PELKOException {
  public:
    // Exception types; typeText gives their texts.
    enum : int { kUndefined = 0, kBadApiReturnCode = 1, kPCFOverflow = 7, kTypeCount = 22 };

    explicit PELKOException(int type = kUndefined) : m_type(type) {}
    PELKOException(const PELKOException&) = default;
    PELKOException& operator=(const PELKOException&) = default;
    virtual ~PELKOException() = default;

    // Agent message 25 with the text of the exception's type, once.
    virtual void LogError();

    int Type() const { return m_type; }
    bool IsLogged() const { return m_logged != 0; }
    // The text of a type; "Undefined" for a type outside the table.
    static const char* typeText(int type);

  protected:
    // True the first time: the caller writes its message then.
    bool firstLog();

  private:
    std::int32_t m_logged = 0;
    std::int32_t m_type;
};
