// The get-resource table (TPXGRCAC): submits of resource reads and the fetches of their results.
//
// zyn_zyngrcac_data_t is the table's fixed-width row (904 bytes, host byte order). The
// framework owns the manager once zyn_zyngrcac_init has registered it, and each agent
// instance from CreateCtira until the table request ends; both keep the application
// pointer without owning it. Framework threads sample an instance one at a time.
#pragma once

#include <cstddef>
#include <cstdint>

#include "CMMemoryManager.h"
#include "TableManager.h"
#include "gjovt.h"

class CMAgentApplication;

struct zyn_zyngrcac_data_t {
    char originnode[64];
    std::int32_t rowno;
    std::int32_t sampleno;
    char mgsys[48];
    char thrumgsys[48];
    char attrblob[512];
    std::int32_t reqtype;
    std::int32_t restype;
    std::int32_t corrid;
    std::int32_t luwid;
    std::int32_t rc;
    std::int32_t reason;
    char cappl[2];
    char padding0[2];
    std::int32_t last;
    char userid[64];
    char udesc_val[128];
};
static_assert(sizeof(zyn_zyngrcac_data_t) == 904);
static_assert(offsetof(zyn_zyngrcac_data_t, originnode) == 0 &&
              sizeof(zyn_zyngrcac_data_t::originnode) == 64);
static_assert(offsetof(zyn_zyngrcac_data_t, rowno) == 64 &&
              sizeof(zyn_zyngrcac_data_t::rowno) == 4);
static_assert(offsetof(zyn_zyngrcac_data_t, sampleno) == 68 &&
              sizeof(zyn_zyngrcac_data_t::sampleno) == 4);
static_assert(offsetof(zyn_zyngrcac_data_t, mgsys) == 72 &&
              sizeof(zyn_zyngrcac_data_t::mgsys) == 48);
static_assert(offsetof(zyn_zyngrcac_data_t, thrumgsys) == 120 &&
              sizeof(zyn_zyngrcac_data_t::thrumgsys) == 48);
static_assert(offsetof(zyn_zyngrcac_data_t, attrblob) == 168 &&
              sizeof(zyn_zyngrcac_data_t::attrblob) == 512);
static_assert(offsetof(zyn_zyngrcac_data_t, reqtype) == 680 &&
              sizeof(zyn_zyngrcac_data_t::reqtype) == 4);
static_assert(offsetof(zyn_zyngrcac_data_t, restype) == 684 &&
              sizeof(zyn_zyngrcac_data_t::restype) == 4);
static_assert(offsetof(zyn_zyngrcac_data_t, corrid) == 688 &&
              sizeof(zyn_zyngrcac_data_t::corrid) == 4);
static_assert(offsetof(zyn_zyngrcac_data_t, luwid) == 692 &&
              sizeof(zyn_zyngrcac_data_t::luwid) == 4);
static_assert(offsetof(zyn_zyngrcac_data_t, rc) == 696 && sizeof(zyn_zyngrcac_data_t::rc) == 4);
static_assert(offsetof(zyn_zyngrcac_data_t, reason) == 700 &&
              sizeof(zyn_zyngrcac_data_t::reason) == 4);
static_assert(offsetof(zyn_zyngrcac_data_t, cappl) == 704 &&
              sizeof(zyn_zyngrcac_data_t::cappl) == 2);
static_assert(offsetof(zyn_zyngrcac_data_t, last) == 708 && sizeof(zyn_zyngrcac_data_t::last) == 4);
static_assert(offsetof(zyn_zyngrcac_data_t, userid) == 712 &&
              sizeof(zyn_zyngrcac_data_t::userid) == 64);
static_assert(offsetof(zyn_zyngrcac_data_t, udesc_val) == 776 &&
              sizeof(zyn_zyngrcac_data_t::udesc_val) == 128);

class zyn_zyngrcac_manager : public TableManager, public CMMemoryManager {
  public:
    zyn_zyngrcac_manager(char const* applicationName, char const* tableName,
                         CMAgentApplication* application);
    ~zyn_zyngrcac_manager() override;
    gjovt* CreateCtira(RequestDetail* detail, ContextInfo* context) override;

    // Push rows to every open request of the table; nothing in the agent calls them.
    static int EventArrived(zyn_zyngrcac_data_t* rows, int count);
    int AddDataToEvent(zyn_zyngrcac_data_t* rows, int count);

  private:
    CMAgentApplication* m_application;
};

class zyn_zyngrcac_base : public gjovt, public CMMemoryManager {
  public:
    static constexpr int kRowSize = 904;
    static constexpr int kAllocationDefault = 10;
    static constexpr int kColumns = 16;

    zyn_zyngrcac_base(RequestDetail* detail, ContextInfo* context, TableManager* manager);
    ~zyn_zyngrcac_base() override;

    void PrintSelf() override;
    int NumColumns() override;
    int GetColumnInfo(ColumnInfo* info, int index) override;
    int ColumnIsException(char* row, char* column, _IntfOper op, char* value) override;
    // Hands rows to the framework: each row that meets the request's conditions is
    // inserted, up to the first failed insertion, whose result is returned (else 0).
    virtual int AddData(zyn_zyngrcac_data_t* rows, int count);

    int CheckDataIndex(int index);
    zyn_zyngrcac_data_t* GetRow(int index);
    int IsRowException(zyn_zyngrcac_data_t* row);
    // Column of row i (null or 0 for a row the instance does not hold).
    char* _get_value_originnode(int i);
    std::int32_t _get_value_rowno(int i);
    std::int32_t _get_value_sampleno(int i);
    char* _get_value_mgsys(int i);
    char* _get_value_thrumgsys(int i);
    char* _get_value_attrblob(int i);
    std::int32_t _get_value_reqtype(int i);
    std::int32_t _get_value_restype(int i);
    std::int32_t _get_value_corrid(int i);
    std::int32_t _get_value_luwid(int i);
    std::int32_t _get_value_rc(int i);
    std::int32_t _get_value_reason(int i);
    char* _get_value_cappl(int i);
    std::int32_t _get_value_last(int i);
    char* _get_value_userid(int i);
    char* _get_value_udesc_val(int i);
};

class zyn_zyngrcac_agent : public zyn_zyngrcac_base {
  public:
    zyn_zyngrcac_agent(RequestDetail* detail, ContextInfo* context, TableManager* manager,
                       CMAgentApplication* application);
    ~zyn_zyngrcac_agent() override;
    void TakeSample() override;
    void TakeSampleConstructor();
    void TakeSampleDestructor();

  private:
    CMAgentApplication* m_application;
};
