// Shared code of the agent's table units: the column descriptions of a fixed-width row
// and the operations every table class makes of them (column info, predicate tests,
// handing rows to the framework, the trace dump, pushing rows to open requests), plus the
// blank-padded copies the sample routines fill character columns with.
//
// Plain functions over a table's constant column list; they keep no state. They run on
// whichever framework thread calls the table's operation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "VOK1.h"
#include "gjovt.h"

class TableManager;

// One column of a table's row: names (lower case as described to the framework, upper
// case as filters and predicates name it), place, width and type code.
struct ZynColumnDef {
    char const* name;
    char const* upperName;
    std::uint16_t offset;
    std::uint16_t length;
    std::uint16_t type;
};

namespace zyn_table {

// Trace bit that asks for a hex dump of every row a table sends.
inline constexpr std::uint32_t kTraceRows = 0x04;

// Fills info with column index; ZYN_TABLE_BAD_COLUMN (info untouched) out of range.
int getColumnInfo(ZynColumnDef const* columns, int count, ColumnInfo* info, int index);

// The predicate test of one column of row; 0 for a name that is no column of the table.
int columnIsException(gjovt& request, ZynColumnDef const* columns, int count, char* row,
                      char const* column, _IntfOper op, char* value);

// Inserts each of count rows that meets the request's conditions, up to the first failed
// insertion; the first non-zero InsertRow result, else 0. A failed insertion is traced.
int addData(gjovt& request, VOK1_EntryBlock& block, char* rows, int rowSize, int count);

// The trace dump of the instance and its rows (trace bit 0x10 of the unit).
void printSelf(gjovt& request, VOK1_EntryBlock& block, char const* className,
               ZynColumnDef const* columns, int count);

// The number in an integer column (signed; unsigned for type 4).
long integerAt(char const* row, ZynColumnDef const& column);

// Blank-fills the field and copies at most width bytes of text into it.
inline void putText(char* field, std::size_t width, std::string_view text) {
    std::memset(field, ' ', width);
    std::memcpy(field, text.data(), text.size() < width ? text.size() : width);
}

// Copies at most width - 1 bytes of text and a NUL; the rest of the field is left as it is.
inline void putTerminated(char* field, std::size_t width, std::string_view text) {
    std::size_t n = text.size() < width ? text.size() : width - 1;
    std::memcpy(field, text.data(), n);
    field[n] = '\0';
}

// Pushes rows to every open request of the manager, under the manager's lock: each one
// gets the rows through add, then a Dispatch and a ClearCount. The last non-zero Dispatch
// result, else 0.
template <class Base, class Row>
int addDataToEvent(TableManager& manager, Row* rows, int count);

// The manager of the application and table, through the framework's remote manager, and
// Function(manager) on it; 0 when there is no remote manager or no such manager.
template <class Manager, class Function>
int withRegisteredManager(char const* application, char const* table, Function function);

}  // namespace zyn_table

#include "zyn_zyntable_impl.h"
