// In-process driver of the remote-agent framework for tests: runs drumain (or the agent's
// own main function, e.g. the application's Process) on a thread of its own with settings
// of the test's choosing (no socket by default), and offers a client's operations: open,
// sample and close table requests with filter records and predicates, one-shot queries,
// column descriptions, the command hook and the timer of standing requests. Rows come
// back as raw bytes together with their columns decoded from the table's own column
// descriptions.
//
// One driver at a time per process (the framework is process-wide); it installs its settings
// for its lifetime and puts the previous ones back when it goes. Its operations may be
// called from any thread while the framework serves.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "OvtRowCodec.h"
#include "OvtRuntime.h"
#include "OvtSettings.h"

namespace ovt {

struct DriverRow {
    std::string bytes;
    std::vector<ColumnValue> columns;
    bool pushed = false;  // sent by Dispatch rather than at the end of a sample

    // The text of a column ("" when there is none) and the number of a column (0).
    std::string text(const std::string& column) const;
    long long number(const std::string& column) const;
};

struct DriverResult {
    Outcome outcome;
    std::vector<DriverRow> rows;
};

struct OpenOptions {
    std::vector<FilterValue> filters;
    std::vector<PredicateValue> predicates;
    bool standing = false;
    int interval = 60;
    int sampleType = 0;
};

class OvtDriver {
  public:
    // Settings without a socket, two sample threads and the environment's other values.
    static Settings testSettings();

    explicit OvtDriver(Settings settings = testSettings());
    ~OvtDriver();
    OvtDriver(const OvtDriver&) = delete;
    OvtDriver& operator=(const OvtDriver&) = delete;

    // Starts the main function (default: drumain with no arguments) on the driver's thread
    // and returns once the framework serves; false when it ended before serving.
    bool start(std::function<int()> mainFunction = {});
    // Asks the framework to stop (OVT_Shutdown) and waits for the main function's result.
    int stop();
    // Waits until the main function has returned (after a stop from elsewhere).
    int waitForEnd();
    bool finished() const;

    // Filter records of the three kinds.
    static FilterValue text(const std::string& column, const std::string& value);
    static FilterValue integer(const std::string& column, std::int32_t value);
    static FilterValue raw(const std::string& column, int type, const std::string& bytes);

    // Opens a table request; its id, or 0 with *outcome telling why not.
    unsigned long open(const std::string& table, const OpenOptions& options = {},
                       Outcome* outcome = nullptr);
    // One sample; the rows delivered for the request while it ran.
    DriverResult sample(unsigned long id);
    Outcome close(unsigned long id);
    // Open, one sample, close: every row delivered for the request meanwhile.
    DriverResult query(const std::string& table, const std::vector<FilterValue>& filters,
                       const std::vector<PredicateValue>& predicates = {});
    // Calls the command hook; stops the framework after "SHUTDOWN" as the socket does.
    Outcome command(const std::vector<std::string>& args, int* result = nullptr);
    Outcome columns(const std::string& table, TableShape* shape);
    // Makes every standing request due now.
    void fireTimer();

    // Every row delivered for the request so far, also outside samples.
    std::vector<DriverRow> received(unsigned long id);
    // Blocks until the request has received at least count rows (true), or 30 seconds
    // passed (false).
    bool waitForRows(unsigned long id, std::size_t count);

  private:
    class Sink;
    DriverRow decode(unsigned long id, const std::string& bytes, bool pushed);

    std::shared_ptr<Sink> sink_;
    std::thread thread_;
    std::function<int()> main_;
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    bool finished_ = false;
    int result_ = 0;
    std::map<unsigned long, TableShape> shapes_;
    Settings previous_;
};

}  // namespace ovt
