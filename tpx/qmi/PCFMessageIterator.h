// PCFMessageIterator: a cursor over the parameter structures of a PCFMessage, in order. It
// keeps the message (not owned) and the offset of the current structure, so it stays valid
// when the message's buffer grows. Every length a structure claims (StrucLength,
// StringLength, Count) is checked against the message's data when the iterator moves onto
// the structure: one that is malformed or reaches past the data has Length() 0 and its
// readers give 0, and stepping from it ends the walk. The readers give the structure as it
// was read then, or again after the data length changed (Reset the iterator after changing
// the message's bytes in place otherwise).
// Used by one thread at a time, with its message.
#pragma once

#include <cstdint>

#include "CMMemoryManager.h"
#include "PCFMessage.h"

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

    long Type() const { return IsNull() ? 0 : (refresh(), m_type); }
    long Parameter() const { return valid() ? m_parameter : 0; }
    long Value() const { return valid() && m_type == 3 ? m_value : 0; }
    // Types 4 and 6 (per string).
    long StringLength() const { return valid() ? m_stringLength : 0; }
    // Types 4 and 6.
    long CodedCharSetId() const { return valid() ? m_ccsid : 0; }
    // Types 5 and 6.
    long Count() const { return valid() ? m_count : 0; }
    // Type 5.
    std::int32_t* IntValues() const;
    // Types 4 and 6.
    unsigned char* Strings() const;
    // StrucLength of a well-formed structure of type 3 to 6, else 0.
    long Length() const { return valid() ? m_length : 0; }

    operator unsigned char*() const;
    int operator==(const PCFMessageIterator& other) const;
    int operator!=(const PCFMessageIterator& other) const { return !(*this == other); }

    // Translates the current structure in place to the host's byte order and, for strings
    // in an EBCDIC code page, to ASCII.
    void Translate();

    PCFMessage* Message() const { return m_message; }
    // Moves to the structure at a data offset.
    void SetOffset(std::int32_t offset);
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
    // Reads and checks the structure at the current offset into the fields below.
    void settle() const;
    // Settles again when the message's data length changed since (an append, a reset).
    void refresh() const {
        if (m_message != nullptr && m_settledAt != m_message->DataLength()) settle();
    }
    // True when the current structure is well-formed and still within the data.
    bool valid() const;

    PCFMessage* m_message;
    std::int32_t m_offset = -1;
    // The current structure as read when the iterator moved onto it or the data length
    // changed (m_settledAt); m_length 0 when it is malformed or reaches past the data.
    mutable std::int32_t m_settledAt = -1;
    mutable std::int32_t m_type = 0;
    mutable std::int32_t m_length = 0;
    mutable std::int32_t m_parameter = 0;
    mutable std::int32_t m_value = 0;
    mutable std::int32_t m_ccsid = 0;
    mutable std::int32_t m_count = 0;
    mutable std::int32_t m_stringLength = 0;
};

inline bool PCFMessageIterator::IsNull() const {
    return m_message == nullptr || m_offset < 0 || m_message->Address() == nullptr ||
           m_offset >= m_message->DataLength();
}

// A structure settled at the current data length lies within the data when its length is not
// 0 (settle checked it): only a change of that length calls for a new check.
inline bool PCFMessageIterator::valid() const {
    if (m_message == nullptr) return false;
    refresh();
    return m_length != 0 && m_message->Address() != nullptr;
}
