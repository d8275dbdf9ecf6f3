/*
 * Turns raw memory into fixed-width text lines and sends each one through a single trace call.
 * SnapHex writes the heading, then walks the block 16 bytes at a time, moving offset, index and
 * remaining together while it folds repeats and lets formatLine render the rest. The last line of
 * a block is printed even when it repeats, so the end of the data stays visible.
 */
#include "SnapHex.h"

#include <cstdio>
#include <cstring>

#include "ZynTrace.h"

ZYN_TRACE_UNIT("ZYNCSNAP");

namespace {

constexpr int kLineLength = 59;

const char* baseName(const char* file) {
    const char* slash = std::strrchr(file, '\\');
    if (slash == nullptr) slash = std::strrchr(file, '/');
    return slash != nullptr ? slash + 1 : file;
}

void writeLine(const char* text) {
    VOK1_Printf(&zynTraceBlock_, __LINE__, "%s", text);
}

// One dump line of `count` (1 to 16) bytes at `offset`.
void formatLine(char (&out)[kLineLength + 1], unsigned offset, const unsigned char* bytes,
                int count) {
    static const char kHex[] = "0123456789ABCDEF";
    std::memset(out, ' ', kLineLength);
    out[kLineLength] = '\0';
    offset &= 0xFFFFu;
    for (int i = 0; i < 4; ++i) out[3 - i] = kHex[(offset >> (4 * i)) & 0xF];
    out[4] = '-';
    out[41] = '*';
    out[58] = '*';
    for (int i = 0; i < count; ++i) {
        // A group takes eight digits and a blank, so byte 5 lands at 5 + 1 * 9 + 1 * 2 = 16 and
        // byte 15 ends at column 39, clear of the '*' at 41.
        int pos = 5 + (i / 4) * 9 + (i % 4) * 2;
        out[pos] = kHex[bytes[i] >> 4];
        out[pos + 1] = kHex[bytes[i] & 0xF];
        out[42 + i] = (bytes[i] >= 0x20 && bytes[i] <= 0x7E) ? static_cast<char>(bytes[i]) : '.';
    }
}

}  // namespace

int SnapHex(const void* address, int length, const char* title, const char* file,
            const char* function, int line) {
    char heading[1024];
    const char* shownTitle = title != nullptr ? title : "";
    if (file != nullptr && function != nullptr && file[0] != '\0') {
        std::snprintf(heading, sizeof heading, "%s   @%p(%d) %s:%s(%d)\n", shownTitle, address,
                      length, baseName(file), function, line);
        writeLine(heading);
    } else if (title != nullptr) {
        std::snprintf(heading, sizeof heading, "%s   @%p(%d)\n", title, address, length);
        writeLine(heading);
    }
    if (length <= 0 || address == nullptr) return 0;
    const auto* block = static_cast<const unsigned char*>(address);

    unsigned offset = 0;
    int index = 0;
    int remaining = length;
    char text[kLineLength + 1];
    while (remaining != 0) {
        if (remaining >= 17 && offset != 0) {
            int same = 0;
            // Asking for 17 bytes leaves at least one for a printed line after the fold. With 64
            // equal bytes, offset 0 is printed, offsets 16 and 32 are folded as two lines, and
            // offset 48 is printed.
            while (remaining >= 17 && std::memcmp(block + index, block + index - 16, 16) == 0) {
                ++same;
                offset += 16;
                index += 16;
                remaining -= 16;
            }
            // A single repeat is unwound and printed, since a count line would save nothing.
            if (same == 1) {
                offset -= 16;
                index -= 16;
                remaining += 16;
            } else if (same >= 2) {
                std::snprintf(heading, sizeof heading, "    *** %d lines same as above ***", same);
                writeLine(heading);
            }
        }
        int count = remaining < 16 ? remaining : 16;
        formatLine(text, offset, block + index, count);
        offset += 16;
        index += count;
        remaining -= count;
        writeLine(text);
    }
    return 0;
}
