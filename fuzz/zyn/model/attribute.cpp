// Attribute text parser: parse, write and parse again; the second parse gives the same
// attribute unless an empty value is followed by one that begins with ';' (that text form
// is ambiguous), a value ends in a blank (left by a TAB at its end; parsing removes it) or
// the key's 16-bit parts do not give the full key back (key parts beyond 4095 near the limit
// of the type). Every
// reader and writer is also run on small buffers.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "CMAttribute.h"

namespace {

bool ambiguous(const CMAttribute& a) {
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

std::string textOf(const CMAttribute& a) {
    const int size = a.getCharAttributeSize();
    std::vector<char> buf(static_cast<std::size_t>(size));
    a.getCharAttribute(buf.data(), size);
    if (std::strlen(buf.data()) + 1 > static_cast<std::size_t>(size)) std::abort();
    return buf.data();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const int mode = data[0] & 1;
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    CMAttribute a(text.c_str(), mode);

    const std::string written = textOf(a);
    // The text must be complete: the estimate may never be too small.
    std::vector<char> big(written.size() + 64);
    a.getCharAttribute(big.data(), static_cast<int>(big.size()));
    if (written != big.data()) std::abort();

    for (int len = 1; len < 8; ++len) {
        std::vector<char> small(static_cast<std::size_t>(len));
        a.getCharAttribute(small.data(), len);
        if (written.compare(0, static_cast<std::size_t>(len - 1), small.data()) != 0) std::abort();
    }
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
    if (!ambiguous(a)) {
        if (!(back == a)) std::abort();
        if (textOf(back) != written) std::abort();
    }
    CMAttribute copy(back);
    if (!(copy == back)) std::abort();
    if (back.getCount() > 0) {
        copy.removeValue(0);
        if (copy.getCount() != back.getCount() - 1) std::abort();
    }
    return 0;
}
