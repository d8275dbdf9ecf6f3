/*
 * Walks the structures of a message by offset and checks each one before its contents are used.
 * Moving to an offset runs settle, which reads the structure into cached fields, and the readers
 * answer from those until the message's data length changes. A cached length of 0 marks a
 * structure that must not be used or stepped over. Translation rewrites the bytes in place and
 * therefore settles again itself.
 */
#include "PCFMessageIterator.h"

#include <cstring>

#include "PCFMessage.h"
#include "PCFStructures.h"
#include "PCFTranslate.h"
#include "ZynTrace.h"

ZYN_TRACE_UNIT("TPXCMIPI");

PCFMessageIterator::PCFMessageIterator(PCFMessage* message) : m_message(message) {
    Reset();
}

PCFMessageIterator::~PCFMessageIterator() = default;

void PCFMessageIterator::Reset() {
    // An offset of -1 is the null position, given to a message without a whole header.
    m_offset = m_message != nullptr && m_message->LengthOK() ? kPCFHeaderLength : -1;
    settle();
}

// Nothing checks that a structure really starts here; settle only tests whether the bytes found
// make a consistent one.
void PCFMessageIterator::SetOffset(std::int32_t offset) {
    m_offset = offset;
    settle();
}

unsigned char* PCFMessageIterator::current(std::int64_t& available) const {
    if (IsNull()) return nullptr;
    available = m_message->DataLength() - m_offset;
    return m_message->Address() + m_offset;
}

void PCFMessageIterator::settle() const {
    // Clearing first means that each early return below leaves length 0, the mark of an unusable
    // structure.
    m_type = m_length = m_parameter = m_value = m_ccsid = m_count = m_stringLength = 0;
    if (m_message == nullptr) {
        m_settledAt = -1;
        return;
    }
    const std::int32_t dataLength = static_cast<std::int32_t>(m_message->DataLength());
    // Recorded even when the structure proves malformed, so that the readers do not check it again
    // at every call.
    m_settledAt = dataLength;
    const unsigned char* data = m_message->Address();
    if (data == nullptr || m_offset < 0 || m_offset >= dataLength) return;
    const std::int64_t available = std::int64_t{dataLength} - m_offset;
    const unsigned char* at = data + m_offset;
    if (available < 4) return;
    m_type = PCFLoad32(at);
    if (available < 8) return;
    std::int64_t length = PCFLoad32(at + 4);
    // A negative length such as -8 passes this test but fails the minimum length in each case
    // below.
    if (length % 4 != 0 || length > available) return;
    bool ok = false;
    switch (m_type) {
        case ZVCFT_INTEGER:
            ok = length >= 16;
            if (ok) m_value = PCFLoad32(at + 12);
            break;
        case ZVCFT_STRING:
            if (length >= 20) {
                m_ccsid = PCFLoad32(at + 12);
                m_stringLength = PCFLoad32(at + 16);
                // The sum is made in 64 bits so that a huge StringLength cannot wrap. A structure
                // of 28 bytes may hold 8 bytes of string, since 20 + 8 = 28, but not 9.
                ok = m_stringLength >= 0 && 20 + std::int64_t{m_stringLength} <= length;
            }
            break;
        case ZVCFT_INTEGER_LIST:
            if (length >= 16) {
                m_count = PCFLoad32(at + 12);
                ok = m_count >= 0 && 16 + 4 * std::int64_t{m_count} <= length;
            }
            break;
        case ZVCFT_STRING_LIST:
            if (length >= 24) {
                m_ccsid = PCFLoad32(at + 12);
                m_count = PCFLoad32(at + 16);
                m_stringLength = PCFLoad32(at + 20);
                ok = m_count >= 0 && m_stringLength >= 0 &&
                     24 + std::int64_t{m_count} * m_stringLength <= length;
            }
            break;
        default:
            break;
    }
    if (!ok) {
        // The type is kept, so Type can be nonzero while Length is 0.
        m_value = m_ccsid = m_count = m_stringLength = 0;
        return;
    }
    m_length = static_cast<std::int32_t>(length);
    m_parameter = PCFLoad32(at + 8);
}

long PCFMessageIterator::operator++() {
    if (!valid()) {
        // Nothing to step over: the walk ends here.
        m_offset = -1;
        settle();
        return 0;
    }
    // From offset 36 a 16-byte structure leads to 52. A malformed structure there still returns
    // its type, so test Length before relying on it.
    m_offset += m_length;
    settle();
    // settle leaves the type 0 when no structure starts at the new offset.
    return m_type;
}

std::int32_t* PCFMessageIterator::IntValues() const {
    if (!valid() || m_type != ZVCFT_INTEGER_LIST) return nullptr;
    // Structures are multiples of 4 long from a block of the allocator: the values are aligned.
    return reinterpret_cast<std::int32_t*>(m_message->Address() + m_offset + 16);
}

// The bytes carry no NUL, and in a list string i starts i * StringLength() bytes on. The pointer
// does not survive a growth of the buffer.
unsigned char* PCFMessageIterator::Strings() const {
    if (!valid()) return nullptr;
    switch (m_type) {
        case ZVCFT_STRING:
            return m_message->Address() + m_offset + 20;
        case ZVCFT_STRING_LIST:
            return m_message->Address() + m_offset + 24;
        default:
            return nullptr;
    }
}

PCFMessageIterator::operator unsigned char*() const {
    std::int64_t available = 0;
    return current(available);
}

// Compares contents, not positions: equal structures in different messages match, and so do two
// iterators that both have length 0.
int PCFMessageIterator::operator==(const PCFMessageIterator& other) const {
    long length = Length();
    if (length != other.Length()) return 0;
    if (length == 0) return 1;
    return std::memcmp(m_message->Address() + m_offset, other.m_message->Address() + other.m_offset,
                       static_cast<std::size_t>(length)) == 0;
}

// Converts from the encoding the message's descriptor names, so it must run once for each
// structure and before that descriptor is stamped as native.
void PCFMessageIterator::Translate() {
    std::int64_t available = 0;
    unsigned char* at = current(available);
    if (at == nullptr || available < 4) return;
    long encoding = m_message->Encoding();
    auto field = [&](int offset) {
        std::int32_t v = PCFLoad32(at + offset);
        ::Translate(v, encoding);
        PCFStore32(at + offset, v);
        return v;
    };
    std::int32_t type = field(0);
    // The type decides how many leading bytes are 32-bit fields. For an unknown type only the type
    // itself is converted.
    int fixed = type == ZVCFT_INTEGER        ? 16
                : type == ZVCFT_STRING       ? 20
                : type == ZVCFT_INTEGER_LIST ? 16
                : type == ZVCFT_STRING_LIST  ? 24
                                             : 4;
    // Fields that do not lie within the data are left alone.
    if (available < fixed) {
        settle();
        return;
    }
    for (int offset = 4; offset < fixed; offset += 4) field(offset);
    // Only a structure whose lengths fit the data has its contents translated.
    settle();
    if (!valid()) {
        ZYN_TRACE_IF(VOK1_ERROR, "Malformed structure of type %d at offset %d not translated",
                     static_cast<int>(type), static_cast<int>(m_offset));
        return;
    }
    if (type == ZVCFT_INTEGER_LIST) {
        std::int32_t count = PCFLoad32(at + 12);
        // settle has checked that 16 + 4 * count fits the structure, so the loop stays inside it.
        for (std::int32_t i = 0; i < count; ++i) field(16 + 4 * i);
    } else if (type == ZVCFT_STRING || type == ZVCFT_STRING_LIST) {
        std::int32_t ccsid = PCFLoad32(at + 12);
        // Such strings keep both their bytes and their character set id.
        if (ccsid == ZVCCSI_AS_PUBLISHED) return;
        std::int64_t bytes = type == ZVCFT_STRING
                                 ? PCFLoad32(at + 16)
                                 : std::int64_t{PCFLoad32(at + 16)} * PCFLoad32(at + 20);
        ::Translate(Strings(), static_cast<long>(bytes),
                    ccsid != 0 ? ccsid : m_message->CodedCharSetId());
        // A structure's id of 0 stands for the message's own character set, which
        // PCFMessage::Translate sets to the working one after the walk.
        PCFStore32(at + 12, 0);
    }
    // The data length has not changed, so refresh would not notice the new character set id
    // without this call.
    settle();
}
