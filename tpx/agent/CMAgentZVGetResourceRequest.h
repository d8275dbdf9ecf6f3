// CMAgentZVGetResourceRequest: the element that reads one resource (or, with a generic name,
// every matching resource) of a queue manager. process() builds the inquiry for its type,
// a PCF message or a DISPLAY command text, and submits it to the queue manager behind its
// set; processZVReply turns every reply record into an attribute set, drops the records of
// dynamic queues the connection does not report, adds the authority attribute on a direct
// queue manager that processes authorities, and stores each kept record as a result. A
// mainframe queue manager's own record, read as text, is completed by "DISPLAY GROUP".
//
// Every failure completes the element: a reply that cannot be read, a command the queue
// manager refuses, a series that announces no messages. The first failure is kept.
//
// The set owns the element, the element its saved record and translator. process() runs on
// the thread that processes the set; replies arrive afterwards on the queue manager's worker,
// one at a time.
#pragma once

#include <memory>

#include "CMAgentZVResourceRequest.h"

class CMAttributeSet;
class CMConnectedQmgr;
class CMDirectConnectedQmgr;
class CMZVTranslate;

class CMAgentZVGetResourceRequest : public CMAgentZVResourceRequest {
  public:
    // No inquiry for the resource type, or a name that may not go into a command.
    static constexpr int kNoInquiry = 707;
    static constexpr int kNoObjectsReason = 2085;
    // Authority look-up results that leave the element alone.
    static constexpr int kAuthorityNotRead = 738;
    static constexpr int kAuthorityTypeUnknown = 739;
    static constexpr int kNoPrincipals = 754;
    static constexpr int kPcfMessageSize = 1024;
    static constexpr unsigned kPcfMessageMaximum = 524288;

    CMAgentZVGetResourceRequest(const RWCString& resourceName, const CMResourceType& resourceType,
                                int correlatorId, const RWCString& userId,
                                CMAgentResourceRequestSet* set, CMAgentApplication* app,
                                const char* qualifier);
    // The two flags; no saved record.
    CMAgentZVGetResourceRequest(const CMAgentZVGetResourceRequest& other);
    CMAgentZVGetResourceRequest& operator=(const CMAgentZVGetResourceRequest&) = delete;
    ~CMAgentZVGetResourceRequest() override;

    void process() override;
    void processZVReply(ZVMessage* reply, int error, int reason) override;

    // A new inquiry (the caller owns it until it is submitted), or null with return code
    // 707 and reason 0.
    ZVMessage* prepareGetRequest(int pcf);
    // pcf 0: the text "DISPLAY GROUP"; otherwise null.
    static ZVMessage* prepareDisplayGroupRequest(int pcf);

    using CMAgentResourceRequest::getResourceName;
    // The name the record states for the type; name is left alone when it states none.
    static void getResourceName(RWCString& name, const CMResourceType& type,
                                const CMAttributeSet& record);
    // Replaces a generic queue or channel type by the record's specific one; returns the
    // type within the application.
    static int getRealResourceType(CMResourceType& type, const CMAttributeSet& record);
    // First value of the attribute as an integer, 0 when absent.
    static int getSpecificResourceType(const CMAttributeSet& record, const CMAttributeKey& key);
    // Adds the direct queue manager's extended version texts to the record; returns 1.
    int getExtendedVersion(CMAttributeSet& record);

    // Waits until the element is complete, at most the given seconds; 1 when complete.
    int waitDone(int seconds);

    int displayGroupPending() const { return m_displayGroupPending; }
    int displayGroupPhase() const { return m_displayGroupPhase; }

    // The resource type of a text record id, or -1.
    static int recordType(const char* id);

  private:
    // The queue manager behind the set, or null.
    CMConnectedQmgr* connectedQmgr() const;
    // 1 when the reply completes the element; keep tells whether record is to be stored.
    int processTextReply(ZVMessage& reply, CMAttributeSet& record, int& keep);
    int processPcfReply(ZVMessage& reply, CMAttributeSet& record, int& keep);
    // The authority (and principal) attribute of the record's resource; a failure becomes
    // the element's code, the record is still stored.
    void addAuthority(CMDirectConnectedQmgr& direct, CMAttributeSet& record);
    // 1 when the record is of a dynamic queue that is not reported.
    int isFilteredQueue(const CMConnectedQmgr& qmgr, const CMAttributeSet& record) const;
    // Stores the record, or starts DISPLAY GROUP with it; 0 when the element now waits for
    // the group reply.
    int storeRecord(CMConnectedQmgr& qmgr, const CMAttributeSet& record);
    void storeResult(const CMAttributeSet& record);
    // A command-server message through the base, keeping an earlier failure.
    void errorMessage(const unsigned char* text, int length);
    CMZVTranslate& translator();

    int m_displayGroupPending = 0;
    int m_displayGroupPhase = 0;
    CMAttributeSet* m_savedQmgrAttributes = nullptr;
    // A PCF reply of the response failed: later replies add nothing.
    int m_replyFailed = 0;
    std::unique_ptr<CMZVTranslate> m_translator;
};
