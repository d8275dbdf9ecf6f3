/*
 * Represents one queue opened through an interface and passes gets, puts and inquiries on to that
 * interface. ZVOpenQ comes first: it builds the descriptor, has the interface open the queue, and
 * keeps the effective name with the completion and reason codes. The object that opened the queue
 * owns the handle and closes it on destruction or before another open, while a copy shares the
 * handle without owning it. Changing the alternate user id means closing the queue and opening it
 * again.
 */
#include "ZVOpenQueue.h"

#include <cstring>

#include "ZVConstants.h"
#include "ZVException.h"
#include "ZVInterface.h"
#include "ZVMessage.h"
#include "ZVObjectDescriptor.h"

namespace {

// Copies text (null: empty) into a field of `width` characters and a NUL; false when the
// text is longer than the field.
bool storeName(char* field, std::size_t width, const char* text) {
    field[0] = '\0';
    if (text == nullptr) return true;
    // Looking one character past the width is enough to detect a text that is too long: with width
    // 48, a 60-character text yields 49 and is refused. The field needs room for width + 1
    // characters.
    std::size_t n = strnlen(text, width + 1);
    if (n > width) return false;
    std::memcpy(field, text, n);
    field[n] = '\0';
    return true;
}

bool fits(const char* text, std::size_t width) {
    return text == nullptr || strnlen(text, width + 1) <= width;
}

}  // namespace

ZVOpenQueue::ZVOpenQueue() = default;

// A copy uses the same interface and handle but does not own the handle, so destroying it leaves
// the original's queue open. The descriptor is not copied, since both destructors would then
// delete it.
ZVOpenQueue::ZVOpenQueue(const ZVOpenQueue& other)
    : CMCollectable(other),
      m_options(other.m_options),
      m_interface(other.m_interface),
      m_handle(other.m_handle),
      m_ownsHandle(false) {
    std::memcpy(m_queueName, other.m_queueName, sizeof m_queueName);
}

ZVOpenQueue::~ZVOpenQueue() {
    // Only a queue open under its own handle is listed by its interface, which is then still
    // alive (a destroyed interface detaches its queues). A queue whose open failed or that was
    // closed may outlive the interface it names and must not touch it.
    if (m_interface != nullptr && m_handle != 0 && m_ownsHandle) {
        m_interface->ZVCloseQueue(*this, 0);
    }
    delete m_descriptor;
}

long ZVOpenQueue::ZVOpenQ(ZVInterface* interface, const char* name, long options,
                          const char* modelQueue, const char* qmgrName,
                          const char* alternateUserId) {
    // An open queue is closed first, so its handle is neither leaked nor listed twice.
    if (m_interface != nullptr && m_handle != 0 && m_ownsHandle)
        m_interface->ZVCloseQueue(*this, 0);
    m_interface = interface;
    m_ownsHandle = true;
    m_options = static_cast<std::int32_t>(options);
    // With a model queue, the model goes into ObjectName and the requested name into DynamicQName;
    // without one, name is the object itself and the descriptor keeps its default dynamic name.
    const char* objectName = modelQueue != nullptr ? modelQueue : name;
    const char* dynamicName = modelQueue != nullptr ? name : nullptr;
    // A cut name would open another object, a cut user id act as another user.
    if (!fits(name, 48) || !fits(modelQueue, 48) || !fits(qmgrName, 48) ||
        !fits(alternateUserId, 12)) {
        m_completionCode = ZVCC_FAILED;
        m_reasonCode = ZVRC_OD_ERROR;
        return m_reasonCode;
    }
    storeName(m_qmgrName, 48, qmgrName);
    if (alternateUserId != nullptr && alternateUserId[0] != '\0') {
        storeName(m_alternateUserId, 12, alternateUserId);
        m_options |= ZVOO_ALTERNATE_USER_AUTHORITY;
    } else {
        m_alternateUserId[0] = '\0';
        // The flag is cleared here because UseAlternateUserId passes the stored options back in;
        // otherwise a return to the default user would still ask for alternate authority.
        m_options &= ~ZVOO_ALTERNATE_USER_AUTHORITY;
    }
    if (m_descriptor == nullptr)
        m_descriptor =
            new ZVObjectDescriptor(ZVOT_Q, objectName, qmgrName, dynamicName,
                                   m_alternateUserId[0] != '\0' ? m_alternateUserId : nullptr);
    // The descriptor's operator new is noexcept, so a failed allocation shows up here as a null
    // pointer, not as std::bad_alloc.
    if (m_descriptor == nullptr || interface == nullptr) {
        m_completionCode = ZVCC_FAILED;
        m_reasonCode = m_descriptor == nullptr ? ZVRC_UNEXPECTED_ERROR : ZVI_NOT_CONNECTED;
        return m_reasonCode;
    }
    ZVException* failure = nullptr;
    interface->ZVQueueOpen(*this, failure);
    if (failure == nullptr) {
        // The open's reply has put the created queue's name into the descriptor, whereas name may
        // still be a pattern such as ZEV.*.
        if (modelQueue != nullptr)
            m_descriptor->ReturnQueueName(m_queueName, sizeof m_queueName);
        else
            storeName(m_queueName, 48, name);
        m_completionCode = 0;
        m_reasonCode = 0;
    } else {
        failure->LogError();
        m_completionCode = static_cast<std::int32_t>(failure->CompletionCode());
        m_reasonCode = static_cast<std::int32_t>(failure->ReasonCode());
        delete failure;
    }
    return m_reasonCode;
}

long ZVOpenQueue::Get(ZVGetMessageOptions& options, ZVMessage& message) {
    return m_interface != nullptr ? m_interface->ZVGetQueue(*this, options, message)
                                  : ZVI_NOT_CONNECTED;
}

long ZVOpenQueue::GetAny(ZVGetMessageOptions& options, ZVMessage& message) {
    // Ids left in a reused message by an earlier get would otherwise be used again for this one.
    message.ClearMsgId();
    message.ClearCorrelId();
    return Get(options, message);
}

long ZVOpenQueue::GetSpecific(ZVGetMessageOptions& options, ZVMessage& message,
                              const unsigned char* msgId, const unsigned char* correlId) {
    // A null id is cleared, so a caller can select by one id without a leftover value in the
    // other.
    if (msgId != nullptr)
        message.SetMsgId(msgId);
    else
        message.ClearMsgId();
    if (correlId != nullptr)
        message.SetCorrelId(correlId);
    else
        message.ClearCorrelId();
    return Get(options, message);
}

long ZVOpenQueue::Put(ZVMessage& message, ZVPutMessageOptions& options, const unsigned char* msgId,
                      const unsigned char* correlId) {
    if (msgId != nullptr)
        message.SetMsgId(msgId);
    else
        message.ClearMsgId();
    if (correlId != nullptr)
        message.SetCorrelId(correlId);
    else
        message.ClearCorrelId();
    return m_interface != nullptr ? m_interface->ZVPutQueue(*this, options, message)
                                  : ZVI_NOT_CONNECTED;
}

void ZVOpenQueue::inquire(long selectorCount, long* selectors, long intAttrCount, long* intAttrs,
                          long charAttrLength, char* charAttrs, ZVException*& exception) {
    exception = nullptr;
    if (m_interface != nullptr)
        m_interface->QueueInquire(*this, selectorCount, selectors, intAttrCount, intAttrs,
                                  charAttrLength, charAttrs, exception);
}

long ZVOpenQueue::UseAlternateUserId(const char* userId) {
    const char* wanted = userId != nullptr ? userId : "";
    if (std::strcmp(wanted, m_alternateUserId) == 0 || m_interface == nullptr) return 0;
    // Refused before the queue is closed, so the queue stays usable.
    if (!fits(wanted, 12)) return ZVRC_OD_ERROR;
    if (m_handle != 0) m_interface->ZVCloseQueue(*this, 0);
    // ZVOpenQ builds a descriptor only when the pointer is null, so the old one must go for the
    // new user id to reach the image.
    delete m_descriptor;
    m_descriptor = nullptr;
    char name[49];
    char qmgr[49];
    // ZVOpenQ empties m_queueName and m_qmgrName before copying into them, so passing the members
    // themselves would lose the names. The user id needs no such copy: had it been
    // m_alternateUserId itself, the comparison above would have returned.
    std::memcpy(name, m_queueName, sizeof name);
    std::memcpy(qmgr, m_qmgrName, sizeof qmgr);
    return ZVOpenQ(m_interface, name, m_options, nullptr, qmgr[0] != '\0' ? qmgr : nullptr, wanted);
}

// The pointer leads into the descriptor and becomes invalid when UseAlternateUserId or the
// destructor deletes it.
tagZVOD* ZVOpenQueue::GetOpenDescriptor() const {
    return m_descriptor != nullptr ? m_descriptor->getObjectDescriptor() : nullptr;
}

int ZVOpenQueue::operator==(const ZVOpenQueue& other) const {
    if (m_interface != other.m_interface) return 0;
    // An open handle decides, so two opens of one queue under different handles are unequal, while
    // a fresh copy equals its original.
    if (m_handle != 0) return m_handle == other.m_handle;
    return std::strcmp(m_queueName, other.m_queueName) == 0;
}

bool ZVOpenQueue::isEqual(const RWCollectable* other) const {
    // The class id is checked before the cast, so an object of another class compares unequal and
    // is not read as a queue.
    return other != nullptr && other->isA() == kClassId &&
           *this == *static_cast<const ZVOpenQueue*>(other);
}
