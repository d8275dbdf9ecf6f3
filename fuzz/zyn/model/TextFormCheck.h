// Checks the attribute and attribute-set fuzz targets share: the text written within the
// size estimate is complete and the same as with room to spare, every small buffer holds a
// prefix of it, and which attributes have a text form that cannot round-trip.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "CMAttribute.h"

namespace fuzzcheck {

// True when parsing the attribute's text may not give it back: a key whose 16-bit parts do
// not give the full key back, a value ending in a blank (parsing drops it), or an empty value
// followed by one that begins with ';'.
inline bool ambiguous(const CMAttribute& a) {
    const CMAttributeKey key = a.getAttrKey();
    if (!(CMAttributeKey(key.getApplAttrKey(), key.getAttrApplType()) == key)) return true;
    for (int i = 0; i < a.getCount(); ++i) {
        RWCString v;
        a.getValue(v, i);
        if (v.length() > 0 && v[v.length() - 1] == ' ') return true;
    }
    for (int i = 0; i + 1 < a.getCount(); ++i) {
        RWCString current, following;
        a.getValue(current, i);
        a.getValue(following, i + 1);
        if (current.isNull() && following.length() > 0 && following[0] == ';') return true;
    }
    return false;
}

// The text form of x (an attribute or a set) written in its size estimate; aborts unless
// it is complete and every buffer of 1 to smallLimit - 1 bytes gets a prefix of it.
template <class T>
std::string checkedText(const T& x, int smallLimit) {
    const int size = x.getCharAttributeSize();
    std::vector<char> buf(static_cast<std::size_t>(size));
    x.getCharAttribute(buf.data(), size);
    if (std::strlen(buf.data()) + 1 > static_cast<std::size_t>(size)) std::abort();
    const std::string written = buf.data();
    std::vector<char> big(written.size() + 64);
    x.getCharAttribute(big.data(), static_cast<int>(big.size()));
    if (written != big.data()) std::abort();  // the estimate held the whole text
    for (int len = 1; len < smallLimit; ++len) {
        std::vector<char> small(static_cast<std::size_t>(len));
        x.getCharAttribute(small.data(), len);
        if (written.compare(0, static_cast<std::size_t>(len - 1), small.data()) != 0) std::abort();
    }
    return written;
}

}  // namespace fuzzcheck
