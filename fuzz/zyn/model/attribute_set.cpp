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
#include "TextFormCheck.h"

namespace {

bool ambiguous(CMAttributeSet& s) {
    CMAttributeSetIterator it(s, ZYN_LOCK_SHARED);
    while (const CMAttribute* a = it.getNext())
        if (fuzzcheck::ambiguous(*a)) return true;
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const int mode = data[0] & 1;
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    CMAttributeSet s(text.c_str(), mode);

    const std::string written = fuzzcheck::checkedText(s, 12);

    CMAttributeSet back(written.c_str(), 1);
    if (back.entries() != s.entries()) std::abort();
    if (!ambiguous(s) && fuzzcheck::checkedText(back, 1) != written) std::abort();

    // A copy keeps the first attribute of each key, so it equals itself.
    CMAttributeSet copy(back);
    if (!(copy == copy)) std::abort();
    return 0;
}
