/*
 * Holds what requests to a queue manager share: the message id, the counting of text reply series,
 * the mapping of server messages to codes, and the completion of elements that cannot be sent. For
 * each text reply a derived class first has it interpreted, by processTextHeaderMessage while no
 * header has been received, and then calls countTextReply to learn whether the response is
 * finished. The header flag, the further-series flag and the two counts link these calls. Return
 * and reason codes are kept in the base request, where fail protects the first failure but direct
 * setter calls overwrite it.
 */
#include "CMAgentZVResourceRequest.h"

#include <cstring>
#include <string>

#include "CMAgentResourceRequestSet.h"
#include "CMAgentZVLog.h"
#include "CMConnectedCfgSys.h"
#include "CMConnectedQmgr.h"
#include "CMZVQueueManagerOf.h"
#include "ZynTrace.h"

ZYN_TRACE_UNIT("TPXCAGRR");

namespace {

constexpr char kHeaderId[] = "WYDN205I";
constexpr char kServerError[] = "WYDM090E";
constexpr int kFieldLength = 8;
// Fields are eight bytes wide, so a reply needs at least 17 + 8 = 25 bytes for its count to be
// read.
constexpr int kCountOffset = 17;
constexpr int kReturnOffset = 34;
constexpr int kReasonOffset = 51;
constexpr int kServerReasonOffset = 46;

struct ErrorRow {
    const char* id;
    int reason;
};

// Command-server messages and the reason code each stands for.
constexpr ErrorRow MessageTable[] = {
    {"WYDM092I", 714},  {"WYDM093I", 401},  {"WYDM094I", 2085}, {"WYDM095I", 2100},
    {"WYDM096I", 2010}, {"WYDM097I", 401},  {"WYDM098I", 401},  {"WYDM100I", 401},
    {"WYDM101I", 2042}, {"WYDM103I", 2055}, {"WYDX514E", 4031}, {"WYDX533I", 4064},
};
constexpr int NumMessages = sizeof MessageTable / sizeof MessageTable[0];
static_assert(NumMessages == 12);

// A field that is cut off counts as different, and the length test comes first, so memcmp is not
// reached for a null text whose length was set to 0.
bool fieldIs(const unsigned char* text, int length, int offset, const char* value) {
    return length >= offset + kFieldLength && std::memcmp(text + offset, value, kFieldLength) == 0;
}

// Decimal digits of the field after leading blanks; 0 when there are none.
int decimalField(const unsigned char* field) {
    int i = 0;
    while (i < kFieldLength && field[i] == ' ') ++i;
    // Reading stops at the first character that is no digit: "      12" and "00000012" both give
    // 12. Eight digits reach at most 99999999, which fits an int.
    int value = 0;
    for (; i < kFieldLength && field[i] >= '0' && field[i] <= '9'; ++i) {
        value = value * 10 + (field[i] - '0');
    }
    return value;
}

// Hexadecimal digits of the field after leading blanks; 0 when there are none.
unsigned hexField(const unsigned char* field) {
    int i = 0;
    while (i < kFieldLength && field[i] == ' ') ++i;
    // "000007F1" gives 7 * 256 + 15 * 16 + 1 = 2033. Eight hexadecimal digits can fill 32 bits,
    // hence the unsigned type.
    unsigned value = 0;
    for (; i < kFieldLength; ++i) {
        unsigned char c = field[i];
        unsigned digit;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        } else if (c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        } else {
            break;
        }
        value = value * 16 + digit;
    }
    return value;
}

}  // namespace

CMAgentZVResourceRequest::CMAgentZVResourceRequest(
    const RWCString& resourceName, const CMResourceType& resourceType, int correlatorId,
    const RWCString& userId, _ResourceRequestType kind, CMAgentResourceRequestSet* set,
    CMAgentApplication* app, const CMAttributeSet& attributes, const char* qualifier)
    : CMAgentResourceRequest(resourceName, resourceType, correlatorId, userId, kind, set, app,
                             attributes, qualifier) {}

CMAgentZVResourceRequest::CMAgentZVResourceRequest(const CMAgentZVResourceRequest& other)
    : CMAgentResourceRequest(other) {
    *this = other;
}

CMAgentZVResourceRequest& CMAgentZVResourceRequest::operator=(
    const CMAgentZVResourceRequest& other) {
    if (this == &other) return *this;
    std::memcpy(m_messageId, other.m_messageId, sizeof m_messageId);
    m_headerReceived = other.m_headerReceived;
    m_moreSeries = other.m_moreSeries;
    m_announcedCount = other.m_announcedCount;
    m_receivedCount = other.m_receivedCount;
    CMAgentResourceRequest::operator=(other);
    return *this;
}

CMAgentZVResourceRequest::~CMAgentZVResourceRequest() = default;

// A null id leaves the previous one in place.
void CMAgentZVResourceRequest::setMessageId(const unsigned char* id) {
    if (id == nullptr) return;
    std::memcpy(m_messageId, id, sizeof m_messageId);
}

// Returns true as soon as one of the 24 bytes is not zero.
bool CMAgentZVResourceRequest::hasMessageId() const {
    for (unsigned char b : m_messageId)
        if (b != 0) return true;
    return false;
}

// Reply contents are left to overriding classes; they call this version for errors, and it then
// overwrites earlier codes and completes the element.
void CMAgentZVResourceRequest::processZVReply(ZVMessage*, int error, int reason) {
    ZYN_TRACE_FN("CMAgentZVResourceRequest::processZVReply");
    if (error == 0) return;
    setReturnCode(error);
    setReasonCode(reason);
    setRequestComplete();
}

int CMAgentZVResourceRequest::processTextHeaderMessage(const unsigned char* text, int length) {
    ZYN_TRACE_FN("CMAgentZVResourceRequest::processTextHeaderMessage");
    if (text == nullptr || length < 0) length = 0;
    // The count is taken before the id is checked, so a reply that is no header also replaces the
    // announced count, with 0 if it is too short.
    m_announcedCount =
        length >= kCountOffset + kFieldLength ? decimalField(text + kCountOffset) : 0;
    int result = 0;
    if (fieldIs(text, length, 0, kHeaderId)) {
        m_headerReceived = 1;
        m_moreSeries = 0;
        m_receivedCount = 0;  // counting starts again at every header
        // A header too short for this field fails here as well, since fieldIs then returns false.
        if (!fieldIs(text, length, kReturnOffset, "00000000")) {
            result = kHeaderFailed;
            setReturnCode(kHeaderFailed);
            logServerMessage(text, length);
        } else if (fieldIs(text, length, kReasonOffset, "00000004")) {
            // Reached only when RETURN is good; a failed header leaves the flag at 0, so the
            // element completes at the end of this series.
            m_moreSeries = 1;
        }
    }
    return ZYN_TRACE_RESULT(result);
}

void CMAgentZVResourceRequest::processErrorMessage(const unsigned char* text, int length) {
    ZYN_TRACE_FN("CMAgentZVResourceRequest::processErrorMessage");
    if (text == nullptr || length < 0) length = 0;
    if (fieldIs(text, length, 0, kServerError)) {
        setReturnCode(2);
        // A reason that is already set is kept here, whereas a match in the error table below
        // replaces it.
        if (getReasonCode() == 0 && length >= kServerReasonOffset + kFieldLength) {
            setReasonCode(static_cast<int>(hexField(text + kServerReasonOffset)));
        }
    } else if (length >= kIdLength) {
        char id[kIdLength + 1] = {};
        std::memcpy(id, text, kIdLength);
        int reason = errorReason(id);
        // An id without a row leaves both codes alone, so the message is merely logged.
        if (reason != 0) {
            setReturnCode(2);
            setReasonCode(reason);
        }
    }
    logServerMessage(text, length);
}

int CMAgentZVResourceRequest::errorReason(const char* id) {
    if (id == nullptr) return 0;
    for (const ErrorRow& row : MessageTable) {
        // The ninth character is read only after eight have matched, so a shorter string is not
        // read past its end. Unlike statusRecordType, this rejects longer ids.
        if (std::strncmp(row.id, id, kIdLength) == 0 && id[kIdLength] == '\0') return row.reason;
    }
    return 0;
}

// With 3 announced, the header and the next message return 0 and the third returns 1. With nothing
// announced, the first reply already returns 1, because 1 < 0 is false.
int CMAgentZVResourceRequest::countTextReply(const unsigned char* text, int length) {
    ++m_receivedCount;
    if (m_receivedCount < m_announcedCount) {
        // The end message matters only before the announced count is reached; as the last
        // announced message it takes the normal path below.
        if (m_headerReceived == 0 || text == nullptr || length < kIdLength ||
            std::memcmp(text, EndMessage, kIdLength) != 0)
            return 0;
        ZYN_TRACE_PRINTF("Text series ended after %d of its %d messages", m_receivedCount,
                         m_announcedCount);
        fail(kBadReply, 0);
        resetSeries();
        return 1;
    }
    if (m_moreSeries != 0) {
        // Clearing the header flag makes the next reply be read as a header; the 0 keeps the
        // element open for it.
        resetSeries();
        return 0;
    }
    return 1;
}

// A code of 0 is let through as well: processPCFReply passes the completion code of a good reply,
// which leaves the return code at 0 but stores that reply's reason.
void CMAgentZVResourceRequest::fail(int code, int reason) {
    if (getReturnCode() != 0) return;
    setReturnCode(code);
    setReasonCode(reason);
}

// The message id is not reset, because replies of a further series are still matched to the
// element by it.
void CMAgentZVResourceRequest::resetSeries() {
    m_headerReceived = 0;
    m_moreSeries = 0;
    m_announcedCount = 0;
    m_receivedCount = 0;
}

void CMAgentZVResourceRequest::logServerMessage(const unsigned char* text, int length) const {
    if (Logger == nullptr) return;
    // The text is not terminated, so its length bounds the copy; a null text gives an empty
    // message.
    std::string message(reinterpret_cast<const char*>(text), text != nullptr ? length : 0);
    const char* system = "NULL QmgrName";
    CMConnectedCfgSys* target = getRequestSet() != nullptr ? getRequestSet()->getCfgSys() : nullptr;
    if (target != nullptr) system = target->getName().data();
    Logger->LogMessage(10, message.c_str(), system);
}

// On null the element is already completed, so the caller must return without touching its codes
// or completing it again.
CMConnectedQmgr* CMAgentZVResourceRequest::queueManagerOrComplete() {
    CMConnectedQmgr* qmgr = ZVQueueManagerOf(*this);
    if (qmgr == nullptr) {
        setReturnCode(kNoQueueManager);
        setReasonCode(0);
        setRequestComplete();
    }
    return qmgr;
}

// A null message must come with its codes already set, as refuse does. After a submit the element
// stays open until a reply or an error completes it.
void CMAgentZVResourceRequest::submitOrComplete(CMConnectedQmgr& qmgr, ZVMessage* message) {
    if (message == nullptr) {
        setRequestComplete();
        return;
    }
    qmgr.submitRequest(message, this);
}
