// CMResourceType: the type of a configuration resource as one 32-bit value,
// application id x 4096 + resource type. Note the order of the two-part constructor:
// application id first. A plain value; copy it freely between threads.
#pragma once

#include <cstdint>

class CMResourceType {
  public:
    CMResourceType(short applId, short type)
        : m_value(static_cast<std::int32_t>(applId) * 4096 + static_cast<std::int32_t>(type)) {}
    CMResourceType(int value) : m_value(value) {}  // NOLINT: converts on purpose
    CMResourceType(const CMResourceType&) = default;
    CMResourceType& operator=(const CMResourceType&) = default;

    operator int() const { return m_value; }
    int getType() const { return m_value; }
    // Both parts truncate toward zero: -1 gives application id 0 and resource type -1.
    short getApplId() const { return static_cast<short>(m_value / 4096); }
    short getResourceType() const { return static_cast<short>(m_value % 4096); }

  private:
    std::int32_t m_value;
};
