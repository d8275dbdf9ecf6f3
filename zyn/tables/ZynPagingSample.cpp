/*
 * Turns one sample of a request table into a submit or a fetch of ZynFetchPager. The routines
 * share one path: the filter values are extracted into strings, echoed into a single local row,
 * and numbers are converted. A ZynPagingRow then gives the pager pointers into that row together
 * with a callback that sends it. Filters must be extracted before the row is filled, and the row
 * filled before the pager runs, because the request type and unit of work are read back from the
 * row. The strings stay unchanged while the pager writes columns, so submit texts are taken from
 * them.
 */
#include "ZynPagingSample.h"

#include <string>

#include "OvtConfig.h"
#include "RWCString.h"
#include "ZynAgentPagingHost.h"
#include "zyn_zynact.h"
#include "zyn_zyngrcac.h"
#include "zyn_zynsample.h"
#include "zyn_zyntable.h"
#include "zyn_zynurcac.h"

namespace {

// Copies by length rather than up to a NUL, so bytes after an embedded NUL are kept.
std::string text(const RWCString& value) {
    return std::string(value.data(), value.length());
}

template <std::size_t N>
void put(char (&field)[N], const RWCString& value) {
    // N is deduced from the array itself, so the width passed on always matches the field. A
    // pointer argument would not compile, which rules out passing a pointer's size by mistake.
    zyn_table::putText(field, N, {value.data(), value.length()});
}

// Asks once per sample whether the management server is internationalized.
bool internationalized(VOK1_EntryBlock& block) {
    // The callers keep this answer in a local and use it for the whole sample, so the choice of
    // filters and the paging of descriptions cannot disagree within one request.
    const int answer = OVT_IsInternationalizedVDR();
    if ((VOK1_Sync(&block) & VOK1_TABLE) != 0)
        VOK1_Printf(&block, __LINE__, "The IsInternationalizedVDR is %d", answer);
    return answer != 0;
}

// Runs work with a pager over the given host, or over the application.
template <class Work>
void withPager(CMAgentApplication* application, ZynPagingHost* host, ZynPagingLimits limits,
               Work work) {
    // A given host takes precedence over the application. With neither, work is not called, so the
    // pager sends no row.
    if (host != nullptr) {
        ZynFetchPager pager(*host, limits);
        work(pager);
    } else if (application != nullptr) {
        // The pager keeps a reference to its host, so the host is declared first and thus
        // destroyed last. Both live just for this call.
        ZynAgentPagingHost agentHost(*application);
        ZynFetchPager pager(agentHost, limits);
        work(pager);
    }
}

}  // namespace

// A submit here carries only the resource list and the user; the resource name, type and
// correlator of the item keep their defaults, since the host makes one element for each resource
// named in the list.
void ZynPagingSample::get(zyn_zyngrcac_agent& agent, CMAgentApplication* application,
                          VOK1_EntryBlock& block, ZynPagingHost* host, ZynPagingLimits limits) {
    const bool intl = internationalized(block);
    zyn_zyngrcac_data_t row;
    ZynSampleFrame frame(
        agent, application, block, "ZYN08AGT", "zyn_zyngrcac_agent::TakeSample", "ZYNGRCAC",
        reinterpret_cast<char*>(&row), zyn_zyngrcac_base::kRowSize,
        [&agent](char* r) { return agent.AddData(reinterpret_cast<zyn_zyngrcac_data_t*>(r), 1); });
    RWCString originNode, system, through, cappl, reqtype, luwid, attributes, user;
    _ZYNFilterTableDef const filters[] = {
        {&originNode, "ORIGINNODE"}, {&system, "MGSYS"},    {&through, "THRUMGSYS"},
        {&cappl, "CAPPL"},           {&reqtype, "REQTYPE"}, {&luwid, "LUWID"},
        {&attributes, "ATTRBLOB"},   {&user, "USERID"},
    };
    frame.extract(filters, static_cast<int>(sizeof filters / sizeof filters[0]));
    // The request's values are echoed into the row. The pager changes only the columns it was
    // given pointers to, so columns such as the node and system names stay the same in each row of
    // a fetch.
    put(row.originnode, originNode);
    put(row.mgsys, system);
    put(row.thrumgsys, through);
    put(row.attrblob, attributes);
    put(row.cappl, cappl);
    put(row.userid, user);
    row.reqtype = ZYNFilterInteger(reqtype);
    row.luwid = ZYNFilterInteger(luwid);
    // These pointers refer to the local row and the lambda to the local frame, so this object must
    // not be used after the routine returns. The width 512 has to match the ATTRBLOB column, as
    // the pager cuts its chunks by it.
    ZynPagingRow paging{row.attrblob, 512,       &row.rc,       &row.reason,          &row.corrid,
                        &row.restype, &row.last, row.udesc_val, [&] { frame.send(); }};
    frame.run(&row.rc, &row.reason, [&] {
        withPager(application, host, limits, [&](ZynFetchPager& pager) {
            if (row.reqtype == 1) {
                ZynSubmitItem item;
                // Taken from the filter string and not from row.attrblob, which is bounded by the
                // column width and is overwritten by result chunks.
                item.attributes = text(attributes);
                item.userId = text(user);
                pager.submitGet(paging, row.luwid, text(system), item);
            } else if (row.reqtype == 3) {
                pager.fetch(ZynPagingTable::Get, paging, row.luwid, text(system), intl);
            }
        });
    });
}

// Handles one row of an update item per sample. An item sent in three rows comes as three calls,
// with LAST 2 in the first two; the pager joins the pieces through partial items that the host
// keeps between samples.
void ZynPagingSample::update(zyn_zynurcac_agent& agent, CMAgentApplication* application,
                             VOK1_EntryBlock& block, ZynPagingHost* host, ZynPagingLimits limits) {
    const bool intl = internationalized(block);
    zyn_zynurcac_data_t row;
    ZynSampleFrame frame(
        agent, application, block, "zyn09AGT", "zyn_zynurcac_agent::TakeSample", "ZYNURCAC",
        reinterpret_cast<char*>(&row), zyn_zynurcac_base::kRowSize,
        [&agent](char* r) { return agent.AddData(reinterpret_cast<zyn_zynurcac_data_t*>(r), 1); });
    RWCString originNode, system, through, cappl, name, restype, updtype, reqtype, action, luwid,
        attributes, user, corrid, last, description;
    _ZYNFilterTableDef const filters[] = {
        {&originNode, "ORIGINNODE"}, {&system, "MGSYS"},        {&through, "THRUMGSYS"},
        {&cappl, "CAPPL"},           {&name, "RESNAME"},        {&restype, "RESTYPE"},
        {&updtype, "UPDTYPE"},       {&reqtype, "REQTYPE"},     {&action, "ACTION"},
        {&luwid, "LUWID"},           {&attributes, "ATTRBLOB"}, {&user, "USERID"},
        {&corrid, "CORRID"},         {&last, "LAST"},           {&description, "UDESC_VAL"},
    };
    // UDESC_VAL must stay the last entry, because the shorter count drops whatever stands last. An
    // internationalized server gets all 15 filters, any other gets 14, and description then stays
    // empty.
    const int entries = static_cast<int>(sizeof filters / sizeof filters[0]) - (intl ? 0 : 1);
    frame.extract(filters, entries);
    put(row.originnode, originNode);
    put(row.mgsys, system);
    put(row.thrumgsys, through);
    put(row.attrblob, attributes);
    put(row.cappl, cappl);
    put(row.userid, user);
    put(row.resname, name);
    put(row.udesc_val, description);
    row.restype = ZYNFilterInteger(restype);
    row.updtype = ZYNFilterInteger(updtype);
    row.reqtype = ZYNFilterInteger(reqtype);
    row.action = ZYNFilterInteger(action);
    row.luwid = ZYNFilterInteger(luwid);
    row.corrid = ZYNFilterInteger(corrid);
    row.last = ZYNFilterInteger(last);
    // RESTYPE, CORRID and LAST serve both directions: they hold the request's values now and are
    // overwritten by result values during a fetch.
    ZynPagingRow paging{row.attrblob, 512,       &row.rc,       &row.reason,          &row.corrid,
                        &row.restype, &row.last, row.udesc_val, [&] { frame.send(); }};
    frame.run(&row.rc, &row.reason, [&] {
        withPager(application, host, limits, [&](ZynFetchPager& pager) {
            if (row.reqtype == 1) {
                ZynSubmitItem item;
                item.resourceName = text(name);
                // The item copies these numbers before the pager is called, so later writes to the
                // row's columns do not change what is submitted.
                item.resourceType = row.restype;
                item.correlatorId = row.corrid;
                item.userId = text(user);
                item.attributes = text(attributes);
                item.updateType = row.updtype;
                item.description = text(description);
                // LAST is passed beside the item because it describes this row, not the update: 2
                // tells the pager to keep collecting.
                pager.submitUpdate(paging, row.luwid, text(system), row.last, item, intl);
            } else if (row.reqtype == 3) {
                pager.fetch(ZynPagingTable::Update, paging, row.luwid, text(system), intl);
            }
        });
    });
}

// Does not ask whether the server is internationalized, since this table has no description column
// to fill.
void ZynPagingSample::action(zyn_zynact_agent& agent, CMAgentApplication* application,
                             VOK1_EntryBlock& block, ZynPagingHost* host, ZynPagingLimits limits) {
    zyn_zynact_data_t row;
    ZynSampleFrame frame(
        agent, application, block, "zyn10AGT", "zyn_zynact_agent::TakeSample", "ZYNACT",
        reinterpret_cast<char*>(&row), zyn_zynact_base::kRowSize,
        [&agent](char* r) { return agent.AddData(reinterpret_cast<zyn_zynact_data_t*>(r), 1); });
    RWCString originNode, system, through, cappl, name, restype, acttype, reqtype, luwid, input,
        user, corrid, last;
    _ZYNFilterTableDef const filters[] = {
        {&originNode, "ORIGINNODE"},
        {&system, "MGSYS"},
        {&through, "THRUMGSYS"},
        {&cappl, "CAPPL"},
        {&name, "RESNAME"},
        {&restype, "RESTYPE"},
        {&acttype, "ACTTYPE"},
        {&reqtype, "REQTYPE"},
        {&luwid, "LUWID"},
        {&input, "INATTR"},
        {&user, "USERID"},
        {&corrid, "CORRID"},
        {&last, "LAST"},
    };
    frame.extract(filters, static_cast<int>(sizeof filters / sizeof filters[0]));
    put(row.originnode, originNode);
    put(row.mgsys, system);
    put(row.thrumgsys, through);
    put(row.inattr, input);
    put(row.cappl, cappl);
    put(row.userid, user);
    put(row.resname, name);
    row.restype = ZYNFilterInteger(restype);
    row.acttype = ZYNFilterInteger(acttype);
    row.reqtype = ZYNFilterInteger(reqtype);
    row.luwid = ZYNFilterInteger(luwid);
    row.corrid = ZYNFilterInteger(corrid);
    row.last = ZYNFilterInteger(last);
    // Results go to OUTATTR in chunks of 256 bytes, while the input stays in INATTR, so rows of a
    // fetch do not overwrite the echoed input. The null stands for the missing description column.
    ZynPagingRow paging{row.outattr,  256,       &row.rc, &row.reason,          &row.corrid,
                        &row.restype, &row.last, nullptr, [&] { frame.send(); }};
    frame.run(&row.rc, &row.reason, [&] {
        withPager(application, host, limits, [&](ZynFetchPager& pager) {
            if (row.reqtype == 1) {
                ZynSubmitItem item;
                item.resourceName = text(name);
                item.resourceType = row.restype;
                item.correlatorId = row.corrid;
                item.userId = text(user);
                item.attributes = text(input);
                item.actionType = row.acttype;
                // The input attributes go over whole in one call. LAST is echoed in the row but
                // not handed on, as only updates are collected over several rows.
                pager.submitAction(paging, row.luwid, text(system), item);
            } else if (row.reqtype == 3) {
                // The false goes with the null description pointer above; the two must be changed
                // together.
                pager.fetch(ZynPagingTable::Action, paging, row.luwid, text(system), false);
            }
        });
    });
}
