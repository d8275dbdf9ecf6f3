/*
 * Connects three table agents to the paging sample code for the tests. When a table needs an
 * agent, its Manager creates one, and the agent's TakeSample passes itself, its trace block and
 * the shared host and limits on to ZynPagingSample. The host pointer starts as null, so useHost
 * has to run before a sample is taken.
 */
#include "PagingTables.h"

#include "RemoteManager.h"
#include "TableManager.h"
#include "ZynPagingSample.h"
#include "ZynTrace.h"
#include "zyn_zynact.h"
#include "zyn_zyngrcac.h"
#include "zyn_zynurcac.h"

ZYN_TRACE_UNIT("PAGTEST");

namespace paging_test {

namespace {

ZynPagingHost* g_host = nullptr;
ZynPagingLimits g_limits;

class GetAgent : public zyn_zyngrcac_agent {
  public:
    GetAgent(RequestDetail* d, ContextInfo* c, TableManager* m)
        : zyn_zyngrcac_agent(d, c, m, nullptr) {}
    void TakeSample() override {
        ZynPagingSample::get(*this, nullptr, zynTraceBlock_, g_host, g_limits);
    }
};

class UpdateAgent : public zyn_zynurcac_agent {
  public:
    UpdateAgent(RequestDetail* d, ContextInfo* c, TableManager* m)
        : zyn_zynurcac_agent(d, c, m, nullptr) {}
    void TakeSample() override {
        ZynPagingSample::update(*this, nullptr, zynTraceBlock_, g_host, g_limits);
    }
};

class ActionAgent : public zyn_zynact_agent {
  public:
    ActionAgent(RequestDetail* d, ContextInfo* c, TableManager* m)
        : zyn_zynact_agent(d, c, m, nullptr) {}
    void TakeSample() override {
        ZynPagingSample::action(*this, nullptr, zynTraceBlock_, g_host, g_limits);
    }
};

// The agent class is the template parameter, so one manager serves the three tables; it passes
// itself to the agent as its table manager.
template <class Agent>
class Manager : public TableManager {
  public:
    using TableManager::TableManager;
    gjovt* CreateCtira(RequestDetail* detail, ContextInfo* context) override {
        return new Agent(detail, context, this);
    }
};

}  // namespace

void useHost(ZynPagingHost* host, ZynPagingLimits limits) {
    // Keeps the bare pointer, so the host must outlive the samples.
    g_host = host;
    g_limits = limits;
}

int loadTables() {
    RemoteManager::RegisterClass(new Manager<GetAgent>("zyn", "TPXGRCAC"));
    RemoteManager::RegisterClass(new Manager<UpdateAgent>("zyn", "TPXURCAC"));
    RemoteManager::RegisterClass(new Manager<ActionAgent>("zyn", "TPXACT"));
    return 0;
}

}  // namespace paging_test
