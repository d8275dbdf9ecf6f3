/*
 * Works on rows as raw bytes described by a column list, so one set of functions serves tables of
 * different layouts. A column's type code decides how its bytes are read: the two integer types go
 * through integerAt, and everything else is fixed-width text. Rows are tested against the
 * request's conditions before they are inserted.
 */
#include "zyn_zyntable.h"

#include "ZynTables.h"
#include "ZynTrace.h"

ZYN_TRACE_UNIT("ZYNTABLE");

namespace zyn_table {

int getColumnInfo(ZynColumnDef const* columns, int count, ColumnInfo* info, int index) {
    // Indexes start at 0, so with 14 columns 13 is the last valid one. A null info gets the same
    // code as a bad index.
    if (index < 0 || index >= count || info == nullptr) return ZYN_TABLE_BAD_COLUMN;
    info->name = columns[index].name;
    info->offset = columns[index].offset;
    info->length = columns[index].length;
    info->type = columns[index].type;
    return 0;
}

long integerAt(char const* row, ZynColumnDef const& column) {
    if (column.type == OVT_COLTYPE_UINT32) {
        // Copying with memcpy avoids an aligned-access requirement on the row pointer.
        std::uint32_t u;
        std::memcpy(&u, row + column.offset, sizeof u);
        // Where long has 32 bits, 4294967295 comes back as -1; callers cast to unsigned long,
        // which restores it.
        return static_cast<long>(u);
    }
    std::int32_t n;
    std::memcpy(&n, row + column.offset, sizeof n);
    return n;
}

int columnIsException(gjovt& request, ZynColumnDef const* columns, int count, char* row,
                      char const* column, _IntfOper op, char* value) {
    if (row == nullptr || column == nullptr) return 0;
    for (int i = 0; i < count; ++i) {
        ZynColumnDef const& c = columns[i];
        // The match is exact and case-sensitive against the upper-case name.
        if (std::strcmp(c.upperName, column) != 0) continue;
        if (c.type == OVT_COLTYPE_INT32) return request.IsException(op, integerAt(row, c), value);
        if (c.type == OVT_COLTYPE_UINT32)
            return request.IsException(op, static_cast<unsigned long>(integerAt(row, c)), value);
        // Text goes with its width because a blank-padded field need not hold a NUL.
        return request.IsException(op, row + c.offset, value, c.length);
    }
    return 0;
}

int addData(gjovt& request, VOK1_EntryBlock& block, char* rows, int rowSize, int count) {
    int result = 0;
    // A non-zero result ends the loop: if row 1 of 3 returns 7, row 2 is neither tested nor
    // inserted and 7 is returned.
    for (int i = 0; i < count && result == 0; ++i) {
        // With 2368-byte rows, row 2 starts at byte 4736.
        char* row = rows + static_cast<std::ptrdiff_t>(i) * rowSize;
        // A row that fails the conditions is skipped and leaves the result at 0.
        if (request.CheckForException(row) == 0) continue;
        if ((VOK1_Sync(&block) & VOK1_DUMP) != 0)
            VOK1_Printf(&block, __LINE__, "Passing row %d to InsertRow().", i);
        result = request.InsertRow(row);
        if (result != 0 && (VOK1_Sync(&block) & VOK1_ERROR) != 0)
            VOK1_Printf(&block, __LINE__, "InsertRow() refused row %d of table %s: %d", i,
                        request.TableName(), result);
    }
    return result;
}

void printSelf(gjovt& request, VOK1_EntryBlock& block, char const* className,
               ZynColumnDef const* columns, int count) {
    if ((VOK1_Sync(&block) & VOK1_DETAIL) == 0) return;
    VOK1_Printf(&block, __LINE__, "%s @%p <%lu,%lu>\n", className, static_cast<void*>(&request),
                request.Identifier(), request.Handle());
    VOK1_Printf(&block, __LINE__, "\t::appl=%s,table=%s,interval=%d,samptype=%d\n",
                request.ApplicationName(), request.TableName(), request._get_interval(),
                request._get_sampletype());
    request.DumpThresholds();
    VOK1_Printf(&block, __LINE__, "\t_data {\n");
    VOK1_Printf(&block, __LINE__, "\t\tcount=%d, allocated=%d, allocSize=%d\n",
                request.NumDataItems(), request.NumRowsAllocated(), request.AllocationDefault());
    for (int r = 0; r < request.NumDataItems(); ++r) {
        char const* row = request.Data(r);
        // The first null row ends the listing, but the closing brace is still traced.
        if (row == nullptr) break;
        VOK1_Printf(&block, __LINE__, "\t\t{\n");
        for (int i = 0; i < count; ++i) {
            ZynColumnDef const& c = columns[i];
            // Integers print by signedness; text is bounded by the column length, since it may
            // lack a NUL.
            if (c.type == OVT_COLTYPE_UINT32)
                VOK1_Printf(&block, __LINE__, "\t\t%s=%lu\n", c.name,
                            static_cast<unsigned long>(integerAt(row, c)));
            else if (c.type == OVT_COLTYPE_INT32)
                VOK1_Printf(&block, __LINE__, "\t\t%s=%ld\n", c.name, integerAt(row, c));
            else
                VOK1_Printf(&block, __LINE__, "\t\t%s=\"%.*s\"\n", c.name,
                            static_cast<int>(c.length), row + c.offset);
        }
        VOK1_Printf(&block, __LINE__, "\t\t}\n");
    }
    VOK1_Printf(&block, __LINE__, "}\n");
}

}  // namespace zyn_table
