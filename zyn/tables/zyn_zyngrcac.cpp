/*
 * Ties the rows of one table, with their attribute text, request numbers and result codes, to the
 * monitoring framework. zyn_zyngrcac_init stores the table name and registers a manager, whose
 * CreateCtira builds an agent instance for a request. The instance describes its columns, tests
 * conditions on them and takes rows through AddData, leaving the shared work to the zyn_table
 * helpers and giving them kColumnDefs where columns matter. Pushed rows come in by another path,
 * from the static EventArrived through the registered manager to AddDataToEvent.
 */
#include "zyn_zyngrcac.h"

#include <string>

#include "CMInternalTraceScope.h"
#include "RemoteManager.h"
#include "ZynTables.h"
#include "ZynTrace.h"
#include "zyn_zyntable.h"

ZYN_TRACE_UNIT("ZYN08AGT");

namespace {

constexpr char kUnit[] = "ZYN08AGT";

// An entry's position is the column index that GetColumnInfo looks up, so reordering entries
// renumbers the columns. Offsets come from the struct, but the widths are written by hand and must
// be kept equal to the member sizes. udesc_val is the one column typed OVT_COLTYPE_DESC; the other
// text columns, attrblob with its 512 bytes included, are OVT_COLTYPE_CHAR.
constexpr ZynColumnDef kColumnDefs[] = {
    {"originnode", "ORIGINNODE", offsetof(zyn_zyngrcac_data_t, originnode), 64, OVT_COLTYPE_CHAR},
    {"rowno", "ROWNO", offsetof(zyn_zyngrcac_data_t, rowno), 4, OVT_COLTYPE_INT32},
    {"sampleno", "SAMPLENO", offsetof(zyn_zyngrcac_data_t, sampleno), 4, OVT_COLTYPE_INT32},
    {"mgsys", "MGSYS", offsetof(zyn_zyngrcac_data_t, mgsys), 48, OVT_COLTYPE_CHAR},
    {"thrumgsys", "THRUMGSYS", offsetof(zyn_zyngrcac_data_t, thrumgsys), 48, OVT_COLTYPE_CHAR},
    {"attrblob", "ATTRBLOB", offsetof(zyn_zyngrcac_data_t, attrblob), 512, OVT_COLTYPE_CHAR},
    {"reqtype", "REQTYPE", offsetof(zyn_zyngrcac_data_t, reqtype), 4, OVT_COLTYPE_INT32},
    {"restype", "RESTYPE", offsetof(zyn_zyngrcac_data_t, restype), 4, OVT_COLTYPE_INT32},
    {"corrid", "CORRID", offsetof(zyn_zyngrcac_data_t, corrid), 4, OVT_COLTYPE_INT32},
    {"luwid", "LUWID", offsetof(zyn_zyngrcac_data_t, luwid), 4, OVT_COLTYPE_INT32},
    {"rc", "RC", offsetof(zyn_zyngrcac_data_t, rc), 4, OVT_COLTYPE_INT32},
    {"reason", "REASON", offsetof(zyn_zyngrcac_data_t, reason), 4, OVT_COLTYPE_INT32},
    {"cappl", "CAPPL", offsetof(zyn_zyngrcac_data_t, cappl), 2, OVT_COLTYPE_CHAR},
    {"last", "LAST", offsetof(zyn_zyngrcac_data_t, last), 4, OVT_COLTYPE_INT32},
    {"userid", "USERID", offsetof(zyn_zyngrcac_data_t, userid), 64, OVT_COLTYPE_CHAR},
    {"udesc_val", "UDESC_VAL", offsetof(zyn_zyngrcac_data_t, udesc_val), 128, OVT_COLTYPE_DESC},
};
// kColumns is declared in the class, apart from the array it counts; this ties the two together at
// 16 entries, so that loops bounded by kColumns stay inside the array.
static_assert(sizeof kColumnDefs / sizeof kColumnDefs[0] == zyn_zyngrcac_base::kColumns);

// The name the table was registered under; written once at start-up.
std::string registeredTable;

}  // namespace

// The assignment must come before the constructor call, which is handed the text of
// registeredTable. A null tableName becomes an empty name, and the caller gets the result of
// RegisterClass.
int zyn_zyngrcac_init(char const* tableName, CMAgentApplication* application) {
    registeredTable = tableName != nullptr ? tableName : "";
    zyn_zyngrcac_manager* manager =
        new zyn_zyngrcac_manager("zyn", registeredTable.c_str(), application);
    if (manager == nullptr) return ZYN_TABLE_NO_MANAGER;
    return RemoteManager::RegisterClass(manager);
}

zyn_zyngrcac_manager::zyn_zyngrcac_manager(char const* applicationName, char const* tableName,
                                           CMAgentApplication* application)
    : TableManager(applicationName, tableName), m_application(application) {}

zyn_zyngrcac_manager::~zyn_zyngrcac_manager() = default;

// Passes the manager itself and its application pointer on, so instances made by one manager share
// one application.
gjovt* zyn_zyngrcac_manager::CreateCtira(RequestDetail* detail, ContextInfo* context) {
    return new zyn_zyngrcac_agent(detail, context, this, m_application);
}

// Finds the manager under "zyn" and the stored table name, the same pair zyn_zyngrcac_init gave
// its constructor; a change to one place must be made in the other. The lambda holds rows and
// count by reference.
int zyn_zyngrcac_manager::EventArrived(zyn_zyngrcac_data_t* rows, int count) {
    return zyn_table::withRegisteredManager<zyn_zyngrcac_manager>(
        "zyn", registeredTable.c_str(),
        [&](zyn_zyngrcac_manager& manager) { return manager.AddDataToEvent(rows, count); });
}

// Naming the base class as the template argument lets the helper work with instances through the
// base's interface, not the agent's.
int zyn_zyngrcac_manager::AddDataToEvent(zyn_zyngrcac_data_t* rows, int count) {
    return zyn_table::addDataToEvent<zyn_zyngrcac_base>(*this, rows, count);
}

// The row size is set during construction, before the instance can be given rows, and must agree
// with the stride that AddData passes.
zyn_zyngrcac_base::zyn_zyngrcac_base(RequestDetail* detail, ContextInfo* context,
                                     TableManager* manager)
    : gjovt(detail, context, manager) {
    SetRowSize(kRowSize);
    SetAllocationDefault(kAllocationDefault);
}

zyn_zyngrcac_base::~zyn_zyngrcac_base() = default;

void zyn_zyngrcac_base::PrintSelf() {
    zyn_table::printSelf(*this, zynTraceBlock_, "zyn_zyngrcac_base", kColumnDefs, kColumns);
}

int zyn_zyngrcac_base::NumColumns() {
    return kColumns;
}

int zyn_zyngrcac_base::GetColumnInfo(ColumnInfo* info, int index) {
    return zyn_table::getColumnInfo(kColumnDefs, kColumns, info, index);
}

// The row arrives as plain bytes, so the column's offset, width and type have to come from
// kColumnDefs; a wrong entry there would make conditions test the wrong bytes.
int zyn_zyngrcac_base::ColumnIsException(char* row, char* column, _IntfOper op, char* value) {
    return zyn_table::columnIsException(*this, kColumnDefs, kColumns, row, column, op, value);
}

// The cast gives up the row type, which leaves kRowSize as the helper's only measure of where one
// row ends and the next begins.
int zyn_zyngrcac_base::AddData(zyn_zyngrcac_data_t* rows, int count) {
    return zyn_table::addData(*this, zynTraceBlock_, reinterpret_cast<char*>(rows), kRowSize,
                              count);
}

// Valid indexes run from 0 to NumDataItems() - 1: with two rows, 0 and 1 give 1, and 2 gives 0.
int zyn_zyngrcac_base::CheckDataIndex(int index) {
    return index >= 0 && index < NumDataItems() ? 1 : 0;
}

// Callers must have checked the index, as the accessors below do; here it goes to Data as it is.
zyn_zyngrcac_data_t* zyn_zyngrcac_base::GetRow(int index) {
    return reinterpret_cast<zyn_zyngrcac_data_t*>(Data(index));
}

int zyn_zyngrcac_base::IsRowException(zyn_zyngrcac_data_t* row) {
    return CheckForException(reinterpret_cast<char*>(row));
}

// The text accessors return a pointer into the row and copy nothing, so the result must not be
// used after the row is gone. Null means that the index was refused.
char* zyn_zyngrcac_base::_get_value_originnode(int i) {
    return CheckDataIndex(i) != 0 ? GetRow(i)->originnode : nullptr;
}

std::int32_t zyn_zyngrcac_base::_get_value_rowno(int i) {
    return CheckDataIndex(i) != 0 ? GetRow(i)->rowno : 0;
}

std::int32_t zyn_zyngrcac_base::_get_value_sampleno(int i) {
    return CheckDataIndex(i) != 0 ? GetRow(i)->sampleno : 0;
}

char* zyn_zyngrcac_base::_get_value_mgsys(int i) {
    return CheckDataIndex(i) != 0 ? GetRow(i)->mgsys : nullptr;
}

char* zyn_zyngrcac_base::_get_value_thrumgsys(int i) {
    return CheckDataIndex(i) != 0 ? GetRow(i)->thrumgsys : nullptr;
}

// The attribute text can fill a field of 512 bytes, so readers should bound their reads by that
// width and not count on a terminating zero.
char* zyn_zyngrcac_base::_get_value_attrblob(int i) {
    return CheckDataIndex(i) != 0 ? GetRow(i)->attrblob : nullptr;
}

std::int32_t zyn_zyngrcac_base::_get_value_reqtype(int i) {
    return CheckDataIndex(i) != 0 ? GetRow(i)->reqtype : 0;
}

std::int32_t zyn_zyngrcac_base::_get_value_restype(int i) {
    return CheckDataIndex(i) != 0 ? GetRow(i)->restype : 0;
}

std::int32_t zyn_zyngrcac_base::_get_value_corrid(int i) {
    return CheckDataIndex(i) != 0 ? GetRow(i)->corrid : 0;
}

std::int32_t zyn_zyngrcac_base::_get_value_luwid(int i) {
    return CheckDataIndex(i) != 0 ? GetRow(i)->luwid : 0;
}

// A refused index also gives 0, so check it with CheckDataIndex before reading 0 as a return code.
std::int32_t zyn_zyngrcac_base::_get_value_rc(int i) {
    return CheckDataIndex(i) != 0 ? GetRow(i)->rc : 0;
}

std::int32_t zyn_zyngrcac_base::_get_value_reason(int i) {
    return CheckDataIndex(i) != 0 ? GetRow(i)->reason : 0;
}

char* zyn_zyngrcac_base::_get_value_cappl(int i) {
    return CheckDataIndex(i) != 0 ? GetRow(i)->cappl : nullptr;
}

std::int32_t zyn_zyngrcac_base::_get_value_last(int i) {
    return CheckDataIndex(i) != 0 ? GetRow(i)->last : 0;
}

char* zyn_zyngrcac_base::_get_value_userid(int i) {
    return CheckDataIndex(i) != 0 ? GetRow(i)->userid : nullptr;
}

char* zyn_zyngrcac_base::_get_value_udesc_val(int i) {
    return CheckDataIndex(i) != 0 ? GetRow(i)->udesc_val : nullptr;
}

// The hook runs in the body, after the base class is built and m_application is set.
zyn_zyngrcac_agent::zyn_zyngrcac_agent(RequestDetail* detail, ContextInfo* context,
                                       TableManager* manager, CMAgentApplication* application)
    : zyn_zyngrcac_base(detail, context, manager), m_application(application) {
    TakeSampleConstructor();
}

// Mirrors the constructor: the hook runs before the members and the base class are destroyed.
zyn_zyngrcac_agent::~zyn_zyngrcac_agent() {
    TakeSampleDestructor();
}

void zyn_zyngrcac_agent::TakeSampleConstructor() {
    ZYN_INTERNAL_TRACE(kUnit, "zyn_zyngrcac_agent::TakeSampleConstructor",
                       CMConfigEnvironment::kTracePublic);
}

void zyn_zyngrcac_agent::TakeSampleDestructor() {
    ZYN_INTERNAL_TRACE(kUnit, "zyn_zyngrcac_agent::TakeSampleDestructor",
                       CMConfigEnvironment::kTracePublic);
}
