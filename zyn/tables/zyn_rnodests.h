// The node-status table RNODESTS: one row that tells the management server this agent
// node exists, sent again with a new time stamp and sample number on every sample, and
// once more marked offline (Y7ONLINE "N") at shutdown or after a failed sample.
//
// The framework owns the manager once zyn_rnodests_init has registered it, and each agent
// instance from CreateCtira until the table request ends. Each instance fills its row once
// in its constructor; samples (framework threads) and SetOffline (the shutdown hook's
// thread, or a failing frame) use the row under the instance's own mutex, so an offline
// row is never mixed with a sample's. SetOffline reaches instances through their handles
// only, so it never touches one the framework has ended.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "CMMemoryManager.h"
#include "TableManager.h"
#include "gjovt.h"

class CMAgentApplication;

struct zyn_rnodests_data_t {
    std::uint32_t sampleno;
    char node[32];
    char nodetype[4];
    char online[4];
    char y7online[4];
    char product[4];
    char version[12];
    char expirytime[16];
    char affinities[48];
    char timestamp[16];
    char hostinfo[20];
    char hostloc[20];
    char sysname[36];
};
static_assert(sizeof(zyn_rnodests_data_t) == 220);
static_assert(offsetof(zyn_rnodests_data_t, sampleno) == 0);
static_assert(offsetof(zyn_rnodests_data_t, node) == 4);
static_assert(offsetof(zyn_rnodests_data_t, nodetype) == 36);
static_assert(offsetof(zyn_rnodests_data_t, online) == 40);
static_assert(offsetof(zyn_rnodests_data_t, y7online) == 44);
static_assert(offsetof(zyn_rnodests_data_t, product) == 48);
static_assert(offsetof(zyn_rnodests_data_t, version) == 52);
static_assert(offsetof(zyn_rnodests_data_t, expirytime) == 64);
static_assert(offsetof(zyn_rnodests_data_t, affinities) == 80);
static_assert(offsetof(zyn_rnodests_data_t, timestamp) == 128);
static_assert(offsetof(zyn_rnodests_data_t, hostinfo) == 144);
static_assert(offsetof(zyn_rnodests_data_t, hostloc) == 164);
static_assert(offsetof(zyn_rnodests_data_t, sysname) == 184);

class zyn_rnodests_manager : public TableManager, public CMMemoryManager {
  public:
    zyn_rnodests_manager(char const* applicationName, char const* tableName,
                         CMAgentApplication* application);
    ~zyn_rnodests_manager() override;
    gjovt* CreateCtira(RequestDetail* detail, ContextInfo* context) override;

    // Push rows to every open request of the table; nothing in the agent calls them.
    static int EventArrived(zyn_rnodests_data_t* rows, int count);
    int AddDataToEvent(zyn_rnodests_data_t* rows, int count);

  private:
    CMAgentApplication* m_application;
};

class zyn_rnodests_base : public gjovt, public CMMemoryManager {
  public:
    static constexpr int kRowSize = 220;
    static constexpr int kAllocationDefault = 1;
    static constexpr int kColumns = 13;

    zyn_rnodests_base(RequestDetail* detail, ContextInfo* context, TableManager* manager);
    ~zyn_rnodests_base() override;

    void PrintSelf() override;
    int NumColumns() override;
    int GetColumnInfo(ColumnInfo* info, int index) override;
    int ColumnIsException(char* row, char* column, _IntfOper op, char* value) override;
    virtual int AddData(zyn_rnodests_data_t* rows, int count);

    int CheckDataIndex(int index);
    zyn_rnodests_data_t* GetRow(int index);
    int IsRowException(zyn_rnodests_data_t* row);
    // Column of row i (null or 0 for a row the instance does not hold).
    std::uint32_t _get_value_sampleno(int i);
    char* _get_value_node(int i);
    char* _get_value_nodetype(int i);
    char* _get_value_online(int i);
    char* _get_value_y7online(int i);
    char* _get_value_product(int i);
    char* _get_value_version(int i);
    char* _get_value_expirytime(int i);
    char* _get_value_affinities(int i);
    char* _get_value_timestamp(int i);
    char* _get_value_hostinfo(int i);
    char* _get_value_hostloc(int i);
    char* _get_value_sysname(int i);
};

class zyn_rnodests_agent : public zyn_rnodests_base {
  public:
    // Longest heartbeat in minutes; a larger setting is cut to it.
    static constexpr int kMaxHeartbeatMinutes = 1440;

    zyn_rnodests_agent(RequestDetail* detail, ContextInfo* context, TableManager* manager,
                       CMAgentApplication* application);
    ~zyn_rnodests_agent() override;
    void TakeSample() override;
    void TakeSampleConstructor();
    void TakeSampleDestructor();

    // Sends the row of every open instance marked offline, at once; the last non-zero
    // Dispatch result, else 0 (also when no instance is open).
    static int SetOffline();

    // Handle of the instance created last (0 before the first).
    static std::atomic<unsigned long> _mcHeartbeat;

  private:
    // Marks this instance's row offline and dispatches it; the Dispatch result.
    int sendOffline();

    CMAgentApplication* m_application;
    std::recursive_mutex m_rowMutex;
    zyn_rnodests_data_t m_row{};
};
