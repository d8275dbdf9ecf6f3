// CMConnectedCfgSys: a configured system the agent is connected to, known by its name (the
// key of the application's connection registry) with the version the connect determined.
// Plain objects serve as lookup probes; the registry holds the agent's direct and indirect
// kinds (CMDirectConnectedCfgSys, CMIndirectConnectedCfgSys). Name and version are set at
// construction and read by any thread without a lock.
#pragma once

#include "CMSerializedObject.h"
#include "RWCString.h"

class CMConnectedCfgSys : public CMSerializedObject {
  public:
    static constexpr RWClassID kClassId = 0x7EFB;

    // Empty name, version 0.
    CMConnectedCfgSys();
    CMConnectedCfgSys(const RWCString& name, int version);
    CMConnectedCfgSys(const CMConnectedCfgSys& other);
    CMConnectedCfgSys& operator=(const CMConnectedCfgSys& other);
    ~CMConnectedCfgSys() override;

    RWClassID isA() const override { return kClassId; }
    // Another object of class id exactly 0x7EFB with an equal name (case-sensitive).
    bool isEqual(const RWCollectable* other) const override;
    int operator==(const CMConnectedCfgSys& other) const;

    virtual int getVersionNumber() const;
    // 1 when this system is reached through the given one; 0 here.
    virtual int isConnectedTo(const CMConnectedCfgSys& other) const;
    // Count of the systems reached through this one; nothing and 0 here.
    virtual void incrConnectCount();
    virtual void decrConnectCount();
    virtual int getConnectCount() const;

    const RWCString& getName() const { return m_name; }

  protected:
    RWCString m_name;
    int m_version;
};
