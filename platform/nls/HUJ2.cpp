#include "HUJ2.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>
#include <strings.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

namespace {

struct CharsetEntry {
    int ccsid;
    const char* charset;
};

// CCSIDs the agent meets: UTF-8, the Latin pages of its hosts and queue managers, the
// EBCDIC pages and the Chinese page (5488 is the newer level of 1392, same bytes).
constexpr CharsetEntry kCharsets[] = {
    {1208, "UTF-8"},      {367, "US-ASCII"}, {819, "ISO-8859-1"}, {912, "ISO-8859-2"},
    {923, "ISO-8859-15"}, {437, "IBM437"},   {850, "IBM850"},     {858, "IBM858"},
    {1250, "CP1250"},     {1251, "CP1251"},  {1252, "CP1252"},    {37, "IBM037"},
    {273, "IBM273"},      {285, "IBM285"},   {500, "IBM500"},     {1047, "IBM1047"},
    {1140, "IBM1140"},    {1141, "IBM1141"}, {1146, "IBM1146"},   {1148, "IBM1148"},
    {1392, "GB18030"},    {5488, "GB18030"},
};

// Other spellings of the C library's locale code sets.
constexpr CharsetEntry kAliases[] = {
    {367, "ANSI_X3.4-1968"}, {367, "ASCII"},     {1208, "UTF8"},         {819, "ISO8859-1"},
    {923, "ISO8859-15"},     {912, "ISO8859-2"}, {1252, "WINDOWS-1252"},
};

// The code set named by the locale settings themselves ("de_DE.ISO-8859-1@euro" gives
// "ISO-8859-1", "C" and "POSIX" give ASCII), for a locale that is not installed.
std::string codesetFromSettings() {
    const char* value = nullptr;
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        value = std::getenv(name);
        if (value != nullptr && value[0] != '\0') break;
        value = nullptr;
    }
    std::string setting = value != nullptr ? value : "C";
    if (setting == "C" || setting == "POSIX") return "ANSI_X3.4-1968";
    std::size_t dot = setting.find('.');
    if (dot == std::string::npos) return "";
    std::string codeset = setting.substr(dot + 1);
    return codeset.substr(0, codeset.find('@'));
}

int finish(int error, int* errorId) {
    if (errorId != nullptr) *errorId = error;
    return error;
}

}  // namespace

const char* HUJ2_CharsetName(int ccsid) {
    for (const CharsetEntry& e : kCharsets) {
        if (e.ccsid == ccsid) return e.charset;
    }
    return nullptr;
}

int HUJ2_CcsidForCharset(const char* charset) {
    if (charset == nullptr) return 0;
    for (const CharsetEntry& e : kCharsets) {
        if (strcasecmp(e.charset, charset) == 0) return e.ccsid;
    }
    for (const CharsetEntry& e : kAliases) {
        if (strcasecmp(e.charset, charset) == 0) return e.ccsid;
    }
    return 0;
}

int HUJ2_TranslateString(int targetCcsid, char* target, int targetSize, int sourceCcsid,
                         const char* source, int sourceLength, int* resultLength, int reserved,
                         int* errorId) {
    if (resultLength != nullptr) *resultLength = 0;
    if (target == nullptr || targetSize <= 0 || sourceLength < 0 || reserved != 0 ||
        (source == nullptr && sourceLength > 0)) {
        return finish(HUJ2_ERR_BAD_ARGUMENT, errorId);
    }
    const char* to = HUJ2_CharsetName(targetCcsid);
    const char* from = HUJ2_CharsetName(sourceCcsid);
    if (to == nullptr || from == nullptr) return finish(HUJ2_ERR_UNKNOWN_CCSID, errorId);

    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return finish(HUJ2_ERR_NO_CONVERTER, errorId);

    char* in = const_cast<char*>(source);
    std::size_t inLeft = static_cast<std::size_t>(sourceLength);
    char* out = target;
    // One byte stays free for the terminator the callers read the result with.
    std::size_t outLeft = static_cast<std::size_t>(targetSize) - 1;
    int error = HUJ2_OK;
    if (inLeft > 0 && iconv(cd, &in, &inLeft, &out, &outLeft) == static_cast<std::size_t>(-1)) {
        error = errno == E2BIG    ? HUJ2_ERR_TARGET_TOO_SMALL
                : errno == EINVAL ? HUJ2_ERR_INCOMPLETE
                                  : HUJ2_ERR_INVALID_SEQUENCE;
    }
    // Stateful targets may need a closing shift sequence.
    if (error == HUJ2_OK &&
        iconv(cd, nullptr, nullptr, &out, &outLeft) == static_cast<std::size_t>(-1)) {
        error = errno == E2BIG ? HUJ2_ERR_TARGET_TOO_SMALL : HUJ2_ERR_INVALID_SEQUENCE;
    }
    iconv_close(cd);
    if (resultLength != nullptr) *resultLength = static_cast<int>(out - target);
    return finish(error, errorId);
}

HUJ2_Locale* HUJ2_GetLocale(int reserved1, int reserved2, int reserved3, int* status) {
    auto fail = [status](int code) -> HUJ2_Locale* {
        if (status != nullptr) *status = code;
        return nullptr;
    };
    if (reserved1 != 0 || reserved2 != 0 || reserved3 != 0) return fail(HUJ2_ERR_BAD_ARGUMENT);
    std::string codeset;
    locale_t loc = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
    if (loc != static_cast<locale_t>(0)) {
        const char* name = nl_langinfo_l(CODESET, loc);
        codeset = name != nullptr ? name : "";
        freelocale(loc);
    } else {
        codeset = codesetFromSettings();
    }
    if (codeset.empty()) return fail(HUJ2_ERR_LOCALE);
    int ccsid = HUJ2_CcsidForCharset(codeset.c_str());
    auto* result = new (std::nothrow) HUJ2_Locale{};
    if (result != nullptr)
        std::strncpy(result->charset, codeset.c_str(), sizeof result->charset - 1);
    if (result == nullptr) return fail(HUJ2_ERR_LOCALE);
    if (ccsid == 0) {
        delete result;
        return fail(HUJ2_ERR_UNKNOWN_CCSID);
    }
    result->version = 1;
    result->codePage = ccsid;
    if (status != nullptr) *status = HUJ2_OK;
    return result;
}

void HUJ2_ReleaseLocale(HUJ2_Locale* locale) {
    delete locale;
}
