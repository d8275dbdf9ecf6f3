/*
 * Turns one object change into a command message and its replies into return and reason codes.
 * process() finds the queue manager, has prepareUpdateRequest() build and audit the command, then
 * hands the message on for submission. Replies come back through processZVReply(), which picks the
 * text or PCF handler by the same isPCFSupported() flag that chose the command's form. Both
 * handlers answer whether the element is finished, and completion is signalled after the element's
 * lock has been released.
 */
#include "CMAgentZVUpdateResourceRequest.h"

#include <cstring>
#include <string>

#include "CMAgentAuthorityUpdate.h"
#include "CMAgentLockGuard.h"
#include "CMAgentResourceRequestSet.h"
#include "CMAgentZVApplication.h"
#include "CMAttribute.h"
#include "CMAttributeSetIterator.h"
#include "CMConnectedCfgSys.h"
#include "CMConnectedQmgr.h"
#include "CMDirectConnectedQmgr.h"
#include "CMZVQueueManagerOf.h"
#include "CMZVTranslate.h"
#include "PCFMessage.h"
#include "PCFTranslate.h"
#include "SnapHex.h"
#include "ZVMessage.h"
#include "ZynTrace.h"

ZYN_TRACE_UNIT("TPXCAURR");

namespace {

constexpr int kTraceCommands = 0x4;
constexpr int kTraceErrors = 0x80;
constexpr short kQsgDispKey = 3570;
constexpr short kApplType = 1;

// The dispositions the clause can name; other values leave the clause out.
const char* disposition(int value) {
    switch (value) {
        case 1:
            return "QMGR";
        case 2:
            return "GROUP";
        case 3:
            return "COPY";
        case 4:
            return "SHARED";
        default:
            return nullptr;
    }
}

}  // namespace

CMAgentZVUpdateResourceRequest::CMAgentZVUpdateResourceRequest(
    const RWCString& resourceName, const CMResourceType& resourceType, int correlatorId,
    const RWCString& userId, _ResourceRequestType kind, CMAgentResourceRequestSet* set,
    CMAgentApplication* app, const CMAttributeSet& attributes, const char* qualifier)
    : CMAgentZVResourceRequest(resourceName, resourceType, correlatorId, userId, kind, set, app,
                               attributes, qualifier) {}

CMAgentZVUpdateResourceRequest::CMAgentZVUpdateResourceRequest(
    const CMAgentZVUpdateResourceRequest& other) = default;

CMAgentZVUpdateResourceRequest::~CMAgentZVUpdateResourceRequest() = default;

void CMAgentZVUpdateResourceRequest::process() {
    ZYN_TRACE_FN("CMAgentZVUpdateResourceRequest::process");
    CMConnectedQmgr* qmgr = queueManagerOrComplete();
    if (qmgr == nullptr) return;
    // A refused command arrives here as null with 713 already set, so submitOrComplete() must be
    // called in that case too; returning early would leave the element open.
    submitOrComplete(*qmgr, prepareUpdateRequest(qmgr->isPCFSupported()));
}

// Works in a fixed order: map the kind, rekey the attributes, build the command, audit. Auditing
// comes last so that a refusal at an earlier step leaves no record of a change that was not
// attempted.
ZVMessage* CMAgentZVUpdateResourceRequest::prepareUpdateRequest(int pcf) {
    ZYN_TRACE_FN("CMAgentZVUpdateResourceRequest::prepareUpdateRequest");
    const int type = getResourceType().getResourceType();
    const RWCString& name = getResourceName();
    auto refuse = [&](const char* why) -> ZVMessage* {
        setReturnCode(kNoCommand);
        setReasonCode(0);
        ZYN_TRACE_IF(kTraceErrors,
                     "Update Resource Request error for resource: %s; resource type: %d ",
                     name.data(), type);
        ZYN_TRACE_IF(kTraceErrors, "%s", why);
        return nullptr;
    };

    int updateType = 0;
    CM_AuditLog::AuditUpdateType auditType = CM_AuditLog::AUDIT_UPDATE_CHANGED;
    // The number goes to the translator and also decides below whether the qualifier is
    // considered; the audit type is kept in step with it.
    switch (getKind()) {
        case Create:
            updateType = 1;
            auditType = CM_AuditLog::AUDIT_UPDATE_CREATED;
            break;
        case Alter:
            updateType = 2;
            auditType = CM_AuditLog::AUDIT_UPDATE_CHANGED;
            break;
        case Delete:
            updateType = 3;
            auditType = CM_AuditLog::AUDIT_UPDATE_DELETED;
            break;
        default:
            return refuse("not a create, alter or delete");
    }

    // The translator and the audit record see the attributes keyed by application key alone.
    CMAttributeSet working;
    CMAttributeSetIterator next(const_cast<CMAttributeSet&>(getAttributes()), ZYN_LOCK_SHARED);
    while (const CMAttribute* attribute = next.getNext()) {
        // Rekeying is done on a copy because the request's own attributes are still looked up by
        // application type and key, both below and in applyAuthorities(). An attribute of type 1
        // and key 3570 goes into the working set under 3570 alone.
        auto* copy = new CMAttribute(*attribute);
        copy->setKey(CMAttributeKey(static_cast<int>(attribute->getApplAttrKey())));
        working.insert(copy);
    }

    CMZVTranslate translator;
    ZVMessage* message = nullptr;
    if (pcf == 0) {
        const char* command =
            translator.CMAttributeSetToText(getResourceType(), name.data(), updateType, working);
        if (command == nullptr) return refuse("the command cannot be built");
        // The text is copied into a string of our own so that a clause can be appended without
        // touching what the translator returned.
        std::string text(command);
        if (updateType != 1 && !getResourceQualifier().isNull()) {
            // The qualifier is read as an attribute and counts only if it is of type 1 with key
            // 3570. A disposition already among the request's attributes takes precedence, so the
            // qualifier is then ignored.
            CMAttribute qualifier(getResourceQualifier().data(), 1);
            if (qualifier.getAttrApplType() == kApplType &&
                qualifier.getApplAttrKey() == kQsgDispKey &&
                getAttributes().findAttrKey(qualifier.getFullAttrKey()) == nullptr) {
                int valid = 0;
                int value = qualifier.getValue(valid, 0);
                // Zero adds nothing and is not traced. A value of 3 appends QSGDISP(COPY), while 7
                // is traced and leaves the command as the translator built it.
                if (value != 0) {
                    if (const char* word = disposition(value)) {
                        text += std::string(" QSGDISP(") + word + ")";
                    } else {
                        ZYN_TRACE_IF(kTraceErrors, "Unknown QSG Type requested:'%d', ignored",
                                     value);
                    }
                }
            }
        }
        if (ZYN_TRACE_ON(kTraceCommands)) {
            SnapHex(text.data(), static_cast<int>(text.size()), "Ventrix Command Issued");
        }
        message = new ZVMessage(text.data(), static_cast<long>(text.size()));
    } else {
        auto* command = new PCFMessage(kPcfSize, kPcfMaximum);
        // Zero means the translator failed. The message has no other owner at that point, so it is
        // deleted before refusing; on success it passes to the caller.
        if (translator.CMAttributeSetToPCF(getResourceType(), name.data(), updateType, working,
                                           command) == 0) {
            delete command;
            return refuse("the command cannot be built");
        }
        message = command;
    }

    auto* app = dynamic_cast<CMAgentZVApplication*>(getApplication());
    CMAgentResourceRequestSet* set = getRequestSet();
    // Without an application of this class or without a set the audit is skipped, but the command
    // is still returned and can be sent.
    if (app != nullptr && set != nullptr) {
        app->getAgentAuditLog()->AuditLogUpdate(auditType, set->getCfgSysName().data(), name.data(),
                                                CMObjectType(0), getResourceType(), working);
    }
    return message;
}

// A non-zero error completes the element with the codes passed in. A null reply without an error
// changes nothing and leaves the element waiting.
void CMAgentZVUpdateResourceRequest::processZVReply(ZVMessage* reply, int error, int reason) {
    ZYN_TRACE_FN("CMAgentZVUpdateResourceRequest::processZVReply");
    bool complete = false;
    {
        // The element's lock is released before its set is told: a fetch holds the set's
        // lock while it takes each element's.
        CMAgentLockGuard guard(objectLock(), ZYN_LOCK_EXCLUSIVE);
        CMConnectedQmgr* qmgr = error == 0 ? ZVQueueManagerOf(*this) : nullptr;
        if (error == 0 && qmgr == nullptr) {
            // The queue manager went away: nothing more will come for this element.
            error = kLostQueueManager;
            reason = 0;
        }
        // Tests the error again because a lost queue manager has just turned 0 into 706; both
        // cases share this path, and qmgr is not null in the branch below.
        if (error != 0) {
            setReturnCode(error);
            setReasonCode(reason);
            complete = true;
        } else if (reply != nullptr) {
            complete =
                qmgr->isPCFSupported() == 0 ? processTextReply(*reply) : processPCFReply(*reply);
        }
    }
    if (complete) setRequestComplete();
}

bool CMAgentZVUpdateResourceRequest::processTextReply(ZVMessage& reply) {
    unsigned char* text = reply.Address();
    long length = reply.DataLength();
    // Translation must come before the dump and the comparison with EndMessage, as both work on
    // the translated bytes.
    Translate(text, length, reply.CodedCharSetId());
    if (ZYN_TRACE_ON(kTraceCommands)) {
        SnapHex(text, static_cast<int>(length < kReceivedDumpLength ? length : kReceivedDumpLength),
                "ZVMessage Received");
    }
    // A reply shorter than the identifier is not examined, since the comparison would read past
    // its end, but it still counts towards completion below.
    if (length >= kIdLength) {
        // Until a header has been received, a message is taken as the header. After that, anything
        // other than the end message is handled as error text.
        if (headerReceived() == 0) {
            processTextHeaderMessage(text, static_cast<int>(length));
        } else if (std::memcmp(text, EndMessage, kIdLength) != 0) {
            processErrorMessage(text, static_cast<int>(length));
        }
    }
    return countTextReply(text, static_cast<int>(length)) != 0;
}

bool CMAgentZVUpdateResourceRequest::processPCFReply(ZVMessage& reply) {
    PCFMessage answer(reply);
    // The count rises with each reply, whatever its outcome, so first is true for one reply and
    // authorities cannot be applied twice when several replies report success.
    bool first = m_pcfReplies++ == 0;
    // The first failure sticks: replies with completion codes 0, 2 and 0 leave 2 with its reason,
    // because the third no longer gets in here.
    if (getReturnCode() == 0) {
        setReturnCode(static_cast<int>(answer.CompCode()));
        setReasonCode(static_cast<int>(answer.Reason()));
        // Authorities follow a command that succeeded, never a failed one.
        if (first && getReturnCode() == 0) applyAuthorities();
    }
    // Control value 1 marks the last PCF message of a response; until it arrives the element stays
    // open.
    return answer.Control() == 1;
}

// Called with the element's lock held by processZVReply(). An early return leaves the codes of the
// successful command as they are.
void CMAgentZVUpdateResourceRequest::applyAuthorities() {
    CMAgentResourceRequestSet* set = getRequestSet();
    CMConnectedCfgSys* system = set != nullptr ? set->getCfgSys() : nullptr;
    if (system == nullptr || system->isA() != CMDirectConnectedQmgr::kClassId) return;
    auto* direct = dynamic_cast<CMDirectConnectedQmgr*>(system);
    if (direct == nullptr || direct->supportsAuthorizationAttribute() == 0) return;
    CMAgentAuthorityAccess access = direct->authorityAccess();
    // A deleted resource only loses its cached authority file. Returning here keeps AUTH and
    // PRINCIPLE from being applied to an object that is gone.
    if (getKind() == Delete) {
        access.forgetResource(getResourceName().data(), getResourceType());
        return;
    }
    if (const CMAttribute* auth = getAttributes().findAttrKey(kAuthKey, kApplType)) {
        int rc = CMAgentAuthorityUpdate::processAuthorizationAttribute(
            *auth, &access, getResourceName().data(), getResourceType(),
            dynamic_cast<CMAgentZVApplication*>(getApplication()), getUserId().data());
        if (rc != 0) setReturnCode(rc);
    }
    // Runs even if AUTH failed, and a zero result does not clear an earlier failure. With 5 from
    // AUTH the request ends with 5 if this step gives 0, and with 9 if it gives 9; the reason code
    // is untouched.
    if (const CMAttribute* principle = getAttributes().findAttrKey(kPrincipleKey, kApplType)) {
        int rc = CMAgentAuthorityUpdate::processPrincipleAttribute(*principle, &access);
        if (rc != 0) setReturnCode(rc);
    }
}
