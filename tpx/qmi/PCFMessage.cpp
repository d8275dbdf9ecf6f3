/*
 * Builds, searches and translates administration messages held in one growing buffer. An append
 * reserves room at the end of the data, writes a complete structure there and then commits it,
 * which moves the data length and the header's parameter count together. A refusal comes before
 * anything is written, so the data never ends in half a structure. Searches and translation walk
 * the structures with a PCFMessageIterator, and the cursor on the resource name is dropped
 * whenever the data is replaced.
 */
#include "PCFMessage.h"

#include <cstring>

#include "PCFMessageIterator.h"
#include "PCFOverflowException.h"
#include "PCFTranslate.h"
#include "ZVConstants.h"
#include "ZynTrace.h"

ZYN_TRACE_UNIT("TPXCMIPC");

// When there is no room for the header nothing is written, and while LengthOK is false every
// append is refused and header reads give 0.
PCFMessage::PCFMessage(long size, unsigned int maximum) : ZVMessage(size), m_maximum(maximum) {
    if (size >= kPCFHeaderLength && m_data != nullptr) {
        Reset();
        setCommandDescriptor();
    }
}

// The cursor is not copied, since it points to the other message. The copy also starts unrefused,
// even when an append to the other was refused.
PCFMessage::PCFMessage(const PCFMessage& other) : ZVMessage(other), m_maximum(other.m_maximum) {}

PCFMessage::PCFMessage(ZVMessage& other) : ZVMessage(other), m_maximum(kDefaultMaximum) {}

PCFMessage::~PCFMessage() {
    dropCursor();
}

void PCFMessage::dropCursor() {
    delete m_cursor;
    m_cursor = nullptr;
}

void PCFMessage::setCommandDescriptor() {
    SetMsgType(1);
    SetFeedback(0);
    SetFormat("ZVADMIN ");
    SetPersistence(0);
}

// Gives 0 both for a stored 0 and for a missing header. NumberParameters is then 0 too, so the
// walks below do nothing on a short message.
long PCFMessage::header(int offset) const {
    return LengthOK() ? PCFLoad32(m_data + offset) : 0;
}

void PCFMessage::setHeader(int offset, long value) {
    if (LengthOK()) PCFStore32(m_data + offset, static_cast<std::int32_t>(value));
}

void PCFMessage::Reset() {
    dropCursor();
    m_refused = false;
    // m_length is the capacity of the buffer and m_dataLength the bytes in use. The base class
    // call goes around the check against the maximum.
    if (m_length < kPCFHeaderLength) ZVBuffer::ReAllocate(kPCFHeaderLength);
    if (m_data == nullptr) {
        m_dataLength = 0;
        return;
    }
    std::memcpy(m_data, &ZVCFHDefault, kPCFHeaderLength);
    m_dataLength = kPCFHeaderLength;
}

// A null result has two meanings, told apart by overflow: set when the size passes a limit, null
// when the storage could not be had.
unsigned char* PCFMessage::ReAllocate(long size, PCFOverflowException*& overflow) {
    overflow = nullptr;
    ZYN_TRACE_IF(VOK1_TABLE, "Size=%ld, Max=%ld", size, static_cast<long>(m_maximum));
    // The INT32_MAX limit holds even with maximum 0, because the data length is kept in 32 bits.
    if ((m_maximum != 0 && size > static_cast<long>(m_maximum)) || size > INT32_MAX) {
        overflow = new PCFOverflowException(
            this, static_cast<unsigned int>(size > UINT32_MAX ? UINT32_MAX : size));
        return nullptr;
    }
    return ZVMessage::ReAllocate(size);
}

// Returns the place just past the data without moving the data length; until commit runs, the next
// reserve would give the same place. The pointer lasts only until the buffer grows again.
unsigned char* PCFMessage::reserve(std::int64_t length) {
    if (!LengthOK() || length <= 0) {
        m_refused = true;
        return nullptr;
    }
    const std::int64_t need = m_dataLength + length;
    if (need > m_length && !grow(need)) return nullptr;
    return m_data + m_dataLength;
}

bool PCFMessage::grow(std::int64_t need) {
    std::int64_t ask = 2 * need;
    // With the maximum at 524288, a need of 300000 asks for 524288 instead of 600000. A need of
    // 600000 is asked for as it is, so that ReAllocate refuses it and the exception carries the
    // size really needed.
    if (m_maximum != 0 && ask > m_maximum) ask = need > m_maximum ? need : m_maximum;
    PCFOverflowException* overflow = nullptr;
    unsigned char* grown =
        ReAllocate(static_cast<long>(ask > INT64_MAX / 2 ? INT64_MAX / 2 : ask), overflow);
    if (grown != nullptr) return true;
    if (overflow != nullptr) {
        overflow->LogError();
        delete overflow;
    } else {
        ZYN_TRACE_IF(VOK1_ERROR, "No storage for a PCF message of %ld bytes",
                     static_cast<long>(ask));
    }
    m_refused = true;
    return false;
}

// Must follow a successful reserve of the same length, as neither the buffer nor the room is
// checked here. The count it raises is what bounds FindStruc and Translate.
void PCFMessage::commit(std::int64_t length) {
    m_dataLength += static_cast<std::int32_t>(length);
    PCFStore32(m_data + kPCFParameterCountOffset, PCFLoad32(m_data + kPCFParameterCountOffset) + 1);
}

int PCFMessage::NewParameter(long parameter, long value) {
    ZYN_TRACE_IF(VOK1_TABLE, "ParmId=%ld,Value=%ld", parameter, value);
    unsigned char* at = reserve(sizeof(ZVCFIN));
    if (at == nullptr) return 0;
    // The structure is filled in a local copy of the default, which supplies the fields not set
    // here, and then copied to the buffer as bytes.
    ZVCFIN s = ZVCFINDefault;
    s.Parameter = static_cast<std::int32_t>(parameter);
    s.Value = static_cast<std::int32_t>(value);
    std::memcpy(at, &s, sizeof s);
    commit(sizeof s);
    return 1;
}

int PCFMessage::appendString(long parameter, const void* bytes, std::int64_t length, long ccsid) {
    if (length < 0 || (length > 0 && bytes == nullptr)) {
        m_refused = true;
        return 0;
    }
    std::int64_t n = PCFPaddedLength(length);
    std::int64_t total = static_cast<std::int64_t>(sizeof(ZVCFST)) + n;
    unsigned char* at = reserve(total);
    if (at == nullptr) return 0;
    ZVCFST s = ZVCFSTDefault;
    s.StrucLength = static_cast<std::int32_t>(total);
    s.Parameter = static_cast<std::int32_t>(parameter);
    s.CodedCharSetId = static_cast<std::int32_t>(ccsid);
    // The stored length is the padded one: 5 bytes of text give n = 8 and a structure of 28 bytes,
    // and a reader sees three trailing blanks as part of the string.
    s.StringLength = static_cast<std::int32_t>(n);
    std::memcpy(at, &s, sizeof s);
    if (length > 0) std::memcpy(at + sizeof s, bytes, static_cast<std::size_t>(length));
    // At most 3 bytes of padding.
    for (std::int64_t i = length; i < n; ++i) at[sizeof s + i] = ' ';
    commit(total);
    return 1;
}

int PCFMessage::NewParameter(long parameter, const char* text) {
    // The replacement also keeps a null pointer from strlen and the trace. Once padded, it is
    // stored as four blanks.
    if (text == nullptr || *text == '\0') text = " ";
    ZYN_TRACE_IF(VOK1_TABLE, "ParmId=%ld,Value=%s", parameter, text);
    return appendString(parameter, text, static_cast<std::int64_t>(std::strlen(text)), 0);
}

int PCFMessage::NewParameter(long parameter, const void* bytes, long length, long ccsid) {
    ZYN_TRACE_IF(VOK1_TABLE, "ParmId=%ld,Length=%ld", parameter, length);
    return appendString(parameter, bytes, length, ccsid);
}

int PCFMessage::NewParameter(PCFMessageIterator& from) {
    // Length is 0 at the end of the walk and on a malformed structure, so neither can be copied.
    long length = from.Length();
    if (length == 0) {
        m_refused = true;
        return 0;
    }
    // Offsets survive a growth of this message when the iterator walks it.
    PCFMessage* source = from.Message();
    std::int32_t offset = from.Offset();
    unsigned char* at = reserve(length);
    if (at == nullptr) return 0;
    // The source address is taken only now, because reserve may have moved the buffer when both
    // messages are the same.
    std::memcpy(at, source->Address() + offset, static_cast<std::size_t>(length));
    commit(length);
    return 1;
}

int PCFMessage::NewParameterList(long parameter, long count, const long* values) {
    ZYN_TRACE_IF(VOK1_TABLE, "ParmId=%ld,Count=%ld", parameter, count);
    if (count < 0 || count > INT32_MAX / 4 || (count > 0 && values == nullptr)) {
        m_refused = true;
        return 0;
    }
    // Three values give 16 + 12 = 28 bytes. A total that passes INT32_MAX once the header is added
    // is still refused through reserve.
    std::int64_t total = static_cast<std::int64_t>(sizeof(ZVCFIL)) + 4 * std::int64_t{count};
    unsigned char* at = reserve(total);
    if (at == nullptr) return 0;
    ZVCFIL s = ZVCFILDefault;
    s.StrucLength = static_cast<std::int32_t>(total);
    s.Parameter = static_cast<std::int32_t>(parameter);
    s.Count = static_cast<std::int32_t>(count);
    std::memcpy(at, &s, sizeof s);
    for (long i = 0; i < count; ++i)
        PCFStore32(at + sizeof s + 4 * i, static_cast<std::int32_t>(values[i]));
    commit(total);
    return 1;
}

int PCFMessage::NewParameterList(long parameter, long count, long stringLength,
                                 const unsigned char* strings, long ccsid) {
    ZYN_TRACE_IF(VOK1_TABLE, "ParmId=%ld,Count=%ld,Length=%ld", parameter, count, stringLength);
    if (count < 0 || stringLength < 0 || count > INT32_MAX || stringLength > INT32_MAX ||
        (count > 0 && stringLength > 0 && strings == nullptr)) {
        m_refused = true;
        return 0;
    }
    std::int64_t n = PCFPaddedLength(stringLength);
    std::int64_t total = static_cast<std::int64_t>(sizeof(ZVCFSL)) + std::int64_t{count} * n;
    unsigned char* at = reserve(total);
    if (at == nullptr) return 0;
    ZVCFSL s = ZVCFSLDefault;
    s.StrucLength = static_cast<std::int32_t>(total);
    s.Parameter = static_cast<std::int32_t>(parameter);
    s.CodedCharSetId = static_cast<std::int32_t>(ccsid);
    s.Count = static_cast<std::int32_t>(count);
    s.StringLength = static_cast<std::int32_t>(n);
    std::memcpy(at, &s, sizeof s);
    unsigned char* slot = at + sizeof s;
    // Source strings lie stringLength bytes apart but slots n apart: two strings of 6 bytes fill
    // two slots of 8, 40 bytes in all. Blanking all slots first leaves the padding in place after
    // the copies.
    std::memset(slot, ' ', static_cast<std::size_t>(count * n));
    for (long i = 0; i < count; ++i)
        if (stringLength > 0)
            std::memcpy(slot + i * n, strings + i * stringLength,
                        static_cast<std::size_t>(stringLength));
    commit(total);
    return 1;
}

int PCFMessage::FindStruc(long type, long parameter, PCFMessageIterator* where) {
    PCFMessageIterator it(this);
    long count = NumberParameters();
    // The count comes from the message and may claim more structures than the data holds, so the
    // iterator's own end is tested as well.
    for (long i = 0; i < count && !it.IsNull(); ++i) {
        if (it.Length() != 0 && it.Type() == type && it.Parameter() == parameter) {
            if (where != nullptr) *where = it;
            return 1;
        }
        // A malformed structure also ends the search, since its length cannot be used to reach the
        // next one.
        if (++it == 0) break;
    }
    return 0;
}

long PCFMessage::ResourceType() const {
    switch (Command()) {
        case 2:
            return 2015;
        case 13:
            return 2016;
        case 25:
        case 42:
            return 3501;
        default:
            return 0;
    }
}

int PCFMessage::FindResourceNameStruc() {
    long parameter = ResourceType();
    if (parameter == 0) return 0;
    // The search works on a local iterator, so a failed one leaves an existing cursor where it
    // was.
    PCFMessageIterator found(this);
    if (FindStruc(ZVCFT_STRING, parameter, &found) == 0) return 0;
    if (m_cursor == nullptr) m_cursor = new PCFMessageIterator(this);
    // The iterator's operator new is noexcept, so a failed allocation gives null here instead of
    // an exception.
    if (m_cursor == nullptr) return 0;
    *m_cursor = found;
    return 1;
}

// The length includes the padding blanks. A cursor found earlier is used again without a new
// search until Reset or operator<< drops it.
long PCFMessage::ResourceNameLength() {
    if (m_cursor == nullptr && FindResourceNameStruc() == 0) return 0;
    return m_cursor->StringLength();
}

char* PCFMessage::ResourceName(char* buffer, long size) {
    if (buffer == nullptr || size <= 0) return buffer;
    // Set first, so that each early return below leaves an empty string.
    buffer[0] = '\0';
    if (m_cursor == nullptr && FindResourceNameStruc() == 0) return buffer;
    long length = m_cursor->StringLength();
    unsigned char* text = m_cursor->Strings();
    if (text == nullptr) return buffer;
    // The name has no NUL in the message, which is why its length is passed along.
    CopyString(buffer, reinterpret_cast<const char*>(text),
               static_cast<int>(size > INT32_MAX ? INT32_MAX : size), static_cast<int>(length));
    return buffer;
}

// Compares only the data bytes; descriptor, capacity and maximum play no part.
int PCFMessage::operator==(const PCFMessage& other) const {
    if (m_dataLength != other.m_dataLength) return 0;
    if (m_dataLength == 0) return 1;
    return std::memcmp(m_data, other.m_data, static_cast<std::size_t>(m_dataLength)) == 0;
}

PCFMessage& PCFMessage::operator<<(ZVMessage& source) {
    if (&source == this || source.DataLength() < kPCFHeaderLength) return *this;
    // The cursor's offset belongs to the data about to be replaced.
    dropCursor();
    source.ReAssignMessage(*this);
    Translate();
    return *this;
}

// The header goes first because its parameter count drives the walk: on a little-endian host, an
// untranslated big-endian 3 would read as 50331648. Each structure is then translated before the
// step past it, which needs its length in host order.
void PCFMessage::Translate() {
    long encoding = Encoding();
    // Both must match: data in native byte order may still hold strings in another character set.
    if (encoding == ZVENC_NATIVE && CodedCharSetId() == kWorkingCodedCharSetId) return;
    if (LengthOK()) {
        if (encoding != ZVENC_NATIVE) {
            for (int offset = 0; offset < kPCFHeaderLength; offset += 4) {
                std::int32_t v = PCFLoad32(m_data + offset);
                ::Translate(v, encoding);
                PCFStore32(m_data + offset, v);
            }
        }
        PCFMessageIterator it(this);
        long count = NumberParameters();
        for (long i = 0; i < count && !it.IsNull(); ++i) {
            it.Translate();
            if (++it == 0) break;
        }
    }
    // Stamped last, because the iterator reads the source encoding and character set from this
    // descriptor. Once stamped, a second call returns at the top.
    SetEncoding(ZVENC_NATIVE);
    SetCodedCharSetId(kWorkingCodedCharSetId);
}
