// The checks the translator makes on outside values before it writes them into a command:
// what counts as a number, and which object names it accepts. Stateless; any thread may call.
#pragma once

#include <cstdint>
#include <string_view>

// A number: an optional "-" and at least one digit, nothing else, within 32 bits.
bool ZVReadNumber(std::string_view text, std::int32_t& value);
// The first value of a keyword-valued attribute as a number: 0 when it is none.
std::int32_t ZVNumberOrZero(std::string_view text);
// An object name the translator may write: the agent's name rule, channels with their own
// length. The caller has removed the trailing blanks.
bool ZVIsCommandName(std::string_view name, bool channel);
