// Attribute text parser: parse, write and parse again; the second parse gives the same
// attribute unless an empty value is followed by one that begins with ';' (that text form
// is ambiguous), a value ends in a blank (left by a TAB at its end; parsing removes it) or
// the key's 16-bit parts do not give the full key back (key parts beyond 4095 near the limit
// of the type). Every reader and writer is also run on small buffers.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "CMAttribute.h"
#include "TextFormCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const int mode = data[0] & 1;
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    CMAttribute a(text.c_str(), mode);

    const std::string written = fuzzcheck::checkedText(a, 8);
    for (int i = 0; i <= a.getCount(); ++i) {
        char buf[5];
        a.getValue(buf, sizeof buf, i);
        a.getCharValue(buf, sizeof buf, i);
        int valid = 0;
        (void)a.getValue(valid, i);
        (void)a.getHandleValue(i);
        if (a.getValueLength(i) < 1) std::abort();
    }

    CMAttribute back(written.c_str(), 1);
    if (!fuzzcheck::ambiguous(a)) {
        if (!(back == a)) std::abort();
        if (fuzzcheck::checkedText(back, 1) != written) std::abort();
    }
    CMAttribute copy(back);
    if (!(copy == back)) std::abort();
    if (back.getCount() > 0) {
        copy.removeValue(0);
        if (copy.getCount() != back.getCount() - 1) std::abort();
    }
    return 0;
}
