// PCFMessage: an administration message in PCF form: a ZVMessage whose data starts with the
// 36-byte header and grows as parameter structures are appended, with header accessors,
// searches by structure type and parameter, the resource name of an inquiry and the
// translation of a whole reply to the host's byte order and character set.
//
// Growth: an append that does not fit grows the buffer to twice its need, capped at the
// maximum, so every message up to the maximum is accepted. An append that would pass the
// maximum is refused: it logs agent message 25 once, leaves the message unchanged, returns 0
// and marks the message (AppendRefused), so that a builder can fail the whole command
// rather than send it without the parameter.
//
// The message owns its buffer and its resource-name cursor. One thread at a time; a message
// built on one thread may be handed whole to another.
#pragma once

#include <cstdint>

#include "PCFStructures.h"
#include "ZVMessage.h"

class PCFMessageIterator;
class PCFOverflowException;

class PCFMessage : public ZVMessage {
  public:
    static constexpr long kDefaultSize = 1024;
    static constexpr unsigned int kDefaultMaximum = 524288;
    // The agent's working character set: the one it asks of every get, stamped on a message
    // once translated.
    static constexpr long kWorkingCodedCharSetId = 0;

    // size below 36: no data and no header. maximum 0: no limit.
    explicit PCFMessage(long size = kDefaultSize, unsigned int maximum = kDefaultMaximum);
    PCFMessage(const PCFMessage& other);
    // A copy of any message's buffer, data and descriptor, with the default maximum.
    explicit PCFMessage(ZVMessage& other);
    PCFMessage& operator=(const PCFMessage&) = delete;
    ~PCFMessage() override;

    long Type() const { return header(0); }
    long StrucLength() const { return header(4); }
    long Command() const { return header(12); }
    long SequenceNumber() const { return header(16); }
    long Control() const { return header(20); }
    long CompCode() const { return header(24); }
    long Reason() const { return header(28); }
    long NumberParameters() const { return header(32); }
    void SetType(long v) { setHeader(0, v); }
    void SetStrucLength(long v) { setHeader(4, v); }
    void SetCommand(long v) { setHeader(12, v); }
    void SetSeqNumber(long v) { setHeader(16, v); }
    void SetControl(long v) { setHeader(20, v); }
    void SetCompCode(long v) { setHeader(24, v); }
    void SetReasonCode(long v) { setHeader(28, v); }

    // Appends; 1 when appended, 0 when refused.
    int NewParameter(long parameter, long value);
    // An empty or null text is sent as " ".
    int NewParameter(long parameter, const char* text);
    int NewParameter(long parameter, const void* bytes, long length, long ccsid);
    // A byte copy of the structure the iterator stands on.
    int NewParameter(PCFMessageIterator& from);
    int NewParameterList(long parameter, long count, const long* values);
    // count strings of exactly stringLength bytes each, one after the other.
    int NewParameterList(long parameter, long count, long stringLength,
                         const unsigned char* strings, long ccsid);

    // 1 when one of the first ParameterCount structures has this type and parameter (where,
    // when given, is set to it).
    int FindStruc(long type, long parameter, PCFMessageIterator* where);
    int TestDup(long type, long parameter) { return FindStruc(type, parameter, nullptr); }

    // The parameter that names the resource of an inquiry command, 0 when none.
    long ResourceType() const;
    int FindResourceNameStruc();
    long ResourceNameLength();
    // The resource name cut at its first blank, NUL-terminated ("" when there is none).
    char* ResourceName(char* buffer, long size);

    int operator==(const PCFMessage& other) const;
    // Takes over a reply's buffer, data and descriptor (when it holds a header) and
    // translates it.
    PCFMessage& operator<<(ZVMessage& source);
    void Translate();
    // The default header as the only data; no cursor.
    void Reset();
    // Grows the buffer keeping the data. Past the maximum nothing changes, overflow receives
    // a new exception (owned by the caller) and the result is null.
    unsigned char* ReAllocate(long size, PCFOverflowException*& overflow);
    bool LengthOK() const { return m_dataLength >= kPCFHeaderLength && m_data != nullptr; }

    unsigned int Maximum() const { return m_maximum; }
    // True once an append was refused (cleared by Reset).
    bool AppendRefused() const { return m_refused; }

  private:
    long header(int offset) const;
    void setHeader(int offset, long value);
    void setCommandDescriptor();
    // Room for a structure of `length` bytes at the end of the data, or null when refused.
    unsigned char* reserve(std::int64_t length);
    // Grows the buffer to hold need bytes of data; false (and marked refused) when it cannot.
    [[gnu::noinline]] bool grow(std::int64_t need);
    // Counts the structure just written.
    void commit(std::int64_t length);
    int appendString(long parameter, const void* bytes, std::int64_t length, long ccsid);
    void dropCursor();

    unsigned int m_maximum;
    bool m_refused = false;
    PCFMessageIterator* m_cursor = nullptr;
};
