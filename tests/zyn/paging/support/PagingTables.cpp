#include "PagingTables.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "CMException.h"
#include "CMRecoveryFrame.h"
#include "OvtConfig.h"
#include "RemoteManager.h"
#include "TableManager.h"
#include "ZynAgentPagingHost.h"
#include "zyn_zynact.h"
#include "zyn_zyngrcac.h"
#include "zyn_zynurcac.h"

namespace paging_test {

namespace {

ZynPagingHost* g_host = nullptr;
CMAgentApplication* g_application = nullptr;
ZynPagingLimits g_limits;

template <class Work>
void withPager(Work work) {
    if (g_application != nullptr) {
        ZynAgentPagingHost host(*g_application);
        ZynFetchPager pager(host, g_limits);
        work(pager);
    } else {
        ZynFetchPager pager(*g_host, g_limits);
        work(pager);
    }
}

using Filters = std::map<std::string, std::string>;

Filters extract(gjovt& request) {
    Filters values;
    WAP1_FILTERINFO* f = nullptr;
    while (request.GetFilterInfo(&f) == 0) {
        std::string bytes(f->value, static_cast<std::size_t>(std::max<int>(0, f->valueLength)));
        if (f->valueType == WAP1_TYPE_CHAR) {
            values[f->columnName] = (!bytes.empty() && bytes[0] == '\0') ? "" : bytes;
        } else if (f->valueType == WAP1_TYPE_INT && f->valueLength == 4) {
            std::int32_t n;
            std::memcpy(&n, f->value, 4);
            values[f->columnName] = std::to_string(n);
        }
    }
    return values;
}

template <std::size_t N>
void put(char (&field)[N], const std::string& text) {
    std::memset(field, ' ', N);
    std::memcpy(field, text.data(), std::min(text.size(), N));
}

int number(Filters& f, const char* column) {
    return std::atoi(f[column].c_str());
}

// Runs the table's work in a frame; a raise gives the 445 row.
template <class Row, class Send, class Work>
void framed(Row& row, Send send, Work work) {
    CMException caught;
    if (CMRecoveryFrame::closing("PAGTEST", "TakeSample", work, &caught)) return;
    row.rc = 445;
    row.reason = static_cast<std::int32_t>(static_cast<unsigned int>(caught));
    send();
}

class GetAgent : public zyn_zyngrcac_base {
  public:
    using zyn_zyngrcac_base::zyn_zyngrcac_base;
    void TakeSample() override {
        Filters f = extract(*this);
        zyn_zyngrcac_data_t row{};
        put(row.originnode, f["ORIGINNODE"]);
        put(row.mgsys, f["MGSYS"]);
        put(row.thrumgsys, f["THRUMGSYS"]);
        put(row.attrblob, f["ATTRBLOB"]);
        put(row.cappl, f["CAPPL"]);
        put(row.userid, f["USERID"]);
        row.reqtype = number(f, "REQTYPE");
        row.luwid = number(f, "LUWID");
        const bool intl = OVT_IsInternationalizedVDR() != 0;
        ZynPagingRow paging{row.attrblob, 512,           &row.rc,
                            &row.reason,  &row.corrid,   &row.restype,
                            &row.last,    row.udesc_val, [&] { AddData(&row, 1); }};
        framed(row, paging.send, [&] {
            withPager([&](ZynFetchPager& pager) {
                ZynSubmitItem item;
                item.attributes = f["ATTRBLOB"];
                item.userId = f["USERID"];
                if (row.reqtype == 1) pager.submitGet(paging, row.luwid, f["MGSYS"], item);
                if (row.reqtype == 3)
                    pager.fetch(ZynPagingTable::Get, paging, row.luwid, f["MGSYS"], intl);
            });
        });
    }
};

class UpdateAgent : public zyn_zynurcac_base {
  public:
    using zyn_zynurcac_base::zyn_zynurcac_base;
    void TakeSample() override {
        Filters f = extract(*this);
        zyn_zynurcac_data_t row{};
        put(row.originnode, f["ORIGINNODE"]);
        put(row.mgsys, f["MGSYS"]);
        put(row.thrumgsys, f["THRUMGSYS"]);
        put(row.attrblob, f["ATTRBLOB"]);
        put(row.cappl, f["CAPPL"]);
        put(row.userid, f["USERID"]);
        put(row.resname, f["RESNAME"]);
        put(row.udesc_val, "");
        row.restype = number(f, "RESTYPE");
        row.updtype = number(f, "UPDTYPE");
        row.reqtype = number(f, "REQTYPE");
        row.action = number(f, "ACTION");
        row.luwid = number(f, "LUWID");
        row.corrid = number(f, "CORRID");
        row.last = number(f, "LAST");
        const bool intl = OVT_IsInternationalizedVDR() != 0;
        ZynPagingRow paging{row.attrblob, 512,           &row.rc,
                            &row.reason,  &row.corrid,   &row.restype,
                            &row.last,    row.udesc_val, [&] { AddData(&row, 1); }};
        framed(row, paging.send, [&] {
            withPager([&](ZynFetchPager& pager) {
                ZynSubmitItem item;
                item.resourceName = f["RESNAME"];
                item.resourceType = row.restype;
                item.correlatorId = row.corrid;
                item.userId = f["USERID"];
                item.attributes = f["ATTRBLOB"];
                item.updateType = row.updtype;
                item.description = f["UDESC_VAL"];
                if (row.reqtype == 1)
                    pager.submitUpdate(paging, row.luwid, f["MGSYS"], row.last, item, intl);
                if (row.reqtype == 3)
                    pager.fetch(ZynPagingTable::Update, paging, row.luwid, f["MGSYS"], intl);
            });
        });
    }
};

class ActionAgent : public zyn_zynact_base {
  public:
    using zyn_zynact_base::zyn_zynact_base;
    void TakeSample() override {
        Filters f = extract(*this);
        zyn_zynact_data_t row{};
        put(row.originnode, f["ORIGINNODE"]);
        put(row.mgsys, f["MGSYS"]);
        put(row.thrumgsys, f["THRUMGSYS"]);
        put(row.inattr, f["INATTR"]);
        put(row.cappl, f["CAPPL"]);
        put(row.userid, f["USERID"]);
        put(row.resname, f["RESNAME"]);
        row.restype = number(f, "RESTYPE");
        row.acttype = number(f, "ACTTYPE");
        row.reqtype = number(f, "REQTYPE");
        row.luwid = number(f, "LUWID");
        row.corrid = number(f, "CORRID");
        row.last = number(f, "LAST");
        ZynPagingRow paging{row.outattr, 256,         &row.rc,
                            &row.reason, &row.corrid, &row.restype,
                            &row.last,   nullptr,     [&] { AddData(&row, 1); }};
        framed(row, paging.send, [&] {
            withPager([&](ZynFetchPager& pager) {
                ZynSubmitItem item;
                item.resourceName = f["RESNAME"];
                item.resourceType = row.restype;
                item.correlatorId = row.corrid;
                item.userId = f["USERID"];
                item.attributes = f["INATTR"];
                item.actionType = row.acttype;
                if (row.reqtype == 1) pager.submitAction(paging, row.luwid, f["MGSYS"], item);
                if (row.reqtype == 3)
                    pager.fetch(ZynPagingTable::Action, paging, row.luwid, f["MGSYS"], false);
            });
        });
    }
};

template <class Agent>
class Manager : public TableManager {
  public:
    using TableManager::TableManager;
    gjovt* CreateCtira(RequestDetail* detail, ContextInfo* context) override {
        return new Agent(detail, context, this);
    }
};

}  // namespace

void useHost(ZynPagingHost* host, ZynPagingLimits limits) {
    g_host = host;
    g_application = nullptr;
    g_limits = limits;
}

void useApplication(CMAgentApplication* application, ZynPagingLimits limits) {
    g_host = nullptr;
    g_application = application;
    g_limits = limits;
}

int loadTables() {
    RemoteManager::RegisterClass(new Manager<GetAgent>("zyn", "TPXGRCAC"));
    RemoteManager::RegisterClass(new Manager<UpdateAgent>("zyn", "TPXURCAC"));
    RemoteManager::RegisterClass(new Manager<ActionAgent>("zyn", "TPXACT"));
    return 0;
}

}  // namespace paging_test
