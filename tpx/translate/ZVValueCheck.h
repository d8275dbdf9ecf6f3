// What the translator counts as a number in an outside value before it writes it into a
// command. Stateless; any thread may call.
#pragma once

#include <cstdint>
#include <string_view>

// A number: an optional "-" and at least one digit, nothing else, within 32 bits.
bool ZVReadNumber(std::string_view text, std::int32_t& value);
// The first value of a keyword-valued attribute as a number: 0 when it is none.
std::int32_t ZVNumberOrZero(std::string_view text);
