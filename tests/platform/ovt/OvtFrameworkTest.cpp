// The framework stand-in driven in-process: filter records, predicates, the row store,
// handles, Dispatch outside a sample, standing requests, shutdown paths and refusals.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

#include "DummyTables.h"
#include "OvtDriver.h"
#include "WUN1.h"
#include "ovt.h"

namespace {

using ovt::OvtDriver;

// Total of the seconds the framework asked to sleep; atomic because the request may come from
// another thread than the one that checks it.
std::atomic<int> sleptSeconds{0};
// Replaces the real sleep, so shutdown delays are counted without making the tests wait.
void recordSleep(int seconds) {
    sleptSeconds += seconds;
}

// Gives each test fresh counters, the dummy tables and a recorded sleep, and checks afterwards
// that no instance or manager is left. The framework itself starts only when the test calls start,
// which lets a test choose its settings first.
class Framework : public ::testing::Test {
  protected:
    void SetUp() override {
        dummy::resetCounters();
        ovt::resetConfig();
        sleptSeconds = 0;
        OVT_RegisterAgentLoader(&dummy::loader);
        ovt::setCommandHook(&dummy::hook);
        ovtsvc::setSleepFunction(&recordSleep);
    }
    // The driver is stopped and destroyed before the hook and the sleep function are taken away,
    // so that its shutdown still runs with them. The counts of living objects come last, when the
    // framework has released what it held. For tests that already shut the framework down, stop
    // must still return 0.
    void TearDown() override {
        if (driver_) {
            EXPECT_EQ(driver_->stop(), 0);
        }
        driver_.reset();
        ovt::setCommandHook(nullptr);
        ovtsvc::setSleepFunction(nullptr);
        ovt::Settings::install(ovt::Settings::fromEnvironment());
        EXPECT_EQ(dummy::counters().instancesAlive.load(), 0);
        EXPECT_EQ(dummy::counters().managersAlive.load(), 0);
    }
    void start(ovt::Settings settings = OvtDriver::testSettings()) {
        driver_ = std::make_unique<OvtDriver>(settings);
        ASSERT_TRUE(driver_->start());
    }
    std::unique_ptr<OvtDriver> driver_;
};

TEST_F(Framework, FilterRecordsReachTheTableInOrderAndUnchanged) {
    start();
    // 30 characters, the word start followed by 25 times n, against a note column of 20.
    std::string longNote(30, 'n');
    longNote.replace(0, 5, "start");
    // NAME comes twice to show which one wins, NOTE is longer than its column, NUMBER comes once
    // with a type the table skips and once as an integer, and ACTION begins with NUL. The explicit
    // length 2 keeps the x behind that NUL in the string.
    ovt::DriverResult r = driver_->query(
        "DUMMY",
        {OvtDriver::text("NAME", "first"), OvtDriver::text("NAME", "second"),
         OvtDriver::text("NOTE", longNote), OvtDriver::raw("NUMBER", 500, "skipped"),
         OvtDriver::integer("NUMBER", -7), OvtDriver::text("ACTION", std::string("\0x", 2))});
    ASSERT_TRUE(r.outcome.ok()) << r.outcome.message;

    std::vector<dummy::SeenFilter> seen = dummy::lastFilters();
    // All six records arrive, the repeated and the skipped one included: choosing among them is
    // left to the table, not done on the way.
    ASSERT_EQ(seen.size(), 6u);
    EXPECT_EQ(seen[2].column, "NOTE");
    // The record keeps the full 30 bytes; the cut to 20 shows only in the row further down.
    EXPECT_EQ(seen[2].length, 30);
    EXPECT_EQ(seen[2].value, longNote);
    EXPECT_EQ(seen[3].type, 500);
    EXPECT_EQ(seen[4].type, WAP1_TYPE_INT);
    EXPECT_EQ(seen[4].length, 4);

    std::map<std::string, std::string> values = dummy::lastValues();
    EXPECT_EQ(values["NAME"], "second");  // the last of a repeated column
    EXPECT_EQ(values["NUMBER"], "-7");    // type 500 skipped
    EXPECT_EQ(values["ACTION"], "");      // a value that starts with NUL is empty

    ASSERT_EQ(r.rows.size(), 1u);
    EXPECT_EQ(r.rows[0].bytes.size(), sizeof(dummy::Row));
    EXPECT_EQ(r.rows[0].text("name"), "second");
    EXPECT_EQ(r.rows[0].text("note"), longNote.substr(0, 20));  // cut at the column
    EXPECT_EQ(r.rows[0].number("number"), -7);
    // A row that answers a query is not marked as pushed; that mark belongs to rows sent by
    // Dispatch outside a sample.
    EXPECT_FALSE(r.rows[0].pushed);
}

TEST_F(Framework, FiltersStartAgainOnEverySampleOfAStandingRequest) {
    start();
    ovt::OpenOptions o;
    o.standing = true;
    o.filters = {OvtDriver::text("NAME", "again")};
    unsigned long id = driver_->open("DUMMY", o);
    ASSERT_NE(id, 0u);
    // The name must come back in both samples while sampleno moves from 1 to 2. If reading the
    // filters did not begin anew, the second sample would find none left and lose the name.
    for (std::uint32_t n = 1; n <= 2; ++n) {
        ovt::DriverResult r = driver_->sample(id);
        ASSERT_EQ(r.rows.size(), 1u);
        EXPECT_EQ(r.rows[0].text("name"), "again");
        EXPECT_EQ(r.rows[0].number("sampleno"), n);
    }
    EXPECT_TRUE(driver_->close(id).ok());
    // The id is gone after the first close, so closing again is reported and does no harm to the
    // driver.
    EXPECT_EQ(driver_->close(id).status, ovt::Status::UnknownRequest);
}

TEST_F(Framework, PredicatesSelectTheRowsOfTheAnswer) {
    start();
    struct Case {
        std::vector<ovt::PredicateValue> predicates;
        std::vector<long long> counts;
    };
    // The query makes four rows with counts 0 to 3, and several predicates must hold together: at
    // least 1 and at most 2 leaves 1 and 2. Trailing blanks in a text value make no difference. A
    // value that is no number, or a column the table lacks, selects no row.
    const Case cases[] = {
        {{}, {0, 1, 2, 3}},
        {{{"COUNT", IntfOper_GT, "1"}}, {2, 3}},
        {{{"COUNT", IntfOper_GE, "1"}, {"COUNT", IntfOper_LE, "2"}}, {1, 2}},
        {{{"NAME", IntfOper_EQ, "abc"}}, {0, 1, 2, 3}},
        {{{"NAME", IntfOper_EQ, "abc   "}}, {0, 1, 2, 3}},
        {{{"NAME", IntfOper_LT, "abd"}}, {0, 1, 2, 3}},
        {{{"NAME", IntfOper_NE, "abc"}}, {}},
        {{{"SAMPLENO", IntfOper_GE, "1"}}, {0, 1, 2, 3}},
        {{{"COUNT", IntfOper_EQ, "1x"}}, {}},  // not a number
        {{{"NOSUCH", IntfOper_EQ, "1"}}, {}},  // not a column of the table
    };
    for (const Case& c : cases) {
        ovt::DriverResult r = driver_->query(
            "DUMMY", {OvtDriver::text("NAME", "abc"), OvtDriver::integer("ROWS", 4)}, c.predicates);
        // The outcome stays ok even where no row is selected; an empty answer is not an error.
        ASSERT_TRUE(r.outcome.ok()) << r.outcome.message;
        std::vector<long long> counts;
        for (const ovt::DriverRow& row : r.rows) counts.push_back(row.number("count"));
        EXPECT_EQ(counts, c.counts) << "predicates: " << c.predicates.size() << " first "
                                    << (c.predicates.empty() ? "" : c.predicates[0].column);
    }
}

// The smallest gjovt that can be created: null arguments and an empty TakeSample. It lets the
// comparisons and the row store be tested without a running framework.
class Bare : public gjovt {
  public:
    Bare() : gjovt(nullptr, nullptr, nullptr) {}
    void TakeSample() override {}
};

TEST(Comparison, TextIsBlankPaddedAndNumbersMustBeWhole) {
    Bare g;
    // Five characters wide with two trailing blanks, matching the length 5 passed to IsException.
    char column[] = "abc  ";
    struct TextCase {
        _IntfOper op;
        const char* value;
        int expected;
    };
    // The column is the left operand and the shorter side counts as filled with blanks. Against
    // the value abc, two blanks, x, the column is blank in the sixth place; a blank sorts before
    // x, so equality fails and less-than holds.
    const TextCase text[] = {
        {IntfOper_EQ, "abc", 1},    {IntfOper_EQ, "abc  ", 1}, {IntfOper_EQ, "abc  x", 0},
        {IntfOper_LT, "abc  x", 1}, {IntfOper_GT, "abb", 1},   {IntfOper_NE, "abd", 1},
        {IntfOper_LE, "abc", 1},    {IntfOper_GE, "abd", 0},
    };
    for (const TextCase& c : text) {
        std::string v = c.value;
        EXPECT_EQ(g.IsException(c.op, column, v.data(), 5), c.expected) << c.op << " " << c.value;
    }
    std::string three = "3", minus = "-1", junk = "12x", blanks = " 7 ";
    // Numbers are compared by value with the column on the left: -5 is less than 3, so the result
    // is 1.
    EXPECT_EQ(g.IsException(IntfOper_LT, -5L, three.data()), 1);
    // 4000000000 is beyond a signed 32-bit integer, and -1 turned into an unsigned number would
    // become the largest one. Both calls must give 1, which needs the sign of the text and the
    // full size of the column to be kept.
    EXPECT_EQ(g.IsException(IntfOper_GT, 4000000000UL, minus.data()), 1);
    EXPECT_EQ(g.IsException(IntfOper_GT, 4000000000U, minus.data()), 1);
    // Blanks around the digits are accepted, unlike the letter after them in 12x.
    EXPECT_EQ(g.IsException(IntfOper_EQ, 7, blanks.data()), 1);
    // Text that is not a whole number satisfies no operator tried here, not even NE, although 12
    // and 12x do differ as texts.
    for (_IntfOper op : {IntfOper_EQ, IntfOper_NE, IntfOper_LT, IntfOper_GT}) {
        EXPECT_EQ(g.IsException(op, 12L, junk.data()), 0);
    }
}

TEST(RowStore, RowsStayWhereTheyAreAndTheStoreIsBounded) {
    Bare g;
    g.SetRowSize(8);
    // Storage grows by two rows at a time, so five rows take three steps and leave room for 6.
    g.SetAllocationDefault(2);
    char row[8] = {'r', 'o', 'w', '0', 0, 0, 0, 0};
    ASSERT_EQ(g.InsertRow(row), 0);
    // Kept to compare after the store has grown: callers may hold a row's address, so growth must
    // not move rows already stored.
    char* first = g.Data(0);
    for (int i = 1; i < 5; ++i) {
        row[3] = static_cast<char>('0' + i);
        ASSERT_EQ(g.InsertRow(row), 0);
    }
    EXPECT_EQ(g.Data(0), first);
    EXPECT_EQ(std::string(g.Data(0), 4), "row0");
    EXPECT_EQ(std::string(g.Data(4), 4), "row4");
    EXPECT_EQ(g.NumDataItems(), 5);
    EXPECT_EQ(g.NumRowsAllocated(), 6);
    // With 6 rows allocated the valid indexes end at 5; 6 and -1 both give null.
    EXPECT_EQ(g.Data(6), nullptr);
    EXPECT_EQ(g.Data(-1), nullptr);
    g.ClearCount();
    EXPECT_EQ(g.NumDataItems(), 0);
    EXPECT_NE(g.InsertRow(nullptr), 0);
}

TEST_F(Framework, InsertRowFailsOnceTheRequestHoldsTheMostRows) {
    ovt::Settings s = OvtDriver::testSettings();
    // The table tries to add five rows and the limit is three. The first three are still sent and
    // the query succeeds; the table learns of the limit from the nonzero result of its insert.
    s.maxRows = 3;
    start(s);
    ovt::DriverResult r =
        driver_->query("DUMMY", {OvtDriver::text("NAME", "many"), OvtDriver::integer("ROWS", 5)});
    ASSERT_TRUE(r.outcome.ok());
    EXPECT_EQ(r.rows.size(), 3u);
    EXPECT_NE(dummy::counters().lastAddDataResult.load(), 0);
}

TEST_F(Framework, AnInstanceInUseIsDestroyedOnlyAfterItsLastDrop) {
    start();
    ovt::OpenOptions o;
    o.standing = true;
    unsigned long id = driver_->open("NODE", o);
    ASSERT_NE(id, 0u);
    unsigned long h = dummy::nodeHandle();
    ASSERT_NE(h, 0u);
    // A successful UseHandle counts as one use and must be matched by a Drop. While this one is
    // held, the instance has to survive the close below.
    gjovt* held = gjovt::UseHandle(h);
    ASSERT_NE(held, nullptr);

    // Closing runs on its own thread because it blocks until held is dropped; on this thread it
    // would wait for itself.
    std::thread closer([&] { EXPECT_TRUE(driver_->close(id).ok()); });
    // Once the handle is retired the closer waits for our use.
    for (;;) {
        gjovt* again = gjovt::UseHandle(h);
        if (again == nullptr) break;
        // Gives back the extra use taken by the probe; without it the closer would go on waiting
        // after held is dropped.
        again->Drop();
        std::this_thread::yield();
    }
    // The handle can no longer be used, yet the instance still lives, because held has not been
    // dropped.
    EXPECT_EQ(dummy::counters().instancesAlive.load(), 1);
    held->Drop();
    closer.join();
    EXPECT_EQ(dummy::counters().instancesAlive.load(), 0);
    EXPECT_EQ(gjovt::UseHandle(h), nullptr);
    EXPECT_EQ(dummy::setOffline(), 0);  // no live instance: nothing sent
}

TEST_F(Framework, ShutdownCommandDispatchesTheOfflineRowAndStopsTheFramework) {
    start();
    ovt::OpenOptions o;
    o.standing = true;
    unsigned long id = driver_->open("NODE", o);
    ASSERT_NE(id, 0u);
    // One ordinary sample first, so that the row pushed during shutdown is the second one
    // received.
    ASSERT_EQ(driver_->sample(id).rows.size(), 1u);

    int result = -1;
    ovt::Outcome c = driver_->command({"tpxrca", "SHUTDOWN"}, &result);
    ASSERT_TRUE(c.ok()) << c.message;
    EXPECT_EQ(result, 0);
    // The four seconds are those passed to recordSleep; no time really passes.
    EXPECT_EQ(sleptSeconds.load(), 4);
    EXPECT_EQ(dummy::counters().offlineResult.load(), 0);
    // The row with state N can be read as soon as the command returns, before waiting for the end:
    // it was sent on the way down.
    std::vector<ovt::DriverRow> rows = driver_->received(id);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_TRUE(rows[1].pushed);
    EXPECT_EQ(rows[1].text("state"), "N");
    EXPECT_EQ((std::vector<std::string>{"tpxrca", "SHUTDOWN"}), dummy::lastHookArgs());

    // Waits for the main loop to finish, so that the counts below are final.
    EXPECT_EQ(driver_->waitForEnd(), 0);
    EXPECT_EQ(dummy::counters().loaderCalls.load(), 1);
    EXPECT_EQ(dummy::counters().managerShutdowns.load(), 2);
    EXPECT_EQ(dummy::counters().instancesAlive.load(), 0);
    EXPECT_EQ(dummy::counters().managersAlive.load(), 0);
}

TEST_F(Framework, OtherCommandsOnlyReachTheHook) {
    start();
    int result = -1;
    // Neither the first word nor the lower-case shutdown matches the command of the test above.
    // The hook gets the words unchanged, nothing sleeps and the framework goes on serving.
    ASSERT_TRUE(driver_->command({"hello", "shutdown"}, &result).ok());
    EXPECT_EQ(result, 0);
    EXPECT_EQ(sleptSeconds.load(), 0);
    EXPECT_EQ((std::vector<std::string>{"hello", "shutdown"}), dummy::lastHookArgs());
    EXPECT_TRUE(ovt::Runtime::get().serving());
    // A command without words is refused, as there is nothing to hand to the hook.
    EXPECT_EQ(driver_->command({}).status, ovt::Status::BadRequest);
}

TEST_F(Framework, StandingRequestsAreSampledByTheTimer) {
    start();
    ovt::OpenOptions o;
    o.standing = true;
    unsigned long id = driver_->open("NODE", o);
    ASSERT_NE(id, 0u);
    for (std::size_t n = 1; n <= 2; ++n) {
        driver_->fireTimer();
        // The sample is not finished when fireTimer returns, so the test waits for n rows in all.
        // Waiting before the next firing also keeps the two samples apart.
        ASSERT_TRUE(driver_->waitForRows(id, n));
    }
    std::vector<ovt::DriverRow> rows = driver_->received(id);
    EXPECT_EQ(rows[0].number("sampleno"), 1);
    EXPECT_EQ(rows[1].number("sampleno"), 2);
    EXPECT_EQ(rows[1].text("state"), "Y");
}

TEST_F(Framework, ShutdownFromInsideASampleEndsEveryRequestAndDrumainReturns) {
    start();
    ovt::OpenOptions o;
    o.standing = true;
    // A second request that is open while the other one asks for shutdown, so that there is more
    // to end than the request being sampled.
    ASSERT_NE(driver_->open("NODE", o), 0u);
    ovt::DriverResult r = driver_->query(
        "DUMMY", {OvtDriver::text("NAME", "x"), OvtDriver::text("ACTION", "SHUTDOWN")});
    EXPECT_TRUE(r.outcome.ok());
    EXPECT_EQ(r.rows.size(), 1u);  // the sample that asked to stop still answers
    // The stop was asked for from within a sample, so the main loop must let that sample finish
    // and then end; a loop that waited for itself would hang here.
    EXPECT_EQ(driver_->waitForEnd(), 0);
    EXPECT_EQ(dummy::counters().instancesAlive.load(), 0);
    EXPECT_EQ(dummy::counters().managerShutdowns.load(), 2);
    EXPECT_EQ(dummy::counters().loaderCalls.load(), 1);
    ovt::Outcome after;
    // After the end an open gives id 0 and NotRunning, and no manager can be fetched. The loader
    // count of 1 above shows that the shutdown did not lead to a new start.
    EXPECT_EQ(driver_->open("DUMMY", {}, &after), 0u);
    EXPECT_EQ(after.status, ovt::Status::NotRunning);
    EXPECT_EQ(RemoteManager::GetManager(), nullptr);
}

TEST_F(Framework, MalformedRequestsAreRefusedAndCreateNothing) {
    start();
    struct Case {
        const char* what;
        std::string table;
        ovt::OpenOptions options;
        ovt::Status status;
    };
    // Builds the options of a case from filters and predicates, so that each case shows just the
    // part that is wrong.
    auto with = [](std::vector<ovt::FilterValue> f, std::vector<ovt::PredicateValue> p = {}) {
        ovt::OpenOptions o;
        o.filters = std::move(f);
        o.predicates = std::move(p);
        return o;
    };
    // 65 copies of a filter that is valid by itself, so only their number can be the reason for
    // the refusal.
    std::vector<ovt::FilterValue> tooMany(65, OvtDriver::text("NAME", "x"));
    // Each case has one defect. The value of 32768 bytes is one byte longer than the 32767
    // accepted at the end of the test. The integer has three bytes where four are needed, and the
    // text with NUL gets an explicit length because it would otherwise end after the a.
    const Case cases[] = {
        {"unknown table", "NOSUCH", {}, ovt::Status::UnknownTable},
        {"lower-case column", "DUMMY", with({OvtDriver::text("name", "x")}),
         ovt::Status::BadRequest},
        {"empty column", "DUMMY", with({OvtDriver::text("", "x")}), ovt::Status::BadRequest},
        {"value too long", "DUMMY", with({OvtDriver::text("NAME", std::string(32768, 'x'))}),
         ovt::Status::BadRequest},
        {"short integer", "DUMMY", with({OvtDriver::raw("NUMBER", 496, "abc")}),
         ovt::Status::BadRequest},
        {"too many filters", "DUMMY", with(tooMany), ovt::Status::BadRequest},
        {"bad operator", "DUMMY", with({}, {{"NAME", static_cast<_IntfOper>(9), "x"}}),
         ovt::Status::BadRequest},
        {"NUL in a predicate", "DUMMY", with({}, {{"NAME", IntfOper_EQ, std::string("a\0b", 3)}}),
         ovt::Status::BadRequest},
    };
    for (const Case& c : cases) {
        ovt::Outcome o;
        EXPECT_EQ(driver_->open(c.table, c.options, &o), 0u) << c.what;
        EXPECT_EQ(o.status, c.status) << c.what;
        EXPECT_FALSE(o.message.empty()) << c.what;
    }
    // The requests are checked before the table is asked for an instance, so the refusals leave
    // nothing to clean up.
    EXPECT_EQ(dummy::counters().instancesMade.load(), 0);
    // The longest value the framework takes still works.
    ovt::DriverResult r =
        driver_->query("DUMMY", {OvtDriver::text("NOTE", std::string(32767, 'y'))});
    EXPECT_TRUE(r.outcome.ok());
    EXPECT_EQ(dummy::lastFilters().at(0).length, 32767);
}

TEST_F(Framework, ColumnsComeFromTheTablesOwnDescriptions) {
    start();
    ovt::TableShape shape;
    ASSERT_TRUE(driver_->columns("dummy", &shape).ok());  // table names ignore case
    // The answer carries the table's own spelling, not the one asked for.
    EXPECT_EQ(shape.table, "DUMMY");
    EXPECT_EQ(shape.rowSize, 76);
    ASSERT_EQ(shape.columns.size(), 10u);
    EXPECT_EQ(shape.columns[3].name, "note");
    // The note column takes bytes 24 to 43 of the 76-byte row; its length of 20 is where the
    // filter test sees the long note cut.
    EXPECT_EQ(shape.columns[3].offset, 24);
    EXPECT_EQ(shape.columns[3].length, 20);
    EXPECT_EQ(shape.columns[2].type, OVT_COLTYPE_UINT32);
    EXPECT_EQ(dummy::counters().instancesAlive.load(), 0);  // the probe instance is gone
    EXPECT_EQ(driver_->columns("NOSUCH", &shape).status, ovt::Status::UnknownTable);
}

// A manager that can be registered but creates no instance, for the path where opening a request
// fails in the table itself.
class LocalManager : public TableManager {
  public:
    using TableManager::TableManager;
    gjovt* CreateCtira(RequestDetail*, ContextInfo*) override { return nullptr; }
};

TEST_F(Framework, RemoteManagerFindsTheRegisteredManagers) {
    start();
    // The driver already runs the main loop, so a second call returns 1 at once instead of
    // starting another.
    EXPECT_EQ(drumain(0, nullptr), 1);  // one main loop at a time
    RemoteManager* rm = RemoteManager::GetManager();
    ASSERT_NE(rm, nullptr);
    // The first name is part of the key and its case counts: DUMMY is found under tst but not
    // under TST, while NODE is found under TST.
    TableManager* m = rm->FindTableManager("tst", "DUMMY");
    ASSERT_NE(m, nullptr);
    EXPECT_STREQ(m->TableName(), "DUMMY");
    EXPECT_EQ(rm->FindTableManager("TST", "DUMMY"), nullptr);  // names compare exactly
    EXPECT_NE(rm->FindTableManager("TST", "NODE"), nullptr);
    // The pair tst and DUMMY is already registered, so this one is refused with a nonzero result;
    // the same first name with OTHER is new and gives 0.
    EXPECT_NE(RemoteManager::RegisterClass(new LocalManager("tst", "DUMMY")), 0);
    EXPECT_EQ(RemoteManager::RegisterClass(new LocalManager("tst", "OTHER")), 0);
    ovt::Outcome o;
    EXPECT_EQ(driver_->open("OTHER", {}, &o), 0u);  // CreateCtira gave nothing
    // The table is known, so the status is Failed and not UnknownTable.
    EXPECT_EQ(o.status, ovt::Status::Failed);
    EXPECT_NE(RemoteManager::RegisterClass(nullptr), 0);
    // Each GetManager that returned a manager is paired with a Drop, here and at the end of the
    // test.
    rm->Drop();

    // The list of open requests holds what is open.
    ovt::OpenOptions standing;
    standing.standing = true;
    unsigned long id = driver_->open("NODE", standing);
    RemoteManager* again = RemoteManager::GetManager();
    TableManager* node = again->FindTableManager("TST", "NODE");
    // Rows pushed to every open request, the way a table's AddDataToEvent does it.
    node->lock();
    // The list is walked under the manager's lock, so that requests cannot be added or removed
    // meanwhile. The DUMMY requests do not appear in it: one NODE request is open, and the second
    // Next gives null.
    LinkedListIter it(node->RequestList());
    gjovt* first = it.Next();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(it.Next(), nullptr);
    EXPECT_EQ(first->Handle(), dummy::nodeHandle());
    // The use taken here keeps the instance alive while a row is inserted and sent, and is given
    // back before the lock.
    gjovt* used = gjovt::UseHandle(first->Handle());
    ASSERT_EQ(used, first);
    dummy::Row row{};
    std::memcpy(row.name, "event", 5);
    EXPECT_EQ(used->InsertRow(reinterpret_cast<char*>(&row)), 0);
    EXPECT_EQ(used->Dispatch(), 0);
    // Returns 0 although there is nothing to send; the single row counted below proves that the
    // first one was not sent twice.
    EXPECT_EQ(used->Dispatch(), 0);  // nothing new to send
    used->ClearCount();
    used->Drop();
    node->unlock();
    std::vector<ovt::DriverRow> pushed = driver_->received(id);
    ASSERT_EQ(pushed.size(), 1u);
    EXPECT_TRUE(pushed[0].pushed);
    EXPECT_EQ(pushed[0].text("name"), "event");
    again->Drop();
    driver_->close(id);
}

TEST(Configuration, StartUpCallsAreRecordedAndNodeTextsComeFromTheSettings) {
    ovt::resetConfig();
    OVT_SetAffinity("0000000000000000000000000000000000000008000");
    OVT_SetAffinity("AFF_FEAT_AGENT_MGMT");
    OVT_SetAffinity("AFF_ZV_AGENT");
    OVT_SetHostname("node1");
    OVT_SetSeparator("::");
    OVT_SetNodeType("RCACFG");
    OVT_SetCurrency(2, 100);
    char buffer[9] = {};
    // The call fails and leaves the buffer as it was, yet the product code is recorded, as the
    // check of versionProductCodes shows.
    EXPECT_NE(OVT_SetVersionUsingProduct("PX", buffer, 9), 0);
    // Compares all nine bytes; a plain C string comparison would stop at the first NUL.
    EXPECT_EQ(std::string(buffer, 9), std::string(9, '\0'));
    OVT_SetProduct("PX", "07.01.00");
    ovt::ConfigRecord r = ovt::recordedConfig();
    EXPECT_EQ(r.affinities, (std::vector<std::string>{"0000000000000000000000000000000000000008000",
                                                      "AFF_FEAT_AGENT_MGMT", "AFF_ZV_AGENT"}));
    EXPECT_EQ(r.hostName, "node1");
    EXPECT_EQ(r.separator, "::");
    EXPECT_EQ(r.nodeType, "RCACFG");
    // Checks both numbers at once: 2 times 1000 plus 100 is 2100.
    EXPECT_EQ(r.currencyA * 1000 + r.currencyB, 2100);
    EXPECT_EQ(r.versionProductCodes, std::vector<std::string>{"PX"});
    EXPECT_EQ(r.productCode + "/" + r.productVersion, "PX/07.01.00");
    // Of the three affinities recorded, the first one is returned.
    EXPECT_STREQ(RemoteManagerProductAffinity(), "0000000000000000000000000000000000000008000");

    ovt::Settings s = ovt::Settings::fromEnvironment();
    // Longer than the 33-byte buffer used below: 32 characters fit and the last byte is for the
    // terminator.
    s.hostName = std::string(40, 'h');
    // An empty server name is reported as null by OVT_GetCurrentVDR, not as an empty string; CELL1
    // below is returned as it is.
    s.serverName = "";
    s.internationalized = true;
    s.nodeInfo = "info";
    s.nodeLocation = "here";
    ovt::Settings::install(s);
    char host[33];
    // Filled with x so that the terminator must come from the call and not from a zeroed buffer.
    std::memset(host, 'x', sizeof host);
    EXPECT_EQ(DetermineLocalHost(host, 33), 0);
    EXPECT_EQ(std::string(host), std::string(32, 'h'));
    EXPECT_EQ(OVT_GetCurrentVDR(), nullptr);
    EXPECT_EQ(OVT_IsInternationalizedVDR(), 1);
    EXPECT_STREQ(OVT_GetNodeInfo(""), "info");
    EXPECT_STREQ(OVT_GetNodeLocation(""), "here");
    s.serverName = "CELL1";
    ovt::Settings::install(s);
    EXPECT_STREQ(OVT_GetCurrentVDR(), "CELL1");

    const char* tz = std::getenv("TZ");
    // Copied before TZ is changed, since setenv may invalidate the pointer from getenv.
    std::string oldTz = tz != nullptr ? tz : "";
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    ovt::setTimeStampClock([] { return 1797858309042LL; });  // 2026-12-21 13:05:09.042 UTC
    // 16 digits and a terminator. The stamp starts with 1 for the century counted from 1900, then
    // 26 12 21 for the date, 13 05 09 for the time and 042 for the milliseconds.
    char stamp[17];
    std::memset(stamp, 'x', sizeof stamp);
    EXPECT_EQ(OVT_GenerateTimeStamp(stamp, 0), 0);
    EXPECT_STREQ(stamp, "1261221130509042");
    ovt::setTimeStampClock({});
    if (tz != nullptr)
        ::setenv("TZ", oldTz.c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
    ovt::Settings::install(ovt::Settings::fromEnvironment());
    ovt::resetConfig();
}

TEST(Settings, EnvironmentValuesOutOfRangeGiveTheDefaults) {
    struct Case {
        const char* threads;
        int expectedThreads;
        const char* intl;
        bool expectedIntl;
    };
    // 0 and 65 are out of range, and 3x and the empty text are no numbers, so each gives 4
    // threads. For the switch YES and 1 mean on; the other texts here, even true, mean off.
    const Case cases[] = {
        {"8", 8, "YES", true},  {"1", 1, "1", true},      {"0", 4, "NO", false},
        {"65", 4, "no", false}, {"3x", 4, "true", false}, {"", 4, "", false},
    };
    for (const Case& c : cases) {
        ::setenv("OVT_SAMPLE_THREADS", c.threads, 1);
        ::setenv("OVT_INTERNATIONALIZED", c.intl, 1);
        ::setenv("OVT_SOCKET", "", 1);
        ovt::Settings s = ovt::Settings::fromEnvironment();
        EXPECT_EQ(s.sampleThreads, c.expectedThreads) << c.threads;
        EXPECT_EQ(s.internationalized, c.expectedIntl) << c.intl;
        // OVT_SOCKET is set but empty, which counts the same as not set.
        EXPECT_TRUE(s.socketIsDefault);
        EXPECT_EQ(s.socketPath, ovt::defaultSocketPath());
    }
    ::unsetenv("OVT_SAMPLE_THREADS");
    ::unsetenv("OVT_INTERNATIONALIZED");
    ::unsetenv("OVT_SOCKET");
}

TEST(Settings, TheDefaultSocketFolderIsPrivateToTheUser) {
    // A writable array, because mkdtemp replaces the X characters in place with the name it chose.
    char pattern[] = "/tmp/ovt-folder-test-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    std::string base = pattern;
    const char* old = std::getenv("XDG_RUNTIME_DIR");
    std::string oldValue = old != nullptr ? old : "";
    ::setenv("XDG_RUNTIME_DIR", base.c_str(), 1);
    std::string path = ovt::defaultSocketPath();
    EXPECT_EQ(path, base + "/tpxrca/ovt.sock");
    std::string folder = base + "/tpxrca";

    // An empty string means success; otherwise the text tells what is wrong with the folder.
    EXPECT_EQ(ovt::prepareDefaultSocketFolder(path), "");
    struct stat st;
    // lstat looks at the entry itself, so a symbolic link would not pass for the folder it points
    // to.
    ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(ovt::prepareDefaultSocketFolder(path), "");  // an existing private folder

    // 0755 lets others list and enter the folder; an existing folder with such rights is refused,
    // not silently changed.
    ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
    EXPECT_NE(ovt::prepareDefaultSocketFolder(path).find("other users"), std::string::npos);
    ASSERT_EQ(::rmdir(folder.c_str()), 0);
    // The link leads to a real folder that mkdtemp made with access for its owner alone, so only a
    // check of the link itself can refuse it. The rmdir before it frees the name.
    ASSERT_EQ(::symlink(base.c_str(), folder.c_str()), 0);
    EXPECT_NE(ovt::prepareDefaultSocketFolder(path).find("not a folder"), std::string::npos);

    ::unlink(folder.c_str());
    ::rmdir(base.c_str());
    if (old != nullptr) {
        ::setenv("XDG_RUNTIME_DIR", oldValue.c_str(), 1);
    } else {
        ::unsetenv("XDG_RUNTIME_DIR");
    }
}

}  // namespace
