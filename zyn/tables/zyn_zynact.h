// The resource-action table (TPXACT): submits of actions on resources and the fetches of their
// results.
//
// zyn_zynact_data_t is the table's fixed-width row (956 bytes, host byte order). The
// framework owns the manager once zyn_zynact_init has registered it, and each agent
// instance from CreateCtira until the table request ends; both keep the application
// pointer without owning it. Framework threads sample an instance one at a time.
#pragma once

#include <cstddef>
#include <cstdint>

#include "CMMemoryManager.h"
#include "TableManager.h"
#include "gjovt.h"

class CMAgentApplication;

struct zyn_zynact_data_t {
    char originnode[64];
    std::int32_t rowno;
    std::int32_t sampleno;
    char mgsys[48];
    char thrumgsys[48];
    char resname[48];
    std::int32_t restype;
    std::int32_t acttype;
    std::int32_t reqtype;
    std::int32_t corrid;
    std::int32_t luwid;
    std::int32_t rc;
    std::int32_t reason;
    std::int32_t last;
    char cappl[2];
    char inattr[256];
    char outattr[256];
    char userid[64];
    char udesc_val[128];
    char padding0[2];
};
static_assert(sizeof(zyn_zynact_data_t) == 956);
static_assert(offsetof(zyn_zynact_data_t, originnode) == 0 &&
              sizeof(zyn_zynact_data_t::originnode) == 64);
static_assert(offsetof(zyn_zynact_data_t, rowno) == 64 && sizeof(zyn_zynact_data_t::rowno) == 4);
static_assert(offsetof(zyn_zynact_data_t, sampleno) == 68 &&
              sizeof(zyn_zynact_data_t::sampleno) == 4);
static_assert(offsetof(zyn_zynact_data_t, mgsys) == 72 && sizeof(zyn_zynact_data_t::mgsys) == 48);
static_assert(offsetof(zyn_zynact_data_t, thrumgsys) == 120 &&
              sizeof(zyn_zynact_data_t::thrumgsys) == 48);
static_assert(offsetof(zyn_zynact_data_t, resname) == 168 &&
              sizeof(zyn_zynact_data_t::resname) == 48);
static_assert(offsetof(zyn_zynact_data_t, restype) == 216 &&
              sizeof(zyn_zynact_data_t::restype) == 4);
static_assert(offsetof(zyn_zynact_data_t, acttype) == 220 &&
              sizeof(zyn_zynact_data_t::acttype) == 4);
static_assert(offsetof(zyn_zynact_data_t, reqtype) == 224 &&
              sizeof(zyn_zynact_data_t::reqtype) == 4);
static_assert(offsetof(zyn_zynact_data_t, corrid) == 228 && sizeof(zyn_zynact_data_t::corrid) == 4);
static_assert(offsetof(zyn_zynact_data_t, luwid) == 232 && sizeof(zyn_zynact_data_t::luwid) == 4);
static_assert(offsetof(zyn_zynact_data_t, rc) == 236 && sizeof(zyn_zynact_data_t::rc) == 4);
static_assert(offsetof(zyn_zynact_data_t, reason) == 240 && sizeof(zyn_zynact_data_t::reason) == 4);
static_assert(offsetof(zyn_zynact_data_t, last) == 244 && sizeof(zyn_zynact_data_t::last) == 4);
static_assert(offsetof(zyn_zynact_data_t, cappl) == 248 && sizeof(zyn_zynact_data_t::cappl) == 2);
static_assert(offsetof(zyn_zynact_data_t, inattr) == 250 &&
              sizeof(zyn_zynact_data_t::inattr) == 256);
static_assert(offsetof(zyn_zynact_data_t, outattr) == 506 &&
              sizeof(zyn_zynact_data_t::outattr) == 256);
static_assert(offsetof(zyn_zynact_data_t, userid) == 762 &&
              sizeof(zyn_zynact_data_t::userid) == 64);
static_assert(offsetof(zyn_zynact_data_t, udesc_val) == 826 &&
              sizeof(zyn_zynact_data_t::udesc_val) == 128);

class zyn_zynact_manager : public TableManager, public CMMemoryManager {
  public:
    zyn_zynact_manager(char const* applicationName, char const* tableName,
                       CMAgentApplication* application);
    ~zyn_zynact_manager() override;
    gjovt* CreateCtira(RequestDetail* detail, ContextInfo* context) override;

    // Push rows to every open request of the table; nothing in the agent calls them.
    static int EventArrived(zyn_zynact_data_t* rows, int count);
    int AddDataToEvent(zyn_zynact_data_t* rows, int count);

  private:
    CMAgentApplication* m_application;
};

class zyn_zynact_base : public gjovt, public CMMemoryManager {
  public:
    static constexpr int kRowSize = 956;
    static constexpr int kAllocationDefault = 10;
    static constexpr int kColumns = 19;

    zyn_zynact_base(RequestDetail* detail, ContextInfo* context, TableManager* manager);
    ~zyn_zynact_base() override;

    void PrintSelf() override;
    int NumColumns() override;
    int GetColumnInfo(ColumnInfo* info, int index) override;
    int ColumnIsException(char* row, char* column, _IntfOper op, char* value) override;
    // Hands rows to the framework: each row that meets the request's conditions is
    // inserted, up to the first failed insertion, whose result is returned (else 0).
    virtual int AddData(zyn_zynact_data_t* rows, int count);

    int CheckDataIndex(int index);
    zyn_zynact_data_t* GetRow(int index);
    int IsRowException(zyn_zynact_data_t* row);
    // Column of row i (null or 0 for a row the instance does not hold).
    char* _get_value_originnode(int i);
    std::int32_t _get_value_rowno(int i);
    std::int32_t _get_value_sampleno(int i);
    char* _get_value_mgsys(int i);
    char* _get_value_thrumgsys(int i);
    char* _get_value_resname(int i);
    std::int32_t _get_value_restype(int i);
    std::int32_t _get_value_acttype(int i);
    std::int32_t _get_value_reqtype(int i);
    std::int32_t _get_value_corrid(int i);
    std::int32_t _get_value_luwid(int i);
    std::int32_t _get_value_rc(int i);
    std::int32_t _get_value_reason(int i);
    std::int32_t _get_value_last(int i);
    char* _get_value_cappl(int i);
    char* _get_value_inattr(int i);
    char* _get_value_outattr(int i);
    char* _get_value_userid(int i);
    char* _get_value_udesc_val(int i);
};

class zyn_zynact_agent : public zyn_zynact_base {
  public:
    zyn_zynact_agent(RequestDetail* detail, ContextInfo* context, TableManager* manager,
                     CMAgentApplication* application);
    ~zyn_zynact_agent() override;
    void TakeSample() override;
    void TakeSampleConstructor();
    void TakeSampleDestructor();

  private:
    CMAgentApplication* m_application;
};
