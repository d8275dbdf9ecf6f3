// The one quoting rule of every command text the agent builds: a text between single quotes
// holds each "'" doubled, so no name or value can close its quotes early and add words of
// its own to a command. Stateless; any thread may call.
#pragma once

#include <string>
#include <string_view>

// The text with every "'" doubled.
std::string ZVDoubleQuotes(std::string_view text);
// The name without its trailing blanks, quotes doubled, enclosed in "'": Q1 gives 'Q1'.
std::string ZVQuotedName(std::string_view name);
// The text without its trailing blanks.
std::string_view ZVTrimTrailingBlanks(std::string_view text);
