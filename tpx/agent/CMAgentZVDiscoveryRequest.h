// CMAgentZVDiscoveryRequest: lists the host's queue managers for the connection table: the
// names of zvs.ini in file order, those matching a configured mask (TPX_QUEUEMGRS) when
// masks are configured, else all. process() runs on the framework thread that took the
// sample and completes the request; the request owns the names it returns.
#pragma once

#include "CMAgentDiscoveryRequest.h"

class CMAgentZVDiscoveryRequest : public CMAgentDiscoveryRequest {
  public:
    explicit CMAgentZVDiscoveryRequest(CMAgentApplication* app);
    ~CMAgentZVDiscoveryRequest() override;

    void process() override;
};
