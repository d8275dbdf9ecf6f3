/*
 * Connects the connection table's fixed-width rows to the monitoring framework: zyn_zynconn_init
 * registers a manager, the manager makes an agent instance for a table request, and the instance
 * answers questions about columns and rows. Descriptions, column conditions and printing all work
 * from the one array kColumnDefs, passed to the shared zyn_table helpers. Rows go in through
 * AddData and are read back by index through the _get_value_ methods. Registration has to come
 * first, because pushed rows find their manager by the name it stores.
 */
#include "zyn_zynconn.h"

#include <string>

#include "CMInternalTraceScope.h"
#include "RemoteManager.h"
#include "ZynTables.h"
#include "ZynTrace.h"
#include "zyn_zyntable.h"

ZYN_TRACE_UNIT("ZYN06AGT");

namespace {

constexpr char kUnit[] = "ZYN06AGT";

// Each entry gives a column's offset and width inside zyn_zynconn_data_t, so the array must change
// together with the struct. For example, cappl takes bytes 168 and 169, two padding bytes without
// an entry follow, and rc starts at 172.
constexpr ZynColumnDef kColumnDefs[] = {
    {"originnode", "ORIGINNODE", offsetof(zyn_zynconn_data_t, originnode), 64, OVT_COLTYPE_CHAR},
    {"rowno", "ROWNO", offsetof(zyn_zynconn_data_t, rowno), 4, OVT_COLTYPE_INT32},
    {"sampleno", "SAMPLENO", offsetof(zyn_zynconn_data_t, sampleno), 4, OVT_COLTYPE_INT32},
    {"mgsys", "MGSYS", offsetof(zyn_zynconn_data_t, mgsys), 48, OVT_COLTYPE_CHAR},
    {"thrumgsys", "THRUMGSYS", offsetof(zyn_zynconn_data_t, thrumgsys), 48, OVT_COLTYPE_CHAR},
    {"cappl", "CAPPL", offsetof(zyn_zynconn_data_t, cappl), 2, OVT_COLTYPE_CHAR},
    {"rc", "RC", offsetof(zyn_zynconn_data_t, rc), 4, OVT_COLTYPE_INT32},
    {"reason", "REASON", offsetof(zyn_zynconn_data_t, reason), 4, OVT_COLTYPE_INT32},
    {"mgsysver", "MGSYSVER", offsetof(zyn_zynconn_data_t, mgsysver), 4, OVT_COLTYPE_INT32},
};
// The helpers get kColumns as the array's length, so a column added to only one of the two must
// stop the build rather than let them read past the end.
static_assert(sizeof kColumnDefs / sizeof kColumnDefs[0] == zyn_zynconn_base::kColumns);

// The name the table was registered under; written once at start-up.
std::string registeredTable;

}  // namespace

// Stores the name before building the manager, whose constructor takes it from registeredTable; a
// null name is registered as an empty one. The result is that of RegisterClass.
int zyn_zynconn_init(char const* tableName, CMAgentApplication* application) {
    registeredTable = tableName != nullptr ? tableName : "";
    zyn_zynconn_manager* manager =
        new zyn_zynconn_manager("zyn", registeredTable.c_str(), application);
    if (manager == nullptr) return ZYN_TABLE_NO_MANAGER;
    return RemoteManager::RegisterClass(manager);
}

zyn_zynconn_manager::zyn_zynconn_manager(char const* applicationName, char const* tableName,
                                         CMAgentApplication* application)
    : TableManager(applicationName, tableName), m_application(application) {}

zyn_zynconn_manager::~zyn_zynconn_manager() = default;

gjovt* zyn_zynconn_manager::CreateCtira(RequestDetail* detail, ContextInfo* context) {
    return new zyn_zynconn_agent(detail, context, this, m_application);
}

// Being static, it has no manager at hand and looks one up by the same pair of names that
// zyn_zynconn_init registered; the lambda then runs on the manager found.
int zyn_zynconn_manager::EventArrived(zyn_zynconn_data_t* rows, int count) {
    return zyn_table::withRegisteredManager<zyn_zynconn_manager>(
        "zyn", registeredTable.c_str(),
        [&](zyn_zynconn_manager& manager) { return manager.AddDataToEvent(rows, count); });
}

int zyn_zynconn_manager::AddDataToEvent(zyn_zynconn_data_t* rows, int count) {
    return zyn_table::addDataToEvent<zyn_zynconn_base>(*this, rows, count);
}

zyn_zynconn_base::zyn_zynconn_base(RequestDetail* detail, ContextInfo* context,
                                   TableManager* manager)
    : gjovt(detail, context, manager) {
    SetRowSize(kRowSize);
    SetAllocationDefault(kAllocationDefault);
}

zyn_zynconn_base::~zyn_zynconn_base() = default;

void zyn_zynconn_base::PrintSelf() {
    zyn_table::printSelf(*this, zynTraceBlock_, "zyn_zynconn_base", kColumnDefs, kColumns);
}

int zyn_zynconn_base::NumColumns() {
    return kColumns;
}

int zyn_zynconn_base::GetColumnInfo(ColumnInfo* info, int index) {
    return zyn_table::getColumnInfo(kColumnDefs, kColumns, info, index);
}

int zyn_zynconn_base::ColumnIsException(char* row, char* column, _IntfOper op, char* value) {
    return zyn_table::columnIsException(*this, kColumnDefs, kColumns, row, column, op, value);
}

// The helper sees only bytes and a row size, so kRowSize has to equal the size of the struct: the
// third row of a batch starts at byte 368, twice 184.
int zyn_zynconn_base::AddData(zyn_zynconn_data_t* rows, int count) {
    return zyn_table::addData(*this, zynTraceBlock_, reinterpret_cast<char*>(rows), kRowSize,
                              count);
}

// With three rows held, 0 to 2 give 1 while -1 and 3 give 0; with none held, no index passes.
int zyn_zynconn_base::CheckDataIndex(int index) {
    return index >= 0 && index < NumDataItems() ? 1 : 0;
}

// Makes no range check of its own; the _get_value_ methods call CheckDataIndex first.
zyn_zynconn_data_t* zyn_zynconn_base::GetRow(int index) {
    return reinterpret_cast<zyn_zynconn_data_t*>(Data(index));
}

int zyn_zynconn_base::IsRowException(zyn_zynconn_data_t* row) {
    return CheckForException(reinterpret_cast<char*>(row));
}

char* zyn_zynconn_base::_get_value_originnode(int i) {
    return CheckDataIndex(i) != 0 ? GetRow(i)->originnode : nullptr;
}

// A 0 can be a stored number or the answer to a refused index; CheckDataIndex tells the two apart.
std::int32_t zyn_zynconn_base::_get_value_rowno(int i) {
    return CheckDataIndex(i) != 0 ? GetRow(i)->rowno : 0;
}

std::int32_t zyn_zynconn_base::_get_value_sampleno(int i) {
    return CheckDataIndex(i) != 0 ? GetRow(i)->sampleno : 0;
}

char* zyn_zynconn_base::_get_value_mgsys(int i) {
    return CheckDataIndex(i) != 0 ? GetRow(i)->mgsys : nullptr;
}

char* zyn_zynconn_base::_get_value_thrumgsys(int i) {
    return CheckDataIndex(i) != 0 ? GetRow(i)->thrumgsys : nullptr;
}

char* zyn_zynconn_base::_get_value_cappl(int i) {
    return CheckDataIndex(i) != 0 ? GetRow(i)->cappl : nullptr;
}

std::int32_t zyn_zynconn_base::_get_value_rc(int i) {
    return CheckDataIndex(i) != 0 ? GetRow(i)->rc : 0;
}

std::int32_t zyn_zynconn_base::_get_value_reason(int i) {
    return CheckDataIndex(i) != 0 ? GetRow(i)->reason : 0;
}

std::int32_t zyn_zynconn_base::_get_value_mgsysver(int i) {
    return CheckDataIndex(i) != 0 ? GetRow(i)->mgsysver : 0;
}

zyn_zynconn_agent::zyn_zynconn_agent(RequestDetail* detail, ContextInfo* context,
                                     TableManager* manager, CMAgentApplication* application)
    : zyn_zynconn_base(detail, context, manager), m_application(application) {
    TakeSampleConstructor();
}

zyn_zynconn_agent::~zyn_zynconn_agent() {
    TakeSampleDestructor();
}

void zyn_zynconn_agent::TakeSampleConstructor() {
    ZYN_INTERNAL_TRACE(kUnit, "zyn_zynconn_agent::TakeSampleConstructor",
                       CMConfigEnvironment::kTracePublic);
}

void zyn_zynconn_agent::TakeSampleDestructor() {
    ZYN_INTERNAL_TRACE(kUnit, "zyn_zynconn_agent::TakeSampleDestructor",
                       CMConfigEnvironment::kTracePublic);
}
