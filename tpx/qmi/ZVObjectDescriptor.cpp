/*
 * Prepares the descriptor used for an open and reads the resulting queue name back from it. A
 * constant default image is copied into each new object, and the caller's type and names are laid
 * over it. Once the open has replaced the image, ReturnQueueName picks the field that holds the
 * effective name.
 */
#include "ZVObjectDescriptor.h"

#include <cstring>

#include "MessageDescriptor.h"
#include "SnapHex.h"
#include "ZynTrace.h"

ZYN_TRACE_UNIT("TPXCMIOD");

namespace {

tagZVOD makeDefault() {
    tagZVOD od;
    std::memset(&od, 0, sizeof od);
    std::memcpy(od.StrucId, "OD  ", 4);
    od.Version = 1;
    od.ObjectType = 1;
    std::memcpy(od.DynamicQName, "ZEV.*", 5);
    // These 32-bit values are addressed by byte offset, and memcpy stores them without relying on
    // alignment. The last ends at byte 396, inside the 400-byte image.
    for (std::size_t at : {352u, 372u, 392u}) {
        std::int32_t v = -3;
        std::memcpy(reinterpret_cast<unsigned char*>(&od) + at, &v, 4);
    }
    return od;
}

const tagZVOD kDefault = makeDefault();

}  // namespace

ZVObjectDescriptor::ZVObjectDescriptor(long objectType, const char* objectName,
                                       const char* qmgrName, const char* dynamicQName,
                                       const char* alternateUserId)
    : m_od(kDefault) {
    m_od.ObjectType = static_cast<std::int32_t>(objectType);
    ZVFillField(m_od.ObjectName, sizeof m_od.ObjectName, objectName);
    // A null argument keeps the default image's value, which for DynamicQName is the pattern
    // ZEV.*.
    if (qmgrName != nullptr) ZVFillField(m_od.ObjectQMgrName, sizeof m_od.ObjectQMgrName, qmgrName);
    if (dynamicQName != nullptr)
        ZVFillField(m_od.DynamicQName, sizeof m_od.DynamicQName, dynamicQName);
    if (alternateUserId != nullptr)
        ZVFillField(m_od.AlternateUserId, sizeof m_od.AlternateUserId, alternateUserId);
    if (ZYN_TRACE_ON(0x04)) {
        SnapHex(&m_od, sizeof m_od, "ZVOD Created");
        SnapHex(this, sizeof *this, "ObjectDesc Class");
    }
}

ZVObjectDescriptor::~ZVObjectDescriptor() = default;

const tagZVOD& ZVObjectDescriptor::DefaultImage() {
    return kDefault;
}

void ZVObjectDescriptor::ReturnQueueName(char* buffer, int size) const {
    if (buffer == nullptr || size <= 0) return;
    char objectName[49];
    char dynamicName[49];
    std::memcpy(objectName, m_od.ObjectName, 48);
    std::memcpy(dynamicName, m_od.DynamicQName, 48);
    // The fixed-width fields need not hold a NUL, so the 49th byte ends both copies for the trace
    // and strchr.
    objectName[48] = dynamicName[48] = '\0';
    ZYN_TRACE_IF(VOK1_DETAIL, "Object Name is %s", objectName);
    ZYN_TRACE_IF(VOK1_DETAIL, "Dynamic Queue Name is %s", dynamicName);
    const char* source = dynamicName;
    // A pattern such as ZEV.* selects ObjectName, while ZEV.A1 followed by blanks is returned as
    // ZEV.A1, or as ZEV. when size is 5.
    if (dynamicName[0] == ' ' || dynamicName[0] == '\0' || std::strchr(dynamicName, '*') != nullptr)
        source = objectName;
    int n = 0;
    while (n < size - 1 && n < 48 && source[n] != '\0' && source[n] != ' ') {
        buffer[n] = source[n];
        ++n;
    }
    buffer[n] = '\0';
}
