// CMSerializedObject: a collectable with a re-entrant shared/exclusive lock of its own; the
// base of requests and connected systems.
//
// Lifetime: an object carries a reference count that starts at 1 for its creator. A thread
// that uses an object after the lock that found it has been released (a registry lookup)
// holds a reference of its own (addReference) and gives it back with dropReference; the
// registry and every other owner also give theirs back with dropReference, which deletes
// the object when the last reference goes. An object that nobody else can reach may still
// be deleted directly. Any thread may lock, release and count references.
#pragma once

#include <atomic>

#include "CMCollectable.h"
#include "CMLock.h"

class CMSerializedObject : public CMCollectable {
  public:
    static constexpr RWClassID kClassId = 0x7EFA;

    CMSerializedObject();
    // A new object with its own new lock and a reference count of 1.
    CMSerializedObject(const CMSerializedObject& other);
    // The lock and the reference count are not copied.
    CMSerializedObject& operator=(const CMSerializedObject&) { return *this; }
    ~CMSerializedObject() override;

    RWClassID isA() const override { return kClassId; }

    // Takes the object's lock (CMLock::get); the result is not given back.
    void lock(_LockRequestType type, _WaitRequestType wait);
    void release(_LockRequestType type);

    void addReference() const { m_references.fetch_add(1, std::memory_order_relaxed); }
    // Gives one reference back; deletes the object with the last one. Null is ignored.
    static void dropReference(const CMSerializedObject* object);
    int references() const { return m_references.load(std::memory_order_acquire); }

    CMLock& objectLock() const { return m_lock; }

  private:
    mutable CMLock m_lock;
    mutable std::atomic<int> m_references{1};
};
