/*
 * Keeps a bounded cache in which a rising counter records use. A lookup hit restamps its entry,
 * and an insert that exceeds the limit purges the entries with the lowest stamps. The named
 * operations hold the mutex and then call find() or insert(), which take it again, so the mutex
 * has to be recursive.
 */
#include "CMCachedAuthorityTable.h"

#include <cerrno>
#include <cstdlib>
#include <mutex>

#include "ZynTrace.h"

ZYN_TRACE_UNIT("TPXCAGDC");

namespace {

class MutexHold {
  public:
    explicit MutexHold(CMMutex& mutex) : m_mutex(mutex) { m_mutex.get(); }
    ~MutexHold() { m_mutex.release(); }
    MutexHold(const MutexHold&) = delete;
    MutexHold& operator=(const MutexHold&) = delete;

  private:
    CMMutex& m_mutex;
};

// Guards the limit shared by all tables, which a table's own mutex could not do.
std::mutex g_limitMutex;

}  // namespace

std::atomic<int> CMCachedAuthorityTable::MaxSizeOfAuthorityCache{-1};

// Yields 0 to kMaxAuthCacheLimit: "250" gives 250, "12x" gives 12, "abc" gives 0, and both "-5"
// and "200000" give 100000.
int CMCachedAuthorityTable::readLimit() {
    const char* text = std::getenv("TPX_ZV_MAXAUTHCACHE");
    if (text == nullptr) text = "1000";
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (end == text) {
        ZYN_TRACE_PRINTF("TPX_ZV_MAXAUTHCACHE=%s is not a number: authority files are not cached",
                         text);
        return 0;
    }
    if (value < 0 || value > kMaxAuthCacheLimit || errno == ERANGE) {
        ZYN_TRACE_PRINTF("TPX_ZV_MAXAUTHCACHE=%s is held to %d entries", text, kMaxAuthCacheLimit);
        return kMaxAuthCacheLimit;
    }
    return static_cast<int>(value);
}

CMCachedAuthorityTable::CMCachedAuthorityTable() : RWHashTable(kBuckets) {
    std::lock_guard<std::mutex> hold(g_limitMutex);
    // readLimit() cannot return -1, so once a limit is stored later tables do not read the
    // environment again.
    if (MaxSizeOfAuthorityCache.load() == -1) MaxSizeOfAuthorityCache.store(readLimit());
}

CMCachedAuthorityTable::~CMCachedAuthorityTable() {
    MutexHold hold(m_mutex);
    clearAndDestroy();
}

RWCString CMCachedAuthorityTable::getCachedAuthFileName(const char* objectName,
                                                        const CMResourceType& type) {
    MutexHold hold(m_mutex);
    const CMCachedAuthorityFile probe(objectName, type, "", 0);
    // Uses the overriding find(), so a hit also counts as a use. The lock is held until the name
    // has been copied for the caller, because a purge could destroy the entry.
    const auto* hit = static_cast<const CMCachedAuthorityFile*>(find(&probe));
    if (hit == nullptr) return RWCString();
    ZYN_TRACE_IF(VOK1_DETAIL, "Found authority file %s for resource %s type %i in cache",
                 hit->getFileName().data(), hit->getObjectName().data(),
                 hit->getResourceType().getType());
    return hit->getFileName();
}

void CMCachedAuthorityTable::rememberAuthorityFile(const char* objectName,
                                                   const CMResourceType& type,
                                                   const char* fileName) {
    if (MaxSizeOfAuthorityCache.load() == 0) return;
    MutexHold hold(m_mutex);
    auto* entry = new CMCachedAuthorityFile(objectName, type, fileName, ++m_useCounter);
    // From here on kept must be used instead of entry: if an equal entry exists, insert() destroys
    // the new one, and the file name remembered earlier stays.
    const auto* kept = static_cast<const CMCachedAuthorityFile*>(insert(entry));
    if (kept == nullptr) return;
    ZYN_TRACE_IF(VOK1_DETAIL, "Inserting authority file %s for resource %s type %i into cache",
                 kept->getFileName().data(), kept->getObjectName().data(),
                 kept->getResourceType().getType());
}

void CMCachedAuthorityTable::forgetAuthorityFile(const char* objectName,
                                                 const CMResourceType& type) {
    MutexHold hold(m_mutex);
    const CMCachedAuthorityFile probe(objectName, type, "", 0);
    // The base class's remove detaches the entry without destroying it, so it can still be traced
    // before the delete.
    RWCollectable* gone = RWHashTable::remove(&probe);
    if (gone == nullptr) return;
    const auto* entry = static_cast<const CMCachedAuthorityFile*>(gone);
    ZYN_TRACE_IF(VOK1_DETAIL, "Forgetting authority file %s for resource %s type %i",
                 entry->getFileName().data(), entry->getObjectName().data(),
                 entry->getResourceType().getType());
    delete gone;
}

RWCollectable* CMCachedAuthorityTable::find(const RWCollectable* probe) const {
    MutexHold hold(m_mutex);
    RWCollectable* hit = RWHashTable::find(probe);
    if (hit != nullptr) static_cast<CMCachedAuthorityFile*>(hit)->setStamp(++m_useCounter);
    return hit;
}

RWCollectable* CMCachedAuthorityTable::insert(RWCollectable* entry) {
    if (entry == nullptr) return nullptr;
    MutexHold hold(m_mutex);
    // Searches through the base class so that meeting a duplicate does not restamp the existing
    // entry.
    RWCollectable* existing = RWHashTable::find(entry);
    if (existing != nullptr) {
        delete entry;
        return existing;
    }
    const auto limit = static_cast<std::size_t>(MaxSizeOfAuthorityCache.load());
    if (limit == 0) {  // caching is off: nothing stays
        delete entry;
        return nullptr;
    }
    RWHashTable::insert(entry);
    // With a limit of 1000, the 1001st entry causes one purge. The new entry is exempt because its
    // pointer is returned to the caller.
    if (entries() > limit) purge(entries() - limit, entry);
    return entry;
}

void CMCachedAuthorityTable::purgeOldEntries(std::size_t count) {
    purge(count, nullptr);
}

void CMCachedAuthorityTable::purge(std::size_t count, const RWCollectable* keep) {
    MutexHold hold(m_mutex);
    for (std::size_t n = 0; n < count; ++n) {
        CMCachedAuthorityFile* oldest = nullptr;
        // Each round needs a fresh iterator, since the previous one walked a table that has since
        // lost an entry.
        RWHashTableIterator walk(*this);
        while (RWCollectable* item = walk()) {
            if (item == keep) continue;
            auto* entry = static_cast<CMCachedAuthorityFile*>(item);
            // If the last purge took stamp 7, meeting 8 ends the walk early. If 8 was restamped by
            // a later use, the whole table is walked and the lowest stamp wins: 9 out of 12, 9 and
            // 15.
            if (entry->getStamp() == m_lastPurgedStamp + 1) {
                oldest = entry;  // stamps are unique and rising: nothing older is left
                break;
            }
            if (oldest == nullptr || entry->getStamp() < oldest->getStamp()) oldest = entry;
        }
        // Nothing but the exempt entry is left, so a count larger than the table ends here.
        if (oldest == nullptr) return;
        m_lastPurgedStamp = oldest->getStamp();
        ZYN_TRACE_IF(VOK1_DETAIL, "Purging authority file %s for resource %s type %i from cache",
                     oldest->getFileName().data(), oldest->getObjectName().data(),
                     oldest->getResourceType().getType());
        // Removal has to precede the delete, because it finds the entry by its name and type.
        RWHashTable::remove(oldest);
        delete oldest;
    }
}
