// CMAgentResourceResult: one result record of an element request: the resource's name,
// type and attributes. Owned by the element that received it until a fetch takes it out
// and destroys it. A plain value otherwise; one thread at a time.
#pragma once

#include "CMAttributeSet.h"
#include "CMCollectable.h"
#include "CMResourceType.h"
#include "RWCString.h"

class CMAgentResourceResult : public CMCollectable {
  public:
    static constexpr RWClassID kClassId = 0x7EF8;

    CMAgentResourceResult(const RWCString& resourceName, const CMResourceType& resourceType,
                          const CMAttributeSet& attributes);
    CMAgentResourceResult(const CMAgentResourceResult& other);
    CMAgentResourceResult& operator=(const CMAgentResourceResult& other);
    ~CMAgentResourceResult() override;

    RWClassID isA() const override { return kClassId; }

    const RWCString& getResourceName() const { return m_resourceName; }
    CMResourceType getResourceType() const { return m_resourceType; }
    CMAttributeSet& getAttributes() { return m_attributes; }
    const CMAttributeSet& getAttributes() const { return m_attributes; }

  private:
    RWCString m_resourceName;
    CMResourceType m_resourceType;
    CMAttributeSet m_attributes;
};
