/*
 * Implements a request table and a node table on the framework's gjovt and TableManager classes,
 * and records what passes through them for tests to inspect. The loader registers one manager per
 * table; a manager creates an instance for a request, and the instance's TakeSample builds rows
 * and hands them to AddData, which filters and inserts them. The newest node instance publishes
 * its handle, through which the command hook reaches it to send an offline row. What is recorded
 * lives in the shared counters and in containers guarded by one mutex, so tests that compare
 * absolute values should call resetCounters first.
 */
#include "DummyTables.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "WUN1.h"

namespace dummy {

namespace {

// One column in both spellings: the lower case name is reported as the column's description, the
// upper case one is matched against filters.
struct Column {
    const char* lower;
    const char* upper;
    std::uint16_t offset;
    std::uint16_t length;
    std::uint16_t type;
};

// The offsets come from Row itself, but the lengths are written out, so a changed field size in
// Row has to be changed here as well.
const Column kColumns[] = {
    {"name", "NAME", offsetof(Row, name), 16, OVT_COLTYPE_CHAR},
    {"count", "COUNT", offsetof(Row, count), 4, OVT_COLTYPE_INT32},
    {"sampleno", "SAMPLENO", offsetof(Row, sampleno), 4, OVT_COLTYPE_UINT32},
    {"note", "NOTE", offsetof(Row, note), 20, OVT_COLTYPE_CHAR},
    {"number", "NUMBER", offsetof(Row, number), 4, OVT_COLTYPE_INT32},
    {"state", "STATE", offsetof(Row, state), 4, OVT_COLTYPE_CHAR},
    {"rc", "RC", offsetof(Row, rc), 4, OVT_COLTYPE_INT32},
    {"rows", "ROWS", offsetof(Row, rows), 4, OVT_COLTYPE_INT32},
    {"pending", "PENDING", offsetof(Row, pending), 4, OVT_COLTYPE_INT32},
    {"action", "ACTION", offsetof(Row, action), 12, OVT_COLTYPE_CHAR},
};
constexpr int kColumnCount = static_cast<int>(sizeof kColumns / sizeof kColumns[0]);

// Guards the four containers below. The heartbeat handle is atomic and is read without it.
std::mutex stateMutex;
std::vector<SeenFilter> seenFilters;
std::map<std::string, std::string> seenValues;
std::map<std::string, int> pending;  // NAME -> samples still answering 222
std::vector<std::string> hookArgs;
std::atomic<unsigned long> heartbeat{0};

// Writes a blank-padded field without a closing NUL. A longer value is cut to the width; "abc" in
// a field of 16 is followed by 13 blanks.
void putText(char* field, std::size_t width, const std::string& value) {
    std::memset(field, ' ', width);
    std::memcpy(field, value.data(), value.size() < width ? value.size() : width);
}

// What both tables share: the column descriptions, the comparison of a row with a filter, and the
// insertion of rows. The constructor and destructor keep instancesAlive balanced, so a test can
// notice an instance that was not released.
class Base : public gjovt {
  public:
    Base(RequestDetail* d, ContextInfo* c, TableManager* m) : gjovt(d, c, m) {
        SetRowSize(sizeof(Row));
        SetAllocationDefault(2);
        ++counters().instancesAlive;
        ++counters().instancesMade;
    }
    ~Base() override { --counters().instancesAlive; }

    int NumColumns() override { return kColumnCount; }
    int GetColumnInfo(ColumnInfo* info, int index) override {
        // An index outside the table gives an error code and leaves info untouched.
        if (index < 0 || index >= kColumnCount) return 0x21060007;
        info->name = kColumns[index].lower;
        info->offset = kColumns[index].offset;
        info->length = kColumns[index].length;
        info->type = kColumns[index].type;
        return 0;
    }
    // Finds the column by its exact upper case name and compares by type. An unknown column gives
    // 0, the same as a comparison that does not hold.
    int ColumnIsException(char* row, char* column, _IntfOper op, char* value) override {
        for (const Column& c : kColumns) {
            if (std::strcmp(c.upper, column) != 0) continue;
            char* at = row + c.offset;
            if (c.type == OVT_COLTYPE_CHAR) return IsException(op, at, value, c.length);
            if (c.type == OVT_COLTYPE_UINT32) {
                // Taken as unsigned so that a value above 2147483647 is not compared as a negative
                // number. The copy avoids assuming that the row is aligned.
                std::uint32_t u;
                std::memcpy(&u, at, 4);
                return IsException(op, static_cast<unsigned long>(u), value);
            }
            std::int32_t n;
            std::memcpy(&n, at, 4);
            return IsException(op, static_cast<long>(n), value);
        }
        return 0;
    }
    // Inserts the rows that pass the filters. After the first failed insert the remaining rows are
    // skipped and that error is returned and recorded; a row that is filtered out is no error.
    int AddData(Row* rows, int count) {
        int result = 0;
        for (int i = 0; i < count; ++i) {
            char* row = reinterpret_cast<char*>(&rows[i]);
            if (result == 0 && CheckForException(row) != 0) result = InsertRow(row);
        }
        counters().lastAddDataResult = result;
        return result;
    }
};

class DummyAgent : public Base {
  public:
    using Base::Base;
    // Reads the filters, publishes them for the tests, works out the return code and then sends
    // the rows. The filters are gathered in locals first, so the mutex is held just for the copy
    // and a reader sees one sample's values as a whole.
    void TakeSample() override {
        std::map<std::string, std::string> values;
        std::vector<SeenFilter> seen;
        WAP1_FILTERINFO* f = nullptr;
        // Runs until GetFilterInfo returns nonzero. Of several filters on one column, the last one
        // stays in values, while seen keeps them all.
        while (GetFilterInfo(&f) == 0) {
            std::string bytes(f->value, static_cast<std::size_t>(f->valueLength));
            seen.push_back(SeenFilter{f->columnName, f->valueType, f->valueLength, bytes});
            if (f->valueType == WAP1_TYPE_CHAR) {
                // A character value that starts with a NUL counts as empty.
                values[f->columnName] = (!bytes.empty() && bytes[0] == '\0') ? "" : bytes;
            } else if (f->valueType == WAP1_TYPE_INT) {
                std::int32_t n;
                std::memcpy(&n, f->value, 4);
                values[f->columnName] = std::to_string(n);
            }
        }
        {
            std::lock_guard<std::mutex> g(stateMutex);
            seenFilters = seen;
            seenValues = values;
        }
        ++samples_;
        std::string name = values["NAME"];
        // Presence is tested with count() before the key is used with [], because [] adds an empty
        // entry. ROWS 0 is therefore a request for no rows, while a missing ROWS gives one.
        int rows = values.count("ROWS") ? std::atoi(values["ROWS"].c_str()) : 1;
        std::int32_t rc = 0;
        if (values.count("PENDING")) {
            std::lock_guard<std::mutex> g(stateMutex);
            auto it = pending.find(name);
            if (it == pending.end())
                it = pending.emplace(name, std::atoi(values["PENDING"].c_str())).first;
            // With PENDING 1 the first sample stores 1, answers 222 and lowers it to 0. The next
            // one finds 0, answers 224 and removes the entry, so a later sample of that name
            // starts again. The map outlives the instance, so the count carries on across separate
            // requests.
            rc = it->second > 0 ? 222 : 224;
            if (it->second > 0)
                --it->second;
            else
                pending.erase(it);
        }
        if (values["ACTION"] == "SHUTDOWN") OVT_Shutdown(1);
        for (int i = 0; i < rows; ++i) {
            Row row{};
            putText(row.name, sizeof row.name, name);
            row.count = i;
            row.sampleno = samples_;
            putText(row.note, sizeof row.note, values["NOTE"]);
            row.number = std::atoi(values["NUMBER"].c_str());
            // Copies the letter and its NUL; the other two bytes are already zero from Row{}.
            std::memcpy(row.state, "Y", 2);
            row.rc = rc;
            row.rows = std::atoi(values["ROWS"].c_str());
            row.pending = std::atoi(values["PENDING"].c_str());
            putText(row.action, sizeof row.action, values["ACTION"]);
            AddData(&row, 1);
        }
    }

  private:
    std::uint32_t samples_ = 0;
};

// Holds one row for the whole life of the instance. Samples and the offline call may come from
// different threads, so both take rowMutex_ before they touch the row.
class NodeAgent : public Base {
  public:
    NodeAgent(RequestDetail* d, ContextInfo* c, TableManager* m) : Base(d, c, m) {
        // A newer instance replaces the handle of an older one, so setOffline reaches the newest.
        heartbeat = Handle();
        // The host name may have up to 32 characters here, but the name column keeps the first 16.
        char host[33] = {};
        DetermineLocalHost(host, 33);
        putText(row_.name, sizeof row_.name, host);
        std::memcpy(row_.state, "Y", 2);
    }
    void TakeSample() override {
        std::lock_guard<std::mutex> g(rowMutex_);
        ClearCount();
        ++row_.sampleno;
        AddData(&row_, 1);
    }
    // The state stays "N" in row_, so later samples of this instance also report it offline.
    // Dispatch sends the row without waiting for the next sample, and its result is what the
    // caller gets.
    int offline() {
        std::lock_guard<std::mutex> g(rowMutex_);
        row_.state[0] = 'N';
        AddData(&row_, 1);
        return Dispatch();
    }

  private:
    std::mutex rowMutex_;
    Row row_{};
};

class DummyManager : public TableManager {
  public:
    DummyManager(const char* appl, const char* table, bool node)
        : TableManager(appl, table), node_(node) {
        ++counters().managersAlive;
    }
    ~DummyManager() override { --counters().managersAlive; }
    // Counts the call and then leaves the real work to the base class.
    int Shutdown(unsigned long reason) override {
        ++counters().managerShutdowns;
        return TableManager::Shutdown(reason);
    }
    gjovt* CreateCtira(RequestDetail* d, ContextInfo* c) override {
        if (node_) return new NodeAgent(d, c, this);
        return new DummyAgent(d, c, this);
    }

  private:
    bool node_;
};

}  // namespace

// The object is created on first use, so it also exists for code that runs during static
// initialization.
Counters& counters() {
    static Counters c;
    return c;
}

// managersAlive and instancesAlive are left alone, because they follow objects that may still
// exist and would go negative when those are destroyed.
void resetCounters() {
    Counters& c = counters();
    c.loaderCalls = 0;
    c.managerShutdowns = 0;
    c.instancesMade = 0;
    c.lastAddDataResult = 0;
    c.hookCalls = 0;
    // -1 means that the hook has not yet tried to go offline, as 0 is a possible result of
    // setOffline.
    c.offlineResult = -1;
    std::lock_guard<std::mutex> g(stateMutex);
    seenFilters.clear();
    seenValues.clear();
    pending.clear();
    hookArgs.clear();
    heartbeat = 0;
}

std::vector<SeenFilter> lastFilters() {
    std::lock_guard<std::mutex> g(stateMutex);
    return seenFilters;
}

std::map<std::string, std::string> lastValues() {
    std::lock_guard<std::mutex> g(stateMutex);
    return seenValues;
}

// The two tables use the two different ways to register, and application names in different case,
// so both paths of the framework are exercised.
int loader() {
    ++counters().loaderCalls;
    RemoteManager::RegisterClass(new DummyManager("tst", "DUMMY", false));
    TableManager::RegisterWithManager(new DummyManager("TST", "NODE", true));
    return 0;
}

unsigned long nodeHandle() {
    return heartbeat.load();
}

int setOffline() {
    // UseHandle gives null when no such instance is live. Otherwise the use it grants has to be
    // given back with Drop, after the last access to the instance.
    gjovt* g = gjovt::UseHandle(heartbeat.load());
    if (g == nullptr) return 0;
    // The cast holds because NodeAgent is the one class that stores its handle in heartbeat.
    int rc = static_cast<NodeAgent*>(g)->offline();
    g->Drop();
    return rc;
}

int hook(int argc, char** argv) {
    ++counters().hookCalls;
    {
        // The block ends the lock before the sleep below, so lastHookArgs does not have to wait
        // for the shutdown pause.
        std::lock_guard<std::mutex> g(stateMutex);
        hookArgs.assign(argv, argv + argc);
    }
    // Looks at the last argument, so both "SHUTDOWN" and "tpxrca SHUTDOWN" match; with no
    // arguments nothing is compared.
    if (argc >= 1 && std::strcmp(argv[argc - 1], "SHUTDOWN") == 0) {
        WUN1_Sleep(4);
        counters().offlineResult = setOffline();
    }
    return 0;
}

std::vector<std::string> lastHookArgs() {
    std::lock_guard<std::mutex> g(stateMutex);
    return hookArgs;
}

}  // namespace dummy
