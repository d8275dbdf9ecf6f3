/*
 * Carries out one action on a channel: it checks the resource type, action and stop mode, builds a
 * PCF or text command, and turns the replies into results. process either finishes the
 * connect-attributes action on the spot or passes the prepared command, or null, to
 * submitOrComplete. Replies then arrive through processZVReply, which picks the text or PCF reader
 * by the same isPCFSupported test that chose the command form. Both readers report through a
 * record and a keep flag, while the return and reason codes stay on the element and carry over
 * from one reply to the next.
 */
#include "CMAgentZVResourceActionRequest.h"

#include <cstring>
#include <string>
#include <string_view>

#include "CMAgentResourceResult.h"
#include "CMAttribute.h"
#include "CMConnectedQmgr.h"
#include "CMZVQueueManagerOf.h"
#include "CMZVTranslate.h"
#include "PCFMessage.h"
#include "PCFStructures.h"
#include "PCFTranslate.h"
#include "SnapHex.h"
#include "ZVMessage.h"
#include "ZVQuote.h"
#include "ZynTrace.h"

ZYN_TRACE_UNIT("TPXCARAR");

namespace {

constexpr int kTraceCommands = 0x4;
constexpr int kTraceErrors = 0x8;
constexpr short kApplType = 1;
constexpr short kApplId = 1;

// PCF commands and parameters of the channel actions.
constexpr long kStartChannelCommand = 28;
constexpr long kStopChannelCommand = 29;
constexpr long kChannelStatusCommand = 42;
constexpr long kChannelNameParameter = 3501;
constexpr long kInstanceTypeParameter = 1523;
constexpr long kCurrentChannel = 1011;
constexpr long kInstanceAttrsParameter = 1524;
constexpr long kAllAttributes = 1009;

struct StatusRow {
    const char* id;
    int type;
};

// Channel status record ids and the resource type whose attributes each carries.
constexpr StatusRow MessageTable[] = {
    {"WYDM420I", 9},  {"WYDM421I", 10}, {"WYDM422I", 11}, {"WYDM423I", 12},
    {"WYDM425I", 13}, {"WYDM428I", 15}, {"WYDM427I", 16},
};
// Serves the assertion below, which stops the build when a row is added or dropped without the
// count being revised.
constexpr int NumResourceTypes = sizeof MessageTable / sizeof MessageTable[0];
static_assert(NumResourceTypes == 7);

// Replies with these ids give return code 2 and reason 3065 and bypass processErrorMessage, so
// they are not logged there.
constexpr const char* kNothingFoundIds[] = {"WYDM297I", "WYDM125I"};

}  // namespace

CMAgentZVResourceActionRequest::CMAgentZVResourceActionRequest(
    const RWCString& resourceName, int action, const CMResourceType& resourceType, int correlatorId,
    const RWCString& userId, CMAgentResourceRequestSet* set, CMAgentApplication* app,
    const CMAttributeSet& attributes, const char* qualifier)
    : CMAgentZVResourceRequest(resourceName, resourceType, correlatorId, userId, ResourceAction,
                               set, app, attributes, qualifier),
      m_action(action) {}

CMAgentZVResourceActionRequest::~CMAgentZVResourceActionRequest() = default;

// The set is wider than MessageTable: 2 and 19 are accepted for actions although no status record
// id maps to them. The numbers 14, 17 and 18 inside the range are not accepted.
bool CMAgentZVResourceActionRequest::isChannelType(int type) {
    switch (type) {
        case 2:
        case 9:
        case 10:
        case 11:
        case 12:
        case 13:
        case 15:
        case 16:
        case 19:
            return true;
        default:
            return false;
    }
}

// Compares the first eight characters, so a longer string with the same start matches too.
// "WYDM427I" gives 16 and "WYDM428I" gives 15: the types do not follow the order of the ids.
int CMAgentZVResourceActionRequest::statusRecordType(const char* id) {
    if (id == nullptr) return -1;
    for (const StatusRow& row : MessageTable)
        if (std::strncmp(row.id, id, kIdLength) == 0) return row.type;
    return -1;
}

int CMAgentZVResourceActionRequest::stopMode() const {
    const CMAttribute* attribute = getAttributes().findAttrKey(kStopModeKey, kApplType);
    if (attribute == nullptr) return 0;
    int valid = 0;
    int mode = attribute->getValue(valid, 0);
    // The whole && test is the condition of the ?:, so an attribute that is present but not valid,
    // or holds 3 for example, gives -1 and not the 0 of an absent one.
    return valid != 0 && (mode == 1 || mode == 2) ? mode : -1;
}

void CMAgentZVResourceActionRequest::process() {
    ZYN_TRACE_FN("CMAgentZVResourceActionRequest::process");
    CMConnectedQmgr* qmgr = queueManagerOrComplete();
    if (qmgr == nullptr) return;
    if (m_action == kConnectAttributes) {
        qmgr->saveConnectAttributes(getAttributes());
        // This action sends no command, so no reply will complete the element; the result, with an
        // empty name and resource type 0, and the completion must both come from here.
        auto* result = new CMAgentResourceResult(RWCString(), CMResourceType(0), getAttributes());
        newResult(*result);
        setReturnCode(0);
        setReasonCode(0);
        setRequestComplete();
        return;
    }
    submitOrComplete(*qmgr, prepareActionRequest(qmgr->isPCFSupported()));
}

// Returns null so that a check can refuse and leave in one statement. It sets the codes but does
// not complete the element; submitOrComplete does that when it receives the null.
ZVMessage* CMAgentZVResourceActionRequest::refuse(int code) {
    setReturnCode(code);
    setReasonCode(0);
    ZYN_TRACE_IF(kTraceErrors,
                 "Resource Action Request error for resource: %s; resource type: %d; action: %d",
                 getResourceName().data(), getResourceType().getResourceType(), m_action);
    return nullptr;
}

ZVMessage* CMAgentZVResourceActionRequest::prepareActionRequest(int pcf) {
    ZYN_TRACE_FN("CMAgentZVResourceActionRequest::prepareActionRequest");
    // The type is tested before the action, so an unknown action on a resource that is no channel
    // gives 707, not 730. All checks run before a message is allocated, so a refusal leaves
    // nothing to free.
    if (!isChannelType(getResourceType().getResourceType())) return refuse(kNotAChannel);
    if (m_action != kStartChannel && m_action != kStopChannel && m_action != kChannelStatus)
        return refuse(kNoAction);
    // Only quiesce and force are stop modes; anything else is refused, never forced.
    int mode = m_action == kStopChannel ? stopMode() : 0;
    if (mode < 0) return refuse(kNoAction);

    if (pcf != 0) {
        auto* message = new PCFMessage(kPcfSize, kPcfMaximum);
        message->NewParameter(kChannelNameParameter, getResourceName().data());
        if (m_action == kStartChannel) {
            message->SetCommand(kStartChannelCommand);
        } else if (m_action == kStopChannel) {
            message->SetCommand(kStopChannelCommand);
            // Mode 0 means that no stop mode was given; the parameter is then left out instead of
            // being sent as 0.
            if (mode != 0) message->NewParameter(kStopModeKey, mode);
        } else {
            message->SetCommand(kChannelStatusCommand);
            message->NewParameter(kInstanceTypeParameter, kCurrentChannel);
            const long all[] = {kAllAttributes};
            message->NewParameterList(kInstanceAttrsParameter, 1, all);
        }
        return message;
    }

    const char* keyword = nullptr;
    std::string suffix;
    if (m_action == kStartChannel) {
        keyword = "START CHANNEL";
    } else if (m_action == kStopChannel) {
        keyword = "STOP CHANNEL";
        if (mode != 0) suffix = mode == 1 ? "MODE(QUIESCE)" : "MODE(FORCE)";
    } else {
        keyword = "DISPLAY CHSTATUS";
        suffix = "CURRENT ALL";
    }
    const RWCString& name = getResourceName();
    std::string text = keyword;
    // The suffix is empty for a start and for a stop without a mode, so such a command ends in the
    // blank after the parenthesis. A stop with mode 2 becomes STOP CHANNEL, the quoted name in
    // parentheses, then MODE(FORCE).
    text += " (" + ZVQuotedName(std::string_view(name.data(), name.length())) + ") ";
    text += suffix;
    if (ZYN_TRACE_ON(kTraceCommands)) {
        SnapHex(text.data(), static_cast<int>(text.size()), "Ventrix Command Issued");
    }
    return new ZVMessage(text.data(), static_cast<long>(text.size()));
}

void CMAgentZVResourceActionRequest::processZVReply(ZVMessage* reply, int error, int reason) {
    ZYN_TRACE_FN("CMAgentZVResourceActionRequest::processZVReply");
    if (error != 0) {
        CMAgentZVResourceRequest::processZVReply(reply, error, reason);
        return;
    }
    CMConnectedQmgr* qmgr = ZVQueueManagerOf(*this);
    if (qmgr == nullptr) {
        // The queue manager went away: nothing more will come for this element.
        CMAgentZVResourceRequest::processZVReply(reply, kLostQueueManager, 0);
        return;
    }
    // A null reply without an error changes nothing: it is not counted and the element stays open.
    if (reply == nullptr) return;
    CMAttributeSet record;
    int keep = 1;
    int complete = 0;
    if (qmgr->isPCFSupported() == 0) {
        // The reply must be read before it is counted: reading translates the text that
        // countTextReply compares with the end message, and a header sets the received count to 0,
        // so that counting it afterwards makes it message 1 of its series.
        processTextReply(*reply, record, keep);
        if (countTextReply(reply->Address(), static_cast<int>(reply->DataLength())) != 0)
            complete = 1;
    } else {
        processPCFReply(*reply, record, keep, complete);
    }
    if (keep != 0) {
        auto* result = new CMAgentResourceResult(getResourceName(), getResourceType(), record);
        newResult(*result);
    }
    // Completion comes after newResult, so the result of the last reply is already added when the
    // element is reported complete.
    if (complete != 0) setRequestComplete();
}

void CMAgentZVResourceActionRequest::processTextReply(ZVMessage& reply, CMAttributeSet& record,
                                                      int& keep) {
    keep = 0;
    unsigned char* text = reply.Address();
    long length = reply.DataLength();
    Translate(text, length, reply.CodedCharSetId());
    if (ZYN_TRACE_ON(kTraceCommands)) {
        SnapHex(text, static_cast<int>(length < kReceivedDumpLength ? length : kReceivedDumpLength),
                "ZVMessage Received");
    }
    // Too short to hold an id, so there is nothing to interpret, but the caller still counts the
    // reply.
    if (length < kIdLength) return;
    // Until a header has been accepted, a reply is read as a header and never as a record. This
    // applies again after countTextReply has reset the state for a further series.
    if (headerReceived() == 0) {
        processTextHeaderMessage(text, static_cast<int>(length));
        return;
    }
    char id[kIdLength + 1] = {};
    // The reply text is not terminated, so the id is copied into a zeroed buffer one byte longer,
    // which strcmp and errorReason can read as a string.
    std::memcpy(id, text, kIdLength);
    int type = statusRecordType(id);
    if (type >= 0) {
        // The attribute text starts at offset 11. A status record of 11 bytes or fewer has none,
        // yet it is still kept and gives a result with an empty record.
        if (length > kRecordOffset) {
            CMZVTranslate translator;
            translator.TextToCMAttributeSet(
                CMResourceType(kApplId, type), record,
                std::string_view(reinterpret_cast<const char*>(text) + kRecordOffset,
                                 static_cast<std::size_t>(length - kRecordOffset)));
        }
        keep = 1;
        return;
    }
    for (const char* nothing : kNothingFoundIds) {
        if (std::strcmp(id, nothing) == 0) {
            setReturnCode(2);
            setReasonCode(kNothingFound);
            return;
        }
    }
    processErrorMessage(text, static_cast<int>(length));
}

void CMAgentZVResourceActionRequest::processPCFReply(ZVMessage& reply, CMAttributeSet& record,
                                                     int& keep, int& complete) {
    if (reply.DataLength() < kPCFHeaderLength) {
        // Without a header there is no Control: the response's end could never be seen.
        keep = 0;
        complete = 1;
        fail(kBadReply, 0);
        return;
    }
    PCFMessage answer(reply);
    // Because fail keeps the first failure, a later reply with completion code 0 does not clear
    // it. From then on replies are neither translated nor kept.
    fail(static_cast<int>(answer.CompCode()), static_cast<int>(answer.Reason()));
    if (getReturnCode() == 0) {
        CMZVTranslate translator;
        if (translator.PCFToCMAttributeSet(getResourceType(), record, &answer) == 0) {
            ZYN_TRACE_IF(kTraceErrors, "Damaged PCF reply for resource: %s",
                         getResourceName().data());
            setReturnCode(kBadReply);
            setReasonCode(0);
        }
    }
    if (getReturnCode() != 0) keep = 0;
    // Control alone decides completion (1 marks the last message of a PCF response), so a failed
    // reply in the middle does not complete the element while more are due.
    complete = answer.Control() == 1 ? 1 : 0;
}
