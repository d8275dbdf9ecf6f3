/*
 * Answers one sample of the properties table: it reads the origin node and request type from the
 * filters, runs a properties request to its end and sends a row for each attribute set. A single
 * row buffer serves the whole sample, so the columns filled before the loop repeat in every row
 * while attrblob is rewritten before each send.
 */
#include <cstring>
#include <memory>
#include <vector>

#include "CMAgentApplication.h"
#include "CMAgentPropertiesRequest.h"
#include "CMInternalTraceScope.h"
#include "ZynTrace.h"
#include "zyn_zynprca.h"
#include "zyn_zynsample.h"
#include "zyn_zyntable.h"

ZYN_TRACE_UNIT("ZYN07AGT");

void zyn_zynprca_agent::TakeSample() {
    ZYN_TRACE_FN("zyn_zynprca_agent::TakeSample");
    ZYN_INTERNAL_TRACE("zyn07AGT", "zyn_zynprca_agent::TakeSample",
                       CMConfigEnvironment::kTracePublic);
    zyn_zynprca_data_t row;
    // The frame's constructor zeroes the row, so columns may be filled only after this point.
    ZynSampleFrame frame(
        *this, m_application, zynTraceBlock_, "zyn07AGT", "zyn_zynprca_agent::TakeSample",
        "ZYNPRCA", reinterpret_cast<char*>(&row), kRowSize,
        [this](char* r) { return AddData(reinterpret_cast<zyn_zynprca_data_t*>(r), 1); });
    RWCString originNode, kind;
    _ZYNFilterTableDef const filters[] = {{&originNode, "ORIGINNODE"}, {&kind, "REQTYPE"}};
    frame.extract(filters, static_cast<int>(sizeof filters / sizeof filters[0]));
    zyn_table::putText(row.originnode, sizeof row.originnode,
                       {originNode.data(), originNode.length()});
    // Without a REQTYPE record the string stays empty and the type becomes 0.
    row.reqtype = ZYNFilterInteger(kind);

    frame.run(&row.rc, &row.reason, [&] {
        std::unique_ptr<CMAgentPropertiesRequest> request(
            m_application->createPropertiesRequest(row.reqtype));
        if (!request) return;
        request->process();
        request->waitForRequestToFinish();
        row.rc = request->getReturnCode();
        row.reason = request->getReasonCode();
        int sent = 0;
        RWSlistCollectablesIterator sets(request->getAttributeSets());
        while (RWCollectable* item = sets()) {
            auto* set = dynamic_cast<CMAttributeSet*>(item);
            // Items of another class are skipped and do not count as sent.
            if (set == nullptr) continue;
            int size = set->getCharAttributeSize();
            // The spare byte keeps the buffer non-empty and ends the text: size 10 gives 11 zero
            // bytes, and size 0 or less gives one.
            std::vector<char> text(static_cast<std::size_t>(size > 0 ? size : 0) + 1, '\0');
            set->getCharAttribute(text.data(), static_cast<int>(text.size()));
            std::size_t length = ::strnlen(text.data(), text.size());
            zyn_table::putText(row.attrblob, sizeof row.attrblob, {text.data(), length});
            frame.send();
            ++sent;
        }
        // A failed request with nothing to show still gets an answer.
        if (sent == 0 && row.rc != 0) frame.send();
    });
}
