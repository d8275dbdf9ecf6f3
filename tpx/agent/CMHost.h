// CMHost: the name and dotted address of the agent's host for the properties request. The
// name is the framework's host name as the application kept it (empty when a cluster name is
// configured), copied once; the address is resolved from it on demand and kept once found.
//
// One object per process (pMyHost), made by CMHost::processHost() on first use under a lock
// and kept until the process ends. The lazy fields are not locked by the object: callers on
// several threads go through CMHost::describe, which serialises them (the resolver it uses is
// not re-entrant either).
#pragma once

#include "RWCString.h"

class CMHost {
  public:
    static constexpr int kAddrLength = 48;

    CMHost();
    ~CMHost();
    CMHost(const CMHost&) = delete;
    CMHost& operator=(const CMHost&) = delete;

    // The host name, copied from the application's saved one on the first call.
    char* getHostName();
    // The dotted address of the host name's first address; empty while it does not
    // resolve (each call tries again until it does).
    char* getHostAddr();

    // The process-wide host, made on the first call.
    static CMHost& processHost();
    // The process-wide host's name and address, read under the host lock.
    static void describe(RWCString& name, RWCString& addr);

  private:
    char* m_hostName = nullptr;
    char m_hostAddr[kAddrLength] = {};
};

// The process-wide host; null until the first properties request.
extern CMHost* pMyHost;
