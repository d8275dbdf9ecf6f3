// PCFMessageIterator: a cursor over the parameter structures of a PCFMessage, in order. It
// keeps the message (not owned) and the offset of the current structure, so it stays valid
// when the message's buffer grows. Every length a structure claims (StrucLength,
// StringLength, Count) is checked against the message's data before it is used: a
// structure that is malformed or reaches past the data has Length() 0 and its readers give
// 0, and stepping from it ends the walk. Used by one thread at a time, with its message.
#pragma once

#include <cstdint>

#include "CMMemoryManager.h"

class PCFMessage;

class PCFMessageIterator : public CMMemoryManager {
  public:
    // Stands on the first structure after the header (null for a short message).
    explicit PCFMessageIterator(PCFMessage* message = nullptr);
    PCFMessageIterator(const PCFMessageIterator& other) = default;
    PCFMessageIterator& operator=(const PCFMessageIterator& other) = default;
    ~PCFMessageIterator() override;

    void Reset();
    bool IsNull() const;
    // Steps to the next structure; its Type(), or 0 when the walk has ended.
    long operator++();

    long Type() const;
    long Parameter() const;
    long Value() const;               // type 3
    long StringLength() const;        // types 4 and 6 (per string)
    long CodedCharSetId() const;      // types 4 and 6
    long Count() const;               // types 5 and 6
    std::int32_t* IntValues() const;  // type 5
    unsigned char* Strings() const;   // types 4 and 6
    // StrucLength of a well-formed structure of type 3 to 6, else 0.
    long Length() const;

    operator unsigned char*() const;
    int operator==(const PCFMessageIterator& other) const;
    int operator!=(const PCFMessageIterator& other) const { return !(*this == other); }

    // Translates the current structure in place to the host's byte order and, for strings
    // in an EBCDIC code page, to ASCII.
    void Translate();

    PCFMessage* Message() const { return m_message; }
    // Moves to the structure at a data offset (used by the message's searches).
    void SetOffset(std::int32_t offset) { m_offset = offset; }
    std::int32_t Offset() const { return m_offset; }

    static void* operator new(std::size_t size) noexcept {
        return CMMemoryManager::operator new(size);
    }
    static void operator delete(void* block, std::size_t size) noexcept {
        CMMemoryManager::operator delete(block, size);
    }

  private:
    // The current structure and the bytes of data from it on; null when there is none.
    unsigned char* current(std::int64_t& available) const;
    // The current structure when it is well-formed, else null.
    unsigned char* checked() const;

    PCFMessage* m_message;
    std::int32_t m_offset = -1;
};
