// Two small tables written the way the agent's tables are, for the framework's tests:
//
//   DUMMY (application "tst", registered with RemoteManager::RegisterClass): a request
//   table. Each sample reads its filter records (NAME, NOTE: character; NUMBER, ROWS,
//   PENDING: integer; ACTION: character), keeps what it saw, and sends ROWS rows (default
//   1) through AddData; the rows show those values. ACTION "SHUTDOWN" calls OVT_Shutdown
//   from inside the sample.
//   PENDING n answers rc 222 on the next n samples of the same NAME, then 224.
//
//   NODE (application "TST", registered with TableManager::RegisterWithManager): a
//   node-status table like the agent's. It keeps one row, counts its samples and is
//   reachable through the handle of the instance created last; setOffline() marks the row
//   offline and dispatches it at once.
//
// The hook answers "SHUTDOWN" (as the last argument) the way the agent does: a sleep of 4
// seconds through WUN1_Sleep, then setOffline(). Counters below let tests see what the
// framework did. All functions are thread-safe.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "ovt.h"

namespace dummy {

struct Row {
    char name[16];
    std::int32_t count;
    std::uint32_t sampleno;
    char note[20];
    std::int32_t number;
    char state[4];
    std::int32_t rc;
    std::int32_t rows;     // the sample's ROWS and PENDING filters, so that a client may
    std::int32_t pending;  // name them as columns
    char action[12];
};
static_assert(sizeof(Row) == 76);
static_assert(offsetof(Row, note) == 24 && offsetof(Row, state) == 48 && offsetof(Row, rc) == 52);

// One filter record as the table saw it.
struct SeenFilter {
    std::string column;
    int type;
    int length;
    std::string value;  // the bytes
};

struct Counters {
    std::atomic<int> loaderCalls{0};
    std::atomic<int> managersAlive{0};
    std::atomic<int> managerShutdowns{0};
    std::atomic<int> instancesAlive{0};
    std::atomic<int> instancesMade{0};
    std::atomic<int> lastAddDataResult{0};
    std::atomic<int> hookCalls{0};
    std::atomic<int> offlineResult{-1};
};
Counters& counters();
void resetCounters();

// Filter records of the last DUMMY sample, and the values it extracted (last one wins).
std::vector<SeenFilter> lastFilters();
std::map<std::string, std::string> lastValues();

// Registers both tables; the loader for OVT_RegisterAgentLoader.
int loader();
// The command hook.
int hook(int argc, char** argv);
// The hook's arguments of the last call.
std::vector<std::string> lastHookArgs();
// Marks the node offline (see above); the Dispatch result, 0 without a live instance.
int setOffline();
// Handle of the NODE instance created last (0 before the first).
unsigned long nodeHandle();

}  // namespace dummy
