/*
 * Passes the queue manager names that CMZVTasks finds through a mask list built from
 * g_queueManagers, appends those that match to the request's configured system names and completes
 * the request.
 */
#include "CMAgentZVDiscoveryRequest.h"

#include "CMCollectableString.h"
#include "CMZVTasks.h"
#include "RWCString.h"
#include "TpxConfigFile.h"
#include "ZYN_Mask.h"
#include "ZynTrace.h"

ZYN_TRACE_UNIT("TPXCADIS");

CMAgentZVDiscoveryRequest::CMAgentZVDiscoveryRequest(CMAgentApplication* app)
    : CMAgentDiscoveryRequest(app) {}

CMAgentZVDiscoveryRequest::~CMAgentZVDiscoveryRequest() = default;

void CMAgentZVDiscoveryRequest::process() {
    ZYN_TRACE_FN("CMAgentZVDiscoveryRequest::process");
    CMZVTasks tasks;
    RWSlistCollectables& found = tasks.getQmgrNames();

    int masks = static_cast<int>(g_queueManagers.entries());
    ZYN_TRACE_PRINTF("The entries of monitoring scope is %d", masks);
    ZYN_MaskList scope;
    if (masks > 0) {
        RWCString text;
        for (int i = 0; i < masks; ++i) {
            // Each mask is followed by a comma, the last one too: the masks A* and B* give the
            // text A*,B*, for the set-up.
            text += static_cast<CMCollectableString*>(g_queueManagers.at(i))->data();
            text += ",";
        }
        scope.setup(text.data());
    }

    RWSlistCollectablesIterator next(found);
    while (RWCollectable* item = next()) {
        const char* name = static_cast<CMCollectableString*>(item)->data();
        // Without masks the list was not set up, so it is not asked and the name passes.
        if (masks > 0 && scope.isAuthorized(name) == 0) continue;
        // The names found are reached through tasks, which ends with this method, so the request
        // gets its own copies.
        getConfiguredSystemNames().append(new CMCollectableString(name));
    }
    setRequestComplete();
}
