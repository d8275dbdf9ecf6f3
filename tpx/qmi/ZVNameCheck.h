// ZVNameCheck: the agent's one rule for the names it hands to a queue manager or to a control
// program: which characters a queue-manager, object or principal name may hold and how long it
// may be. A name that fails is refused by the caller, never cut or quoted into shape, so a
// value can never become an option or a second word. Stateless; any thread may call it.
#pragma once

#include <cstddef>
#include <string_view>

class ZVNameCheck {
  public:
    static constexpr std::size_t kQmgrNameLength = 48;
    static constexpr std::size_t kObjectNameLength = 48;
    static constexpr std::size_t kChannelNameLength = 20;
    static constexpr std::size_t kPrincipalLength = 64;

    // A character of a queue-manager or object name: A-Z a-z 0-9 . _ % /
    static bool isNameCharacter(char c);
    // 1 to maxLength name characters.
    static bool isName(std::string_view text, std::size_t maxLength);
    static bool isQmgrName(std::string_view text) { return isName(text, kQmgrNameLength); }
    static bool isObjectName(std::string_view text) { return isName(text, kObjectNameLength); }
    static bool isChannelName(std::string_view text) { return isName(text, kChannelNameLength); }
    // A user or group: 1 to 64 of A-Z a-z 0-9 . _ - @, not beginning with "-".
    static bool isPrincipal(std::string_view text);
};
