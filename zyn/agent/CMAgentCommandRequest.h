// CMAgentCommandRequest: a life-cycle command for a configured system (command type, system,
// the system it is reached through, attributes). The agent's process carries it out and
// completes the request. Owned and deleted by the sample that created it.
#pragma once

#include "CMAgentRequest.h"
#include "CMAttributeSet.h"
#include "RWCString.h"

class CMAgentCommandRequest : public CMAgentRequest {
  public:
    CMAgentCommandRequest(int commandType, const RWCString& systemName,
                          const RWCString& intermediateSystemName, const CMAttributeSet& attributes,
                          CMAgentApplication* app);
    ~CMAgentCommandRequest() override;

    int getCommandType() const { return m_commandType; }
    const RWCString& getSystemName() const { return m_systemName; }
    const RWCString& getIntermediateSystemName() const { return m_intermediateSystemName; }
    const CMAttributeSet& getAttributes() const { return m_attributes; }

  private:
    int m_commandType;
    RWCString m_systemName;
    RWCString m_intermediateSystemName;
    CMAttributeSet m_attributes;
};
