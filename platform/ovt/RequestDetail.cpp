/*
 * Checks and stores what one request asks for, then hands its filter records out one by one
 * through a cursor. Both add methods test everything before they store, so a refused record leaves
 * the detail unchanged.
 */
#include "RequestDetail.h"

bool RequestDetail::validColumnName(const std::string& name) {
    if (name.empty() || name.size() > static_cast<std::size_t>(kMaxColumnName)) return false;
    for (char c : name) {
        bool ok = (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        if (!ok) return false;
    }
    return true;
}

std::string RequestDetail::addFilter(const std::string& column, int type,
                                     const std::string& value) {
    if (filters_.size() >= static_cast<std::size_t>(kMaxFilters)) return "too many filters";
    if (!validColumnName(column)) return "bad column name '" + column + "'";
    if (value.size() > static_cast<std::size_t>(kMaxValueLength)) {
        return "value of column " + column + " is longer than 32767 bytes";
    }
    if (type == WAP1_TYPE_INT && value.size() != 4) {
        return "integer value of column " + column + " is not 4 bytes";
    }
    if (type < 0 || type > 0x7fff) return "bad value type";
    filters_.push_back(Stored{column, value, {}});
    // The record's pointers must refer to the stored copies, not to the arguments, so they are set
    // after the push; push_back on a deque moves no element, which keeps them valid.
    Stored& s = filters_.back();
    s.info.columnName = s.column.c_str();
    s.info.valueType = type;
    // The cast loses nothing, as the length was held to 32767 above.
    s.info.valueLength = static_cast<std::int16_t>(s.value.size());
    s.info.value = s.value.data();
    return {};
}

std::string RequestDetail::addPredicate(const std::string& column, _IntfOper op,
                                        const std::string& value) {
    if (predicates_.size() >= static_cast<std::size_t>(kMaxPredicates)) {
        return "too many predicates";
    }
    if (!validColumnName(column)) return "bad column name '" + column + "'";
    if (op < IntfOper_EQ || op > IntfOper_GE) return "bad comparison operator";
    if (value.size() > static_cast<std::size_t>(kMaxValueLength)) return "value too long";
    // gjovt compares predicate values as C strings, where a NUL would cut the value short.
    if (value.find('\0') != std::string::npos) return "value holds a NUL byte";
    predicates_.push_back(Predicate{column, op, value});
    return {};
}

int RequestDetail::nextFilter(WAP1_FILTERINFO** out) {
    // A null out leaves the cursor where it is, so no record is skipped.
    if (out == nullptr || cursor_ >= filters_.size()) return 1;
    *out = &filters_[cursor_++].info;
    return 0;
}
