// CMAttributeKey: the full key of an attribute, application attribute key + 4096 times the
// application type. Built from the pair, both parts are taken as 16-bit values; the parts
// come back with division truncating toward zero (a negative key gives negative parts).
//
// A plain value; copy it freely, one thread at a time per object.
#pragma once

#include <cstdint>

#include "CMMemoryManager.h"

class CMAttributeKey : public CMMemoryManager {
  public:
    static constexpr int kTypeFactor = 4096;

    CMAttributeKey() = default;
    CMAttributeKey(int fullKey) : m_fullKey(fullKey) {}  // NOLINT: converts on purpose
    CMAttributeKey(short applAttrKey, short applType)
        : m_fullKey(static_cast<std::int32_t>(applAttrKey) +
                    kTypeFactor * static_cast<std::int32_t>(applType)) {}
    CMAttributeKey(const CMAttributeKey&) = default;
    CMAttributeKey& operator=(const CMAttributeKey&) = default;
    ~CMAttributeKey() override = default;

    operator int() const { return m_fullKey; }  // NOLINT: converts on purpose
    int getFullAttrKey() const { return m_fullKey; }
    short getApplAttrKey() const { return static_cast<short>(m_fullKey % kTypeFactor); }
    short getAttrApplType() const { return static_cast<short>(m_fullKey / kTypeFactor); }
    bool operator==(const CMAttributeKey& other) const { return m_fullKey == other.m_fullKey; }

  private:
    std::int32_t m_fullKey = 0;
};
