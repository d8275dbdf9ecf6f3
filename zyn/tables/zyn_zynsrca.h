// The system-command table (TPXSRCA): one row per sample with the outcome of a queue manager's
// life-cycle command.
//
// zyn_zynsrca_data_t is the table's fixed-width row (2368 bytes, host byte order). The
// framework owns the manager once zyn_zynsrca_init has registered it, and each agent
// instance from CreateCtira until the table request ends; both keep the application
// pointer without owning it. Framework threads sample an instance one at a time.
#pragma once

#include <cstddef>
#include <cstdint>

#include "CMMemoryManager.h"
#include "TableManager.h"
#include "gjovt.h"

class CMAgentApplication;

struct zyn_zynsrca_data_t {
    char originnode[64];
    std::int32_t rowno;
    std::int32_t sampleno;
    char mgsys[48];
    char thrumgsys[48];
    std::int32_t reqtype;
    std::int32_t cmdtype;
    std::int32_t luwid;
    std::int32_t rc;
    std::int32_t reason;
    char cappl[2];
    char attrblob[1024];
    char outblob[1024];
    char udesc_val[128];
    char padding0[2];
};
static_assert(sizeof(zyn_zynsrca_data_t) == 2368);
static_assert(offsetof(zyn_zynsrca_data_t, originnode) == 0 &&
              sizeof(zyn_zynsrca_data_t::originnode) == 64);
static_assert(offsetof(zyn_zynsrca_data_t, rowno) == 64 && sizeof(zyn_zynsrca_data_t::rowno) == 4);
static_assert(offsetof(zyn_zynsrca_data_t, sampleno) == 68 &&
              sizeof(zyn_zynsrca_data_t::sampleno) == 4);
static_assert(offsetof(zyn_zynsrca_data_t, mgsys) == 72 && sizeof(zyn_zynsrca_data_t::mgsys) == 48);
static_assert(offsetof(zyn_zynsrca_data_t, thrumgsys) == 120 &&
              sizeof(zyn_zynsrca_data_t::thrumgsys) == 48);
static_assert(offsetof(zyn_zynsrca_data_t, reqtype) == 168 &&
              sizeof(zyn_zynsrca_data_t::reqtype) == 4);
static_assert(offsetof(zyn_zynsrca_data_t, cmdtype) == 172 &&
              sizeof(zyn_zynsrca_data_t::cmdtype) == 4);
static_assert(offsetof(zyn_zynsrca_data_t, luwid) == 176 && sizeof(zyn_zynsrca_data_t::luwid) == 4);
static_assert(offsetof(zyn_zynsrca_data_t, rc) == 180 && sizeof(zyn_zynsrca_data_t::rc) == 4);
static_assert(offsetof(zyn_zynsrca_data_t, reason) == 184 &&
              sizeof(zyn_zynsrca_data_t::reason) == 4);
static_assert(offsetof(zyn_zynsrca_data_t, cappl) == 188 && sizeof(zyn_zynsrca_data_t::cappl) == 2);
static_assert(offsetof(zyn_zynsrca_data_t, attrblob) == 190 &&
              sizeof(zyn_zynsrca_data_t::attrblob) == 1024);
static_assert(offsetof(zyn_zynsrca_data_t, outblob) == 1214 &&
              sizeof(zyn_zynsrca_data_t::outblob) == 1024);
static_assert(offsetof(zyn_zynsrca_data_t, udesc_val) == 2238 &&
              sizeof(zyn_zynsrca_data_t::udesc_val) == 128);

class zyn_zynsrca_manager : public TableManager, public CMMemoryManager {
  public:
    zyn_zynsrca_manager(char const* applicationName, char const* tableName,
                        CMAgentApplication* application);
    ~zyn_zynsrca_manager() override;
    gjovt* CreateCtira(RequestDetail* detail, ContextInfo* context) override;

    // Push rows to every open request of the table; nothing in the agent calls them.
    static int EventArrived(zyn_zynsrca_data_t* rows, int count);
    int AddDataToEvent(zyn_zynsrca_data_t* rows, int count);

  private:
    CMAgentApplication* m_application;
};

class zyn_zynsrca_base : public gjovt, public CMMemoryManager {
  public:
    static constexpr int kRowSize = 2368;
    static constexpr int kAllocationDefault = 6;
    static constexpr int kColumns = 14;

    zyn_zynsrca_base(RequestDetail* detail, ContextInfo* context, TableManager* manager);
    ~zyn_zynsrca_base() override;

    void PrintSelf() override;
    int NumColumns() override;
    int GetColumnInfo(ColumnInfo* info, int index) override;
    int ColumnIsException(char* row, char* column, _IntfOper op, char* value) override;
    // Hands rows to the framework: each row that meets the request's conditions is
    // inserted, up to the first failed insertion, whose result is returned (else 0).
    virtual int AddData(zyn_zynsrca_data_t* rows, int count);

    int CheckDataIndex(int index);
    zyn_zynsrca_data_t* GetRow(int index);
    int IsRowException(zyn_zynsrca_data_t* row);
    // Column of row i (null or 0 for a row the instance does not hold).
    char* _get_value_originnode(int i);
    std::int32_t _get_value_rowno(int i);
    std::int32_t _get_value_sampleno(int i);
    char* _get_value_mgsys(int i);
    char* _get_value_thrumgsys(int i);
    std::int32_t _get_value_reqtype(int i);
    std::int32_t _get_value_cmdtype(int i);
    std::int32_t _get_value_luwid(int i);
    std::int32_t _get_value_rc(int i);
    std::int32_t _get_value_reason(int i);
    char* _get_value_cappl(int i);
    char* _get_value_attrblob(int i);
    char* _get_value_outblob(int i);
    char* _get_value_udesc_val(int i);
};

class zyn_zynsrca_agent : public zyn_zynsrca_base {
  public:
    zyn_zynsrca_agent(RequestDetail* detail, ContextInfo* context, TableManager* manager,
                      CMAgentApplication* application);
    ~zyn_zynsrca_agent() override;
    void TakeSample() override;
    void TakeSampleConstructor();
    void TakeSampleDestructor();

  private:
    CMAgentApplication* m_application;
};
