// Base of every table's manager (our own stand-in of the remote-agent framework). A table
// registers one manager with the framework (RemoteManager::RegisterClass or
// RegisterWithManager), which owns it from then on, asks it for an instance (CreateCtira)
// for every table request and deletes it after Shutdown when the framework stops.
//
// The manager keeps the list of its open table requests; lock()/unlock() guard it (a
// re-entrant framework lock). The framework adds an instance after CreateCtira has returned
// and removes it before the instance is destroyed, both under the lock; walk the list with
// LinkedListIter while holding the lock.
#pragma once

#include <string>

#include "LinkedListIter.h"
#include "WUN1.h"

class gjovt;
struct ContextInfo;
class RequestDetail;

using GJOVT_Lock = WUN1_Lock;

class TableManager {
  public:
    TableManager(const char* applicationName, const char* tableName);
    TableManager(const TableManager&) = delete;
    TableManager& operator=(const TableManager&) = delete;

    // Virtual operations, in slot order.
    virtual ~TableManager();
    // Called once when the framework stops, before the manager is deleted; 0.
    virtual int Shutdown(unsigned long reason);
    virtual gjovt* CreateCtira(RequestDetail* detail, ContextInfo* context) = 0;

    const char* ApplicationName() const { return application_.c_str(); }
    const char* TableName() const { return table_.c_str(); }

    void lock();
    void unlock();
    // The open table requests of this manager; walk it under lock().
    GjovtList& RequestList() { return requests_; }

    // Registers a manager with the framework, which then owns it; 0, or non-zero when the
    // manager is null or a manager of the same application and table is registered (the
    // framework still owns and later deletes the refused manager).
    static int RegisterWithManager(TableManager* manager);

  private:
    std::string application_;
    std::string table_;
    GJOVT_Lock lock_;
    GjovtList requests_;
};
