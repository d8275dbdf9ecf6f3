// The properties table (TPXPRCA): one row per attribute set of a properties request.
//
// zyn_zynprca_data_t is the table's fixed-width row (1236 bytes, host byte order). The
// framework owns the manager once zyn_zynprca_init has registered it, and each agent
// instance from CreateCtira until the table request ends; both keep the application
// pointer without owning it. Framework threads sample an instance one at a time.
#pragma once

#include <cstddef>
#include <cstdint>

#include "CMMemoryManager.h"
#include "TableManager.h"
#include "gjovt.h"

class CMAgentApplication;

struct zyn_zynprca_data_t {
    char originnode[64];
    std::int32_t rowno;
    std::int32_t sampleno;
    std::int32_t reqtype;
    std::int32_t rc;
    std::int32_t reason;
    char attrblob[1024];
    char udesc_val[128];
};
static_assert(sizeof(zyn_zynprca_data_t) == 1236);
static_assert(offsetof(zyn_zynprca_data_t, originnode) == 0 &&
              sizeof(zyn_zynprca_data_t::originnode) == 64);
static_assert(offsetof(zyn_zynprca_data_t, rowno) == 64 && sizeof(zyn_zynprca_data_t::rowno) == 4);
static_assert(offsetof(zyn_zynprca_data_t, sampleno) == 68 &&
              sizeof(zyn_zynprca_data_t::sampleno) == 4);
static_assert(offsetof(zyn_zynprca_data_t, reqtype) == 72 &&
              sizeof(zyn_zynprca_data_t::reqtype) == 4);
static_assert(offsetof(zyn_zynprca_data_t, rc) == 76 && sizeof(zyn_zynprca_data_t::rc) == 4);
static_assert(offsetof(zyn_zynprca_data_t, reason) == 80 &&
              sizeof(zyn_zynprca_data_t::reason) == 4);
static_assert(offsetof(zyn_zynprca_data_t, attrblob) == 84 &&
              sizeof(zyn_zynprca_data_t::attrblob) == 1024);
static_assert(offsetof(zyn_zynprca_data_t, udesc_val) == 1108 &&
              sizeof(zyn_zynprca_data_t::udesc_val) == 128);

class zyn_zynprca_manager : public TableManager, public CMMemoryManager {
  public:
    zyn_zynprca_manager(char const* applicationName, char const* tableName,
                        CMAgentApplication* application);
    ~zyn_zynprca_manager() override;
    gjovt* CreateCtira(RequestDetail* detail, ContextInfo* context) override;

    // Push rows to every open request of the table; nothing in the agent calls them.
    static int EventArrived(zyn_zynprca_data_t* rows, int count);
    int AddDataToEvent(zyn_zynprca_data_t* rows, int count);

  private:
    CMAgentApplication* m_application;
};

class zyn_zynprca_base : public gjovt, public CMMemoryManager {
  public:
    static constexpr int kRowSize = 1236;
    static constexpr int kAllocationDefault = 6;
    static constexpr int kColumns = 8;

    zyn_zynprca_base(RequestDetail* detail, ContextInfo* context, TableManager* manager);
    ~zyn_zynprca_base() override;

    void PrintSelf() override;
    int NumColumns() override;
    int GetColumnInfo(ColumnInfo* info, int index) override;
    int ColumnIsException(char* row, char* column, _IntfOper op, char* value) override;
    // Hands rows to the framework: each row that meets the request's conditions is
    // inserted, up to the first failed insertion, whose result is returned (else 0).
    virtual int AddData(zyn_zynprca_data_t* rows, int count);

    int CheckDataIndex(int index);
    zyn_zynprca_data_t* GetRow(int index);
    int IsRowException(zyn_zynprca_data_t* row);
    // Column of row i (null or 0 for a row the instance does not hold).
    char* _get_value_originnode(int i);
    std::int32_t _get_value_rowno(int i);
    std::int32_t _get_value_sampleno(int i);
    std::int32_t _get_value_reqtype(int i);
    std::int32_t _get_value_rc(int i);
    std::int32_t _get_value_reason(int i);
    char* _get_value_attrblob(int i);
    char* _get_value_udesc_val(int i);
};

class zyn_zynprca_agent : public zyn_zynprca_base {
  public:
    zyn_zynprca_agent(RequestDetail* detail, ContextInfo* context, TableManager* manager,
                      CMAgentApplication* application);
    ~zyn_zynprca_agent() override;
    void TakeSample() override;
    void TakeSampleConstructor();
    void TakeSampleDestructor();

  private:
    CMAgentApplication* m_application;
};
