// CMCachedAuthorityTable: one queue manager's cache of the authority files found for its
// resources, so that a later authority read of a resource runs no file-listing program.
// Keyed by resource name and normalised type (CMCachedAuthorityFile); the least recently
// used entries go once the table holds more than the process-wide limit.
//
// The limit comes from TPX_ZV_MAXAUTHCACHE (default 1000), read by the first table made; 0
// switches caching off; a negative or larger value is held to kMaxAuthCacheLimit, so the
// table stays bounded. An entry can be forgotten when its resource is deleted or its file
// cannot be opened.
//
// The table owns its entries. Its recursive mutex guards the table and both counters, so
// any thread may call; in the agent the queue manager's worker thread alone uses it.
#pragma once

#include <atomic>
#include <cstdint>

#include "CMCachedAuthorityFile.h"
#include "CMMemoryManager.h"
#include "CMMutex.h"
#include "CMResourceType.h"
#include "RWCString.h"
#include "RWHashTable.h"

class CMCachedAuthorityTable : public RWHashTable, public CMMemoryManager {
  public:
    static constexpr std::size_t kBuckets = 733;
    static constexpr int kDefaultAuthCacheLimit = 1000;
    static constexpr int kMaxAuthCacheLimit = 100000;

    // The limit shared by every table; -1 until the first table reads the environment.
    static std::atomic<int> MaxSizeOfAuthorityCache;

    CMCachedAuthorityTable();
    CMCachedAuthorityTable(const CMCachedAuthorityTable&) = delete;
    CMCachedAuthorityTable& operator=(const CMCachedAuthorityTable&) = delete;
    ~CMCachedAuthorityTable() override;

    // The remembered file of a resource, or the empty text.
    RWCString getCachedAuthFileName(const char* objectName, const CMResourceType& type);
    // Remembers the file found for a resource (nothing when caching is off).
    void rememberAuthorityFile(const char* objectName, const CMResourceType& type,
                               const char* fileName);
    // Forgets the entry of a resource, if any: its resource was deleted or its file is gone.
    void forgetAuthorityFile(const char* objectName, const CMResourceType& type);

    // The entry equal to the probe, or null; a hit counts as a use.
    RWCollectable* find(const RWCollectable* probe) const override;
    // Adds the entry, or destroys it and returns the equal one already there; then purges
    // the oldest others down to the limit. With caching off the entry is destroyed: null.
    RWCollectable* insert(RWCollectable* entry) override;
    // Removes and destroys up to count entries, the least recently used first.
    void purgeOldEntries(std::size_t count);

  private:
    static int readLimit();
    // purgeOldEntries, never taking keep.
    void purge(std::size_t count, const RWCollectable* keep);

    mutable CMMutex m_mutex;
    mutable std::uint32_t m_useCounter = 0;
    std::uint32_t m_lastPurgedStamp = 0;
};
