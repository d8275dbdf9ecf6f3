/*
 * Makes sorted copies of token and value rows and searches them. A block sorted by keyword gets a
 * first-character index from InitTokenIndex, and FindRowByToken then scans just the rows of that
 * character. A block sorted by the third column is searched by hSearch, through
 * FindRowByAttrValue. Each search needs its block sorted in the matching order beforehand.
 */
#include "ZVToken.h"

#include <cstring>
#include <utility>

#include "CMAttribute.h"
#include "ZynTrace.h"

ZYN_TRACE_UNIT("TPXCZVTR");

namespace {

// Keywords compare byte by byte as unsigned characters.
int compareKeywords(const char* a, const char* b) {
    return std::strcmp(a, b);
}

bool rowsOutOfOrder(const ZVToken& first, const ZVToken& second, int order) {
    if (order == kZVSortByKeyword) return compareKeywords(first.keyword, second.keyword) > 0;
    return first.third > second.third;
}

}  // namespace

void InitZVToken(ZVToken* destination, const ZVToken* source, int n, int order) {
    ZYN_TRACE_FN("InitZVToken");
    for (int i = 0; i < n; ++i) destination[i] = source[i];
    // A bubble sort that remembers where it last swapped: stable, and run once per process.
    int bound = n - 1;
    while (bound > 0) {
        int lastSwap = 0;
        for (int i = 0; i < bound; ++i) {
            // Only a strictly greater key is swapped, which is what keeps equal keys in table
            // order.
            if (rowsOutOfOrder(destination[i], destination[i + 1], order)) {
                std::swap(destination[i], destination[i + 1]);
                lastSwap = i;
            }
        }
        // Rows past the last swap are already in place; a pass without a swap leaves 0 and ends
        // the sort.
        bound = lastSwap;
    }
}

void InitTokenIndex(const ZVToken* rows, int n, _ZV_TOKEN_INDEX* index) {
    ZYN_TRACE_FN("InitTokenIndex");
    for (int i = 0; i < kZVTokenIndexSize; ++i) index[i] = {-1, -1};
    char previous = ' ';
    int current = 0;
    for (int i = 0; i < n; ++i) {
        const char c = rows[i].keyword[0];
        if (c == previous) continue;
        const int entry = static_cast<unsigned char>(c) - kZVIndexFirstChar;
        if (entry < 0 || entry >= kZVTokenIndexSize) continue;  // never in the tables
        current = entry;
        index[current].start = i;
        if (current > 0) {
            // Close the nearest earlier entry that has rows.
            int back = current - 1;
            while (back > 0 && index[back].start == -1) --back;
            // With keywords AB, AC and BD, A is entry 65 - 48 = 17 with start 0; row 2 opens entry
            // 18 and gives entry 17 the count 2 - 0 = 2.
            if (index[back].start != -1) index[back].count = i - index[back].start;
        }
        previous = c;
    }
    // No later character closes the last entry, so it runs to the end of the block.
    if (n > 0) index[current].count = n - index[current].start;
}

int FindRowByToken(const ZVToken* rows, int /*n*/, const char* keyword, int& row,
                   const _ZV_TOKEN_INDEX* index) {
    ZYN_TRACE_FN("FindRowByToken");
    if (keyword == nullptr) return ZYN_TRACE_RESULT(0);
    // Unsigned, so a byte above 127 cannot turn negative; an empty keyword gives 0 and fails the
    // range test.
    const int c = static_cast<unsigned char>(keyword[0]);
    ZYN_TRACE_IF(VOK1_DETAIL, "The currC is %c", c);
    if (c < kZVIndexFirstChar || c > kZVIndexLastChar) return ZYN_TRACE_RESULT(0);
    const _ZV_TOKEN_INDEX& entry = index[c - kZVIndexFirstChar];
    if (entry.start == -1) return ZYN_TRACE_RESULT(0);
    for (int i = entry.start; i < entry.start + entry.count; ++i) {
        const int cmp = compareKeywords(rows[i].keyword, keyword);
        if (cmp == 0) {
            row = i;
            return ZYN_TRACE_RESULT(1);
        }
        if (cmp > 0) break;  // sorted: no later row can match
    }
    return ZYN_TRACE_RESULT(0);
}

int hSearch(const ZVToken* rows, int low, int high, int value) {
    ZYN_TRACE_FN("hSearch");
    while (low <= high) {
        if (low == high) return ZYN_TRACE_RESULT(rows[low].third == value ? low : -1);
        const int mid = (low + high) / 2;
        if (value < rows[mid].third) {
            // mid is rounded down and so lies below high here: keeping it in the range still
            // shrinks the range.
            high = mid;
        } else if (value > rows[mid].third) {
            low = mid + 1;
        } else {
            return ZYN_TRACE_RESULT(mid);
        }
    }
    return ZYN_TRACE_RESULT(-1);  // empty range
}

int FindRowByAttrValue(const ZVToken* rows, int n, const CMAttribute& attribute, int& row) {
    ZYN_TRACE_FN("FindRowByAttrValue");
    // The key is narrowed to short first, so a third column outside that range cannot match; n = 0
    // gives an empty range.
    const int found = hSearch(rows, 0, n - 1, static_cast<short>(attribute.getApplAttrKey()));
    if (found == -1) return ZYN_TRACE_RESULT(0);
    row = found;
    return ZYN_TRACE_RESULT(1);
}
