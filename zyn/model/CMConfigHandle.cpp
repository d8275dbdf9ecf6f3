/*
 * Keeps a handle as an eight-byte image: an id area in bytes 0 to 5, a type byte and a flags byte.
 * One bit of the flags byte tells two formats apart, and readers of the type or flags test it
 * first. Handles that refer to several objects pack shorter ids into the id area;
 * getTypeOfModelInherited() names the layout, and the reference getters choose their offsets by
 * it. Two text forms exist: the external one gives the bytes as hex digits, the exported one lists
 * decimal fields and is read back by importChr().
 */
#include "CMConfigHandle.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "CMConfigEnvironment.h"
#include "CMInternalTraceScope.h"
#include "ZynTrace.h"

ZYN_TRACE_UNIT("ZYNCCMCI");

namespace {

constexpr char kUnit[] = "ZYNCCMCI";
constexpr int kMinor = CMConfigEnvironment::kTraceMinor;

constexpr int kTypeByte = 6;
constexpr int kFlagsByte = 7;

// Flags of the new format, all in byte 7; byte 6 is then the type alone, 0 to 255.
constexpr unsigned char kNewFormat = 0x01;
constexpr unsigned char kNewInherited = 0x02;
constexpr unsigned char kNewGroup = 0x04;
constexpr unsigned char kNewParent = 0x08;
constexpr unsigned char kNewTemporary = 0x10;

// In the old format byte 6 holds both: the type in the low five bits (0 to 31) and the flags
// above. Type 4 with the inherited and parent flags is 0x04 + 0x20 + 0x80 = 0xA4.
constexpr unsigned char kOldTypeMask = 0x1F;
constexpr unsigned char kOldInherited = 0x20;
constexpr unsigned char kOldGroup = 0x40;
constexpr unsigned char kOldParent = 0x80;

constexpr int kExportBuffer = 48;  // the longest exported form is 34 characters
// One more than the nine fields importChr() accepts, so that a text with too many fields is
// counted as 10 and refused instead of being cut to a valid number.
constexpr int kMaxImportFields = 10;

void copyCut(char* buffer, int size, const char* text, std::size_t length) {
    if (buffer == nullptr || size < 1) return;
    std::size_t n = length;
    // The size is at least 1 here, so the subtraction cannot wrap; the last byte is kept for the
    // NUL. With size 5, "<1;1;3;" becomes "<1;1".
    if (n > static_cast<std::size_t>(size) - 1) n = static_cast<std::size_t>(size) - 1;
    std::memcpy(buffer, text, n);
    buffer[n] = '\0';
}

const char* modelInheritedText(int type) {
    switch (type) {
        case CMConfigHandle::NOT_MODEL_INHERITED:
            return "Not Model Inherited";
        case CMConfigHandle::PROTOTYPE_INHERITED_GROUP:
            return "Prototype inherited resource group";
        case CMConfigHandle::PROTOTYPE_INHERITED_RESOURCE_PIRG_PARENT:
            return "Prototype inherited resource with PIRG as a parent";
        case CMConfigHandle::PROTOTYPE_INHERITED_RESOURCE_GROUP_PARENT:
            return "Prototype inherited resource with normal resource group as a parent";
        default:
            return "Unknown";
    }
}

}  // namespace

// ---- byte access ---------------------------------------------------------------------------

std::uint32_t CMConfigHandle::get32(int offset) const {
    // Put together byte by byte, lowest first, so the image means the same on machines of either
    // byte order: bytes 02 01 00 00 give 0x0102 = 258.
    return static_cast<std::uint32_t>(m_data[offset]) |
           static_cast<std::uint32_t>(m_data[offset + 1]) << 8 |
           static_cast<std::uint32_t>(m_data[offset + 2]) << 16 |
           static_cast<std::uint32_t>(m_data[offset + 3]) << 24;
}

std::uint16_t CMConfigHandle::get16(int offset) const {
    return static_cast<std::uint16_t>(m_data[offset] | m_data[offset + 1] << 8);
}

void CMConfigHandle::put32(int offset, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) m_data[offset + i] = static_cast<unsigned char>(value >> (8 * i));
}

void CMConfigHandle::put16(int offset, std::uint16_t value) {
    m_data[offset] = static_cast<unsigned char>(value);
    m_data[offset + 1] = static_cast<unsigned char>(value >> 8);
}

void CMConfigHandle::clear() {
    std::memset(m_data, 0, sizeof m_data);
}

bool CMConfigHandle::inheritedFlag() const {
    // The format has to be tested first, because bit 0x20 of byte 6 is a flag only in the old
    // format. A new-format handle of type 33 (0x21) has that bit set without being inherited.
    return (m_data[kFlagsByte] & kNewFormat) != 0 ? (m_data[kFlagsByte] & kNewInherited) != 0
                                                  : (m_data[kTypeByte] & kOldInherited) != 0;
}

bool CMConfigHandle::groupFlag() const {
    return (m_data[kFlagsByte] & kNewFormat) != 0 ? (m_data[kFlagsByte] & kNewGroup) != 0
                                                  : (m_data[kTypeByte] & kOldGroup) != 0;
}

bool CMConfigHandle::parentFlag() const {
    return (m_data[kFlagsByte] & kNewFormat) != 0 ? (m_data[kFlagsByte] & kNewParent) != 0
                                                  : (m_data[kTypeByte] & kOldParent) != 0;
}

// ---- construction --------------------------------------------------------------------------

CMConfigHandle::CMConfigHandle() {
    ZYN_INTERNAL_TRACE(kUnit, "Constructor1", kMinor);
    clear();
}

CMConfigHandle::CMConfigHandle(CMObjectType type, unsigned int id) {
    ZYN_INTERNAL_TRACE(kUnit, "Constructor2", kMinor);
    clear();
    put32(0, id);
    int t = type;
    // A positive type selects the new format and keeps its low eight bits. Zero or a negative type
    // gives an old-format handle with the low five bits: -1 is stored as 31. Type 0 with id 0 is
    // therefore the null handle.
    if (t > 0) {
        m_data[kTypeByte] = static_cast<unsigned char>(t);
        m_data[kFlagsByte] = kNewFormat;
    } else {
        m_data[kTypeByte] = static_cast<unsigned char>(t) & kOldTypeMask;
    }
}

// The image is eight raw bytes, not a text; all of them must be readable. The text forms go
// through setFromExternChar() and importChr().
CMConfigHandle::CMConfigHandle(const char* image) {
    if (image == nullptr) {
        clear();
    } else {
        std::memcpy(m_data, image, sizeof m_data);
    }
}

CMConfigHandle::CMConfigHandle(const CMConfigHandle& managedSystem,
                               const CMConfigHandle& groupReference)
    : CMCollectable() {
    ZYN_INTERNAL_TRACE(kUnit, "Constructor3", kMinor);
    clear();
    // Old format, as byte 7 stays 0; the type byte is 0x03 + 0x20 + 0x40 = 0x63. Each id is cut to
    // its low 16 bits. Managed system 7 and group reference 9 give the bytes 00 00 09 00 07 00 63
    // 00.
    m_data[kTypeByte] = 3 | kOldInherited | kOldGroup;
    put16(4, managedSystem.get16(0));
    put16(2, groupReference.get16(0));
}

CMConfigHandle::CMConfigHandle(const CMConfigHandle& managedSystem, const CMConfigHandle& group,
                               const CMConfigHandle& resourceReference)
    : CMCollectable() {
    ZYN_INTERNAL_TRACE(kUnit, "Constructor4", kMinor);
    clear();
    m_data[kTypeByte] = 4 | kOldInherited;
    // Without a managed system the group keeps its full 32-bit id in bytes 0 to 3 and the resource
    // goes to bytes 4 and 5. Otherwise three ids share the six bytes with 16 bits each. The parent
    // flag is what tells the two layouts apart when they are read, so it must be set in the second
    // case only.
    if (managedSystem.isNull()) {
        put32(0, group.get32(0));
        put16(4, resourceReference.get16(0));
    } else {
        m_data[kTypeByte] |= kOldParent;
        put16(4, managedSystem.get16(0));
        put16(2, group.get16(0));
        put16(0, resourceReference.get16(0));
    }
}

CMConfigHandle::CMConfigHandle(const CMConfigHandle& other) : CMCollectable(other) {
    ZYN_INTERNAL_TRACE(kUnit, "CopyConstructor", kMinor);
    std::memcpy(m_data, other.m_data, sizeof m_data);
}

CMConfigHandle& CMConfigHandle::operator=(const CMConfigHandle& other) {
    ZYN_INTERNAL_TRACE(kUnit, "Assignment operator", kMinor);
    // memmove allows the source and target to be the same bytes, so self-assignment needs no test.
    std::memmove(m_data, other.m_data, sizeof m_data);
    return *this;
}

CMConfigHandle CMConfigHandle::createPermanentHandle(const CMObjectType& type, unsigned int id) {
    ZYN_INTERNAL_TRACE(kUnit, "CMConfigHandle::createPermanentHandle", kMinor);
    return CMConfigHandle(type, id);
}

CMConfigHandle CMConfigHandle::createTemporaryHandle(const CMObjectType& type, unsigned int id) {
    ZYN_INTERNAL_TRACE(kUnit, "CMConfigHandle::createTemporaryHandle", kMinor);
    CMConfigHandle handle;
    handle.put32(0, id);
    handle.m_data[kTypeByte] = static_cast<unsigned char>(static_cast<int>(type));
    // Sets the new format whatever the type is, since the old format has no bit for temporary and
    // isTemporary() requires both bits.
    handle.m_data[kFlagsByte] = kNewFormat | kNewTemporary;
    return handle;
}

CMConfigHandle CMConfigHandle::createPrototypeInheritedGroupHandle(
    const CMConfigHandle& managedSystem, const CMConfigHandle& groupReference) {
    ZYN_INTERNAL_TRACE(kUnit, "CMConfigHandle::createPrototypeInheritedGroupHandle", kMinor);
    return CMConfigHandle(managedSystem, groupReference);
}

CMConfigHandle CMConfigHandle::createPrototypeInheritedResourceHandle(
    const CMConfigHandle& managedSystem, const CMConfigHandle& group,
    const CMConfigHandle& resourceReference) {
    ZYN_INTERNAL_TRACE(kUnit, "CMConfigHandle::createPrototypeInheritedResourceHandle", kMinor);
    return CMConfigHandle(managedSystem, group, resourceReference);
}

// ---- comparison ----------------------------------------------------------------------------

void CMConfigHandle::set(const char* image) {
    ZYN_INTERNAL_TRACE(kUnit, "set", kMinor);
    if (image == nullptr) {
        clear();
    } else {
        // Unlike in the constructor, image may overlap this handle's own bytes, which memmove
        // permits.
        std::memmove(m_data, image, sizeof m_data);
    }
}

int CMConfigHandle::operator==(const char* image) const {
    ZYN_INTERNAL_TRACE(kUnit, "EqualityOperator2", kMinor);
    static const unsigned char zeros[8] = {};
    // A null image compares like eight zero bytes, so only the null handle equals it.
    const void* other = image != nullptr ? static_cast<const void*>(image) : zeros;
    return ZYN_INTERNAL_RESULT(std::memcmp(m_data, other, sizeof m_data) == 0 ? 1 : 0);
}

int CMConfigHandle::operator!=(const char* image) const {
    ZYN_INTERNAL_TRACE(kUnit, "InequalityOperator2", kMinor);
    return ZYN_INTERNAL_RESULT((*this == image) ? 0 : 1);
}

int CMConfigHandle::operator==(const CMConfigHandle& other) const {
    // All eight bytes count, the format included: type 3 with id 5 in the old format differs from
    // the same pair in the new format by byte 7, 0 against 1.
    return std::memcmp(m_data, other.m_data, sizeof m_data) == 0 ? 1 : 0;
}

bool CMConfigHandle::isEqual(const RWCollectable* other) const {
    // The class test comes before the cast; null and objects of another class id are unequal.
    if (!sameClassAs(other)) return false;
    return *this == *static_cast<const CMConfigHandle*>(other);
}

int CMConfigHandle::compareTo(const RWCollectable* other) const {
    ZYN_INTERNAL_TRACE(kUnit, "CMConfigHandle::compareTo", kMinor);
    if (!sameClassAs(other)) return ZYN_INTERNAL_RESULT(1);
    const auto* h = static_cast<const CMConfigHandle*>(other);
    // Compares from byte 0, the lowest byte of the id, so the order is not numeric: id 256 (00 01)
    // sorts before id 1 (01 00). It gives 0 exactly when operator== gives 1. Null or an object of
    // another class id gives 1.
    for (std::size_t i = 0; i < sizeof m_data; ++i) {
        if (m_data[i] != h->m_data[i])
            return ZYN_INTERNAL_RESULT(m_data[i] < h->m_data[i] ? -1 : 1);
    }
    return ZYN_INTERNAL_RESULT(0);
}

unsigned CMConfigHandle::hash() const {
    // Covers the same eight bytes as operator==, so equal handles have equal hashes.
    return get32(0) ^ get32(4);
}

// ---- fields --------------------------------------------------------------------------------

int CMConfigHandle::isNull() const {
    // Null means that all bytes are zero; a handle with id 0 and a nonzero type is not null.
    for (unsigned char b : m_data) {
        if (b != 0) return 0;
    }
    return 1;
}

CMConfigHandle::operator int() const {
    ZYN_INTERNAL_TRACE(kUnit, "intOperator", kMinor);
    // Bytes 0 to 3 are returned whatever the layout. When three ids are packed, the result mixes
    // two of them: resource 3 and group 2 give 3 + 2 * 65536 = 131075.
    return ZYN_INTERNAL_RESULT(static_cast<int>(get32(0)));
}

CMObjectType CMConfigHandle::getType() const {
    ZYN_INTERNAL_TRACE(kUnit, "getType", kMinor);
    // The old format needs the mask, or the flags would be read as part of the type: 0xA4 gives 4.
    int type = (m_data[kFlagsByte] & kNewFormat) != 0 ? m_data[kTypeByte]
                                                      : (m_data[kTypeByte] & kOldTypeMask);
    return CMObjectType(ZYN_INTERNAL_RESULT(type));
}

int CMConfigHandle::isNewFormat() const {
    ZYN_INTERNAL_TRACE(kUnit, "isNewFormat", kMinor);
    return ZYN_INTERNAL_RESULT((m_data[kFlagsByte] & kNewFormat) != 0 ? 1 : 0);
}

int CMConfigHandle::isModelInherited() const {
    ZYN_INTERNAL_TRACE(kUnit, "isModelInherited", kMinor);
    return ZYN_INTERNAL_RESULT(inheritedFlag() ? 1 : 0);
}

int CMConfigHandle::isTemporary() const {
    ZYN_INTERNAL_TRACE(kUnit, "CMConfigHandle::isTemporary", kMinor);
    unsigned char flags = m_data[kFlagsByte];
    return ZYN_INTERNAL_RESULT((flags & kNewFormat) != 0 && (flags & kNewTemporary) != 0 ? 1 : 0);
}

CMConfigHandle::_TypeOfModelInherited CMConfigHandle::getTypeOfModelInherited() const {
    // The reference getters and their offsets depend on this answer. Types 3 and 4 alone have such
    // a layout; any other type counts as not inherited even with the flag set.
    if (!inheritedFlag()) return NOT_MODEL_INHERITED;
    int type = (m_data[kFlagsByte] & kNewFormat) != 0 ? m_data[kTypeByte]
                                                      : (m_data[kTypeByte] & kOldTypeMask);
    if (type == 3) return PROTOTYPE_INHERITED_GROUP;
    if (type == 4) {
        return parentFlag() ? PROTOTYPE_INHERITED_RESOURCE_PIRG_PARENT
                            : PROTOTYPE_INHERITED_RESOURCE_GROUP_PARENT;
    }
    return NOT_MODEL_INHERITED;
}

CMConfigHandle CMConfigHandle::getManagedSystemHandle() const {
    ZYN_INTERNAL_TRACE(kUnit, "getManagedSystemHandle", kMinor);
    switch (getTypeOfModelInherited()) {
        case PROTOTYPE_INHERITED_GROUP:
        case PROTOTYPE_INHERITED_RESOURCE_PIRG_PARENT:
            return CMConfigHandle(CMObjectType(2), get16(4));
        // The layout with a group parent also ends up here: it stores no managed system, and its
        // bytes 4 and 5 hold the resource.
        default:
            return CMConfigHandle();
    }
}

CMConfigHandle CMConfigHandle::getGroupRefId() const {
    ZYN_INTERNAL_TRACE(kUnit, "getGroupRefId", kMinor);
    switch (getTypeOfModelInherited()) {
        case PROTOTYPE_INHERITED_GROUP:
        case PROTOTYPE_INHERITED_RESOURCE_PIRG_PARENT:
            return CMConfigHandle(CMObjectType(5), get16(2));
        case PROTOTYPE_INHERITED_RESOURCE_GROUP_PARENT:
            // This layout holds the group's full 32-bit id, while the cases above hold 16 bits in
            // bytes 2 and 3. The result carries type 3 here and type 5 there.
            return CMConfigHandle(CMObjectType(3), get32(0));
        default:
            return CMConfigHandle();
    }
}

CMConfigHandle CMConfigHandle::getResourceRefId() const {
    ZYN_INTERNAL_TRACE(kUnit, "getResourceRefId", kMinor);
    switch (getTypeOfModelInherited()) {
        case PROTOTYPE_INHERITED_RESOURCE_PIRG_PARENT:
            // The resource sits in bytes 0 and 1 when a managed system is stored, and in bytes 4
            // and 5 when the group takes up the first four.
            return CMConfigHandle(CMObjectType(6), get16(0));
        case PROTOTYPE_INHERITED_RESOURCE_GROUP_PARENT:
            return CMConfigHandle(CMObjectType(6), get16(4));
        default:
            return CMConfigHandle();
    }
}

const unsigned char* CMConfigHandle::getHandleOffset(int offset) const {
    if (offset < 0 || offset >= static_cast<int>(sizeof m_data)) return nullptr;
    // Points into this handle, so it is valid while the handle lives, with 8 - offset bytes
    // readable from there.
    return m_data + offset;
}

// ---- external form -------------------------------------------------------------------------

char* CMConfigHandle::getExternChar(char* buffer, int size) const {
    ZYN_INTERNAL_TRACE(kUnit, "getExternChar", kMinor);
    if (buffer == nullptr || size < 1) return buffer;
    buffer[0] = '\0';
    // A buffer too small for all digits and the NUL gets the empty text, never a cut one. Type 3
    // with id 258 is written as "0201000000000301": the digits follow the byte order, not the
    // value of the id.
    if (size < kExternLength + 1) return buffer;
    static const char digits[] = "0123456789ABCDEF";
    for (std::size_t i = 0; i < sizeof m_data; ++i) {
        buffer[2 * i] = digits[m_data[i] >> 4];
        buffer[2 * i + 1] = digits[m_data[i] & 0x0F];
    }
    buffer[kExternLength] = '\0';
    return buffer;
}

char CMConfigHandle::char_to_hex(char digit) {
    // Only upper-case digits count, as getExternChar() writes them; any other character reads as
    // 0.
    if (digit >= '0' && digit <= '9') return static_cast<char>(digit - '0');
    if (digit >= 'A' && digit <= 'F') return static_cast<char>(digit - 'A' + 10);
    return 0;
}

void CMConfigHandle::setFromExternChar(const char* text) {
    ZYN_INTERNAL_TRACE(kUnit, "setFromExternChar", kMinor);
    unsigned char bytes[8] = {};
    if (text != nullptr) {
        bool ended = false;
        for (int i = 0; i < kExternLength; ++i) {
            // Once the NUL is met, no further character is read and the remaining digits count as
            // 0. "0201" therefore gives the id 258 with every other byte zero.
            if (!ended && text[i] == '\0') ended = true;
            int value = ended ? 0 : char_to_hex(text[i]);
            if (i % 2 == 0) {
                bytes[i / 2] = static_cast<unsigned char>(16 * value);
            } else {
                bytes[i / 2] = static_cast<unsigned char>(bytes[i / 2] + value);
            }
        }
    }
    std::memcpy(m_data, bytes, sizeof m_data);
}

// ---- exported form -------------------------------------------------------------------------

int CMConfigHandle::isExportedFormat(const char* text) {
    ZYN_INTERNAL_TRACE(kUnit, "CMConfigHandle::isExportedFormat", kMinor);
    // The first character is enough to tell the text forms apart, as the external form consists of
    // hex digits and never starts with "<".
    return ZYN_INTERNAL_RESULT(text != nullptr && text[0] == '<' ? 1 : 0);
}

void CMConfigHandle::exportChr(char* buffer, int size) const {
    ZYN_INTERNAL_TRACE(kUnit, "exportChr", kMinor);
    if (buffer == nullptr || size < 1) return;
    const bool newFormat = (m_data[kFlagsByte] & kNewFormat) != 0;
    const int type = newFormat ? m_data[kTypeByte] : (m_data[kTypeByte] & kOldTypeMask);
    if (!newFormat && inheritedFlag() && type != 3 && type != 4) {
        // Only types 3 and 4 can be inherited: write the value as a new-format handle.
        CMConfigHandle converted(*this);
        // The copy now carries the new-format bit, so the nested call cannot enter this branch
        // again; this handle itself stays unchanged.
        converted.m_data[kFlagsByte] |= kNewFormat;
        converted.exportChr(buffer, size);
        ZYN_TRACE_IF(VOK1_DETAIL, "Found an invalid handle to export - converted to %s", buffer);
        return;
    }

    // Six common fields (1, kind, type and three flags) and up to three ids. The temporary bit is
    // not among them, so a temporary handle comes back from importChr() as a permanent one.
    unsigned fields[9];
    int count = 0;
    fields[count++] = 1;
    // The kind names the id layout and stays 1 for a plain 32-bit id. Kinds 2, 3 and 4 match the
    // three inherited layouts of getTypeOfModelInherited().
    unsigned kind = 1;
    if (inheritedFlag()) {
        if (type == 3) {
            kind = 2;
        } else if (type == 4) {
            kind = parentFlag() ? 4 : 3;
        }
    }
    fields[count++] = kind;
    fields[count++] = static_cast<unsigned>(type);
    fields[count++] = inheritedFlag() ? 1 : 0;
    fields[count++] = groupFlag() ? 1 : 0;
    fields[count++] = parentFlag() ? 1 : 0;
    switch (kind) {
        case 2:
            fields[count++] = get16(4);
            fields[count++] = get16(2);
            break;
        case 3:
            fields[count++] = get32(0);
            fields[count++] = get16(4);
            break;
        case 4:
            // Managed system, group, resource: the ids 7, 2 and 3 are written as
            // "<1;4;4;1;0;1;7;2;3;>". importChr() stores them in this same order, so both methods
            // must change together.
            fields[count++] = get16(4);
            fields[count++] = get16(2);
            fields[count++] = get16(0);
            break;
        default:
            fields[count++] = get32(0);
            break;
    }

    char text[kExportBuffer];
    int length = 0;
    text[length++] = '<';
    for (int i = 0; i < count; ++i) {
        length += std::snprintf(text + length, sizeof text - static_cast<std::size_t>(length),
                                "%u;", fields[i]);
    }
    text[length++] = '>';
    // The text is built in full and cut only here. A cut loses the closing ">", so importChr()
    // refuses the result instead of reading a shortened number.
    copyCut(buffer, size, text, static_cast<std::size_t>(length));
}

int CMConfigHandle::importChr(const char* text) {
    ZYN_INTERNAL_TRACE(kUnit, "importHndl", kMinor);
    // Cleared before any test, so a text refused for its form or field count leaves the null
    // handle.
    clear();
    if (text == nullptr || text[0] != '<') return ZYN_INTERNAL_RESULT(0);
    const char* close = std::strchr(text + 1, '>');
    if (close == nullptr) return ZYN_INTERNAL_RESULT(0);

    // Fields between "<" and the first ">", split at ";" with empty fields skipped. Each
    // is read as an unsigned decimal number cut to 32 bits (no overflow for any digits).
    std::uint32_t fields[kMaxImportFields] = {};
    int count = 0;
    const char* p = text + 1;
    while (p < close && count < kMaxImportFields) {
        while (p < close && *p == ';') ++p;
        // The exported form ends in ";>", so the last turn finds only separators; without this
        // stop an empty field would be counted.
        if (p == close) break;
        const char* end = p;
        while (end < close && *end != ';') ++end;
        char token[32];
        std::size_t n = static_cast<std::size_t>(end - p);
        // Digits past the 31st are dropped. The cast then keeps the low 32 bits of the number:
        // 4294967297 is read as 1.
        if (n > sizeof token - 1) n = sizeof token - 1;
        std::memcpy(token, p, n);
        token[n] = '\0';
        fields[count++] = static_cast<std::uint32_t>(std::strtoull(token, nullptr, 10));
        p = end;
    }
    // Empty fields were skipped, so a missing one shows up as a lower count. The first field may
    // be 0 or 1.
    if (count < 7 || count > 9 || fields[0] > 1) return ZYN_INTERNAL_RESULT(0);

    const std::int32_t type = static_cast<std::int32_t>(fields[2]);
    // A positive type is stored in the new format even if an old-format handle was exported: type
    // byte 0x63 with flags 0x00 comes back as 0x03 with 1 + 2 + 4 = 0x07. The flags and layout
    // read the same, but operator== sees different bytes.
    if (type > 0) {
        m_data[kTypeByte] = static_cast<unsigned char>(type);
        m_data[kFlagsByte] = static_cast<unsigned char>(
            kNewFormat | (fields[3] & 1) << 1 | (fields[4] & 1) << 2 | (fields[5] & 1) << 3);
    } else {
        // Taken for type 0 and for numbers from 2147483648 up, which turn negative in the cast.
        // Only the lowest bit of each flag field counts: type 0 with the flags 1, 0, 1 gives 0x20
        // + 0x80 = 0xA0.
        m_data[kTypeByte] =
            static_cast<unsigned char>((type & kOldTypeMask) | (fields[3] & 1) << 5 |
                                       (fields[4] & 1) << 6 | (fields[5] & 1) << 7);
        m_data[kFlagsByte] = 0;
    }

    const std::uint32_t kind = fields[1];
    // Each kind goes with one exact field count, and the offsets mirror the switch in exportChr().
    if (kind == 1 && count == 7) {
        put32(0, fields[6]);
    } else if (kind == 2 && count == 8) {
        put16(4, static_cast<std::uint16_t>(fields[6]));
        put16(2, static_cast<std::uint16_t>(fields[7]));
    } else if (kind == 3 && count == 8) {
        put32(0, fields[6]);
        put16(4, static_cast<std::uint16_t>(fields[7]));
    } else if (kind == 4 && count == 9) {
        put16(4, static_cast<std::uint16_t>(fields[6]));
        put16(2, static_cast<std::uint16_t>(fields[7]));
        put16(0, static_cast<std::uint16_t>(fields[8]));
    } else {
        // Type and flags are already stored at this point, so a caller has to go by the result and
        // not by isNull().
        return ZYN_INTERNAL_RESULT(0);
    }
    return ZYN_INTERNAL_RESULT(1);
}

// ---- dump ----------------------------------------------------------------------------------

void CMConfigHandle::dump(const char* label) const {
    ZYN_INTERNAL_TRACE(kUnit, "CMConfigHandle::dump", kMinor);
    char external[kExternLength + 1];
    getExternChar(external, sizeof external);
    // A null handle prints nothing, not even the label.
    if (isNull()) return;
    if (label == nullptr) {
        ZYN_TRACE_PRINTF("-----Dump of Handle=%s------", external);
    } else {
        ZYN_TRACE_PRINTF("-----%s=%s------", label, external);
    }
    ZYN_TRACE_PRINTF("  Format  = %s", isNewFormat() ? "New" : "Old");
    std::uint32_t id = get32(0);
    ZYN_TRACE_PRINTF("  Id      = %d(0x%x)", static_cast<int>(id), id);
    int type = getType();
    ZYN_TRACE_PRINTF("  Type    = %d(0x%x)", type, static_cast<unsigned>(type));
    ZYN_TRACE_PRINTF("  Temp    = %s", isTemporary() ? "True" : "False");
    ZYN_TRACE_PRINTF("  ModelInh= %s", isModelInherited() ? "True" : "False");
    char other[kExternLength + 1];
    // getExternChar() returns the buffer it was given, so the text does not depend on the
    // temporary handle. A handle without a managed system prints as zeros, while the resource line
    // below is left out when there is none.
    ZYN_TRACE_PRINTF("  MgSys   = %s", getManagedSystemHandle().getExternChar(other, sizeof other));
    CMConfigHandle resource = getResourceRefId();
    if (!resource.isNull()) {
        ZYN_TRACE_PRINTF("  ResRefID= %s", resource.getExternChar(other, sizeof other));
    }
    ZYN_TRACE_PRINTF("  TypeModelInh= %s", modelInheritedText(getTypeOfModelInherited()));
    ZYN_TRACE_PRINTF("-------------------------------------------");
}
