/*
 * One sample either lists the configured systems or checks one connection, depending on whether
 * the request filters on MGSYS. The filter values are first copied into a single row buffer; then
 * frame.run is given the lambda that starts an agent request, waits for it to finish, puts its
 * codes into the row and sends the row through the frame, whose callback is AddData.
 */
#include <memory>

#include "CMAgentApplication.h"
#include "CMAgentConnectRequest.h"
#include "CMAgentDiscoveryRequest.h"
#include "CMInternalTraceScope.h"
#include "RWCollectableString.h"
#include "ZynTrace.h"
#include "zyn_zynconn.h"
#include "zyn_zynsample.h"
#include "zyn_zyntable.h"

ZYN_TRACE_UNIT("ZYN06AGT");

void zyn_zynconn_agent::TakeSample() {
    ZYN_TRACE_FN("zyn_zynconn_agent::TakeSample");
    ZYN_INTERNAL_TRACE("ZYN06AGT", "zyn_zynconn_agent::TakeSample",
                       CMConfigEnvironment::kTracePublic);
    zyn_zynconn_data_t row;
    ZynSampleFrame frame(
        *this, m_application, zynTraceBlock_, "ZYN06AGT", "zyn_zynconn_agent::TakeSample",
        "ZYNCONN", reinterpret_cast<char*>(&row), kRowSize,
        [this](char* r) { return AddData(reinterpret_cast<zyn_zynconn_data_t*>(r), 1); });
    RWCString originNode, system, through, application;
    _ZYNFilterTableDef const filters[] = {
        {&originNode, "ORIGINNODE"},
        {&system, "MGSYS"},
        {&through, "THRUMGSYS"},
        {&application, "CAPPL"},
    };
    frame.extract(filters, static_cast<int>(sizeof filters / sizeof filters[0]));
    // The filter values go into the row before any request starts, so a row sent after a failure
    // still shows what was asked for.
    zyn_table::putText(row.originnode, sizeof row.originnode,
                       {originNode.data(), originNode.length()});
    zyn_table::putText(row.mgsys, sizeof row.mgsys, {system.data(), system.length()});
    zyn_table::putText(row.thrumgsys, sizeof row.thrumgsys, {through.data(), through.length()});
    zyn_table::putText(row.cappl, sizeof row.cappl, {application.data(), application.length()});

    frame.run(&row.rc, &row.reason, [&] {
        if (system.length() == 0) {
            std::unique_ptr<CMAgentDiscoveryRequest> request(
                m_application->createDiscoveryRequest());
            if (!request) return;
            request->process();
            request->waitForRequestToFinish();
            row.rc = request->getReturnCode();
            row.reason = request->getReasonCode();
            // A failed discovery gives one row that carries the codes and no system name.
            if (row.rc != 0) {
                frame.send();
                return;
            }
            // Rows of discovered systems carry the agent's own product code in place of the CAPPL
            // filter value; a null code becomes empty text.
            char const* product = m_application->getProductCode();
            zyn_table::putText(row.cappl, sizeof row.cappl, product != nullptr ? product : "");
            RWSlistCollectablesIterator names(request->getConfiguredSystemNames());
            // The loop rewrites only mgsys between sends, so three names give three rows with the
            // same codes, and an empty list sends nothing from here.
            while (RWCollectable* item = names()) {
                auto* name = dynamic_cast<RWCollectableString*>(item);
                if (name == nullptr) continue;
                zyn_table::putText(row.mgsys, sizeof row.mgsys, {name->data(), name->length()});
                frame.send();
            }
        } else {
            std::unique_ptr<CMAgentConnectRequest> request(
                m_application->createConnectionRequest(system));
            if (!request) return;
            request->process();
            request->waitForRequestToFinish();
            row.rc = request->getReturnCode();
            row.reason = request->getReasonCode();
            // The version is taken only on success, but the row is sent either way, so a failed
            // connection still reports its rc and reason.
            if (row.rc == 0) row.mgsysver = request->getVersion();
            frame.send();
        }
    });
}
