// Attribute-set text parser: parse, write and parse again; the second text equals the first
// unless an attribute holds an empty value followed by one that begins with ';' or a value
// that ends in a blank, or a key whose 16-bit parts do not give the full key back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "CMAttributeSet.h"
#include "CMAttributeSetIterator.h"

namespace {

bool ambiguous(CMAttributeSet& s) {
    CMAttributeSetIterator it(s, ZYN_LOCK_SHARED);
    while (const CMAttribute* a = it.getNext()) {
        const CMAttributeKey key = a->getAttrKey();
        if (!(CMAttributeKey(key.getApplAttrKey(), key.getAttrApplType()) == key)) return true;
        for (int i = 0; i < a->getCount(); ++i) {
            RWCString v;
            a->getValue(v, i);
            if (v.length() > 0 && v[v.length() - 1] == ' ') return true;
        }
        for (int i = 0; i + 1 < a->getCount(); ++i) {
            RWCString current, following;
            a->getValue(current, i);
            a->getValue(following, i + 1);
            if (current.isNull() && following.length() > 0 && following[0] == ';') return true;
        }
    }
    return false;
}

std::string textOf(const CMAttributeSet& s) {
    const int size = s.getCharAttributeSize();
    std::vector<char> buf(static_cast<std::size_t>(size));
    s.getCharAttribute(buf.data(), size);
    return buf.data();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const int mode = data[0] & 1;
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    CMAttributeSet s(text.c_str(), mode);

    const std::string written = textOf(s);
    std::vector<char> big(written.size() + 64);
    s.getCharAttribute(big.data(), static_cast<int>(big.size()));
    if (written != big.data()) std::abort();  // the size estimate held the whole text
    for (int len = 1; len < 12; ++len) {
        std::vector<char> small(static_cast<std::size_t>(len));
        s.getCharAttribute(small.data(), len);
        if (written.compare(0, static_cast<std::size_t>(len - 1), small.data()) != 0) std::abort();
    }

    CMAttributeSet back(written.c_str(), 1);
    if (back.entries() != s.entries()) std::abort();
    if (!ambiguous(s) && textOf(back) != written) std::abort();

    // A copy keeps the first attribute of each key, so it equals itself.
    CMAttributeSet copy(back);
    if (!(copy == copy)) std::abort();
    return 0;
}
