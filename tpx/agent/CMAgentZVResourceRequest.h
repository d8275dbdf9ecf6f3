// CMAgentZVResourceRequest: the base of the agent's get, update and action element requests
// towards a queue manager. It keeps the 24-byte message id of the element's command message
// (the application hands the element every reply whose CorrelId equals it) and the counting
// state of a command server's text replies: a series opens with the header "WYDN205I", whose
// COUNT (offset 17) announces the messages of the series, header included, whose RETURN
// (offset 34) is "00000000" on success and whose REASON (offset 51) "00000004" announces a
// further series. Error messages of the command server map to return code 2 and a reason.
//
// The set owns the element. The reply state is touched only by the worker thread of the
// element's queue manager, one reply at a time; the base takes no lock of its own.
#pragma once

#include <cstdint>

#include "CMAgentResourceRequest.h"

class CMConnectedQmgr;
class ZVMessage;

class CMAgentZVResourceRequest : public CMAgentResourceRequest {
  public:
    static constexpr int kMessageIdLength = 24;
    // The header of a series reported a RETURN other than "00000000".
    static constexpr int kHeaderFailed = 712;
    // A reply that cannot be read as part of a response: a first text reply that is no
    // header, a header announcing no messages, a PCF reply without its header or with
    // damaged parameters.
    static constexpr int kBadReply = 712;
    // No queue manager stands behind the element's set.
    static constexpr int kNoQueueManager = 444;

    // Command-text replies: the message id, where a record's text starts, the end message of
    // a series, and how much of a reply the command trace shows.
    static constexpr int kIdLength = 8;
    static constexpr int kRecordOffset = 11;
    static constexpr char EndMessage[] = "WYD9022I";
    static constexpr int kReceivedDumpLength = 384;

    CMAgentZVResourceRequest(const RWCString& resourceName, const CMResourceType& resourceType,
                             int correlatorId, const RWCString& userId, _ResourceRequestType kind,
                             CMAgentResourceRequestSet* set, CMAgentApplication* app,
                             const CMAttributeSet& attributes, const char* qualifier);
    // The message id and the four counters, then the base.
    CMAgentZVResourceRequest(const CMAgentZVResourceRequest& other);
    CMAgentZVResourceRequest& operator=(const CMAgentZVResourceRequest& other);
    ~CMAgentZVResourceRequest() override;

    // Copies the 24 bytes of the put message's MsgId.
    void setMessageId(const unsigned char* id);
    const unsigned char* messageId() const { return m_messageId; }
    // True while no message id has been set (all 24 bytes zero); such an id matches nothing.
    bool hasMessageId() const;

    // A reply (error 0), or a failure for the element (error not 0: the codes become error
    // and reason and the element is completed). The base does nothing with a reply.
    virtual void processZVReply(ZVMessage* reply, int error, int reason);

    // Reads one text reply as a series header: the announced count from offset 17 (when the
    // reply reaches that far); a "WYDN205I" reply starts the counting of a series and, with
    // a RETURN other than "00000000" (or a header too short to hold one), sets the return
    // code to 712 and logs message 10. Returns 0 or 712; it never sets the return code to 0,
    // so an earlier failure of the element stays: do not store the result over it.
    int processTextHeaderMessage(const unsigned char* text, int length);
    // An error message of the command server: "WYDM090E" and the ids of the error table set
    // return code 2 and a reason (see the table); logs message 10 for every message.
    void processErrorMessage(const unsigned char* text, int length);
    // Counts one text reply of the current series (the header included): 1 when the last
    // series is complete (received count at or past the announced count, no further series
    // announced); when a further series follows, the counters go back to zero and the next
    // reply must be its header. The end message of a series before its announced count means
    // the series was cut short: the element fails with 712 (an earlier failure stays) and the
    // answer is 1, as nothing more of it will come.
    int countTextReply(const unsigned char* text, int length);

    int headerReceived() const { return m_headerReceived; }
    int moreSeries() const { return m_moreSeries; }
    int announcedCount() const { return m_announcedCount; }
    int receivedCount() const { return m_receivedCount; }

    // The reason a command-server message id stands for in the error table, or 0.
    static int errorReason(const char* id);

  protected:
    // The codes of a failure, unless the element failed before: the first failure stays.
    void fail(int code, int reason);
    // Header received, more series and both counts back to 0: the next reply must be the
    // header of a new series.
    void restartSeries() { resetSeries(); }
    // The queue manager behind the element's set; without one the element is completed with
    // 444 and the result is null.
    CMConnectedQmgr* queueManagerOrComplete();
    // Hands a prepared command to the queue manager's worker; a command that could not be
    // prepared (null) completes the element with the code its preparation set.
    void submitOrComplete(CMConnectedQmgr& qmgr, ZVMessage* message);

  private:
    // Message 10 with the text (bounded by its length) and the set's system name.
    void logServerMessage(const unsigned char* text, int length) const;
    void resetSeries();

    unsigned char m_messageId[kMessageIdLength] = {};
    int m_headerReceived = 0;
    int m_moreSeries = 0;
    int m_announcedCount = 0;
    int m_receivedCount = 0;
};
