/*
 * Keeps a table manager's names and lock and passes registration on to the runtime; null names are
 * stored as empty texts, so the name getters return a valid string.
 */
#include "TableManager.h"

#include "OvtRuntime.h"

TableManager::TableManager(const char* applicationName, const char* tableName)
    : application_(applicationName != nullptr ? applicationName : ""),
      table_(tableName != nullptr ? tableName : "") {}

TableManager::~TableManager() = default;

int TableManager::Shutdown(unsigned long) {
    return 0;
}

void TableManager::lock() {
    WUN1_GetLock(&lock_);
}

void TableManager::unlock() {
    WUN1_ReleaseLock(&lock_);
}

int TableManager::RegisterWithManager(TableManager* manager) {
    return ovt::Runtime::get().registerManager(manager);
}
