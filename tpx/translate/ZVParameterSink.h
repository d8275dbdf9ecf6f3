// ZVParameterSink: where the attribute writers put their value when they build a PCF
// message instead of command text: one integer, string, integer-list or string-list
// parameter at a time. The PCF builder adapts a PCFMessage to it; tests may record. Used by
// the thread that runs the conversion.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class ZVParameterSink {
  public:
    virtual ~ZVParameterSink() = default;
    // Each returns false when the parameter could not be added (the message is full).
    virtual bool addInteger(std::int32_t id, std::int32_t value) = 0;
    virtual bool addString(std::int32_t id, std::string_view text) = 0;
    virtual bool addIntegerList(std::int32_t id, const std::vector<std::int32_t>& values) = 0;
    // Every item padded with blanks to width.
    virtual bool addStringList(std::int32_t id, const std::vector<std::string>& items,
                               std::size_t width) = 0;
};
