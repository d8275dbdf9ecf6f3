/*
 * Drives the framework inside the test's own process: start runs the main function on thread_, and
 * the client operations call Runtime directly rather than through a socket. Rows come back through
 * Sink, which files them per request id under its own mutex. They are decoded when read, with the
 * TableShape that open stored in shapes_. mutex_ guards the shapes and the end-of-run state.
 */
#include "OvtDriver.h"

#include <chrono>
#include <cstring>

#include "OvtConfig.h"

namespace ovt {

class OvtDriver::Sink : public RowSink {
  public:
    // Keeps the rows in order of arrival, each with its pushed flag, and wakes waitForRows. It may
    // run on a framework thread, hence the lock.
    bool deliver(unsigned long id, const std::vector<std::string>& rows, bool pushed) override {
        std::lock_guard<std::mutex> g(mutex);
        for (const std::string& r : rows) delivered[id].emplace_back(pushed, r);
        cv.notify_all();
        return true;
    }
    std::mutex mutex;
    std::condition_variable cv;
    std::map<unsigned long, std::vector<std::pair<bool, std::string>>> delivered;
};

std::string DriverRow::text(const std::string& column) const {
    const ColumnValue* v = findColumn(columns, column);
    return v != nullptr ? v->text : std::string();
}

long long DriverRow::number(const std::string& column) const {
    const ColumnValue* v = findColumn(columns, column);
    return v != nullptr ? v->number : 0;
}

Settings OvtDriver::testSettings() {
    Settings s = Settings::fromEnvironment();
    // With an empty path Runtime::run creates no Server.
    s.socketPath.clear();
    s.socketIsDefault = false;
    s.sampleThreads = 2;
    return s;
}

// previous_ is filled in the initializer list, before the body installs the new settings; the
// other way round the old ones would be lost.
OvtDriver::OvtDriver(Settings settings)
    : sink_(std::make_shared<Sink>()), previous_(Settings::current()) {
    Settings::install(settings);
}

OvtDriver::~OvtDriver() {
    // Destroying a joinable std::thread ends the process, so a running framework is stopped and
    // joined before the old settings return.
    if (thread_.joinable()) stop();
    Settings::install(previous_);
}

bool OvtDriver::start(std::function<int()> mainFunction) {
    main_ = mainFunction ? std::move(mainFunction) : [] { return drumain(0, nullptr); };
    {
        std::lock_guard<std::mutex> g(mutex_);
        // Without this reset, a second start would take the end of the previous run for its own.
        finished_ = false;
    }
    thread_ = std::thread([this] {
        int rc = main_();
        std::lock_guard<std::mutex> g(mutex_);
        result_ = rc;
        finished_ = true;
        cv_.notify_all();
    });
    // Serving, or the main function returned without serving.
    for (;;) {
        // Looks every 5 ms, because the main function may return without ever entering the
        // runtime, and then no signal would come from there.
        if (Runtime::get().serving()) return true;
        {
            std::unique_lock<std::mutex> l(mutex_);
            if (cv_.wait_for(l, std::chrono::milliseconds(5), [&] { return finished_; })) {
                return false;
            }
        }
    }
}

int OvtDriver::stop() {
    while (thread_.joinable() && !finished()) {
        // Asked again every 20 ms: Runtime ignores a stop while it is idle, so one request made
        // before the main function reaches run would be lost.
        OVT_Shutdown(0);
        std::unique_lock<std::mutex> l(mutex_);
        if (cv_.wait_for(l, std::chrono::milliseconds(20), [&] { return finished_; })) break;
    }
    return waitForEnd();
}

int OvtDriver::waitForEnd() {
    // After the join, result_ holds the finished run's value; if no thread was ever started it is
    // still 0.
    if (thread_.joinable()) thread_.join();
    std::lock_guard<std::mutex> g(mutex_);
    return result_;
}

bool OvtDriver::finished() const {
    std::lock_guard<std::mutex> g(mutex_);
    return finished_;
}

FilterValue OvtDriver::text(const std::string& column, const std::string& value) {
    return FilterValue{column, 452, value};
}

FilterValue OvtDriver::integer(const std::string& column, std::int32_t value) {
    std::string bytes(4, '\0');
    // The value goes in as its four bytes in the machine's own byte order.
    std::memcpy(bytes.data(), &value, 4);
    return FilterValue{column, 496, bytes};
}

FilterValue OvtDriver::raw(const std::string& column, int type, const std::string& bytes) {
    return FilterValue{column, type, bytes};
}

unsigned long OvtDriver::open(const std::string& table, const OpenOptions& options,
                              Outcome* outcome) {
    OpenArgs wanted;
    wanted.table = table;
    wanted.filters = options.filters;
    wanted.predicates = options.predicates;
    wanted.standing = options.standing;
    wanted.interval = options.interval;
    wanted.sampleType = options.sampleType;
    wanted.clientName = "driver";
    unsigned long id = 0;
    TableShape shape;
    Outcome o = Runtime::get().open(wanted, sink_, &id, &shape);
    if (outcome != nullptr) *outcome = o;
    if (!o.ok()) return 0;
    std::lock_guard<std::mutex> g(mutex_);
    // The shape stays after close, so that query and received can still decode the rows of an
    // ended request.
    shapes_[id] = shape;
    return id;
}

DriverRow OvtDriver::decode(unsigned long id, const std::string& bytes, bool pushed) {
    DriverRow row;
    row.bytes = bytes;
    row.pushed = pushed;
    std::lock_guard<std::mutex> g(mutex_);
    auto it = shapes_.find(id);
    // For an id without a stored shape the row keeps its raw bytes and has no columns.
    if (it != shapes_.end()) row.columns = decodeRow(bytes, it->second.columns);
    return row;
}

DriverResult OvtDriver::sample(unsigned long id) {
    std::size_t before;
    {
        std::lock_guard<std::mutex> g(sink_->mutex);
        // Marks where this sample's rows begin: with 3 rows already filed and 2 more delivered,
        // entries 3 and 4 are returned. Rows pushed meanwhile are included.
        before = sink_->delivered[id].size();
    }
    DriverResult result;
    int rows = 0;
    result.outcome = Runtime::get().sample(id, &rows);
    std::vector<std::pair<bool, std::string>> got;
    {
        std::lock_guard<std::mutex> g(sink_->mutex);
        auto& all = sink_->delivered[id];
        got.assign(all.begin() + static_cast<long>(before), all.end());
    }
    // Decoding takes mutex_, so it happens after the sink's lock is released; the two are not held
    // together.
    for (auto& [pushed, bytes] : got) result.rows.push_back(decode(id, bytes, pushed));
    return result;
}

Outcome OvtDriver::close(unsigned long id) {
    return Runtime::get().close(id);
}

DriverResult OvtDriver::query(const std::string& table, const std::vector<FilterValue>& filters,
                              const std::vector<PredicateValue>& predicates) {
    OpenOptions options;
    options.filters = filters;
    options.predicates = predicates;
    DriverResult result;
    unsigned long id = open(table, options, &result.outcome);
    if (id == 0) return result;
    int rows = 0;
    result.outcome = Runtime::get().sample(id, &rows);
    // Closing first means that rows delivered up to the end of the request are collected too. The
    // outcome reported stays that of the sample.
    close(id);
    result.rows = received(id);
    return result;
}

Outcome OvtDriver::command(const std::vector<std::string>& args, int* result) {
    bool stop = false;
    Outcome o = Runtime::get().command(args, result, &stop);
    // Runtime::command only reports that a stop is due; carrying it out is the caller's part.
    if (stop) Runtime::get().requestStop();
    return o;
}

Outcome OvtDriver::columns(const std::string& table, TableShape* shape) {
    return Runtime::get().columns(table, shape);
}

void OvtDriver::fireTimer() {
    Runtime::get().fireTimer();
}

std::vector<DriverRow> OvtDriver::received(unsigned long id) {
    std::vector<std::pair<bool, std::string>> got;
    {
        std::lock_guard<std::mutex> g(sink_->mutex);
        got = sink_->delivered[id];
    }
    std::vector<DriverRow> rows;
    for (auto& [pushed, bytes] : got) rows.push_back(decode(id, bytes, pushed));
    return rows;
}

bool OvtDriver::waitForRows(unsigned long id, std::size_t count) {
    std::unique_lock<std::mutex> l(sink_->mutex);
    // The count is tested before waiting, so rows that arrived before the call count as well.
    return sink_->cv.wait_for(l, std::chrono::seconds(30),
                              [&] { return sink_->delivered[id].size() >= count; });
}

}  // namespace ovt
