/*
 * Passes lock and release on to the object's own CMLock and deletes the object when its last
 * reference is given back.
 */
#include "CMSerializedObject.h"

#include "CMInternalTraceScope.h"

namespace {
constexpr char kUnit[] = "ZYNCAGSO";
}

CMSerializedObject::CMSerializedObject() : m_lock(nullptr) {
    ZYN_INTERNAL_TRACE(kUnit, "CMSerializedObject::CMSerializedObject", 0x200);
}

CMSerializedObject::CMSerializedObject(const CMSerializedObject& other)
    : CMCollectable(other), m_lock(nullptr) {
    ZYN_INTERNAL_TRACE(kUnit, "CMSerializedObject::CMSerializedObject(copy)", 0x200);
}

CMSerializedObject::~CMSerializedObject() {
    ZYN_INTERNAL_TRACE(kUnit, "CMSerializedObject::~CMSerializedObject", 0x200);
}

void CMSerializedObject::lock(_LockRequestType type, _WaitRequestType wait) {
    ZYN_INTERNAL_TRACE(kUnit, "CMSerializedObject::lock", 0x1000);
    m_lock.get(type, wait);
}

void CMSerializedObject::release(_LockRequestType type) {
    ZYN_INTERNAL_TRACE(kUnit, "CMSerializedObject::release", 0x1000);
    m_lock.release(type);
}

void CMSerializedObject::dropReference(const CMSerializedObject* object) {
    if (object == nullptr) return;
    // fetch_sub returns the count from before the subtraction, so 1 means this was the last
    // reference; acq_rel makes the other threads' earlier writes visible before the delete.
    if (object->m_references.fetch_sub(1, std::memory_order_acq_rel) == 1) delete object;
}
