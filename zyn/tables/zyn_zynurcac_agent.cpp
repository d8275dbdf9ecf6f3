/*
 * Samples by handing the instance, its application pointer and this unit's trace block to the
 * shared paging code; the method itself touches no row.
 */
#include "CMInternalTraceScope.h"
#include "ZynPagingSample.h"
#include "ZynTrace.h"
#include "zyn_zynsample.h"
#include "zyn_zyntable.h"
#include "zyn_zynurcac.h"

ZYN_TRACE_UNIT("ZYN09AGT");

// Submits and fetches of the table, paged by ZynFetchPager.
void zyn_zynurcac_agent::TakeSample() {
    ZYN_TRACE_FN("zyn_zynurcac_agent::TakeSample");
    ZYN_INTERNAL_TRACE("zyn09AGT", "zyn_zynurcac_agent::TakeSample",
                       CMConfigEnvironment::kTracePublic);
    ZynPagingSample::update(*this, m_application, zynTraceBlock_);
}
