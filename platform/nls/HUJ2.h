// National-language service of the remote-agent framework (our own stand-in): conversion of
// text between coded character sets (CCSIDs) and the process locale's default code page.
//
// Conversions run through the C library's iconv, with a fixed table from CCSID to character
// set name (HUJ2_CharsetName). Every call is independent and thread-safe; a locale object
// belongs to the caller until it is handed to HUJ2_ReleaseLocale.
#pragma once

#include <cstdint>

// Error ids of the service (0 = success).
enum : int {
    HUJ2_OK = 0,
    HUJ2_ERR_BAD_ARGUMENT = 1,       // null buffer, negative size or length
    HUJ2_ERR_UNKNOWN_CCSID = 2,      // a CCSID without a character set in the table
    HUJ2_ERR_NO_CONVERTER = 3,       // the C library has no converter for the pair
    HUJ2_ERR_INVALID_SEQUENCE = 4,   // a source byte sequence the source set does not hold,
                                     // or a character the target set cannot hold
    HUJ2_ERR_INCOMPLETE = 5,         // the source ends inside a multi-byte character
    HUJ2_ERR_TARGET_TOO_SMALL = 15,  // the result and its terminator do not fit the target
    HUJ2_ERR_LOCALE = 20,            // the process locale could not be read
};

// A locale object: the second 32-bit word is the locale's default code page.
struct HUJ2_Locale {
    std::int32_t version;
    std::int32_t codePage;
    char charset[40];
};

// Converts sourceLength bytes of source from sourceCcsid into target (targetSize bytes).
// The target receives the converted bytes; a result that would leave no byte for a
// terminating NUL is an error (15), so a zeroed target always reads as a NUL-terminated
// text afterwards. *resultLength (when not null) receives the converted length. `reserved`
// must be 0. The error id is stored in *errorId (when not null) and returned.
int HUJ2_TranslateString(int targetCcsid, char* target, int targetSize, int sourceCcsid,
                         const char* source, int sourceLength, int* resultLength, int reserved,
                         int* errorId);

// Returns a new locale object for the process locale (from LC_ALL, LC_CTYPE and LANG; a
// locale that is not installed is known by the code set in its name), or
// null with a non-zero *status. The first three arguments must be 0.
HUJ2_Locale* HUJ2_GetLocale(int reserved1, int reserved2, int reserved3, int* status);

// Releases a locale object from HUJ2_GetLocale (null is allowed).
void HUJ2_ReleaseLocale(HUJ2_Locale* locale);

// The character set name for a CCSID, or null when the table has none.
const char* HUJ2_CharsetName(int ccsid);

// The CCSID for a character set name (as nl_langinfo(CODESET) gives it), or 0.
int HUJ2_CcsidForCharset(const char* charset);
