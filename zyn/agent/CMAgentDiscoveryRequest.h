// CMAgentDiscoveryRequest: asks for the names of the configured systems the agent can reach.
// The agent's process appends CMCollectableString names to the list and completes the
// request. The request owns the names; the sample that created it reads them after the
// request is done and deletes the request.
#pragma once

#include "CMAgentRequest.h"
#include "RWSlistCollectables.h"

class CMAgentDiscoveryRequest : public CMAgentRequest {
  public:
    explicit CMAgentDiscoveryRequest(CMAgentApplication* app);
    ~CMAgentDiscoveryRequest() override;

    RWSlistCollectables& getConfiguredSystemNames() { return m_names; }

  private:
    RWSlistCollectables m_names;
};
