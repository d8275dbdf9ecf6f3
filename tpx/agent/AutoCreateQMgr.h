// AutoCreateQMgr: one queue manager listed for automatic creation in the auto-create
// definitions file: its name, the prototype it is based on, its configured-system group and
// its port number, each as text (empty until set). A plain value owned by its list; one
// thread at a time.
#pragma once

#include "CMCollectable.h"
#include "RWCString.h"

class AutoCreateQMgr : public CMCollectable {
  public:
    static constexpr RWClassID kClassId = 0x8FFD;

    AutoCreateQMgr() = default;
    AutoCreateQMgr(const AutoCreateQMgr&) = default;
    AutoCreateQMgr& operator=(const AutoCreateQMgr&) = default;
    ~AutoCreateQMgr() override = default;

    RWClassID isA() const override { return kClassId; }
    RWCollectable* newSpecies() const override { return new AutoCreateQMgr; }
    RWCollectable* copy() const override { return new AutoCreateQMgr(*this); }

    void setQueueManagerName(const RWCString& value) { m_name = value; }
    void setBasedOnPrototype(const RWCString& value) { m_basedOn = value; }
    void setConfiguredSystemGroup(const RWCString& value) { m_group = value; }
    void setPortNumber(const RWCString& value) { m_port = value; }
    RWCString getQueueManagerName() const { return m_name; }
    RWCString getBasedOnPrototype() const { return m_basedOn; }
    RWCString getConfiguredSystemGroup() const { return m_group; }
    RWCString getPortNumber() const { return m_port; }

  private:
    RWCString m_name;
    RWCString m_basedOn;
    RWCString m_group;
    RWCString m_port;
};
