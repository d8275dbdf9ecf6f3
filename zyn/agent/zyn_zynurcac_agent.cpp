/*
 * Fills one ZYNURCAC row from the request's own filters: their values are read into strings,
 * copied or converted into the row's columns, and the row is sent from within frame.run.
 */
#include "CMInternalTraceScope.h"
#include "ZynTrace.h"
#include "zyn_zynsample.h"
#include "zyn_zyntable.h"
#include "zyn_zynurcac.h"

ZYN_TRACE_UNIT("ZYN09AGT");

// Submits and fetches are not served by this table yet: every sample answers one row with
// RC ZYN_RC_NOT_SERVED, carrying the request's identifying columns.
void zyn_zynurcac_agent::TakeSample() {
    ZYN_TRACE_FN("zyn_zynurcac_agent::TakeSample");
    ZYN_INTERNAL_TRACE("zyn09AGT", "zyn_zynurcac_agent::TakeSample",
                       CMConfigEnvironment::kTracePublic);
    zyn_zynurcac_data_t row;
    // The frame is given the address of row, so row is declared first and is destroyed after the
    // frame.
    ZynSampleFrame frame(
        *this, m_application, zynTraceBlock_, "zyn09AGT", "zyn_zynurcac_agent::TakeSample",
        "ZYNURCAC", reinterpret_cast<char*>(&row), kRowSize,
        [this](char* r) { return AddData(reinterpret_cast<zyn_zynurcac_data_t*>(r), 1); });
    RWCString originNode, system, through, application, kind, unitOfWork, correlator, user;
    _ZYNFilterTableDef const filters[] = {
        {&originNode, "ORIGINNODE"}, {&system, "MGSYS"}, {&through, "THRUMGSYS"},
        {&application, "CAPPL"},     {&kind, "REQTYPE"}, {&unitOfWork, "LUWID"},
        {&correlator, "CORRID"},     {&user, "USERID"},
    };
    // Must come before the copies below, which take their text from these strings. The count is
    // worked out from the array, so an added entry is picked up.
    frame.extract(filters, static_cast<int>(sizeof filters / sizeof filters[0]));
    zyn_table::putText(row.originnode, sizeof row.originnode,
                       {originNode.data(), originNode.length()});
    zyn_table::putText(row.mgsys, sizeof row.mgsys, {system.data(), system.length()});
    zyn_table::putText(row.thrumgsys, sizeof row.thrumgsys, {through.data(), through.length()});
    zyn_table::putText(row.cappl, sizeof row.cappl, {application.data(), application.length()});
    zyn_table::putText(row.userid, sizeof row.userid, {user.data(), user.length()});
    // The request type and both ids are numeric columns, so their filter text is converted instead
    // of copied.
    row.reqtype = ZYNFilterInteger(kind);
    row.luwid = ZYNFilterInteger(unitOfWork);
    row.corrid = ZYNFilterInteger(correlator);
    frame.run(&row.rc, &row.reason, [&] {
        row.rc = ZYN_RC_NOT_SERVED;
        frame.send();
    });
}
