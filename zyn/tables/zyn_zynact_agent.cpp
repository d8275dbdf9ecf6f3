/*
 * Each sample of the resource-action table is traced, then handed whole to
 * ZynPagingSample::action, which works on the instance itself, its application and its trace
 * block.
 */
#include "CMInternalTraceScope.h"
#include "ZynPagingSample.h"
#include "ZynTrace.h"
#include "zyn_zynact.h"
#include "zyn_zynsample.h"
#include "zyn_zyntable.h"

ZYN_TRACE_UNIT("ZYN10AGT");

// Submits and fetches of the table, paged by ZynFetchPager.
void zyn_zynact_agent::TakeSample() {
    ZYN_TRACE_FN("zyn_zynact_agent::TakeSample");
    ZYN_INTERNAL_TRACE("zyn10AGT", "zyn_zynact_agent::TakeSample",
                       CMConfigEnvironment::kTracePublic);
    ZynPagingSample::action(*this, m_application, zynTraceBlock_);
}
