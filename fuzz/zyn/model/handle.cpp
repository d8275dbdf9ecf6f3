// Handle import: read the text in the exported and in the external form. A handle read from
// an exported form writes an exported form that reads back; after that one step the form is
// stable (a text type whose low eight bits are 0 reads as a new-format type 0, which writes
// as type 0 and then reads as the old format, so the first step may change the text).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "CMConfigHandle.h"

namespace {

std::string exported(const CMConfigHandle& h) {
    char buf[64];
    h.exportChr(buf, sizeof buf);
    return buf;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);

    CMConfigHandle h;
    if (h.importChr(text.c_str())) {
        const std::string once = exported(h);
        CMConfigHandle again;
        if (!again.importChr(once.c_str())) std::abort();
        const std::string twice = exported(again);
        CMConfigHandle third;
        if (!third.importChr(twice.c_str())) std::abort();
        if (exported(third) != twice) std::abort();
    }

    CMConfigHandle fromHex;
    fromHex.setFromExternChar(text.c_str());
    char hex[CMConfigHandle::kExternLength + 1];
    fromHex.getExternChar(hex, sizeof hex);
    CMConfigHandle same;
    same.setFromExternChar(hex);
    if (!(same == fromHex)) std::abort();

    // Any eight bytes: the exported form and the accessors stay within bounds.
    if (size >= 8) {
        CMConfigHandle raw(reinterpret_cast<const char*>(data));
        char small[7];
        raw.exportChr(small, sizeof small);
        const std::string full = exported(raw);
        if (full.compare(0, sizeof small - 1, small) != 0) std::abort();
        (void)raw.getManagedSystemHandle();
        (void)raw.getGroupRefId();
        (void)raw.getResourceRefId();
    }
    return 0;
}
