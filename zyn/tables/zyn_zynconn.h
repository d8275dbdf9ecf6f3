// The connection table (TPXCONN): discovery of the configured systems, or the check of one
// connection.
//
// zyn_zynconn_data_t is the table's fixed-width row (184 bytes, host byte order). The
// framework owns the manager once zyn_zynconn_init has registered it, and each agent
// instance from CreateCtira until the table request ends; both keep the application
// pointer without owning it. Framework threads sample an instance one at a time.
#pragma once

#include <cstddef>
#include <cstdint>

#include "CMMemoryManager.h"
#include "TableManager.h"
#include "gjovt.h"

class CMAgentApplication;

struct zyn_zynconn_data_t {
    char originnode[64];
    std::int32_t rowno;
    std::int32_t sampleno;
    char mgsys[48];
    char thrumgsys[48];
    char cappl[2];
    char padding0[2];
    std::int32_t rc;
    std::int32_t reason;
    std::int32_t mgsysver;
};
static_assert(sizeof(zyn_zynconn_data_t) == 184);
static_assert(offsetof(zyn_zynconn_data_t, originnode) == 0 &&
              sizeof(zyn_zynconn_data_t::originnode) == 64);
static_assert(offsetof(zyn_zynconn_data_t, rowno) == 64 && sizeof(zyn_zynconn_data_t::rowno) == 4);
static_assert(offsetof(zyn_zynconn_data_t, sampleno) == 68 &&
              sizeof(zyn_zynconn_data_t::sampleno) == 4);
static_assert(offsetof(zyn_zynconn_data_t, mgsys) == 72 && sizeof(zyn_zynconn_data_t::mgsys) == 48);
static_assert(offsetof(zyn_zynconn_data_t, thrumgsys) == 120 &&
              sizeof(zyn_zynconn_data_t::thrumgsys) == 48);
static_assert(offsetof(zyn_zynconn_data_t, cappl) == 168 && sizeof(zyn_zynconn_data_t::cappl) == 2);
static_assert(offsetof(zyn_zynconn_data_t, rc) == 172 && sizeof(zyn_zynconn_data_t::rc) == 4);
static_assert(offsetof(zyn_zynconn_data_t, reason) == 176 &&
              sizeof(zyn_zynconn_data_t::reason) == 4);
static_assert(offsetof(zyn_zynconn_data_t, mgsysver) == 180 &&
              sizeof(zyn_zynconn_data_t::mgsysver) == 4);

class zyn_zynconn_manager : public TableManager, public CMMemoryManager {
  public:
    zyn_zynconn_manager(char const* applicationName, char const* tableName,
                        CMAgentApplication* application);
    ~zyn_zynconn_manager() override;
    gjovt* CreateCtira(RequestDetail* detail, ContextInfo* context) override;

    // Push rows to every open request of the table; nothing in the agent calls them.
    static int EventArrived(zyn_zynconn_data_t* rows, int count);
    int AddDataToEvent(zyn_zynconn_data_t* rows, int count);

  private:
    CMAgentApplication* m_application;
};

class zyn_zynconn_base : public gjovt, public CMMemoryManager {
  public:
    static constexpr int kRowSize = 184;
    static constexpr int kAllocationDefault = 6;
    static constexpr int kColumns = 9;

    zyn_zynconn_base(RequestDetail* detail, ContextInfo* context, TableManager* manager);
    ~zyn_zynconn_base() override;

    void PrintSelf() override;
    int NumColumns() override;
    int GetColumnInfo(ColumnInfo* info, int index) override;
    int ColumnIsException(char* row, char* column, _IntfOper op, char* value) override;
    // Hands rows to the framework: each row that meets the request's conditions is
    // inserted, up to the first failed insertion, whose result is returned (else 0).
    virtual int AddData(zyn_zynconn_data_t* rows, int count);

    int CheckDataIndex(int index);
    zyn_zynconn_data_t* GetRow(int index);
    int IsRowException(zyn_zynconn_data_t* row);
    // Column of row i (null or 0 for a row the instance does not hold).
    char* _get_value_originnode(int i);
    std::int32_t _get_value_rowno(int i);
    std::int32_t _get_value_sampleno(int i);
    char* _get_value_mgsys(int i);
    char* _get_value_thrumgsys(int i);
    char* _get_value_cappl(int i);
    std::int32_t _get_value_rc(int i);
    std::int32_t _get_value_reason(int i);
    std::int32_t _get_value_mgsysver(int i);
};

class zyn_zynconn_agent : public zyn_zynconn_base {
  public:
    zyn_zynconn_agent(RequestDetail* detail, ContextInfo* context, TableManager* manager,
                      CMAgentApplication* application);
    ~zyn_zynconn_agent() override;
    void TakeSample() override;
    void TakeSampleConstructor();
    void TakeSampleDestructor();

  private:
    CMAgentApplication* m_application;
};
