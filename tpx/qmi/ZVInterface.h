// ZVInterface: one connection of the agent to one queue manager. Every API call goes through
// the embedded pipe connection to the proxy tpxczvu1 of this connection, which the first
// Connect starts and the destructor ends. Results: 0 success, 102 not connected, 103 queue
// not open, otherwise the API's reason code; operations with a ZVException*& set it to null,
// or to a new exception (owned by the caller) on failure. Every call is recorded in the
// API trace when the process has one.
//
// The interface lists the queues open through it, by identity (queues of one name on
// several queue managers are told apart), but does not own them; when it is destroyed it
// closes and detaches those still open, closes the queue-manager object, disconnects and
// ends its proxy. One thread at a time uses an interface, its queues and messages; the pipe
// connection's lock makes each exchange indivisible.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "CMMemoryManager.h"
#include "CMZVUnixConnection.h"
#include "RWDlistCollectables.h"

class ZVOpenQueue;
class ZVGetMessageOptions;
class ZVPutMessageOptions;
class ZVMessage;
class ZVException;

class ZVInterface : public CMMemoryManager {
  public:
    // Largest message a get grows its buffer for (the PCF maximum), and how often it grows.
    static constexpr long kMaxGetLength = 524288;
    static constexpr int kMaxGetAttempts = 4;

    ZVInterface();
    ZVInterface(const ZVInterface&) = delete;
    ZVInterface& operator=(const ZVInterface&) = delete;
    ~ZVInterface() override;

    // Null: the default queue manager. A name longer than 48 characters is refused (2058).
    long Connect(const char* qmgrName);

    long ZVQueueOpen(ZVOpenQueue& queue, ZVException*& exception);
    // Grows the message's buffer and retries while the message did not fit (bounded by
    // kMaxGetLength, or the maximum of a PCF message, and kMaxGetAttempts).
    long ZVGetQueue(ZVOpenQueue& queue, ZVGetMessageOptions& options, ZVMessage& message);
    long ZVPutQueue(ZVOpenQueue& queue, ZVPutMessageOptions& options, ZVMessage& message);
    long ZVCloseQueue(ZVOpenQueue& queue, long closeOptions);
    void Commit(ZVException*& exception);
    void Backout(ZVException*& exception);
    void Inquire(long objectHandle, long selectorCount, long* selectors, long intAttrCount,
                 long* intAttrs, long charAttrLength, char* charAttrs, ZVException*& exception);
    // On the queue-manager object, opened for inquiry on first use and kept open.
    void ManagerInquire(long selectorCount, long* selectors, long intAttrCount, long* intAttrs,
                        long charAttrLength, char* charAttrs, ZVException*& exception);
    void QueueInquire(ZVOpenQueue& queue, long selectorCount, long* selectors, long intAttrCount,
                      long* intAttrs, long charAttrLength, char* charAttrs,
                      ZVException*& exception);

    bool IsConnected() const { return m_hconn != 0; }
    const char* QueueManagerName() const { return m_name; }
    // True when the queue is in the list of open queues.
    bool IsListed(const ZVOpenQueue& queue) const;
    std::size_t OpenQueueCount() const { return m_openQueues.entries(); }
    CMZVUnixConnection& Connection() { return m_connection; }

    static void* operator new(std::size_t size) noexcept {
        return CMMemoryManager::operator new(size);
    }
    static void operator delete(void* block, std::size_t size) noexcept {
        CMMemoryManager::operator delete(block, size);
    }

  private:
    friend class ZVOpenQueue;

    struct Argument {
        const char* title;
        const void* value;
        long length;
    };
    // One API-trace entry with its arguments, when the process has an API trace.
    static void record(const char* operation, long completionCode, long reasonCode,
                       std::initializer_list<Argument> arguments);
    // Takes the queue off the list (by identity).
    void forget(const ZVOpenQueue* queue);
    long nameLength() const;

    char m_name[49] = {};
    std::int32_t m_hconn = 0;
    std::int32_t m_qmgrObject = 0;
    RWDlistCollectables m_openQueues;
    CMZVUnixConnection m_connection;
};
