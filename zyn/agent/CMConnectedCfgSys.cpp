// Connected configured systems: the plain, direct and indirect kinds.
#include "CMConnectedCfgSys.h"

#include "CMAgentLockGuard.h"
#include "CMDirectConnectedCfgSys.h"
#include "CMIndirectConnectedCfgSys.h"
#include "CMInternalTraceScope.h"

namespace {
constexpr int kPublic = CMConfigEnvironment::kTracePublic;
constexpr int kMinor = CMConfigEnvironment::kTraceMinor;
}  // namespace

// ---- CMConnectedCfgSys -------------------------------------------------------------

CMConnectedCfgSys::CMConnectedCfgSys() : m_version(0) {
    ZYN_INTERNAL_TRACE("ZYNCAGAR", "CMConnectedCfgSys::CMConnectedCfgSys", kPublic);
}

CMConnectedCfgSys::CMConnectedCfgSys(const RWCString& name, int version)
    : m_name(name), m_version(version) {
    ZYN_INTERNAL_TRACE("ZYNCAGAR", "CMConnectedCfgSys::CMConnectedCfgSys", kPublic);
}

// The base copy is named explicitly; without it the compiler would default-construct the base.
CMConnectedCfgSys::CMConnectedCfgSys(const CMConnectedCfgSys& other)
    : CMSerializedObject(other), m_name(other.m_name), m_version(other.m_version) {
    ZYN_INTERNAL_TRACE("ZYNCAGAR", "CMConnectedCfgSys::CMConnectedCfgSys(copy)", kPublic);
}

// Takes no lock, although other threads read name and version without one. Assign only to an
// object that no other thread can reach yet.
CMConnectedCfgSys& CMConnectedCfgSys::operator=(const CMConnectedCfgSys& other) {
    ZYN_INTERNAL_TRACE("ZYNCAGAR", "CMConnectedCfgSys::operator=", kPublic);
    if (this != &other) {
        m_name = other.m_name;
        m_version = other.m_version;
    }
    return *this;
}

CMConnectedCfgSys::~CMConnectedCfgSys() {
    ZYN_INTERNAL_TRACE("ZYNCAGAR", "CMConnectedCfgSys::~CMConnectedCfgSys", kPublic);
}

bool CMConnectedCfgSys::isEqual(const RWCollectable* other) const {
    ZYN_INTERNAL_TRACE("ZYNCAGAR", "CMConnectedCfgSys::isEqual", kPublic);
    // The direct and indirect kinds inherit isA unchanged, so they pass this test too. That is
    // what lets a plain object with just a name find either kind; giving a derived kind its own
    // class id would break such lookups.
    if (other == nullptr || other->isA() != kClassId) return false;
    return *this == *static_cast<const CMConnectedCfgSys*>(other);
}

int CMConnectedCfgSys::operator==(const CMConnectedCfgSys& other) const {
    // The version takes no part: the same name with versions 1 and 2 is one system.
    return m_name == other.m_name ? 1 : 0;
}

int CMConnectedCfgSys::getVersionNumber() const {
    return m_version;
}
int CMConnectedCfgSys::isConnectedTo(const CMConnectedCfgSys&) const {
    return 0;
}
// Empty here so that callers can count on any kind of system through the base class; only the
// direct kind keeps a number.
void CMConnectedCfgSys::incrConnectCount() {}
void CMConnectedCfgSys::decrConnectCount() {}
int CMConnectedCfgSys::getConnectCount() const {
    return 0;
}

// ---- CMDirectConnectedCfgSys -------------------------------------------------------

CMDirectConnectedCfgSys::CMDirectConnectedCfgSys(const RWCString& name, int version)
    : CMConnectedCfgSys(name, version) {
    ZYN_INTERNAL_TRACE("ZYNCAGDC", "CMDirectConnectedCfgSys::CMDirectConnectedCfgSys", kMinor);
}

CMDirectConnectedCfgSys& CMDirectConnectedCfgSys::operator=(const CMDirectConnectedCfgSys& other) {
    ZYN_INTERNAL_TRACE("ZYNCAGDC", "CMDirectConnectedCfgSys::operator=", kMinor);
    CMConnectedCfgSys::operator=(other);
    // The base assignment covers name and version only, so the count is carried over separately,
    // read through the other's atomic.
    m_connectCount.store(other.getConnectCount());
    return *this;
}

CMDirectConnectedCfgSys::~CMDirectConnectedCfgSys() {
    ZYN_INTERNAL_TRACE("ZYNCAGDC", "CMDirectConnectedCfgSys::~CMDirectConnectedCfgSys", kMinor);
}

void CMDirectConnectedCfgSys::incrConnectCount() {
    ZYN_INTERNAL_TRACE("ZYNCAGDC", "CMDirectConnectedCfgSys::incrConnectCount", kMinor);
    CMAgentLockGuard guard(objectLock(), ZYN_LOCK_EXCLUSIVE);
    m_connectCount.fetch_add(1);
}

// There is no floor at zero, so each call must match an earlier incrConnectCount; attach and
// detach keep that pairing.
void CMDirectConnectedCfgSys::decrConnectCount() {
    ZYN_INTERNAL_TRACE("ZYNCAGDC", "CMDirectConnectedCfgSys::decrConnectCount", kMinor);
    CMAgentLockGuard guard(objectLock(), ZYN_LOCK_EXCLUSIVE);
    m_connectCount.fetch_sub(1);
}

int CMDirectConnectedCfgSys::getConnectCount() const {
    return m_connectCount.load();
}

// ---- CMIndirectConnectedCfgSys -----------------------------------------------------

CMIndirectConnectedCfgSys::CMIndirectConnectedCfgSys(const RWCString& name, int version,
                                                     CMDirectConnectedCfgSys* connectedSystem)
    : CMConnectedCfgSys(name, version) {
    ZYN_INTERNAL_TRACE("ZYNCAGIC", "CMIndirectConnectedCfgSys::CMIndirectConnectedCfgSys", kPublic);
    attach(connectedSystem);
}

// The base copy does not know the connected system. Attaching gives the copy its own count and
// reference, so a direct system with count 1 has 2 afterwards and both objects can detach
// independently.
CMIndirectConnectedCfgSys::CMIndirectConnectedCfgSys(const CMIndirectConnectedCfgSys& other)
    : CMConnectedCfgSys(other) {
    ZYN_INTERNAL_TRACE("ZYNCAGIC", "CMIndirectConnectedCfgSys::CMIndirectConnectedCfgSys(copy)",
                       kPublic);
    attach(other.m_connectedSystem);
}

CMIndirectConnectedCfgSys& CMIndirectConnectedCfgSys::operator=(
    const CMIndirectConnectedCfgSys& other) {
    ZYN_INTERNAL_TRACE("ZYNCAGIC", "CMIndirectConnectedCfgSys::operator=", kPublic);
    // Self-assignment changes neither the count nor the references.
    if (this != &other) {
        CMConnectedCfgSys::operator=(other);
        // attach overwrites the pointer without releasing the former system, so it is saved here
        // to be given up below. If both objects share a direct system with count 2, it goes to 3
        // and back to 2.
        CMDirectConnectedCfgSys* old = m_connectedSystem;
        attach(other.m_connectedSystem);  // before the old one goes: it may keep the new alive
        if (old != nullptr) {
            // The count is lowered while the reference still holds the object; after dropReference
            // it may be gone.
            old->decrConnectCount();
            CMSerializedObject::dropReference(old);
        }
    }
    return *this;
}

CMIndirectConnectedCfgSys::~CMIndirectConnectedCfgSys() {
    ZYN_INTERNAL_TRACE("ZYNCAGIC", "CMIndirectConnectedCfgSys::~CMIndirectConnectedCfgSys",
                       kPublic);
    detach();
}

int CMIndirectConnectedCfgSys::isConnectedTo(const CMConnectedCfgSys& other) const {
    ZYN_INTERNAL_TRACE("ZYNCAGIC", "CMIndirectConnectedCfgSys::isConnectedTo", kPublic);
    // Compares names, not addresses, so a plain object carrying the name is enough to ask with.
    // Without a connected system the answer is 0, even for an empty name.
    return m_connectedSystem != nullptr && m_connectedSystem->getName() == other.getName() ? 1 : 0;
}

// Does not release a system attached before; the caller has to do that. Null is stored as well and
// leaves the object unattached, with nothing to count.
void CMIndirectConnectedCfgSys::attach(CMDirectConnectedCfgSys* system) {
    m_connectedSystem = system;
    if (system == nullptr) return;
    system->addReference();
    system->incrConnectCount();
}

void CMIndirectConnectedCfgSys::detach() {
    CMDirectConnectedCfgSys* system = m_connectedSystem;
    // Clearing the pointer first makes a second detach do nothing, so count and reference are
    // given back once.
    m_connectedSystem = nullptr;
    if (system != nullptr) {
        system->decrConnectCount();
        CMSerializedObject::dropReference(system);
    }
}
