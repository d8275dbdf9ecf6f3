// The three paging tables for the tests: the real row layouts and column descriptions,
// with a sample routine that reads the filters, fills the row, and hands submits and
// fetches to ZynFetchPager over the test's host inside a recovery frame (a raise ends the
// sample with one row of RC 445 and the exception's code in REASON).
#pragma once

#include "PagingFakes.h"
#include "ZynFetchPager.h"

class CMAgentApplication;

namespace paging_test {

// The host and limits the tables' samples use; set before the framework starts. With an
// application, each sample pages through a ZynAgentPagingHost over it.
void useHost(ZynPagingHost* host, ZynPagingLimits limits = {});
void useApplication(CMAgentApplication* application, ZynPagingLimits limits = {});
// The framework's agent loader: registers TPXGRCAC, TPXURCAC and TPXACT.
int loadTables();

}  // namespace paging_test
