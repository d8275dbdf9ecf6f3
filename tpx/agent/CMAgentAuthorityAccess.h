// CMAgentAuthorityAccess: reads what authorities users and groups hold on a resource of one
// directly connected queue manager: through zevoamd -s when the capability mask has
// kZevoamdCapability, else through the resource's authority files, located with dspzvfls
// and remembered in the queue manager's authority-file cache.
//
// Holds what it needs of the queue manager (its name, its capability mask, its cache, which
// the queue manager owns and which must outlive this object). Made and used on the queue
// manager's worker thread; every call runs its programs to their end on that thread.
#pragma once

#include <cstdint>

#include "CMAttribute.h"
#include "CMCachedAuthorityTable.h"
#include "CMResourceType.h"
#include "CMZVAuthorizationAttribute.h"
#include "RWCString.h"
#include "RWSlistCollectables.h"

class CMAgentZVApplication;

class CMAgentAuthorityAccess {
  public:
    // Capability bits that choose how authorities are read.
    static constexpr std::uint32_t kChannelAuthCapability = 0x1000;
    static constexpr std::uint32_t kZevoamdCapability = 0x100;

    // Return codes: 0 success, or one of these.
    enum : int {
        kFilesFailed = 732,
        kNoFileLine = 733,
        kBadFileName = 734,
        kCannotOpen = 735,
        kBadAuthorityValue = 737,
        kNoTypeWord = 739,
        kDumpFailed = 751,
        kPrincipalsNotSupported = 754,
    };

    // cache may be null: no file is remembered.
    CMAgentAuthorityAccess(const char* qmgrName, std::uint32_t capabilities,
                           CMCachedAuthorityTable* cache);

    // The word that the product's programs use for a resource type (the application id is
    // not looked at), or null.
    static const char* getAuthResourceType(const CMResourceType& type);
    // True, with a trace line, for a type given without its application id (0-4095): the
    // callers answer kNoTypeWord for it.
    static bool isBareType(const CMResourceType& type);

    // The AUTH attribute of a resource: out is replaced on success; on a failure, and for
    // channels of a queue manager without kChannelAuthCapability, it stays as it was.
    int getAuthorizationAttribute(CMAttribute& out, const char* objectName,
                                  const CMResourceType& type, CMAgentZVApplication* application);
    // Principal attributes are not supported: always kPrincipalsNotSupported.
    int getPrincipleAttribute(CMAttribute& out, const CMResourceType& type);
    // Adds the authorities of the resource's security files to value. A file that cannot be
    // opened also drops the resource's cache entry, so the next read looks it up afresh.
    int getAuthorization(CMZVAuthorizationAttribute& value, const char* objectName,
                         const CMResourceType& type, CMAgentZVApplication* application);
    // Adds the authorities that zevoamd -s prints for the resource to value.
    int getAuthAttributeFromZevoamd(CMZVAuthorizationAttribute& value, const char* objectName,
                                    const CMResourceType& type, CMAgentZVApplication* application);
    int supportsZevoamdCommand() const;
    // The authority file of the resource, from the cache or from dspzvfls.
    int getNameOfAuthFile(RWCString& fileName, const CMResourceType& type, const char* objectName);
    // The files holding the resource's authorities, in reading order, as CMCollectableString
    // the caller destroys (the queue manager: self, @class, then @aclass one folder up).
    int getNamesOfSecurityFiles(RWSlistCollectables& files, const CMResourceType& type,
                                const char* objectName);
    // The resource was deleted: its cache entry goes.
    void forgetResource(const char* objectName, const CMResourceType& type);

    const char* getName() const { return m_qmgrName.data(); }
    std::uint32_t capabilities() const { return m_capabilities; }

  private:
    RWCString m_qmgrName;
    std::uint32_t m_capabilities;
    CMCachedAuthorityTable* m_cache;
};
