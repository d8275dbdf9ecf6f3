// CMIndirectConnectedCfgSys: a configured system reached through a directly connected one.
// Construction attaches it to that system (its connect count + 1, and a reference that keeps
// the direct system alive), destruction detaches it again. The connected system is not
// owned and may be null. Any thread may read it.
#pragma once

#include "CMConnectedCfgSys.h"

class CMDirectConnectedCfgSys;

class CMIndirectConnectedCfgSys : public CMConnectedCfgSys {
  public:
    CMIndirectConnectedCfgSys(const RWCString& name, int version,
                              CMDirectConnectedCfgSys* connectedSystem);
    CMIndirectConnectedCfgSys(const CMIndirectConnectedCfgSys& other);
    // Takes name, version and connected system of the other; gives up its own former
    // attachment first, so every count keeps matching its attached systems.
    CMIndirectConnectedCfgSys& operator=(const CMIndirectConnectedCfgSys& other);
    ~CMIndirectConnectedCfgSys() override;

    // 1 when the connected system is not null and has the other's name.
    int isConnectedTo(const CMConnectedCfgSys& other) const override;
    CMDirectConnectedCfgSys* getConnectedSys() const { return m_connectedSystem; }

  private:
    void attach(CMDirectConnectedCfgSys* system);
    void detach();

    CMDirectConnectedCfgSys* m_connectedSystem = nullptr;
};
