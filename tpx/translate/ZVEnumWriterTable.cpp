/*
 * Finds how an enumerated attribute's value is written as a keyword. A selector leads to its row
 * through an index built on first use, and the caller then passes that row with a value to get the
 * text.
 */
#include "ZVEnumWriterTable.h"

#include <array>
#include <iterator>

namespace {

#include "ZVEnumWriterTables.inc"

// Every selector's row, indexed by selector (the rows' selectors are all below 4096).
struct RowIndex {
    std::array<const ZVEnumWriterRow*, 4096> rows{};
    RowIndex() {
        // The first row for a selector wins; later duplicates are ignored.
        for (const ZVEnumWriterRow& row : kEnumWriterRows)
            if (row.selector >= 0 && row.selector < 4096 && rows[row.selector] == nullptr)
                rows[row.selector] = &row;
    }
};

}  // namespace

const ZVEnumWriterRow* ZVEnumWriterRowFor(int selector) {
    static const RowIndex index;
    if (selector < 0 || selector >= 4096) return nullptr;
    return index.rows[selector];
}

const ZVEnumWriterRow* ZVEnumWriterRows(int& count) {
    count = static_cast<int>(std::size(kEnumWriterRows));
    return kEnumWriterRows;
}

bool ZVEnumWriterKeyword(const ZVEnumWriterRow& row, int value, std::string& keyword) {
    for (int i = 0; i < row.count; ++i) {
        if (row.values[i].value == value) {
            keyword = row.values[i].keyword;
            return true;
        }
    }
    // Reached only when no listed value matched: an unlisted 7 becomes "7" under the decimal rule,
    // otherKeyword under the keyword rule, and otherwise fails with keyword emptied.
    switch (row.otherValues) {
        case ZV_ENUM_DEFAULT_DECIMAL:
            keyword = std::to_string(value);
            return true;
        case ZV_ENUM_DEFAULT_KEYWORD:
            keyword = row.otherKeyword;
            return true;
        default:
            keyword.clear();
            return false;
    }
}
