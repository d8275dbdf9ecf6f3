// CMAgentConnectRequest: asks whether the named system is in the application's connection
// registry. process completes it at once: return code 0 and the system's version when it is
// registered, return code 4 and version 0 when not. Created by the application's factory,
// owned and deleted by the sample that asked for it.
#pragma once

#include "CMAgentCfgSysRequest.h"

class CMAgentConnectRequest : public CMAgentCfgSysRequest {
  public:
    CMAgentConnectRequest(const RWCString& systemName, CMAgentApplication* app);
    ~CMAgentConnectRequest() override;

    void process() override;
    int getVersion() const { return m_version; }

  private:
    int m_version;
};
