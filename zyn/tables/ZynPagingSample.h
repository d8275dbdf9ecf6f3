// ZynPagingSample: the sample routines of the get-resource (TPXGRCAC), update-resource
// (TPXURCAC) and resource-action (TPXACT) tables. Each takes its table's filters inside the
// common sample frame (ZynSampleFrame), fills the row, and hands a submit (REQTYPE 1) or a
// fetch (REQTYPE 3) to ZynFetchPager; any other REQTYPE sends no row.
//
// Called from the tables' TakeSample on a framework thread, with the agent, the
// application it was made with and the routine's trace entry block. The pager works over
// the application (ZynAgentPagingHost), or over the host given (tests), with the limits
// given. Nothing is kept between samples.
#pragma once

#include "VOK1.h"
#include "ZynFetchPager.h"

class CMAgentApplication;
class zyn_zyngrcac_agent;
class zyn_zynurcac_agent;
class zyn_zynact_agent;

class ZynPagingSample {
  public:
    static void get(zyn_zyngrcac_agent& agent, CMAgentApplication* application,
                    VOK1_EntryBlock& block, ZynPagingHost* host = nullptr,
                    ZynPagingLimits limits = {});
    static void update(zyn_zynurcac_agent& agent, CMAgentApplication* application,
                       VOK1_EntryBlock& block, ZynPagingHost* host = nullptr,
                       ZynPagingLimits limits = {});
    static void action(zyn_zynact_agent& agent, CMAgentApplication* application,
                       VOK1_EntryBlock& block, ZynPagingHost* host = nullptr,
                       ZynPagingLimits limits = {});
};
