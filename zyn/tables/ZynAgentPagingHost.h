// ZynAgentPagingHost: the pager's host (ZynPagingHost) over the agent application: its
// pending-request registry, request-set and element factories, connection registry and
// partial-request registry, with the sets, elements and results seen through the pager's
// views.
//
// A host is made for one sample on the sample's framework thread and keeps nothing between
// samples; the application outlives it. Sets handed to the pager carry a reference of
// their own (and, for a submit, a submit under way) until dropSet. Lock order as in the
// application: the registry lock before a set's lock, a set's before an element's.
#pragma once

#include <memory>
#include <string>

#include "ZynPagingHost.h"

class CMAgentApplication;

class ZynAgentPagingHost : public ZynPagingHost {
  public:
    explicit ZynAgentPagingHost(CMAgentApplication& application);
    ~ZynAgentPagingHost() override;

    int maxRows() const override;
    ZynPagedSet* locateSet(ZynPagingTable table, int luwid, const std::string& mgsys) override;
    ZynPagedSet* submitSet(ZynPagingTable table, int luwid, const std::string& mgsys) override;
    void dropSet(ZynPagedSet* set) override;
    void removeSetIfDone(ZynPagedSet* set) override;
    // Get: one element per attribute of key 80 and type 0 in the resource list (values:
    // name, type, correlator id, and a qualifier when there are more than three). Update
    // and action: one element of the item's attribute set, without the qualifier attribute
    // (key 83, type 0), whose first value becomes the element's qualifier; an update's
    // description is merged when it names an attribute.
    void submit(ZynPagingTable table, ZynPagedSet& set, const ZynSubmitItem& item) override;
    std::unique_ptr<ZynPartialItem> takePartial(int luwid, int corrid) override;
    std::unique_ptr<ZynPartialItem> newPartial(int luwid, int corrid, const std::string& name,
                                               int type) override;
    void savePartial(int luwid, int corrid, std::unique_ptr<ZynPartialItem> item) override;
    std::size_t partialCount() const override;

  private:
    CMAgentApplication& m_application;
};
