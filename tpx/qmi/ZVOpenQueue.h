// ZVOpenQueue: one queue opened through a ZVInterface: its object descriptor (owned), open
// options, the queue's name (for a dynamic queue the name the queue manager gave it), the
// queue manager's name (empty for the connected one), the object handle (0 while closed),
// the codes of the last failed open and the alternate user id.
//
// Ownership: whoever creates a queue owns and deletes it; the interface only lists the
// queues open through it (by identity) and, when it is destroyed first, closes them and
// detaches them, so a queue never outlives its interface holding a pointer to it. The
// destructor closes a queue that is still open. A copy shares the handle without owning it
// and never closes it. Used by the thread that uses its interface.
#pragma once

#include <cstdint>

#include "CMCollectable.h"

class ZVInterface;
class ZVObjectDescriptor;
class ZVGetMessageOptions;
class ZVPutMessageOptions;
class ZVMessage;
class ZVException;
struct tagZVOD;

class ZVOpenQueue : public CMCollectable {
  public:
    static constexpr RWClassID kClassId = 100;

    ZVOpenQueue();
    ZVOpenQueue(const ZVOpenQueue& other);
    ZVOpenQueue& operator=(const ZVOpenQueue&) = delete;
    ~ZVOpenQueue() override;

    // Opens `name` (or, with modelQueue, a dynamic queue named or patterned by `name` from
    // that model) on qmgrName (null: the connected queue manager), under alternateUserId
    // when not empty. 0, or the reason code (the failure is logged and kept in the queue).
    // Names longer than their fields (48, user id 12) are refused with 2 / 2044.
    long ZVOpenQ(ZVInterface* interface, const char* name, long options,
                 const char* modelQueue = nullptr, const char* qmgrName = nullptr,
                 const char* alternateUserId = nullptr);

    // Results as ZVInterface gives them; nothing is reported here.
    long Get(ZVGetMessageOptions& options, ZVMessage& message);
    long GetAny(ZVGetMessageOptions& options, ZVMessage& message);
    // Each id is set from the 24 bytes given, or zeroed for null.
    long GetSpecific(ZVGetMessageOptions& options, ZVMessage& message, const unsigned char* msgId,
                     const unsigned char* correlId);
    long Put(ZVMessage& message, ZVPutMessageOptions& options, const unsigned char* msgId = nullptr,
             const unsigned char* correlId = nullptr);
    void inquire(long selectorCount, long* selectors, long intAttrCount, long* intAttrs,
                 long charAttrLength, char* charAttrs, ZVException*& exception);
    // Reopens the queue under another user; 0 when nothing had to change.
    long UseAlternateUserId(const char* userId);

    tagZVOD* GetOpenDescriptor() const;
    ZVObjectDescriptor* GetOpenDescriptorInstance() const { return m_descriptor; }
    long GetOpenOptions() const { return m_options; }
    ZVInterface* GetInterface() const { return m_interface; }
    const char* GetQueueManagerName() const { return m_qmgrName; }
    const char* GetAlternateUserId() const { return m_alternateUserId; }
    long CompletionCode() const { return m_completionCode; }
    long ReasonCode() const { return m_reasonCode; }
    operator long() const { return m_handle; }
    operator const char*() const { return m_queueName; }

    int operator==(const ZVOpenQueue& other) const;
    bool isEqual(const RWCollectable* other) const override;
    RWClassID isA() const override { return kClassId; }

  private:
    friend class ZVInterface;

    ZVObjectDescriptor* m_descriptor = nullptr;
    std::int32_t m_options = 0;
    ZVInterface* m_interface = nullptr;
    char m_queueName[49] = {};
    char m_qmgrName[49] = {};
    std::int32_t m_handle = 0;
    std::int32_t m_completionCode = 0;
    std::int32_t m_reasonCode = 0;
    char m_alternateUserId[13] = {};
    bool m_ownsHandle = true;
};
