// CMConnectedQmgr: what every connected queue manager carries beside its registry entry:
// whether commands go as PCF ("ZVADMIN ") or as command text ("ZVSTR   "), the status and
// reason of the object, the dynamic-queue flag of the connect attributes, the virtual
// submitRequest and the table that turns platform, command level and sublevel into the
// capability mask reported as the system's version number. It also holds the one way a
// lost request is completed (return code 706), used by every path that loses work.
//
// A mix-in without ownership of its own. The fields are set by the connect (before the
// object is registered) and read by any thread afterwards.
#pragma once

#include "CMAttributeSet.h"

class CMAgentRequest;
class CMAgentZVResourceRequest;
class ZVMessage;

class CMConnectedQmgr {
  public:
    // Application keys of the connect attributes (application type 1).
    static constexpr short kAuthorizationKey = 3807;  // CONFGSEC
    static constexpr short kDynamicQueuesKey = 3808;  // SUPDYNQ
    static constexpr short kReplyQPrefixKey = 3809;   // REPLYQPRFX
    static constexpr short kConnectAttrType = 1;
    // Return code of a request whose queue manager quiesced, went away or was disconnected.
    static constexpr int kNoLongerConnected = 706;

    explicit CMConnectedQmgr(const CMAttributeSet& connectAttributes);
    CMConnectedQmgr(const CMConnectedQmgr&) = default;
    CMConnectedQmgr& operator=(const CMConnectedQmgr&) = default;

    // Ownership of the message passes to the queue manager.
    virtual void submitRequest(ZVMessage* message, CMAgentZVResourceRequest* element) = 0;
    // The dynamic-queue flag from SUPDYNQ.
    virtual void saveConnectAttributes(const CMAttributeSet& attributes);
    virtual int supportsAuthorizationAttribute() const { return 0; }
    virtual int getVersionNumber() const { return 0; }

    int isPCFSupported() const { return m_pcfSupported; }
    void setPCFSupported(int supported) { m_pcfSupported = supported; }
    int getReturnCode() const { return m_returnCode; }
    int getReasonCode() const { return m_reasonCode; }
    int processDynamicQueues() const { return m_dynamicQueues; }

    // The capability mask of a queue manager; 0 for combinations the table does not hold.
    static int getVersionLevel(long platform, long commandLevel, long subLevel);

    // Completes a request that is not complete yet with the code (reason 0); one
    // already complete keeps its results and codes. Takes the request's lock, then its
    // set's; the caller must hold neither a set's lock nor the application's.
    static void completeOnce(CMAgentRequest& request, int code = kNoLongerConnected);

  protected:
    // Integer value of a connect attribute (application type 1); false when absent.
    static bool connectValue(const CMAttributeSet& attributes, short key, int& value);

    int m_pcfSupported = 1;
    int m_returnCode = 0;
    int m_reasonCode = 0;
    int m_dynamicQueues = 0;
};
