// The process's remote manager (our own stand-in of the remote-agent framework): the
// registry of table managers. RegisterClass hands a manager to the framework, which owns
// it until the framework stops. GetManager gives the remote manager while the framework
// runs (null before drumain has started and once it is stopping) and holds it until
// Drop(), so the managers found through it stay alive until then. Thread-safe.
#pragma once

class TableManager;
namespace ovt {
class Runtime;
}

class RemoteManager {
  public:
    RemoteManager(const RemoteManager&) = delete;
    RemoteManager& operator=(const RemoteManager&) = delete;

    // Registers a table's manager (see TableManager::RegisterWithManager); 0 or non-zero.
    static int RegisterClass(TableManager* manager);
    // The remote manager, held until Drop(), or null when the framework is not running.
    static RemoteManager* GetManager();
    // The manager of the application and table (exact names), or null.
    TableManager* FindTableManager(const char* application, const char* table);
    unsigned long Handle() const { return handle_; }
    // Gives back what GetManager gave (YOV1_Drop of the handle).
    void Drop();

  private:
    friend class ovt::Runtime;
    explicit RemoteManager(unsigned long handle) : handle_(handle) {}
    unsigned long handle_;
};
