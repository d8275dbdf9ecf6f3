// SnapHex: writes a hex dump of a memory block into the trace, one trace line per 16 bytes,
// after an optional heading. Runs of equal 16-byte lines are folded into one count line.
// Every line goes to the trace as text (through "%s"), so '%' in a title, a file name or the
// data is shown as it stands.
//
// Line layout (59 characters): offset "%04X" (the low 16 bits for blocks of 64 KiB and
// more), '-', four groups of four bytes in upper-case hex each followed by a blank, '*', the
// bytes 0x20-0x7E as themselves and others as '.', '*'. A short last line keeps the layout,
// with blanks for the missing bytes. Any thread may call it; dumps written by several
// threads at once may interleave line by line. The caller owns every argument.
#pragma once

// Dumps `length` bytes at `block`. Title, file and function may be null; with a non-empty
// file and a function the heading also names the source location. Returns 0.
int SnapHex(const void* block, int length, const char* title = nullptr, const char* file = nullptr,
            const char* function = nullptr, int line = 0);
