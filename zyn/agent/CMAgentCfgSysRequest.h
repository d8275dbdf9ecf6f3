// CMAgentCfgSysRequest: a request aimed at a named configured system. At construction the
// application's connection registry is asked for the connected system of that name; the
// request keeps a reference to it (see CMSerializedObject), so the target stays valid for
// the request even when the system leaves the registry meanwhile. clearConfigSys forgets
// the target. Any thread may read the target; the pointer is an atomic.
#pragma once

#include <atomic>

#include "CMAgentRequest.h"
#include "RWCString.h"

class CMAgentCfgSysRequest : public CMAgentRequest {
  public:
    CMAgentCfgSysRequest(_RequestType type, const RWCString& systemName, CMAgentApplication* app);
    CMAgentCfgSysRequest(const CMAgentCfgSysRequest& other);
    ~CMAgentCfgSysRequest() override;

    CMConnectedCfgSys* getCfgSys() const override;
    const RWCString& getCfgSysName() const { return m_systemName; }
    // Forgets the target system (and gives its reference back).
    void clearConfigSys();

  private:
    RWCString m_systemName;
    std::atomic<CMConnectedCfgSys*> m_target{nullptr};
};
