// CMDirectConnectedCfgSys: a configured system the agent reaches directly. It counts the
// indirect systems (CMIndirectConnectedCfgSys) attached to it; the count changes under the
// object's lock and is an atomic, so any thread may read it. A direct system must outlive
// the indirect systems attached to it; each of them holds a reference to it (see
// CMSerializedObject).
#pragma once

#include <atomic>

#include "CMConnectedCfgSys.h"

class CMDirectConnectedCfgSys : public CMConnectedCfgSys {
  public:
    CMDirectConnectedCfgSys(const RWCString& name, int version);
    CMDirectConnectedCfgSys(const CMDirectConnectedCfgSys&) = delete;
    // Copies name, version and connect count.
    CMDirectConnectedCfgSys& operator=(const CMDirectConnectedCfgSys& other);
    ~CMDirectConnectedCfgSys() override;

    void incrConnectCount() override;
    void decrConnectCount() override;
    int getConnectCount() const override;

  private:
    std::atomic<int> m_connectCount{0};
};
