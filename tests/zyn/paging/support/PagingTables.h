// The three paging tables for the tests: the agent classes of the tables with their sample
// routine (ZynPagingSample) over the test's host, registered under the
// tables' names. A raise in a sample ends it with one row of RC 445 (the common frame).
#pragma once

#include "PagingFakes.h"
#include "ZynFetchPager.h"

namespace paging_test {

// The host and limits the tables' samples use; set before the framework starts.
void useHost(ZynPagingHost* host, ZynPagingLimits limits = {});
// The framework's agent loader: registers TPXGRCAC, TPXURCAC and TPXACT.
int loadTables();

}  // namespace paging_test
