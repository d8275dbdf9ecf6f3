/*
 * Turns one sample of the table into one command and one result row. The request's filter values
 * are pulled into strings, copied into a row on the stack and used to build the command. The frame
 * runs the command step, and the finished row leaves through frame.send(), with AddData as the
 * frame's route to the framework.
 */
#include <memory>

#include "CMAgentApplication.h"
#include "CMAgentCommandRequest.h"
#include "CMInternalTraceScope.h"
#include "ZynTrace.h"
#include "zyn_zynsample.h"
#include "zyn_zynsrca.h"
#include "zyn_zyntable.h"

ZYN_TRACE_UNIT("ZYN03AGT");

void zyn_zynsrca_agent::TakeSample() {
    ZYN_TRACE_FN("zyn_zynsrca_agent::TakeSample");
    ZYN_INTERNAL_TRACE("ZYN03AGT", "zyn_zynsrca_agent::TakeSample",
                       CMConfigEnvironment::kTracePublic);
    zyn_zynsrca_data_t row;
    ZynSampleFrame frame(
        *this, m_application, zynTraceBlock_, "ZYN03AGT", "zyn_zynsrca_agent::TakeSample",
        "ZYNSRCA", reinterpret_cast<char*>(&row), kRowSize,
        [this](char* r) { return AddData(reinterpret_cast<zyn_zynsrca_data_t*>(r), 1); });
    RWCString originNode, system, through, application, commandType, attributes;
    _ZYNFilterTableDef const filters[] = {
        {&originNode, "ORIGINNODE"}, {&system, "MGSYS"},        {&through, "THRUMGSYS"},
        {&application, "CAPPL"},     {&commandType, "CMDTYPE"}, {&attributes, "ATTRBLOB"},
    };
    frame.extract(filters, static_cast<int>(sizeof filters / sizeof filters[0]));
    zyn_table::putText(row.originnode, sizeof row.originnode,
                       {originNode.data(), originNode.length()});
    zyn_table::putText(row.mgsys, sizeof row.mgsys, {system.data(), system.length()});
    zyn_table::putText(row.thrumgsys, sizeof row.thrumgsys, {through.data(), through.length()});
    zyn_table::putText(row.cappl, sizeof row.cappl, {application.data(), application.length()});
    zyn_table::putText(row.attrblob, sizeof row.attrblob, {attributes.data(), attributes.length()});
    // Must be set before frame.run, because the lambda passes row.cmdtype on to the command.
    row.cmdtype = ZYNFilterInteger(commandType);

    frame.run(&row.rc, &row.reason, [&] {
        CMAttributeSet set(attributes.data(), 1);
        // The command gets the full filter strings, while the row's copies are cut to field width:
        // a 60-character MGSYS reaches the command whole but shows 48 characters in the row.
        std::unique_ptr<CMAgentCommandRequest> request(
            m_application->createSystemCommandRequest(system, through, row.cmdtype, set));
        if (request) {
            request->process();
            // The return and reason codes are read only after this wait.
            request->waitForRequestToFinish();
            row.rc = request->getReturnCode();
            row.reason = request->getReasonCode();
        }
        frame.send();
    });
}
