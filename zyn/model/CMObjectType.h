// CMObjectType: the kind of a configuration object (2 managed system, 3 resource group,
// 4 resource, 5 group reference, 6 resource reference; 0 when none is given).
// A plain value; copy it freely between threads.
#pragma once

#include <cstdint>

class CMObjectType {
  public:
    CMObjectType() = default;
    CMObjectType(int value) : m_value(value) {}  // NOLINT: converts on purpose
    CMObjectType(const CMObjectType&) = default;
    CMObjectType& operator=(const CMObjectType&) = default;

    operator int() const { return m_value; }

  private:
    std::int32_t m_value = 0;
};
