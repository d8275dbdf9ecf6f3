// Small text facilities shared by the system: reading hexadecimal masks, a counted and
// delimited list format, and in-place helpers for C strings. None keeps shared state; any
// thread may call them on buffers it owns.
#pragma once

#include <cstdint>

#include "RWCString.h"

// The value of a hexadecimal text ("ff" or "0xff"); digits are read up to the first
// character that is not one. A value above 0x7FFFFFFF gives 0x7FFFFFFF; a text starting
// with "0X" or a blank gives 0.
std::int32_t ConvertExternalHexToBin(const char* text);

// Appends to `out` the packed form of the items that `item` supplies: the item count, the
// delimiter, then each item followed by the delimiter. An empty item is written as the
// marker alone, an item starting with the marker gets one more in front, and a delimiter
// inside an item is doubled. `item(context, n, text)` fills `text` (given empty) with item n
// and returns non-zero, or returns 0 when there are no more items.
void PackWithDelimeters(int (*item)(void* context, int index, RWCString& text), void* context,
                        RWCString& out, char delimiter, char marker);

// Reads a packed text: calls `item(context, n, text)` for each item in order. Returns the
// position in `packed` of the delimiter that ended the last item read (the end of the text
// when the last item ran to it), or null when the text holds no delimiter.
const char* UnpackWithDelimeters(void (*item)(void* context, int index, const char* text),
                                 void* context, const char* packed, char delimiter, char marker);

// 'a'-'z' to 'A'-'Z' in place (nothing else); returns the text.
char* TranslateToUpper(char* text);
// Replaces every `from` by `to` in place; returns the text. `from` must not be NUL.
char* strrep(char* text, char from, char to);
// Overwrites the trailing blanks of the text with NUL bytes.
void RemoveTrailingBlanks(char*& text);
// Sleeps whole seconds through the platform's sleep service.
void CMSleep(int seconds);
// Sets the buffer to the empty text.
void NT_GetName(char* buffer, int size);
