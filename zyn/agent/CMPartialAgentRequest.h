// CMPartialAgentRequest: the pieces of one multi-row update item (LUWID, CORRID) collected
// between the item's rows: the first row's resource name and type and the attribute text
// received so far. Between rows it lives in the application's partial-request registry;
// the sample that takes it out owns it until it stores it again or destroys it. No lock:
// one thread at a time.
#pragma once

#include "CMAttributeSet.h"
#include "CMCollectable.h"
#include "CMResourceType.h"
#include "RWCString.h"

class CMPartialAgentRequest : public CMCollectable {
  public:
    static constexpr RWClassID kClassId = 0x7EF9;

    // A key only (empty name, type 0, empty text): a lookup probe.
    CMPartialAgentRequest(int unitOfWorkId, int correlatorId);
    CMPartialAgentRequest(int unitOfWorkId, int correlatorId, const RWCString& resourceName,
                          const CMResourceType& resourceType);
    CMPartialAgentRequest(const CMPartialAgentRequest& other);
    CMPartialAgentRequest& operator=(const CMPartialAgentRequest& other);
    ~CMPartialAgentRequest() override;

    RWClassID isA() const override { return kClassId; }
    // Another partial request (class id 0x7EF9) with both ids equal.
    bool isEqual(const RWCollectable* other) const override;
    int operator==(const CMPartialAgentRequest& other) const;

    void append(const RWCString& piece);
    // Parses the whole text (parse mode 1) and assigns the set to target.
    void createAttributeSet(CMAttributeSet& target) const;

    const RWCString& getResourceName() const { return m_resourceName; }
    CMResourceType getResourceType() const { return m_resourceType; }
    const RWCString& getText() const { return m_text; }
    int getUnitOfWorkId() const { return m_unitOfWorkId; }
    int getCorrelatorId() const { return m_correlatorId; }

  private:
    int m_unitOfWorkId;
    int m_correlatorId;
    RWCString m_resourceName;
    CMResourceType m_resourceType;
    RWCString m_text;
};
