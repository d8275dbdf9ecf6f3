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
    m_offset = m_message != nullptr && m_message->LengthOK() ? kPCFHeaderLength : -1;
}

bool PCFMessageIterator::IsNull() const {
    return m_message == nullptr || m_offset < 0 || m_message->Address() == nullptr ||
           m_offset >= m_message->DataLength();
}

unsigned char* PCFMessageIterator::current(std::int64_t& available) const {
    if (IsNull()) return nullptr;
    available = m_message->DataLength() - m_offset;
    return m_message->Address() + m_offset;
}

unsigned char* PCFMessageIterator::checked() const {
    std::int64_t available = 0;
    unsigned char* at = current(available);
    if (at == nullptr || available < 8) return nullptr;
    std::int32_t type = PCFLoad32(at);
    std::int64_t length = PCFLoad32(at + 4);
    if (length % 4 != 0 || length > available) return nullptr;
    switch (type) {
        case ZVCFT_INTEGER:
            return length >= 16 ? at : nullptr;
        case ZVCFT_STRING: {
            if (length < 20) return nullptr;
            std::int64_t n = PCFLoad32(at + 16);
            return n >= 0 && 20 + n <= length ? at : nullptr;
        }
        case ZVCFT_INTEGER_LIST: {
            if (length < 16) return nullptr;
            std::int64_t count = PCFLoad32(at + 12);
            return count >= 0 && 16 + 4 * count <= length ? at : nullptr;
        }
        case ZVCFT_STRING_LIST: {
            if (length < 24) return nullptr;
            std::int64_t count = PCFLoad32(at + 16);
            std::int64_t n = PCFLoad32(at + 20);
            return count >= 0 && n >= 0 && 24 + count * n <= length ? at : nullptr;
        }
        default:
            return nullptr;
    }
}

long PCFMessageIterator::operator++() {
    long length = Length();
    if (length == 0) {
        // Nothing to step over: the walk ends here.
        m_offset = -1;
        return 0;
    }
    m_offset += static_cast<std::int32_t>(length);
    if (IsNull()) return 0;
    return Type();
}

long PCFMessageIterator::Type() const {
    std::int64_t available = 0;
    unsigned char* at = current(available);
    return at != nullptr && available >= 4 ? PCFLoad32(at) : 0;
}

long PCFMessageIterator::Parameter() const {
    unsigned char* at = checked();
    return at != nullptr ? PCFLoad32(at + 8) : 0;
}

long PCFMessageIterator::Value() const {
    unsigned char* at = checked();
    return at != nullptr && PCFLoad32(at) == ZVCFT_INTEGER ? PCFLoad32(at + 12) : 0;
}

long PCFMessageIterator::StringLength() const {
    unsigned char* at = checked();
    if (at == nullptr) return 0;
    switch (PCFLoad32(at)) {
        case ZVCFT_STRING:
            return PCFLoad32(at + 16);
        case ZVCFT_STRING_LIST:
            return PCFLoad32(at + 20);
        default:
            return 0;
    }
}

long PCFMessageIterator::CodedCharSetId() const {
    unsigned char* at = checked();
    if (at == nullptr) return 0;
    std::int32_t type = PCFLoad32(at);
    return type == ZVCFT_STRING || type == ZVCFT_STRING_LIST ? PCFLoad32(at + 12) : 0;
}

long PCFMessageIterator::Count() const {
    unsigned char* at = checked();
    if (at == nullptr) return 0;
    switch (PCFLoad32(at)) {
        case ZVCFT_INTEGER_LIST:
            return PCFLoad32(at + 12);
        case ZVCFT_STRING_LIST:
            return PCFLoad32(at + 16);
        default:
            return 0;
    }
}

std::int32_t* PCFMessageIterator::IntValues() const {
    unsigned char* at = checked();
    if (at == nullptr || PCFLoad32(at) != ZVCFT_INTEGER_LIST) return nullptr;
    // Structures are multiples of 4 long from a block of the allocator: the values are aligned.
    return reinterpret_cast<std::int32_t*>(at + 16);
}

unsigned char* PCFMessageIterator::Strings() const {
    unsigned char* at = checked();
    if (at == nullptr) return nullptr;
    switch (PCFLoad32(at)) {
        case ZVCFT_STRING:
            return at + 20;
        case ZVCFT_STRING_LIST:
            return at + 24;
        default:
            return nullptr;
    }
}

long PCFMessageIterator::Length() const {
    unsigned char* at = checked();
    return at != nullptr ? PCFLoad32(at + 4) : 0;
}

PCFMessageIterator::operator unsigned char*() const {
    std::int64_t available = 0;
    return current(available);
}

int PCFMessageIterator::operator==(const PCFMessageIterator& other) const {
    long length = Length();
    if (length != other.Length()) return 0;
    if (length == 0) return 1;
    return std::memcmp(checked(), other.checked(), static_cast<std::size_t>(length)) == 0;
}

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
    int fixed = type == ZVCFT_INTEGER        ? 16
                : type == ZVCFT_STRING       ? 20
                : type == ZVCFT_INTEGER_LIST ? 16
                : type == ZVCFT_STRING_LIST  ? 24
                                             : 4;
    // Fields that do not lie within the data are left alone.
    if (available < fixed) return;
    for (int offset = 4; offset < fixed; offset += 4) field(offset);
    // Only a structure whose lengths fit the data has its contents translated.
    if (checked() == nullptr) {
        ZYN_TRACE_IF(VOK1_ERROR, "Malformed structure of type %d at offset %d not translated",
                     static_cast<int>(type), static_cast<int>(m_offset));
        return;
    }
    if (type == ZVCFT_INTEGER_LIST) {
        std::int32_t count = PCFLoad32(at + 12);
        for (std::int32_t i = 0; i < count; ++i) field(16 + 4 * i);
    } else if (type == ZVCFT_STRING || type == ZVCFT_STRING_LIST) {
        std::int32_t ccsid = PCFLoad32(at + 12);
        if (ccsid == ZVCCSI_AS_PUBLISHED) return;
        std::int64_t bytes = type == ZVCFT_STRING
                                 ? PCFLoad32(at + 16)
                                 : std::int64_t{PCFLoad32(at + 16)} * PCFLoad32(at + 20);
        ::Translate(Strings(), static_cast<long>(bytes),
                    ccsid != 0 ? ccsid : m_message->CodedCharSetId());
        PCFStore32(at + 12, 0);
    }
}
