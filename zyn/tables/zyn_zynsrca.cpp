/*
 * Registers a table with the framework, creates an agent instance for each request and gives
 * access to the rows an instance holds. One column array serves printing, column information and
 * condition tests, and the zyn_table helpers do that shared work from it. zyn_zynsrca_init has to
 * run before EventArrived, which finds the manager by the name stored there. Row getters check the
 * index first and then read the framework's row in place.
 */
#include "zyn_zynsrca.h"

#include <string>

#include "CMInternalTraceScope.h"
#include "RemoteManager.h"
#include "ZynTables.h"
#include "ZynTrace.h"
#include "zyn_zyntable.h"

ZYN_TRACE_UNIT("ZYN03AGT");

namespace {

constexpr char kUnit[] = "ZYN03AGT";

// Offsets follow the struct through offsetof, but the widths are literals: when a field's size
// changes, its entry here must change too. For instance, cappl is described as 2 bytes and outblob
// as 1024.
constexpr ZynColumnDef kColumnDefs[] = {
    {"originnode", "ORIGINNODE", offsetof(zyn_zynsrca_data_t, originnode), 64, OVT_COLTYPE_CHAR},
    {"rowno", "ROWNO", offsetof(zyn_zynsrca_data_t, rowno), 4, OVT_COLTYPE_INT32},
    {"sampleno", "SAMPLENO", offsetof(zyn_zynsrca_data_t, sampleno), 4, OVT_COLTYPE_INT32},
    {"mgsys", "MGSYS", offsetof(zyn_zynsrca_data_t, mgsys), 48, OVT_COLTYPE_CHAR},
    {"thrumgsys", "THRUMGSYS", offsetof(zyn_zynsrca_data_t, thrumgsys), 48, OVT_COLTYPE_CHAR},
    {"reqtype", "REQTYPE", offsetof(zyn_zynsrca_data_t, reqtype), 4, OVT_COLTYPE_INT32},
    {"cmdtype", "CMDTYPE", offsetof(zyn_zynsrca_data_t, cmdtype), 4, OVT_COLTYPE_INT32},
    {"luwid", "LUWID", offsetof(zyn_zynsrca_data_t, luwid), 4, OVT_COLTYPE_INT32},
    {"rc", "RC", offsetof(zyn_zynsrca_data_t, rc), 4, OVT_COLTYPE_INT32},
    {"reason", "REASON", offsetof(zyn_zynsrca_data_t, reason), 4, OVT_COLTYPE_INT32},
    {"cappl", "CAPPL", offsetof(zyn_zynsrca_data_t, cappl), 2, OVT_COLTYPE_CHAR},
    {"attrblob", "ATTRBLOB", offsetof(zyn_zynsrca_data_t, attrblob), 1024, OVT_COLTYPE_CHAR},
    {"outblob", "OUTBLOB", offsetof(zyn_zynsrca_data_t, outblob), 1024, OVT_COLTYPE_CHAR},
    {"udesc_val", "UDESC_VAL", offsetof(zyn_zynsrca_data_t, udesc_val), 128, OVT_COLTYPE_DESC},
};
// The helpers receive kColumns as the length of this array, so a count that differs from its 14
// entries would make them miss columns or read past the end. This stops the build instead.
static_assert(sizeof kColumnDefs / sizeof kColumnDefs[0] == zyn_zynsrca_base::kColumns);

// The name the table was registered under; written once at start-up.
std::string registeredTable;

}  // namespace

// Keeps its own copy of the name, so the caller's buffer need not outlive the call; a null name is
// stored as empty. The result is that of RegisterClass. Another call would replace the name that
// EventArrived uses for its lookup.
int zyn_zynsrca_init(char const* tableName, CMAgentApplication* application) {
    registeredTable = tableName != nullptr ? tableName : "";
    zyn_zynsrca_manager* manager =
        new zyn_zynsrca_manager("zyn", registeredTable.c_str(), application);
    if (manager == nullptr) return ZYN_TABLE_NO_MANAGER;
    return RemoteManager::RegisterClass(manager);
}

zyn_zynsrca_manager::zyn_zynsrca_manager(char const* applicationName, char const* tableName,
                                         CMAgentApplication* application)
    : TableManager(applicationName, tableName), m_application(application) {}

zyn_zynsrca_manager::~zyn_zynsrca_manager() = default;

// Every call allocates a new agent that shares this manager's application pointer. The manager
// keeps no record of it, so its lifetime is up to the caller.
gjovt* zyn_zynsrca_manager::CreateCtira(RequestDetail* detail, ContextInfo* context) {
    return new zyn_zynsrca_agent(detail, context, this, m_application);
}

// Being static, it has no manager at hand and looks one up by the same application and table name
// that zyn_zynsrca_init registered. The rows then go to that manager's AddDataToEvent.
int zyn_zynsrca_manager::EventArrived(zyn_zynsrca_data_t* rows, int count) {
    return zyn_table::withRegisteredManager<zyn_zynsrca_manager>(
        "zyn", registeredTable.c_str(),
        [&](zyn_zynsrca_manager& manager) { return manager.AddDataToEvent(rows, count); });
}

int zyn_zynsrca_manager::AddDataToEvent(zyn_zynsrca_data_t* rows, int count) {
    return zyn_table::addDataToEvent<zyn_zynsrca_base>(*this, rows, count);
}

zyn_zynsrca_base::zyn_zynsrca_base(RequestDetail* detail, ContextInfo* context,
                                   TableManager* manager)
    : gjovt(detail, context, manager) {
    // The row size has to agree with zyn_zynsrca_data_t, because GetRow casts the framework's
    // stored bytes straight to that struct.
    SetRowSize(kRowSize);
    SetAllocationDefault(kAllocationDefault);
}

zyn_zynsrca_base::~zyn_zynsrca_base() = default;

void zyn_zynsrca_base::PrintSelf() {
    zyn_table::printSelf(*this, zynTraceBlock_, "zyn_zynsrca_base", kColumnDefs, kColumns);
}

int zyn_zynsrca_base::NumColumns() {
    return kColumns;
}

int zyn_zynsrca_base::GetColumnInfo(ColumnInfo* info, int index) {
    return zyn_table::getColumnInfo(kColumnDefs, kColumns, info, index);
}

int zyn_zynsrca_base::ColumnIsException(char* row, char* column, _IntfOper op, char* value) {
    return zyn_table::columnIsException(*this, kColumnDefs, kColumns, row, column, op, value);
}

int zyn_zynsrca_base::AddData(zyn_zynsrca_data_t* rows, int count) {
    return zyn_table::addData(*this, zynTraceBlock_, reinterpret_cast<char*>(rows), kRowSize,
                              count);
}

// Valid indexes run from 0 to NumDataItems() - 1: with 3 rows held, 0 to 2 give 1, while -1 and 3
// give 0. With no rows every index gives 0.
int zyn_zynsrca_base::CheckDataIndex(int index) {
    return index >= 0 && index < NumDataItems() ? 1 : 0;
}

// Does no range check of its own, so call CheckDataIndex first, as the getters below do. The
// result points at the stored row, not at a copy.
zyn_zynsrca_data_t* zyn_zynsrca_base::GetRow(int index) {
    return reinterpret_cast<zyn_zynsrca_data_t*>(Data(index));
}

int zyn_zynsrca_base::IsRowException(zyn_zynsrca_data_t* row) {
    return CheckForException(reinterpret_cast<char*>(row));
}

// The pointer leads into the row itself, so writing through it changes the row, and it must not be
// used once the row is gone.
char* zyn_zynsrca_base::_get_value_originnode(int i) {
    return CheckDataIndex(i) != 0 ? GetRow(i)->originnode : nullptr;
}

// A 0 may be the column's real value or mean that the row is not held; call CheckDataIndex to tell
// the two apart. The other integer getters share this.
std::int32_t zyn_zynsrca_base::_get_value_rowno(int i) {
    return CheckDataIndex(i) != 0 ? GetRow(i)->rowno : 0;
}

std::int32_t zyn_zynsrca_base::_get_value_sampleno(int i) {
    return CheckDataIndex(i) != 0 ? GetRow(i)->sampleno : 0;
}

char* zyn_zynsrca_base::_get_value_mgsys(int i) {
    return CheckDataIndex(i) != 0 ? GetRow(i)->mgsys : nullptr;
}

char* zyn_zynsrca_base::_get_value_thrumgsys(int i) {
    return CheckDataIndex(i) != 0 ? GetRow(i)->thrumgsys : nullptr;
}

std::int32_t zyn_zynsrca_base::_get_value_reqtype(int i) {
    return CheckDataIndex(i) != 0 ? GetRow(i)->reqtype : 0;
}

std::int32_t zyn_zynsrca_base::_get_value_cmdtype(int i) {
    return CheckDataIndex(i) != 0 ? GetRow(i)->cmdtype : 0;
}

std::int32_t zyn_zynsrca_base::_get_value_luwid(int i) {
    return CheckDataIndex(i) != 0 ? GetRow(i)->luwid : 0;
}

std::int32_t zyn_zynsrca_base::_get_value_rc(int i) {
    return CheckDataIndex(i) != 0 ? GetRow(i)->rc : 0;
}

std::int32_t zyn_zynsrca_base::_get_value_reason(int i) {
    return CheckDataIndex(i) != 0 ? GetRow(i)->reason : 0;
}

// A two-character value fills this field and leaves no room for a NUL, so readers must limit
// themselves to 2 bytes.
char* zyn_zynsrca_base::_get_value_cappl(int i) {
    return CheckDataIndex(i) != 0 ? GetRow(i)->cappl : nullptr;
}

char* zyn_zynsrca_base::_get_value_attrblob(int i) {
    return CheckDataIndex(i) != 0 ? GetRow(i)->attrblob : nullptr;
}

char* zyn_zynsrca_base::_get_value_outblob(int i) {
    return CheckDataIndex(i) != 0 ? GetRow(i)->outblob : nullptr;
}

char* zyn_zynsrca_base::_get_value_udesc_val(int i) {
    return CheckDataIndex(i) != 0 ? GetRow(i)->udesc_val : nullptr;
}

// The base constructor runs first, so the row size and allocation default are already set when
// TakeSampleConstructor is called.
zyn_zynsrca_agent::zyn_zynsrca_agent(RequestDetail* detail, ContextInfo* context,
                                     TableManager* manager, CMAgentApplication* application)
    : zyn_zynsrca_base(detail, context, manager), m_application(application) {
    TakeSampleConstructor();
}

// Runs before the base destructor, while the base part of the instance is still whole. The
// application is not deleted, since the agent only borrows it.
zyn_zynsrca_agent::~zyn_zynsrca_agent() {
    TakeSampleDestructor();
}

// Only traces the call; the instance needs no further set-up here.
void zyn_zynsrca_agent::TakeSampleConstructor() {
    ZYN_INTERNAL_TRACE(kUnit, "zyn_zynsrca_agent::TakeSampleConstructor",
                       CMConfigEnvironment::kTracePublic);
}

// Counterpart of TakeSampleConstructor: it traces the end of the instance and releases nothing.
void zyn_zynsrca_agent::TakeSampleDestructor() {
    ZYN_INTERNAL_TRACE(kUnit, "zyn_zynsrca_agent::TakeSampleDestructor",
                       CMConfigEnvironment::kTracePublic);
}
