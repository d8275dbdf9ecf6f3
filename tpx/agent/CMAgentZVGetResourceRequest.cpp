/*
 * Builds an inquiry for a resource, as a PCF message or a command text depending on the queue
 * manager, and turns the replies into stored results. process() submits the message;
 * processZVReply then takes each reply, decodes it into an attribute set, filters it, adds
 * authority attributes where they apply, stores it and completes the element after the last one.
 * For the queue manager resource on some systems, the first record is held back while a second
 * inquiry, DISPLAY GROUP, runs. A pending flag, a phase and the saved record carry that state from
 * reply to reply.
 */
#include "CMAgentZVGetResourceRequest.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <string_view>

#include "CMAgentResourceRequestSet.h"
#include "CMAgentResourceResult.h"
#include "CMAgentZVApplication.h"
#include "CMAttribute.h"
#include "CMConnectedCfgSys.h"
#include "CMConnectedQmgr.h"
#include "CMDirectConnectedQmgr.h"
#include "CMZVQueueManagerOf.h"
#include "CMZVTranslate.h"
#include "PCFMessage.h"
#include "PCFTranslate.h"
#include "SnapHex.h"
#include "ZVMessage.h"
#include "ZVNameCheck.h"
#include "ZVQuote.h"
#include "ZYN_UTF8.h"
#include "ZynTrace.h"

ZYN_TRACE_UNIT("TPXCAGGR");

namespace {

constexpr int kTraceCommands = 0x4;
constexpr int kTraceErrors = 0x8;
constexpr int kTraceDetail = 0x10;
constexpr short kApplType = 1;
constexpr short kApplId = 1;
// A system whose isA() equals this is cast to CMDirectConnectedQmgr without a further check.
constexpr RWClassID kDirectQmgr = 0x8FFF;
// Bit of the system's version number; when it is set, process() plans the extra group display for
// resource type 0.
constexpr int kMainframeMask = 0x80;

constexpr char kHeaderId[] = "WYDN205I";
constexpr char kNoObjectsId[] = "WYDM297I";
constexpr char kServerErrorId[] = "WYDM090E";
constexpr char NoGroupMessage[] = "WYD5113I";
constexpr char kDisplayGroup[] = "DISPLAY GROUP";

struct RecordRow {
    const char* id;
    int type;
};

// Reply record ids and the resource type whose attributes each carries.
constexpr RecordRow MessageTable[] = {
    {"WYDM400I", 14}, {"WYDM401I", 5},  {"WYDM402I", 8},  {"WYDM403I", 7},  {"WYDM406I", 6},
    {"WYDM407I", 4},  {"WYDM408I", 3},  {"WYDM409I", 0},  {"WYDM410I", 9},  {"WYDM411I", 10},
    {"WYDM412I", 11}, {"WYDM413I", 12}, {"WYDM415I", 13}, {"WYDM416I", 19}, {"WYDM418I", 15},
    {"WYDM417I", 16}, {"WYDM430I", 21}, {"WYDM437I", 20}, {"WYDMxxxI", 22}, {"WYDMyyyI", 23},
};
constexpr int NumResourceTypes = sizeof MessageTable / sizeof MessageTable[0];
// A row added or removed stops the build here until the count is brought in line. Types 1 and 2
// have no row, because an id stands for a specific queue or channel type.
static_assert(NumResourceTypes == 20);

// PCF inquiry of a resource type: command, name parameter, subtype parameter and value
// (parameter 0: none), attribute list parameter.
struct PcfInquiry {
    int type;
    long command;
    long nameParameter;
    long subtypeParameter;
    long subtype;
    long attributeList;
};

// The single value put into each attribute list, so that a record is asked for whole and not by
// chosen attributes.
constexpr long kAllAttributes = 1009;
// The row for type 5 reads: command 13, the name in parameter 2016, parameter 20 set to 1, the
// attribute list in parameter 1002. Types 14 and 21 stand only in TextTable, so prepareGetRequest
// refuses them when PCF is used.
constexpr PcfInquiry PcfTable[] = {
    {0, 2, 0, 0, 0, 1001},         {1, 13, 2016, 20, 1001, 1002}, {5, 13, 2016, 20, 1, 1002},
    {6, 13, 2016, 20, 6, 1002},    {7, 13, 2016, 20, 3, 1002},    {8, 13, 2016, 20, 2, 1002},
    {2, 25, 3501, 1511, 5, 1015},  {9, 25, 3501, 1511, 1, 1015},  {10, 25, 3501, 1511, 2, 1015},
    {11, 25, 3501, 1511, 3, 1015}, {12, 25, 3501, 1511, 4, 1015}, {13, 25, 3501, 1511, 7, 1015},
    {19, 25, 3501, 1511, 6, 1015}, {15, 25, 3501, 1511, 9, 1015}, {16, 25, 3501, 1511, 8, 1015},
    {3, 7, 2012, 0, 0, 1003},      {4, 36, 2010, 0, 0, 1004},     {20, 83, 2045, 0, 0, 1019},
    {22, 97, 3554, 0, 0, 1222},    {23, 153, 2077, 0, 0, 1224},
};

struct TextInquiry {
    int type;
    const char* keyword;
    const char* suffix;
};

// Type 5 with the name APP.IN gives DISPLAY QUEUE, the quoted name in parentheses, then
// TYPE(QLOCAL) ALL; type 0 takes no name and gives DISPLAY QMGR ALL. Keep one row for a type, here
// and in PcfTable: the search runs to the end, so a later row would win.
constexpr TextInquiry TextTable[] = {
    {0, "DISPLAY QMGR", "ALL"},
    {1, "DISPLAY QUEUE", "ALL"},
    {5, "DISPLAY QUEUE", "TYPE(QLOCAL) ALL"},
    {6, "DISPLAY QUEUE", "TYPE(QREMOTE) ALL"},
    {7, "DISPLAY QUEUE", "TYPE(QALIAS) ALL"},
    {8, "DISPLAY QUEUE", "TYPE(QMODEL) ALL"},
    {2, "DISPLAY CHANNEL", "ALL"},
    {9, "DISPLAY CHANNEL", "TYPE(SDR) ALL"},
    {10, "DISPLAY CHANNEL", "TYPE(SVR) ALL"},
    {11, "DISPLAY CHANNEL", "TYPE(RCVR) ALL"},
    {12, "DISPLAY CHANNEL", "TYPE(RQSTR) ALL"},
    {13, "DISPLAY CHANNEL", "TYPE(SVRCONN) ALL"},
    {19, "DISPLAY CHANNEL", "TYPE(CLNTCONN) ALL"},
    {15, "DISPLAY CHANNEL", "TYPE(CLUSSDR) ALL"},
    {16, "DISPLAY CHANNEL", "TYPE(CLUSRCVR) ALL"},
    {3, "DISPLAY PROCESS", "ALL"},
    {4, "DISPLAY NAMELIST", "ALL"},
    {14, "DISPLAY STGCLASS", "ALL"},
    {20, "DISPLAY AUTHINFO", "ALL"},
    {21, "DISPLAY CFSTRUCT", "ALL"},
    {22, "DISPLAY LISTENER", "ALL"},
    {23, "DISPLAY SERVICE", "ALL"},
};

// Queue-sharing dispositions of the qualifier, by value.
constexpr const char* kDispositions[] = {nullptr,  "QMGR",  "GROUP", "COPY",
                                         "SHARED", nullptr, "ALL"};
// Only a qualifier with this key and application type 1 changes the command. Its value is the
// index into kDispositions, where 0 and 5 have no text.
constexpr short kQsgDispKey = 3570;

// Name key of a record, by resource type; -1 for types whose records state no name.
int nameKey(int type) {
    // The queue types share one key and so do the channel types, so the name is found in the same
    // place whether the inquiry was general or specific.
    switch (type) {
        case 0:
            return 2015;
        case 1:
        case 5:
        case 6:
        case 7:
        case 8:
            return 2016;
        case 2:
        case 9:
        case 10:
        case 11:
        case 12:
        case 13:
        case 15:
        case 16:
        case 19:
            return 3501;
        case 3:
            return 2012;
        case 4:
            return 4095;
        case 20:
            return 2045;
        case 21:
            return 2039;
        case 22:
            return 3554;
        case 23:
            return 2077;
        default:
            return -1;
    }
}

// Compares kIdLength bytes without knowing the length of the text, so the caller must have checked
// that the reply is that long.
bool idIs(const unsigned char* text, const char* id) {
    return std::memcmp(text, id, CMAgentZVResourceRequest::kIdLength) == 0;
}

// A name that may stand between the quotes of a command: name characters, or a generic
// name ending in one "*" ("*" alone included).
bool isCommandName(std::string_view name) {
    // One closing * is taken off before the check: APP.* is checked as APP. and * alone passes. A
    // star elsewhere stays in and is left to isObjectName, as is an empty name.
    if (!name.empty() && name.back() == '*') {
        name.remove_suffix(1);
        if (name.empty()) return true;
    }
    return ZVNameCheck::isObjectName(name);
}

}  // namespace

CMAgentZVGetResourceRequest::CMAgentZVGetResourceRequest(const RWCString& resourceName,
                                                         const CMResourceType& resourceType,
                                                         int correlatorId, const RWCString& userId,
                                                         CMAgentResourceRequestSet* set,
                                                         CMAgentApplication* app,
                                                         const char* qualifier)
    : CMAgentZVResourceRequest(resourceName, resourceType, correlatorId, userId,
                               CMAgentResourceRequest::Get, set, app, CMAttributeSet(), qualifier) {
}

// The saved record is not taken over, because each object deletes its own in the destructor. The
// translator is left out too; translator() makes one when it is needed.
CMAgentZVGetResourceRequest::CMAgentZVGetResourceRequest(const CMAgentZVGetResourceRequest& other)
    : CMAgentZVResourceRequest(other),
      m_displayGroupPending(other.m_displayGroupPending),
      m_displayGroupPhase(other.m_displayGroupPhase) {}

CMAgentZVGetResourceRequest::~CMAgentZVGetResourceRequest() {
    delete m_savedQmgrAttributes;
}

// The deadline is looked at only between two waits, so the call can return somewhat later than
// asked. With 0 seconds it does not wait at all and just reports the state.
int CMAgentZVGetResourceRequest::waitDone(int seconds) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (isDone() == 0 && std::chrono::steady_clock::now() < deadline)
        completionEvent().waitWithTimeout(1000);
    return isDone() != 0 ? 1 : 0;
}

// Null and an unknown id both give -1. Only the first kIdLength characters count, so more text may
// follow the id.
int CMAgentZVGetResourceRequest::recordType(const char* id) {
    if (id == nullptr) return -1;
    for (const RecordRow& row : MessageTable)
        if (std::strncmp(row.id, id, kIdLength) == 0) return row.type;
    return -1;
}

CMConnectedQmgr* CMAgentZVGetResourceRequest::connectedQmgr() const {
    return ZVQueueManagerOf(*this);
}

// Made when a reply first needs it and kept for the later replies of the element.
CMZVTranslate& CMAgentZVGetResourceRequest::translator() {
    if (!m_translator) m_translator = std::make_unique<CMZVTranslate>();
    return *m_translator;
}

// The first failure wins: processErrorMessage may set new codes, so a nonzero return code from
// before is put back together with its reason.
void CMAgentZVGetResourceRequest::errorMessage(const unsigned char* text, int length) {
    int code = getReturnCode();
    int reason = getReasonCode();
    processErrorMessage(text, length);
    if (code != 0) {
        setReturnCode(code);
        setReasonCode(reason);
    }
}

void CMAgentZVGetResourceRequest::process() {
    ZYN_TRACE_FN("CMAgentZVGetResourceRequest::process");
    CMConnectedQmgr* qmgr = queueManagerOrComplete();
    if (qmgr == nullptr) return;
    CMConnectedCfgSys* system = getRequestSet()->getCfgSys();
    if ((system->getVersionNumber() & kMainframeMask) != 0 &&
        getResourceType() == CMResourceType(kApplId, 0)) {
        // Set before the submission, since a reply may be handled as soon as the message is out
        // and storeRecord then tests the flag.
        m_displayGroupPending = 1;
    }
    // The message is null when prepareGetRequest refused the inquiry; the return code kNoInquiry
    // is then already set.
    submitOrComplete(*qmgr, prepareGetRequest(qmgr->isPCFSupported()));
}

ZVMessage* CMAgentZVGetResourceRequest::prepareGetRequest(int pcf) {
    ZYN_TRACE_FN("CMAgentZVGetResourceRequest::prepareGetRequest");
    const int type = getResourceType().getResourceType();
    const RWCString& name = getResourceName();
    auto refuse = [&]() -> ZVMessage* {
        setReturnCode(kNoInquiry);
        setReasonCode(0);
        ZYN_TRACE_IF(kTraceErrors,
                     "Get Resource Request error for resource: %s; resource type: %d ", name.data(),
                     type);
        return nullptr;
    };

    if (pcf != 0) {
        const PcfInquiry* inquiry = nullptr;
        for (const PcfInquiry& row : PcfTable)
            if (row.type == type) inquiry = &row;
        if (inquiry == nullptr) {
            // Types 14 and 21 are known but have no PCF inquiry, so they are refused without this
            // trace line.
            if (type == 17 || type == 18 || type > 23)
                ZYN_TRACE_IF(kTraceErrors, "Unknown '%d'", type);
            return refuse();
        }
        auto* message = new PCFMessage(kPcfMessageSize, kPcfMessageMaximum);
        message->SetCommand(inquiry->command);
        // A parameter number of 0 leaves the parameter out: the inquiry for type 0 sends its
        // attribute list alone, and the one for type 3 has a name but no subtype.
        if (inquiry->nameParameter != 0) message->NewParameter(inquiry->nameParameter, name.data());
        if (inquiry->subtypeParameter != 0)
            message->NewParameter(inquiry->subtypeParameter, inquiry->subtype);
        const long all[] = {kAllAttributes};
        message->NewParameterList(inquiry->attributeList, 1, all);
        return message;
    }

    const TextInquiry* inquiry = nullptr;
    for (const TextInquiry& row : TextTable)
        if (row.type == type) inquiry = &row;
    if (inquiry == nullptr) {
        ZYN_TRACE_IF(kTraceErrors, "Unknown Resource Type Requested:'%d'", type);
        return refuse();
    }
    // Copied into a string because a disposition may be added: type 5 with disposition 3 ends in
    // TYPE(QLOCAL) ALL QSGDISP(COPY).
    std::string suffix = inquiry->suffix;
    if (!getResourceQualifier().isNull()) {
        CMAttribute qualifier(getResourceQualifier().data(), 1);
        if (qualifier.getAttrApplType() == kApplType && qualifier.getApplAttrKey() == kQsgDispKey) {
            int valid = 0;
            int disposition = qualifier.getValue(valid, 0);
            // 0 leaves the command as it is. 5, or a value outside 1 to 6, is traced and ignored,
            // and the inquiry still goes out without a disposition.
            if (disposition != 0) {
                if (disposition > 0 && disposition < 7 && kDispositions[disposition] != nullptr) {
                    suffix += std::string(" QSGDISP(") + kDispositions[disposition] + ")";
                } else {
                    ZYN_TRACE_IF(kTraceErrors, "Unknown QSG Type requested:'%d', ignored",
                                 disposition);
                }
            }
        }
    }
    std::string text = inquiry->keyword;
    if (type == 0) {
        text += ' ';
    } else {
        std::string_view trimmed =
            ZVTrimTrailingBlanks(std::string_view(name.data(), name.length()));
        // Trailing blanks are cut before the check, as they would otherwise count as part of the
        // name. A name that fails refuses the whole inquiry, and no command is sent.
        if (!isCommandName(trimmed)) return refuse();
        text += " (" + ZVQuotedName(trimmed) + ") ";
    }
    text += suffix;
    if (ZYN_TRACE_ON(kTraceCommands)) {
        ZYN_TRACE_PRINTF("DuD ZVSC Command Issued:");
        SnapHex(text.data(), static_cast<int>(text.size()), "Command");
    }
    return new ZVMessage(text.data(), static_cast<long>(text.size()));
}

// Null under PCF tells storeRecord that there is no group inquiry to wait for, and the record is
// then stored at once.
ZVMessage* CMAgentZVGetResourceRequest::prepareDisplayGroupRequest(int pcf) {
    if (pcf != 0) return nullptr;
    // sizeof counts the closing null character too: 14 less 1 gives the 13 characters of the
    // command.
    return new ZVMessage(kDisplayGroup, static_cast<long>(sizeof kDisplayGroup - 1));
}

void CMAgentZVGetResourceRequest::processZVReply(ZVMessage* reply, int error, int reason) {
    ZYN_TRACE_FN("CMAgentZVGetResourceRequest::processZVReply");
    // A missing reply without an error code becomes kBadReply, so the base handler gets a nonzero
    // error on this path in either case.
    if (error != 0 || reply == nullptr) {
        CMAgentZVResourceRequest::processZVReply(reply, error != 0 ? error : kBadReply, reason);
        return;
    }
    if (isDone() != 0) return;  // a late reply of a completed element adds nothing
    CMConnectedCfgSys* system = getRequestSet() != nullptr ? getRequestSet()->getCfgSys() : nullptr;
    if (system != nullptr) insertCodedCharSetId(&system->getName(), reply->CodedCharSetId());
    CMConnectedQmgr* qmgr = connectedQmgr();
    if (qmgr == nullptr) {
        // Nothing can answer this element any more.
        CMAgentZVResourceRequest::processZVReply(reply, kNoQueueManager, 0);
        return;
    }

    CMAttributeSet record;
    // keep says whether this reply has a record to store, complete whether it was the last one.
    // The two are independent: the last reply may carry no record, and a record that is filtered
    // out may still complete the element.
    int keep = 1;
    int complete = qmgr->isPCFSupported() == 0 ? processTextReply(*reply, record, keep)
                                               : processPcfReply(*reply, record, keep);
    if (keep == 1 && isFilteredQueue(*qmgr, record) != 0) keep = 0;
    // After the filter: a queue that is not listed is not looked up either.
    if (keep == 1 && qmgr->isPCFSupported() != 0 && system->isA() == kDirectQmgr) {
        auto* direct = static_cast<CMDirectConnectedQmgr*>(system);
        if (direct->supportsAuthorizationAttribute() != 0) addAuthority(*direct, record);
    }
    // 0 means that the record was saved and the group display sent. The element must then stay
    // open, even if this reply was the last of its own series.
    if (keep == 1 && storeRecord(*qmgr, record) == 0) complete = 0;
    if (complete == 1) {
        if (m_savedQmgrAttributes != nullptr) {
            // The group reply carried no group record: the own record still counts.
            storeResult(*m_savedQmgrAttributes);
            delete m_savedQmgrAttributes;
            m_savedQmgrAttributes = nullptr;
        }
        setRequestComplete();
    }
}

// Reads a text reply by the state of its series: the first must be the header that announces the
// count, later ones are records, messages or the end. An accepted header and what follows it go on
// to countTextReply, whose answer says whether the series is complete. keep becomes 1 only on the
// two paths that deliver a record.
int CMAgentZVGetResourceRequest::processTextReply(ZVMessage& reply, CMAttributeSet& record,
                                                  int& keep) {
    ZYN_TRACE_FN("CMAgentZVGetResourceRequest::processTextReply");
    keep = 0;
    // A negative length is taken as 0, so that no size below is computed from it.
    const int length = static_cast<int>(std::max<long>(0, reply.DataLength()));
    unsigned char* text = reply.Address();
    if (text == nullptr && length > 0) return 0;
    ::Translate(text, length, reply.CodedCharSetId());
    if (ZYN_TRACE_ON(kTraceCommands))
        SnapHex(text, std::min(length, kReceivedDumpLength), "ZVMessage Received");

    if (headerReceived() == 0) {
        processTextHeaderMessage(text, length);
        if (headerReceived() == 0 || announcedCount() <= 0) {
            // No series to count: the element would wait for ever.
            if (length >= kIdLength && headerReceived() == 0) errorMessage(text, length);
            fail(kBadReply, 0);
            return 1;
        }
    } else if (length >= kIdLength) {
        if (idIs(text, EndMessage)) {
            // the end of a series adds nothing
        } else if (m_displayGroupPhase == 0) {
            char id[kIdLength + 1] = {};
            std::memcpy(id, text, kIdLength);
            // The id of the record chooses the type for the translation, not the type asked for:
            // an inquiry of type 1 that gets WYDM401I has that record translated as type 5.
            int type = recordType(id);
            if (type >= 0) {
                // The attributes start at kRecordOffset. A known id with nothing behind it is no
                // record, and keep stays 0.
                if (length > kRecordOffset) {
                    translator().TextToCMAttributeSet(
                        CMResourceType(kApplId, static_cast<short>(type)), record,
                        std::string_view(reinterpret_cast<const char*>(text) + kRecordOffset,
                                         static_cast<std::size_t>(length - kRecordOffset)));
                    keep = 1;
                }
            } else if (idIs(text, kNoObjectsId)) {
                // A listing without objects ends as a failure with code 2 and kNoObjectsReason,
                // not as a success without results.
                fail(2, kNoObjectsReason);
            } else {
                errorMessage(text, length);
            }
        } else if (idIs(text, kServerErrorId) || idIs(text, kHeaderId) || [&] {
                       char id[kIdLength + 1] = {};
                       std::memcpy(id, text, kIdLength);
                       return errorReason(id) != 0;
                   }()) {
            // The saved record is left in place here, so processZVReply still stores it when the
            // series is complete.
            errorMessage(text, length);
        } else if (length > kRecordOffset) {
            // The first group reply that gets here takes the saved record over and clears it, so
            // that it is stored once. The group's attributes are then translated into the same
            // set; NoGroupMessage adds none, and the record is kept as it was.
            if (m_savedQmgrAttributes != nullptr) {
                record = *m_savedQmgrAttributes;
                delete m_savedQmgrAttributes;
                m_savedQmgrAttributes = nullptr;
            }
            if (!idIs(text, NoGroupMessage)) {
                translator().TextToCMAttributeSet(
                    getResourceType(), record,
                    std::string_view(reinterpret_cast<const char*>(text) + kRecordOffset,
                                     static_cast<std::size_t>(length - kRecordOffset)));
            }
            keep = 1;
        }
    }
    return countTextReply(text, length);
}

// keep comes in as 1 and is cleared when the reply is not to be stored. m_replyFailed outlasts the
// call: after a damaged or failed message the later ones are no longer turned into records, but
// their Control is still read, since the value 1 marks the end of the response.
int CMAgentZVGetResourceRequest::processPcfReply(ZVMessage& reply, CMAttributeSet& record,
                                                 int& keep) {
    if (reply.DataLength() < kPCFHeaderLength) {
        // Without a header there is no Control: the response's end could never be seen.
        keep = 0;
        m_replyFailed = 1;
        fail(kBadReply, 0);
        return 1;
    }
    PCFMessage message(reply);
    message.Translate();
    if (message.CompCode() != 0) {
        m_replyFailed = 1;
        fail(static_cast<int>(message.CompCode()), static_cast<int>(message.Reason()));
    }
    // Once the response has failed, nothing after it counts; an authority failure of one
    // record leaves the others alone.
    if (m_replyFailed == 0 &&
        translator().PCFToCMAttributeSet(getResourceType(), record, &message) == 0) {
        // A damaged reply is no record, and what follows it of the response is not trusted.
        ZYN_TRACE_IF(kTraceErrors, "Damaged PCF reply for resource: %s", getResourceName().data());
        m_replyFailed = 1;
        fail(kBadReply, 0);
    }
    if (m_replyFailed == 0)
        getExtendedVersion(record);
    else
        keep = 0;
    // The answer does not depend on m_replyFailed: when the second of five messages fails, it is
    // the fifth, with Control 1, that completes the element.
    return message.Control() == 1 ? 1 : 0;
}

// Looks the authority up under the record's own name and specific type, because the request may
// hold a generic name and a general type that fit many records. A failure sets the element's codes
// but does not take the record away; processZVReply goes on to store it.
void CMAgentZVGetResourceRequest::addAuthority(CMDirectConnectedQmgr& direct,
                                               CMAttributeSet& record) {
    ZYN_TRACE_FN("CMAgentZVGetResourceRequest::addAuthority");
    // The requested name is the fallback for a record that states none.
    RWCString name = getResourceName();
    getResourceName(name, getResourceType(), record);
    CMResourceType realType = getResourceType();
    getRealResourceType(realType, record);
    CMAttribute authority;
    int r = direct.getAuthorizationAttribute(authority, name.data(), realType,
                                             CMAgentZVApplication::getApplication());
    // kAuthorityNotRead and kAuthorityTypeUnknown leave the record without these attributes and do
    // not count as failures, and neither does kNoPrincipals for the second look-up.
    if (r == 0) {
        if (authority.isNull() == 0) record.insert(new CMAttribute(authority));
        CMAttribute principal;
        int r2 = direct.getPrincipleAttribute(principal, getResourceType());
        if (r2 == 0) {
            record.insert(new CMAttribute(principal));
        } else if (r2 != kNoPrincipals) {
            fail(r2, 0);
        }
    } else if (r != kAuthorityNotRead && r != kAuthorityTypeUnknown) {
        fail(r, 0);
    }
}

// Decides by the attributes with keys 20 and 7. With key 20 at 1 or 6, a queue whose key 7 is 3 is
// left out, and one whose key 7 is 2 is left out only while processDynamicQueues() returns 0. When
// either attribute is missing, the record stays in the listing.
int CMAgentZVGetResourceRequest::isFilteredQueue(const CMConnectedQmgr& qmgr,
                                                 const CMAttributeSet& record) const {
    const int type = getResourceType().getResourceType();
    if (type != 1 && type != 5 && type != 6) return 0;
    const CMAttribute* defType = record.findAttrKey(7, kApplType);
    const CMAttribute* queueType = record.findAttrKey(20, kApplType);
    if (defType == nullptr || queueType == nullptr) return 0;
    int valid = 0;
    int qtype = queueType->getValue(valid, 0);
    if (qtype != 1 && qtype != 6) return 0;
    int dtype = defType->getValue(valid, 0);
    if (dtype == 3) return 1;
    if (dtype == 2 && qmgr.processDynamicQueues() == 0) return 1;
    return 0;
}

// Returns 1 when the record went into the results and 0 when it was saved for the group display.
int CMAgentZVGetResourceRequest::storeRecord(CMConnectedQmgr& qmgr, const CMAttributeSet& record) {
    if (m_displayGroupPending == 0) {
        storeResult(record);
        return 1;
    }
    // Cleared first, because the merged record comes through this method again and must then be
    // stored instead of starting another group display.
    m_displayGroupPending = 0;
    ZVMessage* message = prepareDisplayGroupRequest(qmgr.isPCFSupported());
    if (message == nullptr) {
        storeResult(record);
        return 1;
    }
    delete m_savedQmgrAttributes;
    // A copy is needed because the record belongs to the processZVReply call now running and ends
    // with it.
    m_savedQmgrAttributes = new CMAttributeSet(record);
    // The phase and the restarted series decide how the next reply is read, so both must be set
    // before submitRequest.
    m_displayGroupPhase = 1;
    // The group reply is a series of its own; what is left of this one is never read.
    restartSeries();
    qmgr.submitRequest(message, this);
    return 0;
}

// A result carries the name and type asked for, which may be generic; the object's own name is
// found among its attributes.
void CMAgentZVGetResourceRequest::storeResult(const CMAttributeSet& record) {
    newResult(*new CMAgentResourceResult(getResourceName(), getResourceType(), record));
}

// name is input and output: when the type has no key or the record lacks the attribute, the
// caller's value stays.
void CMAgentZVGetResourceRequest::getResourceName(RWCString& name, const CMResourceType& type,
                                                  const CMAttributeSet& record) {
    ZYN_TRACE_FN("CMAgentZVGetResourceRequest::getResourceName");
    int key = nameKey(type.getResourceType());
    if (key < 0) return;
    const CMAttribute* attribute = record.findAttrKey(static_cast<short>(key), kApplType);
    if (attribute == nullptr) return;
    attribute->getValue(name, 0);
    ZYN_TRACE_IF(kTraceDetail, "Resource name returned is %s", name.data());
}

// 0 stands for an absent attribute; getRealResourceType has no case for it and so keeps the
// general type.
int CMAgentZVGetResourceRequest::getSpecificResourceType(const CMAttributeSet& record,
                                                         const CMAttributeKey& key) {
    const CMAttribute* attribute = record.findAttrKey(key);
    if (attribute == nullptr) return 0;
    int valid = 0;
    return attribute->getValue(valid, 0);
}

// Replaces a general type, 1 or 2, by the specific one the record shows, in type as well as in the
// return value; other types pass through unchanged. A record with key 20 at 3 turns type 1 into 7.
int CMAgentZVGetResourceRequest::getRealResourceType(CMResourceType& type,
                                                     const CMAttributeSet& record) {
    int result = type.getResourceType();
    if (result == 1) {
        switch (getSpecificResourceType(record, CMAttributeKey(20, type.getApplId()))) {
            case 1:
                result = 5;
                break;
            case 2:
                result = 8;
                break;
            case 3:
                result = 7;
                break;
            case 6:
                result = 6;
                break;
            default:
                break;
        }
    } else if (result == 2) {
        // Indexed by the channel type, this is the reverse of the subtype column in PcfTable, so
        // the two must change together: 7 gives 13, 8 gives 16 and 9 gives 15. Slot 5 holds the
        // general type 2, so such a channel stays general, and the range test keeps slot 0 out of
        // use.
        static constexpr int kChannelTypes[] = {2, 9, 10, 11, 12, 2, 19, 13, 16, 15};
        int channelType = getSpecificResourceType(record, CMAttributeKey(1511, type.getApplId()));
        if (channelType >= 1 && channelType <= 9) result = kChannelTypes[channelType];
    }
    type = CMResourceType(type.getApplId(), static_cast<short>(result));
    return result;
}

// Adds up to three texts of a direct queue manager to the record, whatever its resource type, and
// skips a text that is null. For another class of system the record stays as it is. The return
// value is 1 on each path, so it does not tell whether something was added.
int CMAgentZVGetResourceRequest::getExtendedVersion(CMAttributeSet& record) {
    CMConnectedCfgSys* system = getRequestSet() != nullptr ? getRequestSet()->getCfgSys() : nullptr;
    if (system == nullptr || system->isA() != kDirectQmgr) return 1;
    auto* direct = static_cast<CMDirectConnectedQmgr*>(system);
    const std::pair<short, const RWCString*> texts[] = {{3784, &direct->getVersionEx()},
                                                        {3783, &direct->getLevelEx()},
                                                        {3782, &direct->getBuildEx()}};
    for (const auto& [key, text] : texts) {
        if (text->isNull()) continue;
        auto* attribute = new CMAttribute(key, kApplType);
        attribute->setValue(text->data());
        record.insert(attribute);
    }
    return 1;
}
