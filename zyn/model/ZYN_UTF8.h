// Code-page and UTF-8 helpers: conversion between a queue manager's code page (CCSID) and
// UTF-8 through the national-language service, UTF-8 well-formedness, the text of the
// description column ("<full key>;<value>" in UTF-8), the process-wide list of the CCSID of
// each managed system, and a few small text facilities.
//
// Every function may be called from any thread. The CCSID list, the cached locale code page
// and the EBCDIC check table are process-wide and guarded; everything else works on the
// caller's buffers and objects, which the caller owns. Nothing here raises an exception.
#pragma once

#include "RWCString.h"

class CMAttribute;
class CMAttributeSet;

// CCSID of UTF-8, and the page that 5488 is converted as.
constexpr int kUTF8CodePage = 1208;

// ---- conversion --------------------------------------------------------------------------

// direction 0: from `codePage` to UTF-8; any other value: from UTF-8 to `codePage`. Code
// page 0 is the locale's default; 5488 is converted as 1392. The target is zeroed first and
// holds a NUL-terminated result on success. Returns the service's error id (0 = success;
// 15 = the target is too small).
int ConvertStringToUTF8(int direction, char* target, int targetSize, const char* source,
                        int sourceLength, int codePage);
// The two directions of the above; 1 on success, 0 on failure.
int ConvertStringToUTF8(char* target, int targetSize, const char* source, int sourceLength,
                        int codePage);
int ConvertStringFromUTF8(char* target, int targetSize, const char* source, int sourceLength,
                          int codePage);
// Converts the string in place (direction as above); returns the error id, 0 for an empty
// string. On failure the string is unchanged.
int ConvertStringToUTF8(int direction, RWCString& text, int codePage);

// The default code page of the process locale, cached after the first success; 0 when the
// locale cannot be had.
int UTF8GetLocaleDefaultCodePageID();

// ---- UTF-8 tests -------------------------------------------------------------------------

// 1 when the NUL-terminated text is well-formed UTF-8 (RFC 3629), else 0.
int isValidUTF8String(const char* text);
int isInUTF8Range(unsigned char byte, unsigned char low, unsigned char high);
// 1 for a continuation byte (0x80 to 0xBF).
int isUTF8StringTail(unsigned char byte);
// The largest position at or below `index` whose byte is not a continuation byte (a cut
// there keeps whole characters); -1 when there is none; 0 for a null text.
int myfindUTF8Len(const char* text, unsigned int index);

// ---- descriptions and attributes ---------------------------------------------------------

// Writes "<full key>;<first value>" (UTF-8) into the column of `width` bytes, blank-padded,
// without terminator. The value is cut on a character boundary. Returns 1; 0 when the key
// part cannot be converted or does not fit (the column is then all NUL bytes) or when the
// value is not well-formed UTF-8 (the column is then all blanks).
int createUTF8Desc(CMAttribute& attribute, char* column, int width);
// Parses "<digits>;<value>" into the attribute (full key and one value); with `convert` set
// the value goes from UTF-8 to `codePage` and is cut to 64 bytes on a character boundary.
// Returns 1; 0 for malformed text or a failed conversion, the attribute then untouched.
int getUTF8Desc(const char* text, CMAttribute& attribute, int convert, int codePage);
// The set's description attribute or null; with `remove` set it is also taken out of the set
// and the caller owns it.
CMAttribute* findDescAttr(CMAttributeSet* set, int remove);
// Converts the attribute's first value (at most 510 bytes) to UTF-8 (`toUTF8` set) or from
// UTF-8, and makes the result its one value; with `description` set a result over 64 bytes
// is cut to at most 64 bytes on a character boundary of `codePage`. Returns 1 (also for no
// or an empty value); 0 for a null attribute or a failed conversion (values unchanged).
int translateAttrValue(CMAttribute* attribute, int toUTF8, int codePage, int description);

// ---- CCSID of each managed system --------------------------------------------------------

// Records the CCSID of the name unless the name is listed already (the first one stays).
void insertCodedCharSetId(const RWCString* systemName, int ccsid);
// The CCSID recorded for the name (exact comparison), 0 when none.
int findCodedCharSetId(const RWCString* systemName);

// ---- escape sequences and padding --------------------------------------------------------

// The leftmost escape sequence of '<', '>' or ';' in the text, or null; `row` receives its
// row (0 '<', 1 '>', 2 ';') or -1.
const char* searchSpecString(const char* text, int& row);
// A new text (delete[] by the caller) with every escape sequence replaced by its character;
// null for an empty text or one without escape sequences.
char* replaceSpecString(const char* text);
// Copies at most size - 1 characters of source, where '}' is copied and the character after
// it skipped; stops at the source's NUL. Terminates the target; returns its NUL.
char* StrCopySpecString(char* target, const char* source, int size, int unused);
// Copies at most `width` bytes and pads with blanks to `width`; no terminator.
void UTF8StrNCopy(char* target, const char* source, int width);
// Pads a NUL-terminated text with blanks from its end up to `width`; no terminator added.
void UTF8FillTail(char* text, int width);
// 1 when every byte of the text is one of the code-page-1047 images of the 128 seven-bit
// characters; the empty text passes.
int isValidEBCDICEnglishString(const char* text);
