// Column descriptions of a table as the framework took them from the table's own
// GetColumnInfo, and the decoding of raw rows into named column values. Used by the
// in-process driver and by ovtctl, so neither keeps a copy of any row layout.
// Plain functions and values; thread-safe.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ovt {

struct ColumnDesc {
    std::string name;  // lower case, as the table gives it
    std::uint16_t offset = 0;
    std::uint16_t length = 0;
    std::uint16_t type = 0;
};

struct TableShape {
    std::string application;
    std::string table;
    int rowSize = 0;
    std::vector<ColumnDesc> columns;
};

struct ColumnValue {
    std::string name;
    std::uint16_t type = 0;
    bool isNumber = false;  // 4-byte integer columns (types 3 and 4)
    long long number = 0;
    // Character columns: the bytes up to the first NUL, without trailing blanks. Columns
    // of other types: their bytes in hex.
    std::string text;
};

// The columns of a row; a column that does not lie inside the row is left out.
std::vector<ColumnValue> decodeRow(const std::string& row, const std::vector<ColumnDesc>& columns);
// The value of the named column (exact name), or null.
const ColumnValue* findColumn(const std::vector<ColumnValue>& values, const std::string& name);

}  // namespace ovt
