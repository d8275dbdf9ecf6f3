/*
 * Runs the framework: run loads the agent, starts the sample threads, the timer and, if a path is
 * set, the socket server, serves until a stop is requested and then takes everything down. Client
 * operations arrive on other threads and hand their calls into tables and the command hook to the
 * pool. An open request holds its instance under sampleMutex, and handles count uses from
 * elsewhere, so that the runtime deletes an instance only when its handle is no longer in use.
 * Phase, jobs, timer, requests, managers and handles each have a mutex of their own.
 */
#include "OvtRuntime.h"

#include <strings.h>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <future>

#include "OvtConfig.h"
#include "OvtServer.h"
#include "OvtSettings.h"
#include "TableManager.h"
#include "YOV1.h"
#include "ZynTrace.h"
#include "gjovt.h"

ZYN_TRACE_UNIT("OVTRUNTM");

namespace ovt {

namespace {

// Set by poolMain, so that onPool can tell when its caller already is a pool thread.
thread_local bool onPoolThread = false;

void dropThroughRuntime(unsigned long handle) {
    Runtime::get().dropHandle(handle);
}

long long steadyNow() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

constexpr long long kSecond = 1000000000LL;

}  // namespace

// A duplicate registration is kept with accepted false: lookups and Shutdown pass it over, but run
// still deletes its manager. shape is filled from the first instance created and then reused.
struct Runtime::ManagerEntry {
    TableManager* manager;
    bool accepted;
    std::optional<TableShape> shape;
};

// Shared between requests_ and the jobs that use it, so a job may outlive a close. A null instance
// means that the request has ended or is not yet complete.
struct Runtime::OpenRequest {
    unsigned long id = 0;
    TableManager* manager = nullptr;
    std::unique_ptr<RequestDetail> detail;
    std::string clientName;
    ContextInfo context{};
    std::shared_ptr<RowSink> sink;
    bool standing = false;
    std::mutex sampleMutex;  // held for a sample and while the instance is destroyed
    gjovt* instance = nullptr;
    // True while a timer job for the request is waiting or running, which keeps scheduleDue from
    // queueing a second one.
    std::atomic<bool> queued{false};
    std::atomic<bool> forced{false};  // made due by fireTimer
    // Steady-clock nanoseconds; 0 is always in the past and so means due at once.
    std::atomic<long long> nextDue{0};
    std::atomic<int> interval{60};
};

Runtime& Runtime::get() {
    // Left allocated for the life of the process, so late callers during static destruction still
    // find it.
    static Runtime* runtime = new Runtime();
    return *runtime;
}

Runtime::Runtime() : remote_(1) {
    // The remote manager is built with 1, so handles of instances start at 2 and dropHandle can
    // tell them apart.
    nextHandle_ = 2;
    ovtsvc::setDropFunction(&dropThroughRuntime);
}

bool Runtime::serving() const {
    std::lock_guard<std::mutex> g(runMutex_);
    // Turns false as soon as a stop is requested, although the phase changes a little later.
    return phase_ == Phase::Serving && !stopRequested_;
}

bool Runtime::stopping() const {
    std::lock_guard<std::mutex> g(runMutex_);
    return phase_ == Phase::Stopping || stopRequested_;
}

void Runtime::requestStop() {
    std::lock_guard<std::mutex> g(runMutex_);
    // A stop while idle is ignored and cannot end a later run. One made during loading is kept:
    // run then enters Serving and its wait returns at once.
    if (phase_ == Phase::Loading || phase_ == Phase::Serving) {
        stopRequested_ = true;
        runCv_.notify_all();
    }
}

bool Runtime::waitUntilServing() {
    std::unique_lock<std::mutex> l(runMutex_);
    // run raises runNumber_ when it ends, so a caller waiting on a run that fails to serve wakes
    // with false. A call made while idle waits for the next run.
    unsigned long run = runNumber_;
    runCv_.wait(l, [&] { return phase_ == Phase::Serving || runNumber_ != run; });
    return phase_ == Phase::Serving;
}

int Runtime::run(int, char**) {
    {
        std::lock_guard<std::mutex> g(runMutex_);
        if (phase_ != Phase::Idle) return 1;
        phase_ = Phase::Loading;
        stopRequested_ = false;
    }
    ovtsvc::setDropFunction(&dropThroughRuntime);
    Settings settings = Settings::current();
    maxRows_ = settings.maxRows;

    OVT_AgentLoader loader = recordedConfig().loader;
    // The loader runs on the caller's thread in phase Loading, when managers can be registered but
    // open requests are still refused. A missing or throwing loader is traced and start-up goes
    // on.
    if (loader != nullptr) {
        try {
            loader();
        } catch (...) {
            ZYN_TRACE_IF(VOK1_ERROR, "The agent loader ended with an exception");
        }
    } else {
        ZYN_TRACE_IF(VOK1_ERROR, "No agent loader is registered");
    }

    {
        std::lock_guard<std::mutex> g(poolMutex_);
        poolRunning_ = true;
        poolStop_ = false;
    }
    for (int i = 0; i < settings.sampleThreads; ++i) pool_.emplace_back([this] { poolMain(); });
    timer_ = std::thread([this] { timerMain(); });

    int rc = 0;
    if (!settings.socketPath.empty()) {
        server_ = std::make_unique<Server>(*this, settings.idleTimeout);
        std::string err = server_->start(settings.socketPath, settings.socketIsDefault);
        if (!err.empty()) {
            std::fprintf(stderr, "ovt: %s\n", err.c_str());
            ZYN_TRACE_IF(VOK1_ERROR, "Cannot serve: %s", err.c_str());
            server_.reset();
            // Without its socket the run skips Serving but still goes through the whole shutdown
            // below, because the pool and timer threads already exist and must be joined.
            rc = 2;
        }
    }

    {
        std::unique_lock<std::mutex> l(runMutex_);
        if (rc == 0) {
            phase_ = Phase::Serving;
            runCv_.notify_all();
            runCv_.wait(l, [&] { return stopRequested_; });
        }
        phase_ = Phase::Stopping;
    }
    ZYN_TRACE_IF(VOK1_DETAIL, "The framework is stopping");

    if (server_) server_->stopAccepting();
    {
        // The timer is joined before the pool, so no standing samples are scheduled while the pool
        // winds down.
        std::lock_guard<std::mutex> g(timerMutex_);
        timerStop_ = true;
    }
    timerCv_.notify_all();
    timer_.join();
    {
        std::lock_guard<std::mutex> g(poolMutex_);
        // Jobs already queued still run, since their onPool callers wait for an answer; on finding
        // stopping() true they return ShuttingDown.
        poolStop_ = true;
    }
    poolCv_.notify_all();
    for (std::thread& t : pool_) t.join();
    pool_.clear();
    {
        std::lock_guard<std::mutex> g(poolMutex_);
        poolRunning_ = false;
        poolStop_ = false;
        jobs_.clear();
    }
    {
        // Cleared only after the pool has gone, because a sample job that ends late sets
        // timerKick_ again.
        std::lock_guard<std::mutex> g(timerMutex_);
        timerStop_ = false;
        timerKick_ = false;
    }

    // End every open request.
    std::map<unsigned long, std::shared_ptr<OpenRequest>> open;
    {
        std::lock_guard<std::mutex> g(requestMutex_);
        // Taken out under the lock but destroyed without it, since destroying can wait for
        // handles. From here on findRequest finds nothing.
        open.swap(requests_);
    }
    for (auto& [id, r] : open) {
        std::lock_guard<std::mutex> sl(r->sampleMutex);
        if (r->instance != nullptr) destroyInstance(r->instance, r->manager);
        r->instance = nullptr;
    }
    open.clear();

    // Shut the managers down once nobody holds the remote manager any more.
    std::vector<std::unique_ptr<ManagerEntry>> managers;
    {
        std::lock_guard<std::mutex> g(managerMutex_);
        // Requests had to end first, because destroyInstance still uses their managers.
        managers.swap(managers_);
    }
    for (auto& e : managers) {
        if (!e->accepted) continue;
        try {
            e->manager->Shutdown(0);
        } catch (...) {
            ZYN_TRACE_IF(VOK1_ERROR, "Shutdown of a table manager ended with an exception");
        }
    }
    {
        std::unique_lock<std::mutex> l(handleMutex_);
        // Uses are counted by acquireRemoteManager and dropHandle. The wait is limited: after 30
        // seconds the count is traced and shutdown continues.
        if (!handleCv_.wait_for(l, std::chrono::seconds(30), [&] { return remoteUses_ == 0; })) {
            ZYN_TRACE_IF(VOK1_ERROR, "The remote manager is still held (%d uses)", remoteUses_);
        }
    }
    // A separate loop, so that the accepted managers have been shut down before the first one is
    // deleted. Registered managers belong to the runtime, duplicates included.
    for (auto& e : managers) {
        try {
            delete e->manager;
        } catch (...) {
        }
    }
    managers.clear();

    if (server_) {
        server_->stop();
        server_.reset();
    }
    {
        std::lock_guard<std::mutex> g(runMutex_);
        phase_ = Phase::Idle;
        stopRequested_ = false;
        // Releases callers of waitUntilServing whose run ended before they saw it serve.
        ++runNumber_;
        runCv_.notify_all();
    }
    ZYN_TRACE_IF(VOK1_DETAIL, "The framework has stopped");
    return rc;
}

void Runtime::poolMain() {
    onPoolThread = true;
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock<std::mutex> l(poolMutex_);
            poolCv_.wait(l, [&] { return poolStop_ || !jobs_.empty(); });
            // An empty queue after the wait means that the pool is stopping; until then remaining
            // jobs are worked off.
            if (jobs_.empty()) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        job();
    }
}

// Runs the job on a pool thread and waits for its result, so jobs may capture the caller's locals
// by reference. No value means that the pool takes no jobs. On a pool thread the job runs in
// place: waiting for another thread could block for good once every pool thread waits.
template <typename R>
std::optional<R> Runtime::onPool(std::function<R()> job) {
    if (onPoolThread) return job();
    // std::function needs a copyable callable and packaged_task can only be moved, hence the
    // shared pointer. An exception in the job comes out of result.get().
    auto task = std::make_shared<std::packaged_task<R()>>(std::move(job));
    std::future<R> result = task->get_future();
    {
        std::lock_guard<std::mutex> g(poolMutex_);
        if (!poolRunning_ || poolStop_) return std::nullopt;
        jobs_.push_back([task] { (*task)(); });
    }
    poolCv_.notify_one();
    return result.get();
}

void Runtime::timerMain() {
    std::unique_lock<std::mutex> l(timerMutex_);
    while (!timerStop_) {
        // timerMutex_ is released while the request and pool locks are taken, so it is not nested
        // with them.
        l.unlock();
        scheduleDue();
        long long next = steadyNow() + 3600 * kSecond;
        {
            std::lock_guard<std::mutex> g(requestMutex_);
            for (auto& [id, r] : requests_) {
                // A queued request still carries its old, past due time; counting it would make
                // the timer spin. Its job kicks the timer when it is done.
                if (r->standing && !r->queued.load()) next = std::min(next, r->nextDue.load());
            }
        }
        l.lock();
        // A kick that came while the lock was released had no waiter to wake; the flag keeps it,
        // and the due times are worked out again.
        if (timerStop_ || timerKick_) {
            timerKick_ = false;
            continue;
        }
        auto wake = std::chrono::steady_clock::time_point(std::chrono::nanoseconds(next));
        timerCv_.wait_until(l, wake, [&] { return timerStop_ || timerKick_; });
        timerKick_ = false;
    }
}

void Runtime::scheduleDue() {
    long long now = steadyNow();
    std::vector<std::shared_ptr<OpenRequest>> due;
    {
        std::lock_guard<std::mutex> g(requestMutex_);
        for (auto& [id, r] : requests_) {
            // The exchange claims the request, so it is queued once. Clearing forced here means
            // that a later true value comes from a fireTimer after the claim.
            if (r->standing && r->nextDue.load() <= now && !r->queued.exchange(true)) {
                r->forced = false;
                due.push_back(r);
            }
        }
    }
    for (auto& r : due) {
        std::lock_guard<std::mutex> g(poolMutex_);
        if (!poolRunning_ || poolStop_) {
            r->queued = false;
            continue;
        }
        jobs_.push_back([this, r] {
            int rows = 0;
            doSample(r, &rows);
            // Counted from the end of the sample: with an interval of 60 and samples of 5 seconds,
            // starts lie about 65 seconds apart and samples do not pile up.
            r->nextDue = steadyNow() + static_cast<long long>(r->interval.load()) * kSecond;
            // A fireTimer during the sample keeps the request due.
            if (r->forced.load()) r->nextDue = 0;
            // Cleared only after nextDue is set; otherwise scheduleDue could claim the request
            // again on its old due time.
            r->queued = false;
            {
                std::lock_guard<std::mutex> tg(timerMutex_);
                timerKick_ = true;
            }
            timerCv_.notify_all();
        });
        poolCv_.notify_one();
    }
}

void Runtime::fireTimer() {
    {
        std::lock_guard<std::mutex> g(requestMutex_);
        for (auto& [id, r] : requests_) {
            if (r->standing) {
                // forced is set before nextDue. If a job is just storing its own nextDue, either
                // it sees forced and resets the time to 0, or the store below comes after its own.
                r->forced = true;
                r->nextDue = 0;
            }
        }
    }
    {
        std::lock_guard<std::mutex> g(timerMutex_);
        timerKick_ = true;
    }
    timerCv_.notify_all();
}

std::shared_ptr<Runtime::OpenRequest> Runtime::findRequest(unsigned long id) {
    std::lock_guard<std::mutex> g(requestMutex_);
    auto it = requests_.find(id);
    // The shared pointer keeps the request alive, but it may be closed meanwhile, so doSample
    // checks the instance again.
    return it == requests_.end() ? nullptr : it->second;
}

// An exact name wins; otherwise a match without regard to case counts if it is the only one. With
// tables "Disk" and "DISK", "DISK" is found and "disk" gives null. The entries sit behind
// unique_ptr, so the returned pointer survives growth of the vector.
Runtime::ManagerEntry* Runtime::findEntry(const std::string& table) {
    std::lock_guard<std::mutex> g(managerMutex_);
    for (auto& e : managers_)
        if (e->accepted && table == e->manager->TableName()) return e.get();
    ManagerEntry* found = nullptr;
    for (auto& e : managers_) {
        if (e->accepted && ::strcasecmp(table.c_str(), e->manager->TableName()) == 0) {
            if (found != nullptr) return nullptr;  // ambiguous
            found = e.get();
        }
    }
    return found;
}

TableShape Runtime::readShape(gjovt* instance, TableManager* manager) {
    TableShape s;
    s.application = manager->ApplicationName();
    s.table = manager->TableName();
    s.rowSize = instance->RowSize();
    int n = instance->NumColumns();
    // Bounds the loop against a negative or huge count from the table.
    n = std::clamp(n, 0, 1024);
    for (int i = 0; i < n; ++i) {
        ColumnInfo ci{nullptr, 0, 0, 0};
        if (instance->GetColumnInfo(&ci, i) != 0 || ci.name == nullptr) continue;
        ColumnDesc d;
        // Reads at most 64 bytes, so a name without a NUL is cut there.
        d.name.assign(ci.name, ::strnlen(ci.name, 64));
        d.offset = ci.offset;
        d.length = ci.length;
        d.type = ci.type;
        s.columns.push_back(std::move(d));
    }
    return s;
}

// Checks filters, predicates and table name on the caller's thread, then creates the instance on a
// pool thread. Only a complete request enters requests_; on failure *id and *shape are left
// untouched.
Outcome Runtime::open(const OpenArgs& wanted, std::shared_ptr<RowSink> sink, unsigned long* id,
                      TableShape* shape) {
    if (!serving())
        return {stopping() ? Status::ShuttingDown : Status::NotRunning, "the agent is not serving"};
    auto detail = std::make_unique<RequestDetail>();
    for (const FilterValue& f : wanted.filters) {
        std::string err = detail->addFilter(f.column, f.type, f.value);
        if (!err.empty()) return {Status::BadRequest, err};
    }
    for (const PredicateValue& p : wanted.predicates) {
        std::string err = detail->addPredicate(p.column, p.op, p.value);
        if (!err.empty()) return {Status::BadRequest, err};
    }
    detail->setInterval(wanted.interval);
    detail->setSampleType(wanted.sampleType);
    ManagerEntry* entry = findEntry(wanted.table);
    if (entry == nullptr) return {Status::UnknownTable, "unknown table " + wanted.table};

    auto r = std::make_shared<OpenRequest>();
    {
        std::lock_guard<std::mutex> g(requestMutex_);
        // Taken before creation because context and detail carry it, so a failed open leaves a gap
        // in the numbers.
        r->id = nextRequest_++;
    }
    r->manager = entry->manager;
    r->standing = wanted.standing;
    r->clientName = wanted.clientName;
    // Uses the request's own clientName, which lives as long as the context, and not the caller's
    // string.
    r->context = ContextInfo{r->id, r->clientName.c_str()};
    r->sink = sink;
    detail->sink_ = sink;
    detail->requestId_ = r->id;
    r->detail = std::move(detail);

    TableShape s;
    std::optional<Outcome> o = onPool<Outcome>([&]() -> Outcome {
        // A stop may have arrived while the job waited in the queue.
        if (stopping()) return {Status::ShuttingDown, "the agent is stopping"};
        gjovt* instance = nullptr;
        try {
            instance = r->manager->CreateCtira(r->detail.get(), &r->context);
        } catch (...) {
            ZYN_TRACE_IF(VOK1_ERROR, "CreateCtira ended with an exception");
        }
        if (instance == nullptr) {
            return {Status::Failed,
                    std::string("table ") + r->manager->TableName() + " did not create a request"};
        }
        bool known;
        {
            std::lock_guard<std::mutex> g(managerMutex_);
            known = entry->shape.has_value();
        }
        TableShape fresh;
        // Read without managerMutex_, as it calls into the table. Two opens at once may both read
        // the shape; the first one stored is kept.
        if (!known) fresh = readShape(instance, r->manager);
        {
            std::lock_guard<std::mutex> g(managerMutex_);
            if (!entry->shape) entry->shape = fresh;
            s = *entry->shape;
        }
        r->manager->lock();
        r->manager->RequestList().append(instance);
        r->manager->unlock();
        r->interval = instance->Interval();
        r->nextDue = steadyNow() + static_cast<long long>(r->interval.load()) * kSecond;
        {
            std::lock_guard<std::mutex> sl(r->sampleMutex);
            r->instance = instance;
        }
        {
            std::lock_guard<std::mutex> g(requestMutex_);
            // Published last, so that sample, close and the timer do not meet a half-built
            // request.
            requests_[r->id] = r;
        }
        return {};
    });
    if (!o) return {Status::ShuttingDown, "the agent is stopping"};
    if (o->ok()) {
        if (id != nullptr) *id = r->id;
        if (shape != nullptr) *shape = s;
        if (r->standing) {
            {
                std::lock_guard<std::mutex> g(timerMutex_);
                // The timer may be asleep for up to an hour on due times worked out without this
                // request.
                timerKick_ = true;
            }
            timerCv_.notify_all();
        }
    }
    return *o;
}

Outcome Runtime::doSample(const std::shared_ptr<OpenRequest>& r, int* rows) {
    if (stopping()) return {Status::ShuttingDown, "the agent is stopping"};
    std::vector<std::string> out;
    {
        // Held through sampling and delivery: samples of one request run one after another, and
        // close cannot delete the instance in the middle.
        std::lock_guard<std::mutex> sl(r->sampleMutex);
        gjovt* instance = r->instance;
        if (instance == nullptr) return {Status::UnknownRequest, "the request has ended"};
        r->detail->rewindFilters();
        try {
            // An exception is only traced; unsent rows are still collected and the outcome is
            // success.
            instance->TakeSample();
        } catch (...) {
            ZYN_TRACE_IF(VOK1_ERROR, "TakeSample of table %s ended with an exception",
                         instance->TableName());
        }
        out = instance->takeUnsent(true);
        // Read again because the sample may have changed it; the timer job computes the next due
        // time from it.
        r->interval = instance->Interval();
        if (r->sink && !out.empty()) r->sink->deliver(r->id, out, false);
    }
    if (rows != nullptr) *rows = static_cast<int>(out.size());
    return {};
}

Outcome Runtime::sample(unsigned long id, int* rows) {
    std::shared_ptr<OpenRequest> r = findRequest(id);
    if (!r) return {Status::UnknownRequest, "no open request " + std::to_string(id)};
    std::optional<Outcome> o = onPool<Outcome>([&] { return doSample(r, rows); });
    if (!o) return {Status::ShuttingDown, "the agent is stopping"};
    return *o;
}

// Returns once the job is queued, so success says nothing about the sample itself; its rows reach
// the client through the sink alone. If the request is closed first, doSample finds no instance.
Outcome Runtime::sampleLater(unsigned long id) {
    std::shared_ptr<OpenRequest> r = findRequest(id);
    if (!r) return {Status::UnknownRequest, "no open request " + std::to_string(id)};
    {
        std::lock_guard<std::mutex> g(poolMutex_);
        if (!poolRunning_ || poolStop_) return {Status::ShuttingDown, "the agent is stopping"};
        jobs_.push_back([this, r] {
            int rows = 0;
            doSample(r, &rows);
        });
    }
    poolCv_.notify_one();
    return {};
}

Outcome Runtime::close(unsigned long id) {
    std::shared_ptr<OpenRequest> r;
    {
        std::lock_guard<std::mutex> g(requestMutex_);
        auto it = requests_.find(id);
        if (it == requests_.end()) {
            return {Status::UnknownRequest, "no open request " + std::to_string(id)};
        }
        r = it->second;
        // Erased first, so new samples and a second close no longer find the request.
        requests_.erase(it);
    }
    // Waits for a running sample. The mutex is not recursive, so a request's own TakeSample must
    // not close it.
    std::lock_guard<std::mutex> sl(r->sampleMutex);
    if (r->instance != nullptr) destroyInstance(r->instance, r->manager);
    r->instance = nullptr;
    return {};
}

// The order matters: off the manager's list so that no walk finds the instance, then the handle,
// then delete. The manager's lock is released before retireHandle waits, because a user of the
// handle may need it to finish.
void Runtime::destroyInstance(gjovt* instance, TableManager* manager) {
    manager->lock();
    manager->RequestList().remove(instance);
    manager->unlock();
    retireHandle(instance->Handle());
    try {
        delete instance;
    } catch (...) {
        ZYN_TRACE_IF(VOK1_ERROR, "Destroying a table request ended with an exception");
    }
}

Outcome Runtime::command(const std::vector<std::string>& args, int* result, bool* stop) {
    if (stop != nullptr) *stop = false;
    if (!serving()) return {Status::NotRunning, "the agent is not serving"};
    if (args.empty()) return {Status::BadRequest, "a command needs at least one argument"};
    bool shutdown = args.back() == "SHUTDOWN";
    std::optional<Outcome> o = onPool<Outcome>([&]() -> Outcome {
        if (stopping()) return {Status::ShuttingDown, "the agent is stopping"};
        CommandHook hook = commandHook();
        // Without a hook, SHUTDOWN is still honoured and answered with 0; with one, the framework
        // stops only if the hook returns 0 for it.
        if (hook == nullptr) {
            if (!shutdown) return {Status::NoHook, "the agent has no command hook"};
            if (result != nullptr) *result = 0;
            if (stop != nullptr) *stop = true;
            return {};
        }
        // The hook gets writable copies and a closing null pointer, as main does. The pointers are
        // taken once the copies are complete, so they do not move.
        std::vector<std::string> copies = args;
        std::vector<char*> argv;
        for (std::string& a : copies) argv.push_back(a.data());
        argv.push_back(nullptr);
        int rc = 0;
        try {
            rc = hook(static_cast<int>(copies.size()), argv.data());
        } catch (...) {
            ZYN_TRACE_IF(VOK1_ERROR, "The command hook ended with an exception");
            return {Status::Failed, "the command hook failed"};
        }
        if (result != nullptr) *result = rc;
        if (stop != nullptr) *stop = shutdown && rc == 0;
        return {};
    });
    if (!o) return {Status::ShuttingDown, "the agent is stopping"};
    return *o;
}

// Answers from the stored shape when there is one. Otherwise it creates a temporary instance,
// reads its columns and deletes it without a sample. shape must not be null.
Outcome Runtime::columns(const std::string& table, TableShape* shape) {
    if (!serving()) return {Status::NotRunning, "the agent is not serving"};
    ManagerEntry* entry = findEntry(table);
    if (entry == nullptr) return {Status::UnknownTable, "unknown table " + table};
    {
        std::lock_guard<std::mutex> g(managerMutex_);
        if (entry->shape) {
            *shape = *entry->shape;
            return {};
        }
    }
    std::optional<Outcome> o = onPool<Outcome>([&]() -> Outcome {
        if (stopping()) return {Status::ShuttingDown, "the agent is stopping"};
        RequestDetail detail;
        ContextInfo context{0, "columns"};
        gjovt* instance = nullptr;
        try {
            instance = entry->manager->CreateCtira(&detail, &context);
        } catch (...) {
        }
        if (instance == nullptr) {
            return {Status::Failed, "table " + table + " did not create a request"};
        }
        TableShape s = readShape(instance, entry->manager);
        // The temporary instance was not put on the manager's list, so only its handle has to be
        // retired before the delete.
        retireHandle(instance->Handle());
        try {
            delete instance;
        } catch (...) {
        }
        std::lock_guard<std::mutex> g(managerMutex_);
        if (!entry->shape) entry->shape = s;
        *shape = *entry->shape;
        return {};
    });
    if (!o) return {Status::ShuttingDown, "the agent is stopping"};
    return *o;
}

unsigned long Runtime::registerInstance(gjovt* instance) {
    std::lock_guard<std::mutex> g(handleMutex_);
    unsigned long h = nextHandle_++;
    handles_[h] = HandleEntry{instance, 0, true};
    return h;
}

void Runtime::unregisterInstance(unsigned long handle) {
    std::lock_guard<std::mutex> g(handleMutex_);
    auto it = handles_.find(handle);
    // Not an error: retireHandle may have erased the handle already.
    if (it == handles_.end()) return;
    if (it->second.uses > 0) {
        ZYN_TRACE_IF(VOK1_ERROR, "Table request %lu destroyed while it is in use", handle);
    }
    handles_.erase(it);
}

void Runtime::retireHandle(unsigned long handle) {
    std::unique_lock<std::mutex> l(handleMutex_);
    auto it = handles_.find(handle);
    if (it == handles_.end()) return;
    // From now on useHandle refuses the handle, so its use count can only fall.
    it->second.live = false;
    handleCv_.wait(l, [&] {
        // Looked up afresh on each wake, because unregisterInstance may erase the entry during the
        // wait.
        auto at = handles_.find(handle);
        return at == handles_.end() || at->second.uses == 0;
    });
    handles_.erase(handle);
}

gjovt* Runtime::useHandle(unsigned long handle) {
    std::lock_guard<std::mutex> g(handleMutex_);
    auto it = handles_.find(handle);
    if (it == handles_.end() || !it->second.live) return nullptr;
    // Each successful call needs a matching dropHandle, or retireHandle waits for ever.
    ++it->second.uses;
    return it->second.instance;
}

void Runtime::dropHandle(unsigned long handle) {
    std::lock_guard<std::mutex> g(handleMutex_);
    if (handle == remote_.Handle()) {
        if (remoteUses_ > 0) --remoteUses_;
    } else {
        auto it = handles_.find(handle);
        if (it == handles_.end() || it->second.uses == 0) {
            ZYN_TRACE_IF(VOK1_ERROR, "Drop of handle %lu that is not in use", handle);
            return;
        }
        --it->second.uses;
    }
    // Wakes all waiters, since retireHandle and the shutdown in run wait on the same condition for
    // different counts.
    handleCv_.notify_all();
}

// Returns 0 when accepted, 1 for null, 2 for a manager that is already listed and 3 when another
// accepted one has the same application and table name. After 3 the manager is still kept, and run
// deletes it.
int Runtime::registerManager(TableManager* manager) {
    if (manager == nullptr) return 1;
    std::lock_guard<std::mutex> g(managerMutex_);
    for (auto& e : managers_) {
        if (e->manager == manager) return 2;
    }
    bool duplicate = false;
    for (auto& e : managers_) {
        if (e->accepted &&
            std::strcmp(e->manager->ApplicationName(), manager->ApplicationName()) == 0 &&
            std::strcmp(e->manager->TableName(), manager->TableName()) == 0) {
            duplicate = true;
        }
    }
    managers_.push_back(std::make_unique<ManagerEntry>(ManagerEntry{manager, !duplicate, {}}));
    if (duplicate) {
        ZYN_TRACE_IF(VOK1_ERROR, "Table %s of %s is registered already", manager->TableName(),
                     manager->ApplicationName());
        return 3;
    }
    return 0;
}

RemoteManager* Runtime::acquireRemoteManager() {
    {
        // The two locks are taken in turn, not nested. Outside Loading and Serving the result is
        // null and no use is counted.
        std::lock_guard<std::mutex> g(runMutex_);
        if (phase_ != Phase::Loading && phase_ != Phase::Serving) return nullptr;
    }
    std::lock_guard<std::mutex> g(handleMutex_);
    ++remoteUses_;
    return &remote_;
}

// Compares both names exactly, unlike findEntry, which falls back to ignoring case.
TableManager* Runtime::findManager(const char* application, const char* table) {
    if (application == nullptr || table == nullptr) return nullptr;
    std::lock_guard<std::mutex> g(managerMutex_);
    for (auto& e : managers_) {
        if (e->accepted && std::strcmp(e->manager->ApplicationName(), application) == 0 &&
            std::strcmp(e->manager->TableName(), table) == 0) {
            return e->manager;
        }
    }
    return nullptr;
}

}  // namespace ovt
