// ZVToken: one row of the command language's token table (keyword, value type, selector) or of
// its value table (keyword, kind, value), and the look-ups over such rows: the stable sort,
// the first-character index over a keyword-sorted block and the searches by keyword and by
// selector.
//
// Rows are plain constant data; the keyword points into constant text and is never owned.
// The functions keep no state of their own: any number of threads may search blocks that
// are no longer being written.
#pragma once

#include <cstdint>

class CMAttribute;

struct ZVToken {
    const char* keyword;  // upper case; begins with a character from '0' to 'z'
    std::int32_t second;  // value type (tokens) or kind (values)
    std::int32_t third;   // selector (tokens) or value (values)
};

// Value types of the token table: they choose the writer and the reader of an attribute.
enum ZVTokenValueType : std::int32_t {
    ZV_TYPE_NONE = 0,  // the keyword alone is the value (pairs such as HARDENBO/NOHARDENBO)
    ZV_TYPE_SPECIAL = 1,
    ZV_TYPE_INT = 2,
    ZV_TYPE_STRING = 3,
    ZV_TYPE_ENUM = 4,
    ZV_TYPE_STRING_LIST = 5,
    ZV_TYPE_INT_LIST = 6,
};

// Kinds of the value table.
enum ZVEnumKind : std::int32_t {
    ZV_KIND_COMMON = 0,        // one value for every attribute
    ZV_KIND_PER_SELECTOR = 1,  // the value depends on the attribute (chosen by the reader)
};

// One entry of the first-character index: the rows of a keyword-sorted block whose keyword
// begins with one character; -1 in both fields when there are none.
struct _ZV_TOKEN_INDEX {
    std::int32_t start;
    std::int32_t count;
};

constexpr int kZVIndexFirstChar = 48;                                        // '0'
constexpr int kZVIndexLastChar = 122;                                        // 'z'
constexpr int kZVTokenIndexSize = kZVIndexLastChar - kZVIndexFirstChar + 1;  // 75

// Sort orders of InitZVToken.
constexpr int kZVSortByKeyword = 1;
constexpr int kZVSortBySelector = 2;

// Copies n rows from source into destination and sorts them by keyword (order 1) or by the
// third column (order 2). The sort is stable: rows with equal keys keep their table order.
void InitZVToken(ZVToken* destination, const ZVToken* source, int n, int order);

// Fills the kZVTokenIndexSize entries of index for the n keyword-sorted rows.
void InitTokenIndex(const ZVToken* rows, int n, _ZV_TOKEN_INDEX* index);

// Looks the keyword up in a keyword-sorted block through its index: 1 and the row number in
// row when found, else 0 with row unchanged. The exact, case-sensitive keyword is matched.
// n is not used: the index bounds the search.
int FindRowByToken(const ZVToken* rows, int n, const char* keyword, int& row,
                   const _ZV_TOKEN_INDEX* index);

// Binary search by third column between rows low and high (both included) of a block sorted
// by that column: a row number, or -1. An empty range (high < low) is not found.
int hSearch(const ZVToken* rows, int low, int high, int value);

// Looks the attribute's selector (its application key) up in a selector-sorted block of n
// rows: 1 and the row number, or 0.
int FindRowByAttrValue(const ZVToken* rows, int n, const CMAttribute& attribute, int& row);
