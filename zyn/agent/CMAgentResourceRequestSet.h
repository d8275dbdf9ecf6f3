// CMAgentResourceRequestSet: the element requests of one unit of work (LUWID, the set's key)
// of the get-resource, update-resource or resource-action table, aimed at one configured
// system. A submit adds and starts elements with processResourceRequest; elements report
// their completion with requestElementIsComplete; the set is done when every element added
// so far has completed and no submit is under way. The kinds CMAgentGetResourceRequestSet,
// CMAgentUpdateResourceRequestSet and CMAgentResourceActionRequestSet (below) differ in
// their request type only.
//
// The set owns its elements. It lives in the application's pending-request registry from
// definePendingRequest until a fetch removes it. A submit that found the set through the
// registry brackets its additions with beginSubmit/endSubmit (the application's
// locatePendingRequestForSubmit does the first), so no fetch sees the set done meanwhile.
// Lock order: the set's lock before an element's. Any thread may call every operation.
#pragma once

#include "CMAgentCfgSysRequest.h"
#include "RWSlistCollectables.h"

class CMAgentResourceRequest;

class CMAgentResourceRequestSet : public CMAgentCfgSysRequest {
  public:
    static constexpr RWClassID kClassId = 0x7EFC;

    CMAgentResourceRequestSet(int key, _RequestType type, const RWCString& systemName,
                              CMAgentApplication* app);
    ~CMAgentResourceRequestSet() override;

    RWClassID isA() const override { return kClassId; }
    // Another set (class id 0x7EFC) with the same key; system and type take no part.
    bool isEqual(const RWCollectable* other) const override;
    int operator==(const CMAgentResourceRequestSet& other) const { return m_key == other.m_key; }

    // Adds the element under the set's lock (the set owns it from now on), re-opens the set
    // and runs the element's process after that lock is released, holding a reference on
    // the set meanwhile.
    virtual void processResourceRequest(CMAgentResourceRequest& element);
    // Counts one element completion; completes the set when every element has completed.
    virtual void requestElementIsComplete(CMAgentResourceRequest& element);

    // A submit is under way: the set is not done until the matching endSubmit.
    void beginSubmit();
    void endSubmit();

    // The elements, for the fetch; read and change them under the set's lock.
    RWSlistCollectables& getPendingElements() { return m_elements; }
    int getKey() const { return m_key; }
    int getCompletedCount() const;

  private:
    void completeIfAllDone();

    RWSlistCollectables m_elements;
    int m_key;
    int m_completed = 0;
    int m_submitting = 0;
};

class CMAgentGetResourceRequestSet : public CMAgentResourceRequestSet {
  public:
    CMAgentGetResourceRequestSet(int key, const RWCString& systemName, CMAgentApplication* app)
        : CMAgentResourceRequestSet(key, GetResourceRequestSet, systemName, app) {}
};

class CMAgentUpdateResourceRequestSet : public CMAgentResourceRequestSet {
  public:
    CMAgentUpdateResourceRequestSet(int key, const RWCString& systemName, CMAgentApplication* app)
        : CMAgentResourceRequestSet(key, UpdateResourceRequestSet, systemName, app) {}
};

class CMAgentResourceActionRequestSet : public CMAgentResourceRequestSet {
  public:
    CMAgentResourceActionRequestSet(int key, const RWCString& systemName, CMAgentApplication* app)
        : CMAgentResourceRequestSet(key, ResourceActionRequestSet, systemName, app) {}
};
