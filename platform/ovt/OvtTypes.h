// Records and codes of the remote-agent framework's table interface (our own stand-in):
// the filter record handed out by gjovt::GetFilterInfo, the column description filled by a
// table's GetColumnInfo, the comparison operators of predicates and the opaque context of
// a table request. Plain data; the framework owns every record it hands out.
#pragma once

#include <cstdint>

// Comparison operator of a predicate (gjovt::IsException, ColumnIsException).
enum _IntfOper : int {
    IntfOper_EQ = 0,
    IntfOper_NE = 1,
    IntfOper_LT = 2,
    IntfOper_LE = 3,
    IntfOper_GT = 4,
    IntfOper_GE = 5,
};

// Value types of filter records.
enum : int {
    WAP1_TYPE_CHAR = 452,  // character value, not terminated
    WAP1_TYPE_INT = 496,   // signed 4-byte integer in host byte order
};

// Column type codes of ColumnInfo.
enum : std::uint16_t {
    OVT_COLTYPE_INT32 = 3,
    OVT_COLTYPE_UINT32 = 4,
    OVT_COLTYPE_CHAR = 9,
    OVT_COLTYPE_DESC = 12,
};

// One filter value of a sample. The column name is upper case and NUL-terminated; the
// value holds exactly valueLength bytes (0 to 32767; 4 for WAP1_TYPE_INT) and is not
// terminated. Valid for the life of the table request.
struct WAP1_FILTERINFO {
    const char* columnName;
    int valueType;
    std::int16_t valueLength;
    const char* value;
};

// Description of one column of a table's row.
struct ColumnInfo {
    const char* name;  // lower case, NUL-terminated, held by the table's unit
    std::uint16_t offset;
    std::uint16_t length;
    std::uint16_t type;
};

// Who opened a table request; opaque to the tables.
struct ContextInfo {
    unsigned long clientId;
    const char* clientName;
};

// Completion record of an automation command; the stand-in runs no automation.
struct GjovtAutomationCapsule {
    int reserved;
};
