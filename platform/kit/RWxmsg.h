// RWxmsg: the message object of the kit's own errors (a bad index or position, an allocation
// that failed), and the process-wide error handler hook.
//
// On an error the kit calls the handler installed with rwSetErrHandler. The handler may
// throw; the container or string is then unchanged, as it was before the call. When no
// handler is installed the kit throws the RWxmsg itself. When a handler returns, an
// operation that has a harmless result gives it (a null substring, a null pointer, no change);
// one that has none (a reference to a character or slot, an allocation) throws the RWxmsg.
//
// The handler is one word shared by all threads; install it once at start-up.
#pragma once

#include <cstddef>
#include <cstring>
#include <exception>

class RWxmsg : public std::exception {
  public:
    // The text is copied (cut at kMaxText characters), so building one never allocates.
    explicit RWxmsg(const char* message) noexcept {
        std::size_t n = message != nullptr ? std::strlen(message) : 0;
        if (n > kMaxText) n = kMaxText;
        if (n > 0) std::memcpy(text_, message, n);
        text_[n] = '\0';
    }

    const char* why() const noexcept { return text_; }
    const char* what() const noexcept override { return text_; }

    static constexpr std::size_t kMaxText = 127;

  private:
    char text_[kMaxText + 1];
};

using rwErrHandler = void (*)(const RWxmsg&);

// Installs the handler (null removes it) and returns the one it replaces.
rwErrHandler rwSetErrHandler(rwErrHandler handler);

namespace rwkit {

// Reports a kit error: calls the handler with the message, or throws RWxmsg when there is
// none. Returns only when a handler returned.
void reportError(const char* message);

// reportError, then throws RWxmsg when the handler returned: for errors with no safe result.
[[noreturn]] void fatalError(const char* message);

// Runs f and turns an allocation failure inside it into a kit error (never returns then).
template <class F>
decltype(auto) guardAlloc(F&& f) {
    try {
        return f();
    } catch (const std::bad_alloc&) {
        fatalError("kit: out of memory");
    }
}

}  // namespace rwkit
