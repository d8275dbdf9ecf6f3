// The node-status table: its row on every sample, the heartbeat setting, the offline row
// of SetOffline and of the shutdown hook.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "OvtConfig.h"
#include "VOK1.h"
#include "WUN1.h"
#include "ZynTablesFixture.h"
#include "agent/ZynTestAgentHook.h"
#include "zyn_rnodests.h"

namespace {

using ovt::OvtDriver;

// Sets or clears an environment variable for the life of the object.
class EnvSetting {
  public:
    // A null value clears the variable. The old value is copied, since setenv may invalidate the
    // pointer from getenv; the name is kept as a pointer, so it must outlive the object, as the
    // literals used here do.
    EnvSetting(const char* name, const char* value) : name_(name) {
        if (const char* old = ::getenv(name)) {
            had_ = true;
            old_ = old;
        }
        if (value != nullptr)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~EnvSetting() {
        if (had_)
            ::setenv(name_, old_.c_str(), 1);
        else
            ::unsetenv(name_);
    }

  private:
    const char* name_;
    bool had_ = false;
    std::string old_;
};

// Holds the length of the last requested sleep; -1 means none since it was reset.
std::atomic<int> lastSleep{-1};
// Stands in for the real sleep and returns at once, so a test can check the requested wait without
// waiting.
void recordSleep(int seconds) {
    lastSleep = seconds;
}

bool traced(const ovtsvc::TraceCapture& capture, const std::string& text) {
    for (const std::string& t : capture.texts())
        if (t.find(text) != std::string::npos) return true;
    return false;
}

class NodeStatus : public TablesTest {
  protected:
    // Changes only the settings; each test calls start() itself, so it can adjust them or the
    // application first.
    void SetUp() override {
        TablesTest::SetUp();
        settings_ = OvtDriver::testSettings();
        settings_.hostName = "agent-host";
        settings_.nodeInfo = "Linux";
        settings_.nodeLocation = "rack 7";
        settings_.serverName.clear();
        // With a fixed clock, a stamp generated in the test equals the one in the row.
        ovt::setTimeStampClock([] { return 1767225600123LL; });
    }
    // The clock, command hook and sleep function are global to the process and would otherwise
    // carry over into later tests.
    void TearDown() override {
        TablesTest::TearDown();
        ovt::setTimeStampClock({});
        ovt::setCommandHook(nullptr);
        ovtsvc::setSleepFunction(nullptr);
    }
    unsigned long openStanding() {
        ovt::OpenOptions o;
        o.standing = true;
        // An interval far longer than a test keeps scheduled samples out, so the row counts depend
        // only on explicit calls to sample().
        o.interval = 3600;
        ovt::Outcome out;
        unsigned long id = driver_->open("RNODESTS", o, &out);
        EXPECT_NE(id, 0u) << out.message;
        return id;
    }
    // Takes one sample and returns its rows. Offline rows pushed meanwhile can be part of the
    // driver's result and are left out, so the size counts sampled rows only.
    std::vector<zyn_rnodests_data_t> sample(unsigned long id) {
        ovt::DriverResult r = driver_->sample(id);
        EXPECT_TRUE(r.outcome.ok()) << r.outcome.message;
        std::vector<ovt::DriverRow> rows;  // the sample's own rows, not offline pushes
        for (const ovt::DriverRow& d : r.rows)
            if (!d.pushed) rows.push_back(d);
        return rowsOf<zyn_rnodests_data_t>(rows);
    }
    // Looks at everything received since the request was opened, so counts add up over a test
    // instead of starting again with each call.
    std::vector<zyn_rnodests_data_t> pushed(unsigned long id) {
        std::vector<ovt::DriverRow> rows;
        for (const ovt::DriverRow& r : driver_->received(id))
            if (r.pushed) rows.push_back(r);
        return rowsOf<zyn_rnodests_data_t>(rows);
    }
    ovt::Settings settings_;
};

TEST_F(NodeStatus, EverySampleSendsTheRowWithTheNextNumber) {
    // Clears the variable, since a value from the caller's environment would change the expiry
    // mark expected below.
    EnvSetting heartbeat("GJOVT_HEARTBEAT", nullptr);
    start(settings_);
    unsigned long id = openStanding();
    // 16 characters and a terminating NUL; the row column holds just the 16.
    char stamp[17] = {};
    OVT_GenerateTimeStamp(stamp, 0);
    char system[33] = {};
    ASSERT_NE(WUN1_Info(0, system, sizeof system), 0);

    for (std::uint32_t n = 1; n <= 3; ++n) {
        std::vector<zyn_rnodests_data_t> rows = sample(id);
        ASSERT_EQ(rows.size(), 1u);
        const zyn_rnodests_data_t& r = rows[0];
        EXPECT_EQ(r.sampleno, n);
        // Fields are compared over their full width, including the fill. Here 10 characters and 22
        // NULs make up the 32 bytes, whereas the expiry mark is filled with blanks.
        EXPECT_EQ(FIELD(r, node), std::string("agent-host") + std::string(22, '\0'));
        EXPECT_EQ(FIELD(r, nodetype), std::string("V\0\0\0", 4));
        EXPECT_EQ(FIELD(r, online), std::string("  \0\0", 4));
        EXPECT_EQ(FIELD(r, y7online), std::string("Y\0\0\0", 4));
        EXPECT_EQ(FIELD(r, product), std::string("PX\0\0", 4));
        EXPECT_EQ(FIELD(r, version), std::string("07.01.00\0\0\0\0", 12));
        EXPECT_EQ(FIELD(r, expirytime), "9               ");
        // The first affinity the application gives the framework, and NULs after it.
        std::string affinity = FIELD(r, affinities);
        EXPECT_EQ(affinity.substr(0, affinity.find('\0')),
                  std::string(RemoteManagerProductAffinity()));
        EXPECT_TRUE(allZero(r.affinities + affinity.find('\0'), 48 - affinity.find('\0')));
        EXPECT_EQ(FIELD(r, timestamp), std::string(stamp, 16));
        // Builds a 20-byte value and turns its 15 trailing blanks into NULs, which is how this
        // column is filled.
        EXPECT_EQ(FIELD(r, hostinfo), padded("Linux", 20).replace(5, 15, 15, '\0'));
        EXPECT_EQ(FIELD(r, hostloc), padded("rack 7", 20).replace(6, 14, 14, '\0'));
        EXPECT_EQ(std::string(r.sysname), std::string(system));
    }
    // A new table request starts again at 1.
    unsigned long second = openStanding();
    std::vector<zyn_rnodests_data_t> rows = sample(second);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].sampleno, 1u);
}

// The node name may fill all 32 bytes and then has no terminator. The other shortened columns keep
// their last byte for a NUL: ABCDE becomes ABC in 4 bytes, and the version keeps 11 of its 16
// characters.
TEST_F(NodeStatus, ValuesLongerThanTheirColumnsAreCutWithinThem) {
    settings_.hostName = std::string(40, 'h');
    settings_.nodeInfo = std::string(30, 'i');
    settings_.nodeLocation = std::string(25, 'l');
    app_->productCode = "ABCDE";
    app_->version = "0123456789ABCDEF";
    start(settings_);
    std::vector<zyn_rnodests_data_t> rows = sample(openStanding());
    ASSERT_EQ(rows.size(), 1u);
    const zyn_rnodests_data_t& r = rows[0];
    EXPECT_EQ(FIELD(r, node), std::string(32, 'h'));
    EXPECT_EQ(FIELD(r, product), std::string("ABC\0", 4));
    EXPECT_EQ(FIELD(r, version), std::string("0123456789A\0", 12));
    EXPECT_EQ(FIELD(r, hostinfo), std::string(19, 'i') + '\0');
    EXPECT_EQ(FIELD(r, hostloc), std::string(19, 'l') + '\0');
    EXPECT_EQ(FIELD(r, expirytime), "9               ");  // the next column is untouched
}

// The value is read as minutes and its leading digits count, so 12min gives 12 and an interval of
// 720 seconds. Large values are capped at 1440 minutes, one day. Zero, negative, non-numeric and
// unset values fall back to the mark 9 and 60 seconds.
TEST_F(NodeStatus, HeartbeatSetsTheExpiryMarkAndTheInterval) {
    start(settings_);
    struct Case {
        const char* value;
        std::string expiry;
        int interval;
    };
    const std::string fallback = "9               ";
    const Case cases[] = {
        {"5", std::string("*INT: 5", 7) + std::string(9, '\0'), 300},
        {"12min", std::string("*INT: 12", 8) + std::string(8, '\0'), 720},
        {"99999999999", std::string("*INT: 1440", 10) + std::string(6, '\0'), 1440 * 60},
        {"0", fallback, 60},
        {"-3", fallback, 60},
        {"abc", fallback, 60},
        {nullptr, fallback, 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value != nullptr ? c.value : "(unset)");
        // Must precede the agent, whose interval is checked straight after construction, before
        // any sample.
        EnvSetting heartbeat("GJOVT_HEARTBEAT", c.value);
        zyn_rnodests_agent agent(nullptr, nullptr, nullptr, app_.get());
        EXPECT_EQ(agent.Interval(), c.interval);
        agent.TakeSample();
        ASSERT_EQ(agent.NumDataItems(), 1);
        EXPECT_EQ(std::string(agent._get_value_expirytime(0), 16), c.expiry);
        // The column after the expiry mark must still start with its own first character; a mark
        // written too long would overwrite it.
        EXPECT_EQ(std::string(agent._get_value_affinities(0), 1), "0");  // next column intact
    }
}

// The connect message takes the configured server name, then the cell name from the environment,
// then Unknown. The disconnect message goes by the cell name alone, so in the first case the two
// name different servers.
TEST_F(NodeStatus, ConnectAndDisconnectMessagesNameTheServer) {
    struct Case {
        const char* server;
        const char* cell;
        const char* connected;
        const char* disconnected;
    };
    const Case cases[] = {
        {"mgmt1", "cellA", "Server mgmt1.", "Disconnected from Server cellA."},
        {"", "cellA", "Server cellA.", "Disconnected from Server cellA."},
        {"", nullptr, "Server Unknown.", "Disconnected from Server Unknown."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.connected);
        settings_.serverName = c.server;
        EnvSetting cell("GJOVT_CELL_NAME", c.cell);
        start(settings_);
        ovtsvc::TraceCapture capture;
        unsigned long first = openStanding();
        unsigned long second = openStanding();
        EXPECT_TRUE(
            traced(capture, std::string("Agent Successfully Reconnected to ") + c.connected));
        // The disconnect message is looked for only after both requests are closed, so the test
        // leaves open which close writes it.
        driver_->close(first);
        driver_->close(second);
        EXPECT_TRUE(traced(capture, std::string("Agent ") + c.disconnected));
        driver_->stop();
        // Each case needs a fresh driver, because the server name is handed over in start().
        driver_.reset();
    }
}

TEST_F(NodeStatus, SetOfflineSendsTheOfflineRowToEveryOpenRequest) {
    start(settings_);
    unsigned long a = openStanding();
    unsigned long b = openStanding();
    ASSERT_EQ(sample(a).size(), 1u);
    EXPECT_EQ(zyn_rnodests_agent::SetOffline(), 0);
    EXPECT_EQ(zyn_rnodests_agent::SetOffline(), 0);
    for (unsigned long id : {a, b}) {
        std::vector<zyn_rnodests_data_t> rows = pushed(id);
        // Two calls push two rows to each request, although the node was already offline at the
        // second.
        ASSERT_EQ(rows.size(), 2u) << id;
        for (const zyn_rnodests_data_t& r : rows) EXPECT_EQ(r.y7online[0], 'N');
    }
    // The row keeps "N" for later samples of the same request.
    std::vector<zyn_rnodests_data_t> later = sample(a);
    ASSERT_EQ(later.size(), 1u);
    EXPECT_EQ(later[0].y7online[0], 'N');
    // The offline rows did not use up numbers: the one sample before them was 1, and this one is
    // 2.
    EXPECT_EQ(later[0].sampleno, 2u);

    // Without an open request nothing is sent.
    driver_->close(a);
    driver_->close(b);
    // Having nobody to tell is not an error; the result is still 0.
    EXPECT_EQ(zyn_rnodests_agent::SetOffline(), 0);
}

TEST_F(NodeStatus, OfflineRowsAndSamplesOfOneRequestDoNotMix) {
    start(settings_);
    unsigned long id = openStanding();
    std::thread offline([] {
        for (int i = 0; i < 20; ++i) zyn_rnodests_agent::SetOffline();
    });
    // The results are ignored on purpose, because a sampled row can leave with a push and then be
    // missing from sample()'s return value. The full history is checked after the join.
    for (int i = 0; i < 100; ++i) sample(id);
    offline.join();
    // A push takes every row not yet sent and a sample's end takes what was inserted until
    // then, so a row may leave with either; each row still leaves once, whole, in order.
    std::vector<ovt::DriverRow> all = driver_->received(id);
    std::vector<zyn_rnodests_data_t> rows = rowsOf<zyn_rnodests_data_t>(all);
    // 100 samples and 20 offline pushes make 120 rows if none is lost or sent twice.
    ASSERT_EQ(rows.size(), 120u);
    std::uint32_t next = 1;
    bool offlineSeen = false;
    for (const zyn_rnodests_data_t& r : rows) {
        // A sampled row carries the next number, while an offline row repeats the current one.
        // With next at 3, an offline row numbered 2 passes and a sampled 3 moves next to 4; a late
        // row numbered 1 fails, as 1 + 1 is not 3.
        if (r.sampleno == next) ++next;
        EXPECT_EQ(r.sampleno + 1, next) << "rows out of order";
        if (r.y7online[0] == 'N') offlineSeen = true;
        // Once one row says N, all rows after it must say N too: a sample must not put the node
        // online again.
        EXPECT_EQ(r.y7online[0], offlineSeen ? 'N' : 'Y');
    }
    EXPECT_EQ(next, 101u);
}

TEST_F(NodeStatus, ShutdownHookWaitsThenSendsTheOfflineRow) {
    start(settings_);
    // Without the replacement the shutdown hook would really wait its 4 seconds.
    ovtsvc::setSleepFunction(&recordSleep);
    ovt::setCommandHook(&ovt_sendCommand);
    unsigned long id = openStanding();
    ASSERT_EQ(sample(id).size(), 1u);
    ovtsvc::TraceCapture capture;

    // Commands other than SHUTDOWN, and a call without arguments, do nothing.
    lastSleep = -1;
    int result = -1;
    // The position of the word matters: SHUTDOWN followed by another word is ignored, while
    // SHUTDOWN as the last word acts. An ignored command still returns 0, so the untouched sleep
    // value and the missing push are the evidence.
    EXPECT_TRUE(driver_->command({"SHUTDOWN", "LATER"}, &result).ok());
    EXPECT_EQ(result, 0);
    EXPECT_EQ(ovt_sendCommand(0, nullptr), 0);
    EXPECT_EQ(lastSleep.load(), -1);
    EXPECT_TRUE(pushed(id).empty());

    EXPECT_TRUE(driver_->command({"now", "SHUTDOWN"}, &result).ok());
    EXPECT_EQ(result, 0);
    // Waits for the framework to end before looking at the sleep value, the pushed row and the
    // trace, which the shutdown produces.
    EXPECT_EQ(driver_->waitForEnd(), 0);
    EXPECT_EQ(lastSleep.load(), 4);
    std::vector<zyn_rnodests_data_t> off = pushed(id);
    ASSERT_EQ(off.size(), 1u);
    EXPECT_EQ(off[0].y7online[0], 'N');
    EXPECT_TRUE(traced(capture, "TPXAgent is shutting down"));
    EXPECT_TRUE(traced(capture, "Agent Disconnected from Server"));
}

}  // namespace
