/*
 * Turns the bytes of a raw row into named values by the offsets, lengths and types of its column
 * descriptions, and looks such values up by name.
 */
#include "OvtRowCodec.h"

#include <cstring>

#include "OvtTypes.h"

namespace ovt {

std::vector<ColumnValue> decodeRow(const std::string& row, const std::vector<ColumnDesc>& columns) {
    static const char digits[] = "0123456789abcdef";
    std::vector<ColumnValue> out;
    out.reserve(columns.size());
    for (const ColumnDesc& c : columns) {
        // The sum is made in size_t and cannot wrap at 16 bits. A column at offset 8 with length 4
        // fits a 12-byte row but not an 11-byte one.
        if (static_cast<std::size_t>(c.offset) + c.length > row.size()) continue;
        ColumnValue v;
        v.name = c.name;
        v.type = c.type;
        const char* p = row.data() + c.offset;
        if ((c.type == OVT_COLTYPE_INT32 || c.type == OVT_COLTYPE_UINT32) && c.length == 4) {
            v.isNumber = true;
            if (c.type == OVT_COLTYPE_INT32) {
                std::int32_t n;
                // Copied because the column may lie at an unaligned address.
                std::memcpy(&n, p, 4);
                v.number = n;
            } else {
                std::uint32_t n;
                std::memcpy(&n, p, 4);
                v.number = n;
            }
        } else if (c.type == OVT_COLTYPE_CHAR || c.type == OVT_COLTYPE_DESC) {
            // A column without a NUL is read to its full length, so "AB  " in 4 bytes gives "AB".
            std::size_t n = 0;
            while (n < c.length && p[n] != '\0') ++n;
            while (n > 0 && p[n - 1] == ' ') --n;
            v.text.assign(p, n);
        } else {
            for (std::size_t i = 0; i < c.length; ++i) {
                unsigned char b = static_cast<unsigned char>(p[i]);
                // High half first: byte 0x4f becomes "4f".
                v.text += digits[b >> 4];
                v.text += digits[b & 15];
            }
        }
        out.push_back(std::move(v));
    }
    return out;
}

const ColumnValue* findColumn(const std::vector<ColumnValue>& values, const std::string& name) {
    for (const ColumnValue& v : values)
        if (v.name == name) return &v;
    return nullptr;
}

}  // namespace ovt
