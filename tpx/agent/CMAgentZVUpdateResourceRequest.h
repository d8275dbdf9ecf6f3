// CMAgentZVUpdateResourceRequest: one create, alter or delete of an object of a queue
// manager. The element turns its attributes into one DEFINE, ALTER or DELETE command, as PCF
// or as command text, writes the audit record of the change before the command is sent, and
// submits it to the queue manager behind its set; the replies set its codes (an update has no
// results). A command the translator refuses, or an update kind other than create, alter and
// delete, is refused with 713: nothing is audited or sent. On a direct queue manager that
// processes authorities, AUTH and PRINCIPLE are applied after a command that succeeded.
//
// The set owns the element. process() runs on the set's thread; replies come one at a time
// on the queue manager's worker and are handled under the element's lock (then its set's for
// the completion, in the declared order).
#pragma once

#include "CMAgentZVResourceRequest.h"

class CMConnectedQmgr;
class ZVMessage;

class CMAgentZVUpdateResourceRequest : public CMAgentZVResourceRequest {
  public:
    static constexpr int kNoCommand = 713;
    static constexpr int kLostQueueManager = 706;
    static constexpr long kPcfSize = 1024;
    static constexpr unsigned kPcfMaximum = 524288;
    // The wanted authorities (AUTH) and principals (PRINCIPLE) of the resource.
    static constexpr short kAuthKey = 2813;
    static constexpr short kPrincipleKey = 3785;

    CMAgentZVUpdateResourceRequest(const RWCString& resourceName,
                                   const CMResourceType& resourceType, int correlatorId,
                                   const RWCString& userId, _ResourceRequestType kind,
                                   CMAgentResourceRequestSet* set, CMAgentApplication* app,
                                   const CMAttributeSet& attributes, const char* qualifier);
    CMAgentZVUpdateResourceRequest(const CMAgentZVUpdateResourceRequest& other);
    ~CMAgentZVUpdateResourceRequest() override;

    void process() override;
    void processZVReply(ZVMessage* reply, int error, int reason) override;
    // The command message (the caller owns it), or null with return code 713 set.
    ZVMessage* prepareUpdateRequest(int pcf);

  private:
    // Each answers whether the reply completes the element.
    bool processTextReply(ZVMessage& reply);
    bool processPCFReply(ZVMessage& reply);
    // After the first successful PCF reply on a direct queue manager that processes
    // authorities: AUTH and PRINCIPLE applied, or a deleted resource's cache entry dropped.
    void applyAuthorities();

    int m_pcfReplies = 0;
};
