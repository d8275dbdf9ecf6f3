/*
 * Takes a sample of the get-resource table by handing the instance, its application pointer and
 * the unit's trace block to ZynPagingSample::get.
 */
#include "CMInternalTraceScope.h"
#include "ZynPagingSample.h"
#include "ZynTrace.h"
#include "zyn_zyngrcac.h"
#include "zyn_zynsample.h"
#include "zyn_zyntable.h"

ZYN_TRACE_UNIT("ZYN08AGT");

// Submits and fetches of the table, paged by ZynFetchPager.
void zyn_zyngrcac_agent::TakeSample() {
    ZYN_TRACE_FN("zyn_zyngrcac_agent::TakeSample");
    ZYN_INTERNAL_TRACE("ZYN08AGT", "zyn_zyngrcac_agent::TakeSample",
                       CMConfigEnvironment::kTracePublic);
    ZynPagingSample::get(*this, m_application, zynTraceBlock_);
}
