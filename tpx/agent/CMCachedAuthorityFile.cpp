/*
 * Gives a cache entry the identity by which the table finds it. The constructor normalises the
 * type, so entries and lookup probes compare alike, while file name and stamp play no part in
 * equality. The hash uses the name alone, so equal entries share a hash.
 */
#include "CMCachedAuthorityFile.h"

#include <cstring>

namespace {

// The unsigned cast stops bytes above 0x7F from being sign-extended. Bytes 41 42 43 44 (hex) give
// 0x44434241.
std::uint32_t littleEndian(const char* bytes) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[i]);
    return value;
}

}  // namespace

CMResourceType CMCachedAuthorityFile::normalise(const CMResourceType& type) {
    switch (type.getResourceType()) {
        case 5:
        case 6:
        case 7:
        case 8:
            return CMResourceType(1, 1);
        case 9:
        case 10:
        case 11:
        case 12:
        case 13:
        case 15:
        case 16:
            return CMResourceType(1, 2);
        default:  // 19, the client-connection channel, among them
            return type;
    }
}

CMCachedAuthorityFile::CMCachedAuthorityFile(const char* objectName, const CMResourceType& type,
                                             const char* fileName, std::uint32_t stamp)
    : m_objectName(objectName != nullptr ? objectName : ""),
      m_resourceType(normalise(type)),
      m_fileName(fileName != nullptr ? fileName : ""),
      m_stamp(stamp) {}

CMCachedAuthorityFile::CMCachedAuthorityFile(const CMCachedAuthorityFile& other) = default;
CMCachedAuthorityFile& CMCachedAuthorityFile::operator=(const CMCachedAuthorityFile& other) =
    default;

unsigned CMCachedAuthorityFile::hash() const {
    const std::size_t n = m_objectName.length();
    const char* name = m_objectName.data();
    if (n <= 4) {
        char padded[4] = {0, 0, 0, 0};
        std::memcpy(padded, name, n);
        return littleEndian(padded);
    }
    // With more than four bytes both reads stay inside the name; for five to seven they overlap,
    // so ABCDE combines ABCD with BCDE.
    return littleEndian(name) ^ littleEndian(name + n - 4);
}

bool CMCachedAuthorityFile::operator==(const CMCachedAuthorityFile& other) const {
    return m_objectName.view() == other.m_objectName.view() &&
           m_resourceType.getType() == other.m_resourceType.getType();
}

bool CMCachedAuthorityFile::isEqual(const RWCollectable* other) const {
    // The class check must come first, as it makes the cast valid.
    return sameClassAs(other) && *this == static_cast<const CMCachedAuthorityFile&>(*other);
}
