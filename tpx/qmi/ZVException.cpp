/*
 * Turns a failed API call into one log line naming the operation and its two codes.
 * ZVQueueException builds on ZVException, taking the interface from its queue, and adds the
 * queue's name to the message.
 */
#include "ZVException.h"

#include <cstring>

#include "CMAgentZVLog.h"
#include "ZVObjectDescriptor.h"
#include "ZVOpenQueue.h"
#include "ZVQueueException.h"

ZVException::ZVException(long completionCode, long reasonCode, ZVInterface* interface,
                         int operation)
    : PELKOException(kBadApiReturnCode),
      m_interface(interface),
      m_operation(operation),
      m_completionCode(static_cast<std::int32_t>(completionCode)),
      m_reasonCode(static_cast<std::int32_t>(reasonCode)) {}

const char* ZVException::Operation() const {
    static constexpr const char* kNames[] = {"ZVPUT",  "ZVGET",  "ZVOPEN", "ZVCLOSE", "ZVINQ",
                                             "ZVCONN", "ZVDISC", "ZVCMIT", "ZVBACK"};
    // Operation numbers start at 1 and the table at 0, so 3 picks kNames[2], ZVOPEN.
    return m_operation >= 1 && m_operation <= 9 ? kNames[m_operation - 1] : "Unknown";
}

void ZVException::LogError() {
    if (firstLog() && Logger != nullptr)
        Logger->LogError(21, Operation(), m_completionCode, m_reasonCode);
}

ZVQueueException::ZVQueueException(ZVOpenQueue* queue, int operation, long completionCode,
                                   long reasonCode)
    : ZVException(completionCode, reasonCode, queue != nullptr ? queue->GetInterface() : nullptr,
                  operation),
      m_queue(queue) {}

void ZVQueueException::LogError() {
    if (!firstLog() || Logger == nullptr) return;
    char name[49] = " ";
    if (m_queue != nullptr) {
        const char* field = *m_queue;
        if (field[0] != '\0' && field[0] != ' ') {
            // The name may fill all 48 bytes without a terminator, so the length is bounded and
            // the 49th byte is kept for the zero.
            std::size_t n = strnlen(field, 48);
            std::memcpy(name, field, n);
            name[n] = '\0';
        } else if (ZVObjectDescriptor* od = m_queue->GetOpenDescriptorInstance()) {
            // A queue with an empty or blank name is logged by its descriptor's DynamicQName; with
            // no descriptor either, the initial blank stays.
            std::memcpy(name, od->getObjectDescriptor()->DynamicQName, 48);
            name[48] = '\0';
        }
    }
    Logger->LogError(22, name, Operation(), static_cast<int>(CompletionCode()),
                     static_cast<int>(ReasonCode()));
}
