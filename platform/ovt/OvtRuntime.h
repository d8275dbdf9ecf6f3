// The core of the remote-agent framework stand-in: the process-wide runtime behind
// drumain, the table API and both clients (the socket server and the in-process driver).
// It owns the registered table managers, the open table requests with their instances,
// the handle table, the pool of sample threads and the timer of standing requests.
//
// Threads: run() is drumain's body on the caller's thread (the main thread in the agent).
// Samples, instance creation and the command hook run on the pool's threads; the timer
// thread schedules samples of standing requests; clients call open/sample/close/command
// from their own threads and wait for the outcome. All operations are thread-safe.
//
// Shutdown (run's end): stop accepting, stop the timer, let the pool finish what it runs,
// destroy every open instance (after its uses are dropped), Shutdown and delete every
// manager, then close the client connections and join every framework thread.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "OvtRowCodec.h"
#include "OvtTypes.h"
#include "OvtWire.h"
#include "RemoteManager.h"
#include "RequestDetail.h"

class gjovt;
class TableManager;

namespace ovt {

class Server;

// Where the rows of a table request go. deliver is called on framework threads; rows of one
// request may be delivered from several threads at once (a sample and a Dispatch); pushed
// marks rows sent by Dispatch rather than at the end of a sample.
class RowSink {
  public:
    virtual ~RowSink() = default;
    virtual bool deliver(unsigned long requestId, const std::vector<std::string>& rows,
                         bool pushed) = 0;
};

enum class Status : int {
    Ok = 0,
    UnknownTable = 1,
    BadRequest = 2,
    UnknownRequest = 3,
    NotRunning = 4,
    ShuttingDown = 5,
    NoHook = 6,
    Failed = 7,
};

struct Outcome {
    Status status = Status::Ok;
    std::string message;
    bool ok() const { return status == Status::Ok; }
};

struct PredicateValue {
    std::string column;
    _IntfOper op = IntfOper_EQ;
    std::string value;
};

struct OpenArgs {
    std::string table;
    std::vector<FilterValue> filters;  // any value type; checked by RequestDetail
    std::vector<PredicateValue> predicates;
    bool standing = false;
    int interval = 60;
    int sampleType = 0;
    std::string clientName;
};

class Runtime {
  public:
    static Runtime& get();

    // drumain: the loader, then serving until stopped. 0, or non-zero when it could not
    // start.
    int run(int argc, char** argv);
    // Asks run() to stop (OVT_Shutdown); does not wait.
    void requestStop();
    // Blocks until run() serves (true) or has ended without serving (false).
    bool waitUntilServing();
    bool serving() const;

    Outcome open(const OpenArgs& wanted, std::shared_ptr<RowSink> sink, unsigned long* id,
                 TableShape* shape);
    // One sample; rows go to the request's sink. *rows receives their count.
    Outcome sample(unsigned long id, int* rows);
    // Queues one sample and returns at once.
    Outcome sampleLater(unsigned long id);
    Outcome close(unsigned long id);
    // Calls the command hook on a framework thread. *stop tells whether the framework
    // should stop after the caller has answered its client.
    Outcome command(const std::vector<std::string>& args, int* result, bool* stop);
    Outcome columns(const std::string& table, TableShape* shape);
    // Makes every standing request due at once.
    void fireTimer();

    // Table API internals.
    unsigned long registerInstance(gjovt* instance);
    void unregisterInstance(unsigned long handle);
    gjovt* useHandle(unsigned long handle);
    void dropHandle(unsigned long handle);
    int registerManager(TableManager* manager);
    RemoteManager* acquireRemoteManager();
    TableManager* findManager(const char* application, const char* table);
    int maxRows() const { return maxRows_.load(); }

  private:
    struct ManagerEntry;
    struct OpenRequest;
    struct HandleEntry {
        gjovt* instance;
        int uses;
        bool live;
    };
    enum class Phase { Idle, Loading, Serving, Stopping };

    Runtime();
    ~Runtime() = delete;

    template <typename R>
    std::optional<R> onPool(std::function<R()> job);
    void poolMain();
    void timerMain();
    std::shared_ptr<OpenRequest> findRequest(unsigned long id);
    Outcome doSample(const std::shared_ptr<OpenRequest>& r, int* rows);
    void scheduleDue();
    void destroyInstance(gjovt* instance, TableManager* manager);
    void retireHandle(unsigned long handle);
    ManagerEntry* findEntry(const std::string& table);
    static TableShape readShape(gjovt* instance, TableManager* manager);
    bool stopping() const;

    // Run state.
    mutable std::mutex runMutex_;
    std::condition_variable runCv_;
    Phase phase_ = Phase::Idle;
    bool stopRequested_ = false;
    unsigned long runNumber_ = 0;

    // Handles (instances and the remote manager).
    std::mutex handleMutex_;
    std::condition_variable handleCv_;
    std::map<unsigned long, HandleEntry> handles_;
    unsigned long nextHandle_ = 1;
    RemoteManager remote_;
    int remoteUses_ = 0;

    // Managers.
    std::mutex managerMutex_;
    std::vector<std::unique_ptr<ManagerEntry>> managers_;

    // Open requests.
    std::mutex requestMutex_;
    std::map<unsigned long, std::shared_ptr<OpenRequest>> requests_;
    unsigned long nextRequest_ = 1;

    // Pool.
    std::mutex poolMutex_;
    std::condition_variable poolCv_;
    std::deque<std::function<void()>> jobs_;
    std::vector<std::thread> pool_;
    bool poolRunning_ = false;
    bool poolStop_ = false;

    // Timer.
    std::mutex timerMutex_;
    std::condition_variable timerCv_;
    std::thread timer_;
    bool timerStop_ = false;
    bool timerKick_ = false;

    std::unique_ptr<Server> server_;
    std::atomic<int> maxRows_{10000};
};

}  // namespace ovt
