// CMAgentResourceRequest: one element of a request set: a get, create, alter, delete or
// resource action on one resource, with its results. Started by its set's
// processResourceRequest; the agent's threads add results (newResult), set the codes and
// complete it once; only the first completion counts, a later one is ignored and does not
// touch the set. A thread that may complete an element after its set has been fetched
// holds a reference on the element (addReference/dropReference): the set gives up its
// own when it is destroyed, and the element stays valid for the holder.
//
// The set owns its elements; an element owns its results and result attributes. Results
// are appended under the element's lock; the fetch reads and takes them under the same
// lock. Lock order: the set's lock before the element's.
#pragma once

#include <atomic>

#include "CMAgentRequest.h"
#include "CMAttributeSet.h"
#include "CMResourceType.h"
#include "RWCString.h"
#include "RWSlistCollectables.h"

class CMAgentResourceRequestSet;
class CMAgentResourceResult;

class CMAgentResourceRequest : public CMAgentRequest {
  public:
    static constexpr RWClassID kClassId = 0x7EFE;

    enum _ResourceRequestType { Get = 0, Create = 1, Alter = 2, Delete = 3, ResourceAction = 4 };

    CMAgentResourceRequest(const RWCString& resourceName, const CMResourceType& resourceType,
                           int correlatorId, const RWCString& userId, _ResourceRequestType kind,
                           CMAgentResourceRequestSet* set, CMAgentApplication* app,
                           const CMAttributeSet& attributes, const char* qualifier);
    // The request base copied (own lock and event), then the assignment below.
    CMAgentResourceRequest(const CMAgentResourceRequest& other);
    // Copies correlator id, kind, returned flag, resource name and type, owning set, user id
    // and qualifier; not the attributes, results or result attributes.
    CMAgentResourceRequest& operator=(const CMAgentResourceRequest& other);
    ~CMAgentResourceRequest() override;

    RWClassID isA() const override { return kClassId; }
    bool isEqual(const RWCollectable* other) const override;
    // Same correlator id and the same owning set.
    int operator==(const CMAgentResourceRequest& other) const;

    // Completes the element (the first call only) and reports it to its set.
    void setRequestComplete() override;
    // Appends the result; the element owns it from now on.
    virtual void newResult(CMAgentResourceResult& result);

    RWSlistCollectables& getResults() { return m_results; }
    CMAttributeSet& getResultAttributes() { return m_resultAttributes; }
    const CMAttributeSet& getAttributes() const { return m_attributes; }
    int correlatorId() const { return m_correlatorId; }
    void returned() { m_returned.store(1, std::memory_order_relaxed); }
    int hasBeenReturned() const { return m_returned.load(std::memory_order_relaxed); }
    const RWCString& getUserId() const { return m_userId; }
    const RWCString& getResourceName() const { return m_resourceName; }
    CMResourceType getResourceType() const { return m_resourceType; }
    const RWCString& getResourceQualifier() const { return m_qualifier; }
    _ResourceRequestType getKind() const { return m_kind; }
    CMAgentResourceRequestSet* getRequestSet() const { return m_set; }

  private:
    int m_correlatorId;
    _ResourceRequestType m_kind;
    std::atomic<int> m_returned{0};
    RWCString m_resourceName;
    CMResourceType m_resourceType;
    CMAttributeSet m_attributes;
    CMAgentResourceRequestSet* m_set;
    RWSlistCollectables m_results;
    CMAttributeSet m_resultAttributes;
    RWCString m_userId;
    RWCString m_qualifier;
};
