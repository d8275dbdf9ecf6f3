/*
 * Caches the host's name and dotted IPv4 address in one object made on first use. CMHost::describe
 * drives it: processHost makes or finds the object, getHostName copies the saved name, and
 * getHostAddr resolves that name, with the lock held during both reads.
 */
#include "CMHost.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>

#include <cstring>
#include <mutex>

#include "CMAgentZVApplication.h"
#include "ZynTrace.h"

ZYN_TRACE_UNIT("TPXCAHST");

CMHost* pMyHost = nullptr;

namespace {
std::mutex& hostLock() {
    static std::mutex lock;
    return lock;
}
}  // namespace

CMHost::CMHost() = default;

CMHost::~CMHost() {
    delete[] m_hostName;
}

char* CMHost::getHostName() {
    if (m_hostName != nullptr) return m_hostName;
    const char* saved = OrigHostName.data();
    std::size_t length = std::strlen(saved);
    m_hostName = new char[length + 1];
    std::memcpy(m_hostName, saved, length + 1);
    return m_hostName;
}

char* CMHost::getHostAddr() {
    if (m_hostAddr[0] != '\0') return m_hostAddr;
    const char* name = getHostName();
    if (name[0] == '\0') return m_hostAddr;
    struct hostent* entry = ::gethostbyname(name);
    // The AF_INET test ensures a four-byte entry, which is what the copy into in_addr reads.
    if (entry != nullptr && entry->h_addrtype == AF_INET && entry->h_addr_list != nullptr &&
        entry->h_addr_list[0] != nullptr) {
        struct in_addr address;
        std::memcpy(&address, entry->h_addr_list[0], sizeof address);
        const char* dotted = ::inet_ntoa(address);
        std::strncpy(m_hostAddr, dotted, kAddrLength - 1);
        m_hostAddr[kAddrLength - 1] = '\0';
    } else {
        ZYN_TRACE_IF(VOK1_DETAIL, "Host %s did not resolve", name);
    }
    return m_hostAddr;
}

CMHost& CMHost::processHost() {
    std::lock_guard<std::mutex> guard(hostLock());
    if (pMyHost == nullptr) pMyHost = new CMHost();
    return *pMyHost;
}

void CMHost::describe(RWCString& name, RWCString& addr) {
    // processHost takes and releases the same non-recursive mutex, so it must run before the guard
    // below; calling it with the lock held could deadlock.
    CMHost& host = processHost();
    std::lock_guard<std::mutex> guard(hostLock());
    name = RWCString(host.getHostName());
    addr = RWCString(host.getHostAddr());
}
