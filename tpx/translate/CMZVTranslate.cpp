/*
 * Builds one process-wide set of sorted tables and indexes and answers keyword and selector
 * look-ups from it. The first constructor runs buildProcessCopies, which sorts a copy, derives its
 * index or selector map from the sorted rows and publishes the addresses in static pointers. The
 * find functions go through that state without testing it, so a constructor must have finished
 * before the first look-up. The trace formatter zynsprintf uses none of it.
 */
#include "CMZVTranslate.h"

#include <array>
#include <cstdio>
#include <mutex>

#include "CMAttribute.h"
#include "ZynTrace.h"

ZYN_TRACE_UNIT("TPXCZVTR");

namespace {

std::array<ZVToken, kZVTokenCount> g_tokensByKeyword;
std::array<ZVToken, kZVTokenCount> g_tokensBySelector;
std::array<ZVToken, kZVEnumCount> g_enumsByKeyword;
std::array<_ZV_TOKEN_INDEX, kZVTokenIndexSize> g_tokenIndex;
std::array<_ZV_TOKEN_INDEX, kZVTokenIndexSize> g_enumIndex;
// The selector-sorted row of every selector from 0 to 4095 (the row hSearch finds), or null.
std::array<const ZVToken*, 4096> g_tokenBySelector;
std::once_flag g_copiesBuilt;

void buildProcessCopies() {
    InitZVToken(g_tokensByKeyword.data(), ZVTokens, iSizeOfTokensArray, kZVSortByKeyword);
    // Must follow the sort: the index is built from the rows of the sorted copy, not from
    // ZVTokens.
    InitTokenIndex(g_tokensByKeyword.data(), iSizeOfTokensArray, g_tokenIndex.data());
    CMZVTranslate::ZVTSortedByToken = g_tokensByKeyword.data();
    CMZVTranslate::tokenIndex = g_tokenIndex.data();

    InitZVToken(g_tokensBySelector.data(), ZVTokens, iSizeOfTokensArray, kZVSortBySelector);
    CMZVTranslate::ZVTSortedByAttrValue = g_tokensBySelector.data();
    for (int selector = 0; selector < 4096; ++selector) {
        // The upper bound passed is the last row, not the count. A miss comes back as -1 and is
        // kept as null, so findTokenBySelector needs no search in this range.
        const int row = hSearch(g_tokensBySelector.data(), 0, iSizeOfTokensArray - 1, selector);
        g_tokenBySelector[selector] = row == -1 ? nullptr : &g_tokensBySelector[row];
    }

    InitZVToken(g_enumsByKeyword.data(), ZVEnums, iSizeOfEnumsArray, kZVSortByKeyword);
    InitTokenIndex(g_enumsByKeyword.data(), iSizeOfEnumsArray, g_enumIndex.data());
    CMZVTranslate::ZVESortedByToken = g_enumsByKeyword.data();
    CMZVTranslate::eTokenIndex = g_enumIndex.data();
}

}  // namespace

const ZVToken* CMZVTranslate::ZVTSortedByToken = nullptr;
const _ZV_TOKEN_INDEX* CMZVTranslate::tokenIndex = nullptr;
const ZVToken* CMZVTranslate::ZVTSortedByAttrValue = nullptr;
const ZVToken* CMZVTranslate::ZVESortedByToken = nullptr;
const _ZV_TOKEN_INDEX* CMZVTranslate::eTokenIndex = nullptr;

CMZVTranslate::CMZVTranslate() {
    ZYN_TRACE_FN("CMZVTranslate::CMZVTranslate");
    // Translators constructed at the same time wait here until the running build has finished, so
    // none returns with null table pointers.
    std::call_once(g_copiesBuilt, buildProcessCopies);
}

CMZVTranslate::~CMZVTranslate() {
    ZYN_TRACE_FN("CMZVTranslate::~CMZVTranslate");
}

const ZVToken* CMZVTranslate::findToken(const char* keyword) {
    int row = 0;
    if (!FindRowByToken(ZVTSortedByToken, iSizeOfTokensArray, keyword, row, tokenIndex))
        return nullptr;
    return &ZVTSortedByToken[row];
}

const ZVToken* CMZVTranslate::findEnum(const char* keyword) {
    int row = 0;
    if (!FindRowByToken(ZVESortedByToken, iSizeOfEnumsArray, keyword, row, eTokenIndex))
        return nullptr;
    return &ZVESortedByToken[row];
}

const ZVToken* CMZVTranslate::findTokenBySelector(const CMAttribute& attribute) {
    const int selector = attribute.getApplAttrKey();
    if (selector >= 0 && selector < 4096) return g_tokenBySelector[selector];
    int row = 0;
    if (!FindRowByAttrValue(ZVTSortedByAttrValue, iSizeOfTokensArray, attribute, row))
        return nullptr;
    return &ZVTSortedByAttrValue[row];
}

std::string zynsprintf(const char* format, ...) {
    std::string text = "None";
    if (format != nullptr && format[0] != '\0') {
        va_list args;
        va_start(args, format);
        // The measuring call uses up args, so the writing call needs its own copy.
        va_list again;
        va_copy(again, args);
        const int needed = std::vsnprintf(nullptr, 0, format, args);
        va_end(args);
        if (needed >= 0) {
            // One character more for the NUL that vsnprintf writes: a text of 5 characters gets 6,
            // then is cut back to 5.
            text.assign(static_cast<std::size_t>(needed) + 1, '\0');
            std::vsnprintf(text.data(), text.size(), format, again);
            text.resize(static_cast<std::size_t>(needed));
        }
        va_end(again);
    }
    return " Parm:" + text + "\n";
}
