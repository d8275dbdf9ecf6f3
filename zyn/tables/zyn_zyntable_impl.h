// Template parts of zyn_zyntable.h.
#pragma once

#include "LinkedListIter.h"
#include "RemoteManager.h"
#include "TableManager.h"

namespace zyn_table {

template <class Base, class Row>
int addDataToEvent(TableManager& manager, Row* rows, int count) {
    int result = 0;
    manager.lock();
    GjovtListIter it(manager.RequestList());
    for (gjovt* open = it.Next(); open != nullptr; open = it.Next()) {
        // Each non-null result is paired with one Drop below, even when the cast to Base fails.
        gjovt* used = gjovt::UseHandle(open->Handle());
        if (used == nullptr) continue;
        if (Base* table = dynamic_cast<Base*>(used)) {
            table->AddData(rows, count);
            int rc = table->Dispatch();
            // A later 0 does not clear an earlier failure: results 0, 5, 0 return 5.
            if (rc != 0) result = rc;
            table->ClearCount();
        }
        used->Drop();
    }
    manager.unlock();
    return result;
}

template <class Manager, class Function>
int withRegisteredManager(char const* application, char const* table, Function function) {
    RemoteManager* remote = RemoteManager::GetManager();
    if (remote == nullptr) return 0;
    int result = 0;
    // A manager of another type fails the cast and is treated as not found, giving 0.
    if (Manager* manager = dynamic_cast<Manager*>(remote->FindTableManager(application, table)))
        result = function(*manager);
    // Released only after function has returned, so the remote manager is held throughout the
    // call.
    remote->Drop();
    return result;
}

}  // namespace zyn_table
