// CMAgentPropertiesRequest: asks for the agent's properties of one kind. The agent's process
// hands attribute sets to returnAttributeSet (under the request's lock) and completes the
// request. The request owns the returned sets; the creating sample reads them once the
// request is done and deletes the request.
#pragma once

#include "CMAgentRequest.h"
#include "CMAttributeSet.h"
#include "RWSlistCollectables.h"

class CMAgentPropertiesRequest : public CMAgentRequest {
  public:
    CMAgentPropertiesRequest(int kind, CMAgentApplication* app);
    ~CMAgentPropertiesRequest() override;

    // Appends the set; the request owns it from now on.
    void returnAttributeSet(CMAttributeSet& set);
    RWSlistCollectables& getAttributeSets() { return m_sets; }
    int getKind() const { return m_kind; }

  private:
    int m_kind;
    RWSlistCollectables m_sets;
};
