/*
 * Reports the agent's own node status as a one-row table. The manager is published in a static
 * pointer and makes one agent object per request; the agent fills its row once at construction,
 * and each sample then changes only the time stamp and the sample number before adding the row.
 * When a step fails, SetOffline sends an offline row through the open instances, which it reaches
 * by handle and not by pointer. The row's mutex guards the row while it is filled, sampled or sent
 * offline.
 */
#include "zyn_rnodests.h"

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "CMAgentApplication.h"
#include "CMInternalTraceScope.h"
#include "CMRecoveryFrame.h"
#include "OvtConfig.h"
#include "SnapHex.h"
#include "WUN1.h"
#include "ZynTables.h"
#include "ZynTrace.h"
#include "zyn_zyntable.h"

ZYN_TRACE_UNIT("ZYN00AGT");

namespace {

constexpr char kUnit[] = "ZYN00AGT";

// Describes each column once for the column information, exception tests and printing below.
// Offsets follow the row structure by themselves, but the lengths are written by hand, so a field
// that changes size needs its length changed here too.
constexpr ZynColumnDef kColumnDefs[] = {
    {"sampleno", "SAMPLENO", offsetof(zyn_rnodests_data_t, sampleno), 4, OVT_COLTYPE_UINT32},
    {"node", "NODE", offsetof(zyn_rnodests_data_t, node), 32, OVT_COLTYPE_CHAR},
    {"nodetype", "NODETYPE", offsetof(zyn_rnodests_data_t, nodetype), 4, OVT_COLTYPE_CHAR},
    {"online", "ONLINE", offsetof(zyn_rnodests_data_t, online), 4, OVT_COLTYPE_CHAR},
    {"y7online", "Y7ONLINE", offsetof(zyn_rnodests_data_t, y7online), 4, OVT_COLTYPE_CHAR},
    {"product", "PRODUCT", offsetof(zyn_rnodests_data_t, product), 4, OVT_COLTYPE_CHAR},
    {"version", "VERSION", offsetof(zyn_rnodests_data_t, version), 12, OVT_COLTYPE_CHAR},
    {"expirytime", "EXPIRYTIME", offsetof(zyn_rnodests_data_t, expirytime), 16, OVT_COLTYPE_CHAR},
    {"affinities", "AFFINITIES", offsetof(zyn_rnodests_data_t, affinities), 48, OVT_COLTYPE_CHAR},
    {"timestamp", "TIMESTAMP", offsetof(zyn_rnodests_data_t, timestamp), 16, OVT_COLTYPE_CHAR},
    {"hostinfo", "HOSTINFO", offsetof(zyn_rnodests_data_t, hostinfo), 20, OVT_COLTYPE_CHAR},
    {"hostloc", "HOSTLOC", offsetof(zyn_rnodests_data_t, hostloc), 20, OVT_COLTYPE_CHAR},
    {"sysname", "SYSNAME", offsetof(zyn_rnodests_data_t, sysname), 36, OVT_COLTYPE_CHAR},
};
// Checks only the number of entries, not their lengths or order.
static_assert(sizeof kColumnDefs / sizeof kColumnDefs[0] == zyn_rnodests_base::kColumns);

char const zyn_rnodests_application[] = "ZYN";
char const zyn_rnodests_table[] = "RNODESTS";
// Set by the init function and cleared by the manager's destructor. Readers must expect null
// before the first and after the second.
std::atomic<zyn_rnodests_manager*> zyn_rnodests_static_manager{nullptr};
// Shared by all instances in the process, so only the first one reports a connection and later
// ones a reconnection.
std::atomic<int> bConnectPrinted{0};

std::string_view text(char const* s) {
    return s != nullptr ? std::string_view(s) : std::string_view();
}

// The management server's name for the connect messages.
std::string cellName(bool askFramework) {
    // Tries the framework, then the environment, then a fixed word. An empty name from the
    // framework counts as none. With askFramework false the framework is not called at all, which
    // is how the destructor uses it.
    char const* name = askFramework ? OVT_GetCurrentVDR() : nullptr;
    if (name != nullptr && *name != '\0') return name;
    name = WUN1_GetEnv("GJOVT_CELL_NAME", nullptr);
    if (name != nullptr) return name;
    return "Unknown";
}

// The leading decimal number of a setting (optional blanks and sign first); 0 without
// digits, saturated far beyond any valid heartbeat.
long leadingNumber(char const* s) {
    while (*s == ' ' || *s == '\t') ++s;
    // Only one sign is taken. For example, "15min" gives 15, "-5" gives -5, and both "abc" and
    // "--5" give 0; the caller ignores results below 1.
    bool negative = *s == '-';
    if (*s == '-' || *s == '+') ++s;
    long n = 0;
    // The cast is needed because isdigit is undefined for negative values, which plain char can
    // yield for bytes above 127.
    for (; std::isdigit(static_cast<unsigned char>(*s)) != 0; ++s) {
        if (n < 1000000000L) n = n * 10 + (*s - '0');
    }
    return negative ? -n : n;
}

}  // namespace

// Handle of the instance created last, 0 before there is one. It may outlive its instance, so it
// must be resolved with UseHandle before use.
std::atomic<unsigned long> zyn_rnodests_agent::_mcHeartbeat{0};

int zyn_rnodests_init(CMAgentApplication* application) {
    zyn_rnodests_manager* manager =
        new zyn_rnodests_manager(zyn_rnodests_application, zyn_rnodests_table, application);
    // Published before registration, so a request or event that arrives as soon as the framework
    // knows the manager already finds it.
    zyn_rnodests_static_manager = manager;
    if (manager == nullptr) return ZYN_TABLE_NO_MANAGER;
    return TableManager::RegisterWithManager(manager);
}

zyn_rnodests_manager::zyn_rnodests_manager(char const* applicationName, char const* tableName,
                                           CMAgentApplication* application)
    : TableManager(applicationName, tableName), m_application(application) {}

zyn_rnodests_manager::~zyn_rnodests_manager() {
    // The exchange clears the pointer only if it still names this manager, so destroying an older
    // manager leaves a newer one published. A local copy is needed because the call takes its
    // expected value by reference and overwrites it on a mismatch.
    zyn_rnodests_manager* self = this;
    zyn_rnodests_static_manager.compare_exchange_strong(self, nullptr);
}

// Making the agent already fills its row and prints the connection message. The caller receives
// the new object.
gjovt* zyn_rnodests_manager::CreateCtira(RequestDetail* detail, ContextInfo* context) {
    return new zyn_rnodests_agent(detail, context, this, m_application);
}

// Passes the rows to the published manager; without one the rows are dropped and the result is 0.
int zyn_rnodests_manager::EventArrived(zyn_rnodests_data_t* rows, int count) {
    zyn_rnodests_manager* manager = zyn_rnodests_static_manager.load();
    return manager != nullptr ? manager->AddDataToEvent(rows, count) : 0;
}

int zyn_rnodests_manager::AddDataToEvent(zyn_rnodests_data_t* rows, int count) {
    return zyn_table::addDataToEvent<zyn_rnodests_base>(*this, rows, count);
}

zyn_rnodests_base::zyn_rnodests_base(RequestDetail* detail, ContextInfo* context,
                                     TableManager* manager)
    : gjovt(detail, context, manager) {
    // Rows are handed over as plain bytes, so this size must be the one used in AddData and the
    // one GetRow's cast relies on.
    SetRowSize(kRowSize);
    SetAllocationDefault(kAllocationDefault);
}

zyn_rnodests_base::~zyn_rnodests_base() = default;

void zyn_rnodests_base::PrintSelf() {
    zyn_table::printSelf(*this, zynTraceBlock_, "zyn_rnodests_base", kColumnDefs, kColumns);
}

int zyn_rnodests_base::NumColumns() {
    return kColumns;
}

int zyn_rnodests_base::GetColumnInfo(ColumnInfo* info, int index) {
    return zyn_table::getColumnInfo(kColumnDefs, kColumns, info, index);
}

int zyn_rnodests_base::ColumnIsException(char* row, char* column, _IntfOper op, char* value) {
    return zyn_table::columnIsException(*this, kColumnDefs, kColumns, row, column, op, value);
}

int zyn_rnodests_base::AddData(zyn_rnodests_data_t* rows, int count) {
    return zyn_table::addData(*this, zynTraceBlock_, reinterpret_cast<char*>(rows), kRowSize,
                              count);
}

int zyn_rnodests_base::CheckDataIndex(int index) {
    // Valid indexes run from 0 to one less than the number of rows; with one row only 0 passes.
    // The accessors below rely on this test before they touch a row.
    return index >= 0 && index < NumDataItems() ? 1 : 0;
}

zyn_rnodests_data_t* zyn_rnodests_base::GetRow(int index) {
    return reinterpret_cast<zyn_rnodests_data_t*>(Data(index));
}

int zyn_rnodests_base::IsRowException(zyn_rnodests_data_t* row) {
    return CheckForException(reinterpret_cast<char*>(row));
}

std::uint32_t zyn_rnodests_base::_get_value_sampleno(int i) {
    // Returns 0 for a bad index; rows from TakeSample start at 1.
    return CheckDataIndex(i) != 0 ? GetRow(i)->sampleno : 0;
}

// The accessors return a pointer into the row itself, or null for a bad index. Callers must bound
// their reads by the column width, since a full NODE or TIMESTAMP column has no terminating NUL.
#define ZYN_RNODESTS_TEXT_ACCESSOR(COLUMN)                           \
    char* zyn_rnodests_base::_get_value_##COLUMN(int i) {            \
        return CheckDataIndex(i) != 0 ? GetRow(i)->COLUMN : nullptr; \
    }
ZYN_RNODESTS_TEXT_ACCESSOR(node)
ZYN_RNODESTS_TEXT_ACCESSOR(nodetype)
ZYN_RNODESTS_TEXT_ACCESSOR(online)
ZYN_RNODESTS_TEXT_ACCESSOR(y7online)
ZYN_RNODESTS_TEXT_ACCESSOR(product)
ZYN_RNODESTS_TEXT_ACCESSOR(version)
ZYN_RNODESTS_TEXT_ACCESSOR(expirytime)
ZYN_RNODESTS_TEXT_ACCESSOR(affinities)
ZYN_RNODESTS_TEXT_ACCESSOR(timestamp)
ZYN_RNODESTS_TEXT_ACCESSOR(hostinfo)
ZYN_RNODESTS_TEXT_ACCESSOR(hostloc)
ZYN_RNODESTS_TEXT_ACCESSOR(sysname)
#undef ZYN_RNODESTS_TEXT_ACCESSOR

zyn_rnodests_agent::zyn_rnodests_agent(RequestDetail* detail, ContextInfo* context,
                                       TableManager* manager, CMAgentApplication* application)
    : zyn_rnodests_base(detail, context, manager), m_application(application) {
    TakeSampleConstructor();
}

zyn_rnodests_agent::~zyn_rnodests_agent() {
    TakeSampleDestructor();
}

void zyn_rnodests_agent::TakeSampleConstructor() {
    ZYN_INTERNAL_TRACE(kUnit, "TakeSampleConstructor", CMConfigEnvironment::kTracePublic);
    // Set before the row is prepared, so that if preparation fails, SetOffline below already has
    // this instance's handle.
    _mcHeartbeat = Handle();
    bool ok;
    {
        std::lock_guard<std::recursive_mutex> guard(m_rowMutex);
        ok = CMRecoveryFrame::closing(kUnit, "TakeSampleConstructor", [&] {
            std::string cell = cellName(true);
            // The exchange reads and sets the flag in one step, so of two instances starting
            // together just one prints the first message.
            if (bConnectPrinted.exchange(1) == 0)
                ZYN_TRACE_PRINTF("Agent Successfully Connected to Server %s.", cell.c_str());
            else
                ZYN_TRACE_PRINTF("Agent Successfully Reconnected to Server %s.", cell.c_str());

            // One byte more than the 32-byte column, so a name of 32 characters still ends in a
            // NUL for the trace. The copy leaves that last byte out.
            char host[33] = {};
            DetermineLocalHost(host, sizeof host);
            std::memcpy(m_row.node, host, sizeof m_row.node);
            ZYN_TRACE_IF(VOK1_DETAIL, "Node name is %s\n", host);

            // Every value is cut to its column, so no column runs into the next.
            zyn_table::putTerminated(m_row.nodetype, sizeof m_row.nodetype, "V");
            // The default expiry, replaced further down when a valid heartbeat is configured.
            std::memcpy(m_row.expirytime, "9               ", sizeof m_row.expirytime);
            zyn_table::putTerminated(m_row.online, sizeof m_row.online, "  ");
            zyn_table::putTerminated(m_row.y7online, sizeof m_row.y7online, "Y");
            // Without an application both values are empty. A null from the getters also ends up
            // empty, because text turns null into an empty view.
            char const* product = m_application != nullptr ? m_application->getProductCode() : "";
            char const* version = m_application != nullptr ? m_application->getVersion() : "";
            zyn_table::putTerminated(m_row.product, sizeof m_row.product, text(product));
            zyn_table::putTerminated(m_row.version, sizeof m_row.version, text(version));
            zyn_table::putTerminated(m_row.affinities, sizeof m_row.affinities,
                                     text(RemoteManagerProductAffinity()));
            m_row.sampleno = 0;
            zyn_table::putTerminated(m_row.hostinfo, sizeof m_row.hostinfo,
                                     text(OVT_GetNodeInfo("")));
            zyn_table::putTerminated(m_row.hostloc, sizeof m_row.hostloc,
                                     text(OVT_GetNodeLocation("")));

            char system[33] = {};
            // Either sign of failure leads to an empty system name. The first byte is cleared
            // again in case a failed call left something in the buffer.
            if (WUN1_Info(0, system, sizeof system) == 0 || system[0] == '\0') {
                ZYN_TRACE_IF(VOK1_ERROR, "Unable to get system name for this machine!");
                system[0] = '\0';
            }
            zyn_table::putTerminated(m_row.sysname, sizeof m_row.sysname, text(system));

            char const* heartbeat = WUN1_GetEnv("GJOVT_HEARTBEAT", nullptr);
            if (heartbeat != nullptr) {
                long n = leadingNumber(heartbeat);
                // Values from 1 up are accepted and cut to the maximum; 0, negative or non-numeric
                // settings leave both the interval and the default expiry as they were.
                if (n >= 1) {
                    if (n > kMaxHeartbeatMinutes) {
                        ZYN_TRACE_IF(VOK1_ERROR,
                                     "User defined heartbeat of %ld minutes is too long, using "
                                     "%d.",
                                     n, kMaxHeartbeatMinutes);
                        n = kMaxHeartbeatMinutes;
                    }
                    // The setting is in minutes and the interval in seconds: 15 gives an interval
                    // of 900 and the expiry text "*INT: 15". The limit is applied first, so the
                    // cast to int does not lose digits.
                    _set_interval(static_cast<int>(n) * 60);
                    // With a 16-byte column this is 17 bytes: six for the prefix, up to ten digits
                    // of a positive int, and the NUL.
                    char expiry[sizeof m_row.expirytime + 1];
                    std::snprintf(expiry, sizeof expiry, "%s%d", "*INT: ", static_cast<int>(n));
                    // Removes the default text first, so none of its blanks remain behind a
                    // shorter expiry.
                    std::memset(m_row.expirytime, 0, sizeof m_row.expirytime);
                    zyn_table::putTerminated(m_row.expirytime, sizeof m_row.expirytime, expiry);
                    ZYN_TRACE_IF(VOK1_DETAIL, "Using user defined heartbeat of %d minutes.",
                                 static_cast<int>(n));
                } else {
                    ZYN_TRACE_IF(VOK1_ERROR,
                                 "User defined heartbeat interval %s is invalid, using default.",
                                 heartbeat);
                }
            }
        });
    }
    if (!ok) SetOffline();
}

void zyn_rnodests_agent::TakeSample() {
    ZYN_INTERNAL_TRACE(kUnit, "TakeSample", CMConfigEnvironment::kTracePublic);
    bool ok;
    {
        std::lock_guard<std::recursive_mutex> guard(m_rowMutex);
        ok = CMRecoveryFrame::closing(kUnit, "TakeSample", [&] {
            ClearCount();
            // The extra byte takes the terminator of the 16-character stamp, which the copy into
            // the column leaves out.
            char stamp[17] = {};
            OVT_GenerateTimeStamp(stamp, 0);
            std::memcpy(m_row.timestamp, stamp, sizeof m_row.timestamp);
            // Counts per instance, from the 0 set at construction, so the first sample carries 1.
            ++m_row.sampleno;
            if (ZYN_TRACE_ON(zyn_table::kTraceRows))
                SnapHex(&m_row, kRowSize, "Adding Data for table RNODESTS");
            if (ZYN_TRACE_ON(VOK1_DUMP)) {
                if (CMConfigEnvironment* env = CMConfigEnvironment::getConfigEnvironment())
                    env->diagDump();
            }
            AddData(&m_row, 1);
        });
    }
    // Outside the row's mutex: SetOffline takes the manager's lock before any row's.
    if (!ok) SetOffline();
}

void zyn_rnodests_agent::TakeSampleDestructor() {
    ZYN_INTERNAL_TRACE(kUnit, "TakeSampleDestructor", CMConfigEnvironment::kTracePublic);
    // Asks only the environment for the name, so no framework call is made for it while the
    // instance is being destroyed.
    std::string cell = cellName(false);
    ZYN_TRACE_PRINTF("Agent Disconnected from Server %s.", cell.c_str());
}

int zyn_rnodests_agent::sendOffline() {
    // Held across both calls, so a sample running on another thread cannot change the row between
    // adding and dispatching it.
    std::lock_guard<std::recursive_mutex> guard(m_rowMutex);
    // Only the flag changes: the offline row repeats the sample number and time stamp of the last
    // sample. The N stays in the row afterwards.
    m_row.y7online[0] = 'N';
    AddData(&m_row, 1);
    return Dispatch();
}

int zyn_rnodests_agent::SetOffline() {
    ZYN_INTERNAL_TRACE(kUnit, "SetOffline", CMConfigEnvironment::kTracePublic);
    // The instance created last, then every other open instance of the table, so that
    // each management server with an open request learns the node is offline.
    std::vector<unsigned long> handles;
    // Read once, so the list is built against a single value even if another instance is created
    // meanwhile.
    unsigned long last = _mcHeartbeat.load();
    if (last != 0) handles.push_back(last);
    if (zyn_rnodests_manager* manager = zyn_rnodests_static_manager.load()) {
        manager->lock();
        GjovtListIter it(manager->RequestList());
        for (gjovt* open = it.Next(); open != nullptr; open = it.Next()) {
            // The last instance is already at the front and must not be sent twice. With open
            // handles 5, 7 and 9, and 9 created last, the order is 9, 5, 7.
            if (open->Handle() != last) handles.push_back(open->Handle());
        }
        // Given up before any row is sent, so no row mutex is waited for and nothing is dispatched
        // under the manager's lock. Only handles are kept from the list, as instances may go away
        // from here on.
        manager->unlock();
    }
    int result = 0;
    for (unsigned long handle : handles) {
        gjovt* used = gjovt::UseHandle(handle);
        // The instance may have ended since its handle was noted; it is then skipped.
        if (used == nullptr) continue;
        if (auto* agent = dynamic_cast<zyn_rnodests_agent*>(used)) {
            int rc = agent->sendOffline();
            // A later success does not hide a failure, and the last failure wins: codes 0, 8, 0
            // give 8, and 8, 12 give 12.
            if (rc != 0 || result == 0) result = rc;
        }
        // Matches the UseHandle above and is needed even when the object is of another type and
        // was sent nothing.
        used->Drop();
    }
    return ZYN_INTERNAL_RESULT(result);
}
