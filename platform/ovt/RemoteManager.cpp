/*
 * Forwards registration, lookup and release to the process-wide runtime; the object itself keeps
 * nothing but the handle that Drop gives back.
 */
#include "RemoteManager.h"

#include "OvtRuntime.h"
#include "YOV1.h"

int RemoteManager::RegisterClass(TableManager* manager) {
    return ovt::Runtime::get().registerManager(manager);
}

RemoteManager* RemoteManager::GetManager() {
    return ovt::Runtime::get().acquireRemoteManager();
}

TableManager* RemoteManager::FindTableManager(const char* application, const char* table) {
    return ovt::Runtime::get().findManager(application, table);
}

void RemoteManager::Drop() {
    YOV1_Drop(handle_);
}
