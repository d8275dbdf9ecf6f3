// CMAgentZVPropertiesRequest: describes the agent's host for the properties table. Kind 1
// returns one set: agent version (28), current time (21), operating-system code 11 (27), the
// node name (87, left out when empty), host name (26) and dotted address (25) of the
// process-wide CMHost; any other kind returns nothing. process() runs on the framework thread
// that took the sample and completes the request.
#pragma once

#include "CMAgentPropertiesRequest.h"

class CMAgentZVPropertiesRequest : public CMAgentPropertiesRequest {
  public:
    enum : int {
        kVersionKey = 28,
        kTimeKey = 21,
        kSystemKey = 27,
        kNodeKey = 87,
        kHostNameKey = 26,
        kHostAddrKey = 25,
    };
    static constexpr int kOperatingSystem = 11;

    CMAgentZVPropertiesRequest(int kind, CMAgentApplication* app);
    ~CMAgentZVPropertiesRequest() override;

    void process() override;
    int requestedKind() const { return m_kind; }

  private:
    int m_kind;
};
