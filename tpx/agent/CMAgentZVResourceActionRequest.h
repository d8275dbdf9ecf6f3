// CMAgentZVResourceActionRequest: one action on a channel of a queue manager: start (1),
// stop (2, with the stop mode of attribute 1008: 1 quiesce, 2 force) or current status (3),
// as a PCF or text command submitted to the queue manager behind the set; every status record
// of the replies becomes a result. Action 5 hands the element's attributes to the queue
// manager as its connect attributes at once. Other actions, and stop modes other than 1 and
// 2, are refused with 730; actions 1 to 3 on a resource that is no channel with 707. Every
// successful PCF reply is a result; one without a header or with damaged parameters is none
// and fails the element with 712.
//
// The set owns the element. process() runs on the set's thread; replies come one at a time
// on the queue manager's worker; results are added under the element's lock (newResult).
#pragma once

#include "CMAgentZVResourceRequest.h"

class CMConnectedQmgr;
class ZVMessage;

class CMAgentZVResourceActionRequest : public CMAgentZVResourceRequest {
  public:
    enum _Action {
        kStartChannel = 1,
        kStopChannel = 2,
        kChannelStatus = 3,
        kConnectAttributes = 5
    };
    static constexpr int kNotAChannel = 707;
    static constexpr int kNoAction = 730;
    static constexpr int kLostQueueManager = 706;
    static constexpr int kNothingFound = 3065;
    static constexpr short kStopModeKey = 1008;
    static constexpr long kPcfSize = 1024;
    static constexpr unsigned kPcfMaximum = 524288;

    CMAgentZVResourceActionRequest(const RWCString& resourceName, int action,
                                   const CMResourceType& resourceType, int correlatorId,
                                   const RWCString& userId, CMAgentResourceRequestSet* set,
                                   CMAgentApplication* app, const CMAttributeSet& attributes,
                                   const char* qualifier);
    ~CMAgentZVResourceActionRequest() override;

    void process() override;
    void processZVReply(ZVMessage* reply, int error, int reason) override;
    // The command message (the caller owns it), or null with 707 or 730 set.
    ZVMessage* prepareActionRequest(int pcf);

    int getAction() const { return m_action; }
    static bool isChannelType(int type);
    // The resource type of a channel status record id, or -1.
    static int statusRecordType(const char* id);

  private:
    ZVMessage* refuse(int code);
    // 1 quiesce, 2 force, 0 when the attribute is absent, -1 for any other value.
    int stopMode() const;
    void processTextReply(ZVMessage& reply, CMAttributeSet& record, int& keep);
    void processPCFReply(ZVMessage& reply, CMAttributeSet& record, int& keep, int& complete);

    int m_action;
};
