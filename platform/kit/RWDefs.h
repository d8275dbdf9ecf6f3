// Kit-wide constants shared by the string and collection headers.
#pragma once

#include <cstddef>

// "No position": what the kit's searches return when nothing is found.
inline constexpr std::size_t RW_NPOS = static_cast<std::size_t>(-1);
