// Byte-order and code-page translation of PCF data, and the copy of a fixed-length field's
// first word. Pure functions over the caller's memory; any thread may call them.
#pragma once

#include <cstdint>

// The code pages whose text is translated from EBCDIC, and the one table that serves them
// all (indexed by the EBCDIC byte, giving the ASCII byte).
extern const long EBCDICCharSetIds[10];
extern const unsigned char TranTable[256];

// Reverses the four bytes of the 32-bit value when the encoding's integer part (its low four
// bits) is neither 0 nor the host's (2, reversed).
void Translate(long& value, long encoding);
void Translate(std::int32_t& value, long encoding);
// Translates length bytes in place through TranTable when ccsid is one of EBCDICCharSetIds.
void Translate(unsigned char* bytes, long length, long ccsid);
// True when ccsid is one of EBCDICCharSetIds.
bool IsEBCDICCharSetId(long ccsid);

// Copies characters until sourceLength were taken, a NUL or blank is met, or targetSize - 1
// were written, and terminates the target (empty for a target size of 1 or less).
void CopyString(char* target, const char* source, int targetSize, int sourceLength);
