// Submit-and-fetch paging of the get-resource, update-resource and resource-action tables,
// driven through the framework in-process, with elements completed by a worker thread.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "CMConfigEnvironment.h"
#include "CMException.h"
#include "CMRecoveryFrame.h"
#include "OvtConfig.h"
#include "OvtDriver.h"
#include "PagingFakes.h"
#include "PagingTables.h"

namespace {

using ovt::DriverRow;
using ovt::OvtDriver;
using paging_test::FakeElement;
using paging_test::FakeHost;
using paging_test::FakeSet;

// Turns error recovery on and answers a quiesce request with 1 without doing anything else, so the
// test process carries on.
class QuietEnvironment : public CMConfigEnvironment {
  public:
    QuietEnvironment() { setErrorRecoveryEnabled(1); }
    int startQuiesce(CMReturnCode&) override { return 1; }
};

// Runs f on a thread of its own, as a queue manager's worker would, and waits for it.
template <class F>
void onWorker(F f) {
    // Joining before the return means that the results are in place for the next fetch, and that
    // lambdas may capture the test's locals by reference.
    std::thread worker(f);
    worker.join();
}

// Repeats a to z. As 26 does not divide the column widths, neighbouring chunks start differently:
// at 512 the text goes on with 's' (512 % 26 = 18), so a repeated or swapped chunk would show.
std::string pattern(std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += static_cast<char>('a' + i % 26);
    return s;
}

// The raw bytes of a column.
std::string field(const DriverRow& row, std::size_t offset, std::size_t length) {
    // Padding is kept, so tests can tell blanks from NUL bytes. The offset must not lie beyond the
    // row, or substr throws.
    return row.bytes.substr(offset, length);
}

// Fixture for the in-process tests. The environment is shared by the suite, while each test has
// its own host and calls start() before its first query. Sets, partial items and submitted items
// live in the host, so they outlast a restart of the driver within one test.
class Paging : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { environment_ = new QuietEnvironment; }
    static void TearDownTestSuite() {
        delete environment_;
        environment_ = nullptr;
    }
    void SetUp() override { host_.connect("QM1"); }
    // The driver is stopped and destroyed while host_ still exists, because the tables work on the
    // host through the pointer given in start().
    void TearDown() override {
        if (driver_) {
            EXPECT_EQ(driver_->stop(), 0);
        }
        driver_.reset();
        ovt::resetConfig();
    }
    // May be called again within a test, for instance to change the settings: a running driver is
    // stopped first. The host and the table loader are registered before the new driver starts,
    // since starting it is what needs them.
    void start(bool internationalized = false, ZynPagingLimits limits = {}) {
        if (driver_) {
            EXPECT_EQ(driver_->stop(), 0);
        }
        driver_.reset();
        ovt::resetConfig();
        paging_test::useHost(&host_, limits);
        OVT_RegisterAgentLoader(&paging_test::loadTables);
        ovt::Settings settings = OvtDriver::testSettings();
        settings.internationalized = internationalized;
        driver_ = std::make_unique<OvtDriver>(settings);
        ASSERT_TRUE(driver_->start());
    }
    // A failed query is recorded without ending the test, and whatever rows came back are still
    // returned.
    std::vector<DriverRow> sample(const std::string& table, std::vector<ovt::FilterValue> filters) {
        ovt::DriverResult r = driver_->query(table, filters);
        EXPECT_TRUE(r.outcome.ok()) << r.outcome.message;
        return r.rows;
    }
    // The correlator ids go in as blank-separated text, the form FakeHost::submit splits: "1 2"
    // makes two elements in one set.
    std::vector<DriverRow> submitGet(int luwid, const std::string& corrids,
                                     const std::string& mgsys = "QM1") {
        return sample("TPXGRCAC",
                      {OvtDriver::text("MGSYS", mgsys), OvtDriver::integer("REQTYPE", 1),
                       OvtDriver::integer("LUWID", luwid), OvtDriver::text("ATTRBLOB", corrids)});
    }
    // Name, resource type and action type are fixed here; the action input test expects these same
    // values, CH1, 9 and 2, in the submitted item.
    std::vector<DriverRow> submitAction(int luwid, int corrid, const std::string& input,
                                        const std::string& mgsys = "QM1") {
        return sample("TPXACT",
                      {OvtDriver::text("MGSYS", mgsys), OvtDriver::integer("REQTYPE", 1),
                       OvtDriver::integer("LUWID", luwid), OvtDriver::integer("CORRID", corrid),
                       OvtDriver::text("RESNAME", "CH1"), OvtDriver::integer("RESTYPE", 9),
                       OvtDriver::integer("ACTTYPE", 2), OvtDriver::text("INATTR", input)});
    }
    // Sends one row of an update item. A last of 2 means that more rows follow under the same
    // luwid and corrid; 1 ends the item and hands it on.
    std::vector<DriverRow> submitUpdate(int luwid, int corrid, int last, const std::string& text,
                                        int updtype = 1, const std::string& name = "Q1",
                                        int restype = 5, const std::string& mgsys = "QM1") {
        return sample("TPXURCAC",
                      {OvtDriver::text("MGSYS", mgsys), OvtDriver::integer("REQTYPE", 1),
                       OvtDriver::integer("LUWID", luwid), OvtDriver::integer("CORRID", corrid),
                       OvtDriver::integer("LAST", last), OvtDriver::integer("UPDTYPE", updtype),
                       OvtDriver::text("RESNAME", name), OvtDriver::integer("RESTYPE", restype),
                       OvtDriver::text("ATTRBLOB", text)});
    }
    // REQTYPE 3 fetches where the submits use 1. The answer holds what is ready now and normally
    // ends in a status row; it is empty when no set exists.
    std::vector<DriverRow> fetch(const std::string& table, int luwid) {
        return sample(table, {OvtDriver::text("MGSYS", "QM1"), OvtDriver::integer("REQTYPE", 3),
                              OvtDriver::integer("LUWID", luwid)});
    }
    // Comparing the whole list of codes checks the number and order of the rows as well, including
    // the closing status row.
    std::vector<long long> codes(const std::vector<DriverRow>& rows) {
        std::vector<long long> rc;
        for (const DriverRow& r : rows) rc.push_back(r.number("rc"));
        return rc;
    }

    static QuietEnvironment* environment_;
    // Declared before driver_, so that it is destroyed after it.
    FakeHost host_;
    std::unique_ptr<OvtDriver> driver_;
};

QuietEnvironment* Paging::environment_ = nullptr;

using Codes = std::vector<long long>;

TEST_F(Paging, SubmitToASystemThatIsNotConnectedAnswers444AndMakesNoSet) {
    start();
    // FakeHost::submitSet returns null for a system that was not connected, and the table turns
    // that into 444.
    EXPECT_EQ(codes(submitGet(1, "7", "QMX")), Codes{444});
    EXPECT_EQ(codes(submitAction(2, 7, "<x>", "QMX")), Codes{444});
    EXPECT_EQ(codes(submitUpdate(3, 7, 1, "<x>", 1, "Q1", 5, "QMX")), Codes{444});
    // A row with more to come is taken; the item is dropped on its last row.
    EXPECT_EQ(codes(submitUpdate(4, 7, 2, "<x>", 1, "Q1", 5, "QMX")), Codes{0});
    EXPECT_EQ(codes(submitUpdate(4, 7, 1, "<y>", 1, "Q1", 5, "QMX")), Codes{444});
    EXPECT_EQ(host_.partialCount(), 0u);
    EXPECT_TRUE(host_.submitted().empty());
    // These fetches name QM1, yet they would find a set wrongly made for QMX, because the fake
    // looks sets up by table and luwid alone.
    EXPECT_TRUE(fetch("TPXGRCAC", 1).empty());
    EXPECT_TRUE(fetch("TPXACT", 2).empty());
}

// A result takes as many rows as its text needs at the column's width. For 1500 characters at 512
// that is 512 + 512 + 476, so three rows, with LAST 2, 2 and 1. Lengths equal to the width and one
// above it pin the boundary.
TEST_F(Paging, ResultTextGoesOutInChunksWithTheContinuationFlag) {
    start();
    struct Case {
        const char* table;
        std::size_t width;
        std::size_t blobOffset;
        std::size_t length;
        // Result rows only; the fetch returns one more, the status row.
        int rows;
    };
    const Case cases[] = {
        {"TPXGRCAC", 512, 168, 512, 1},  {"TPXGRCAC", 512, 168, 513, 2},
        {"TPXGRCAC", 512, 168, 1500, 3}, {"TPXACT", 256, 506, 256, 1},
        {"TPXACT", 256, 506, 257, 2},
    };
    int luwid = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.table) + " " + std::to_string(c.length));
        const bool get = std::string(c.table) == "TPXGRCAC";
        const ZynPagingTable kind = get ? ZynPagingTable::Get : ZynPagingTable::Action;
        // A new unit of work per case, so that each starts with an empty set.
        ++luwid;
        EXPECT_EQ(codes(get ? submitGet(luwid, "31") : submitAction(luwid, 31, "<in>")), Codes{0});
        const std::string text = pattern(c.length);
        FakeSet* set = host_.set(kind, luwid);
        ASSERT_NE(set, nullptr);
        onWorker([&] {
            set->at(0).addResult(text, 6);
            set->at(0).complete();
        });
        std::vector<DriverRow> rows = fetch(c.table, luwid);
        ASSERT_EQ(rows.size(), static_cast<std::size_t>(c.rows + 1));
        std::string joined;
        for (int i = 0; i < c.rows; ++i) {
            EXPECT_EQ(rows[i].number("rc"), 0);
            EXPECT_EQ(rows[i].number("corrid"), 31);
            EXPECT_EQ(rows[i].number("restype"), 6);
            EXPECT_EQ(rows[i].number("last"), i + 1 < c.rows ? 2 : 1);
            joined += field(rows[i], c.blobOffset, c.width);
        }
        // The unused end of the last chunk is blank: 36 blanks for 1500 characters in three rows
        // of 512, and 255 for 257 characters in two rows of 256.
        std::string expected = text + std::string(c.rows * c.width - text.size(), ' ');
        EXPECT_EQ(joined, expected);
        EXPECT_EQ(rows.back().number("rc"), 224);
        EXPECT_TRUE(fetch(c.table, luwid).empty());  // removed with its elements
    }
}

// Follows one set through several fetches. Status 222 means that elements are still outstanding,
// 224 that the set is complete and has been removed. An element already sent does not appear again
// in later fetches.
TEST_F(Paging, FetchesFollowElementsThatCompleteOnAnotherThread) {
    start();
    ASSERT_EQ(codes(submitGet(5, "1 2")), Codes{0});
    FakeSet* set = host_.set(ZynPagingTable::Get, 5);
    ASSERT_NE(set, nullptr);
    // Neither element is done yet, so the status row comes alone.
    EXPECT_EQ(codes(fetch("TPXGRCAC", 5)), Codes{222});

    onWorker([&] {
        set->at(0).addResult("<first>");
        set->at(0).complete();
    });
    std::vector<DriverRow> rows = fetch("TPXGRCAC", 5);
    EXPECT_EQ(codes(rows), (Codes{0, 222}));
    EXPECT_EQ(rows[0].text("attrblob"), "<first>");

    // A later submit under the same unit of work adds to the same set.
    ASSERT_EQ(codes(submitGet(5, "3")), Codes{0});
    // Indexes follow the order of submission across both submits, so at(2) is the element with
    // correlator id 3.
    onWorker([&] {
        set->at(1).complete();  // no results: no row
        set->at(2).addResult("<third>");
        set->at(2).complete();
    });
    rows = fetch("TPXGRCAC", 5);
    EXPECT_EQ(codes(rows), (Codes{0, 224}));
    EXPECT_EQ(rows[0].number("corrid"), 3);
    EXPECT_EQ(host_.set(ZynPagingTable::Get, 5), nullptr);
    EXPECT_TRUE(fetch("TPXGRCAC", 5).empty());
}

// The row limit includes the status row. With a limit of 3 and three one-row results, the first
// fetch sends two results and 223, and the second sends the third result and 224. A failed
// element's error row counts against the limit in the same way.
TEST_F(Paging, RowLimitKeepsRoomForTheStatusRowAndTheRestWaits) {
    start();
    struct Case {
        int maxRows;
        std::vector<int> failed;  // per element: its return code, 0 for one result
        // The codes expected from each fetch in turn, until 224 ends the set.
        std::vector<Codes> fetches;
    };
    const Case cases[] = {
        {3, {0, 0, 0}, {{0, 0, 223}, {0, 224}}},
        {2, {0, 705}, {{0, 223}, {705, 224}}},
        {2, {705, 0}, {{705, 223}, {0, 224}}},
    };
    int luwid = 200;
    for (const Case& c : cases) {
        ++luwid;
        host_.setMaxRows(c.maxRows);
        std::string corrids;
        for (std::size_t i = 0; i < c.failed.size(); ++i) corrids += std::to_string(i + 1) + " ";
        ASSERT_EQ(codes(submitGet(luwid, corrids)), Codes{0});
        FakeSet* set = host_.set(ZynPagingTable::Get, luwid);
        onWorker([&] {
            for (std::size_t i = 0; i < c.failed.size(); ++i) {
                if (c.failed[i] == 0) set->at(static_cast<int>(i)).addResult("<r>");
                // An element given a nonzero code gets no result and completes with reason 9,
                // which its error row must repeat.
                set->at(static_cast<int>(i)).complete(c.failed[i], c.failed[i] ? 9 : 0);
            }
        });
        for (const Codes& expected : c.fetches) {
            std::vector<DriverRow> rows = fetch("TPXGRCAC", luwid);
            EXPECT_EQ(codes(rows), expected) << "luwid " << luwid;
            for (const DriverRow& r : rows)
                if (r.number("rc") == 705) {
                    EXPECT_EQ(r.number("reason"), 9);
                }
        }
    }
    // The limit row names the failed element whose error row did not fit.
    host_.setMaxRows(2);
    ASSERT_EQ(codes(submitGet(300, "1 2")), Codes{0});
    FakeSet* set = host_.set(ZynPagingTable::Get, 300);
    onWorker([&] {
        set->at(0).addResult("<r>");
        set->at(0).complete();
        set->at(1).complete(705, 9);
    });
    std::vector<DriverRow> rows = fetch("TPXGRCAC", 300);
    ASSERT_EQ(codes(rows), (Codes{0, 223}));
    EXPECT_EQ(rows[1].number("corrid"), 2);
}

// With a limit of 3, one row is kept for the status, leaving two rows or 1024 characters for a
// result. The first result has 1536 and would need three, so no later fetch could send it either.
// It is replaced by an error row, and the small result behind it still goes out.
TEST_F(Paging, ResultThatCanNeverFitIsReportedOnceAndTheSetCompletes) {
    start();
    host_.setMaxRows(3);
    ASSERT_EQ(codes(submitGet(9, "4")), Codes{0});
    FakeSet* set = host_.set(ZynPagingTable::Get, 9);
    onWorker([&] {
        set->at(0).addResult(pattern(3 * 512));
        set->at(0).addResult("<small>");
        set->at(0).complete();
    });
    std::vector<DriverRow> rows = fetch("TPXGRCAC", 9);
    ASSERT_EQ(codes(rows), (Codes{ZynFetchPager::kRcResultTooLarge, 0, 224}));
    // The reason is the result's textSize(), which counts the terminator: 1536 + 1 = 1537.
    EXPECT_EQ(rows[0].number("reason"), 3 * 512 + 1);
    EXPECT_EQ(rows[0].number("corrid"), 4);
    EXPECT_EQ(rows[1].text("attrblob"), "<small>");
}

// Runs the same fetch with both settings. The 600 characters take two rows, and the description
// belongs to the second, where the result ends.
TEST_F(Paging, DescriptionColumnIsFilledOnlyForAnInternationalizedServer) {
    for (bool intl : {false, true}) {
        SCOPED_TRACE(intl);
        start(intl);
        const int luwid = intl ? 12 : 11;
        ASSERT_EQ(codes(submitGet(luwid, "1")), Codes{0});
        FakeSet* set = host_.set(ZynPagingTable::Get, luwid);
        onWorker([&] {
            // The description has 15 characters in a column of 128, so 113 blanks must follow it.
            set->at(0).addResult(pattern(600), 5, "13;Beschreibung");
            set->at(0).complete();
        });
        std::vector<DriverRow> rows = fetch("TPXGRCAC", luwid);
        ASSERT_EQ(codes(rows), (Codes{0, 0, 224}));
        const std::string last = field(rows[1], 776, 128);
        // Without internationalization the column keeps its NUL bytes; it is not filled with
        // blanks.
        const std::string expected =
            intl ? "13;Beschreibung" + std::string(128 - 15, ' ') : std::string(128, '\0');
        EXPECT_EQ(last, expected);
        EXPECT_EQ(field(rows[0], 776, 128), std::string(128, '\0'));  // only the last chunk
    }
}

TEST_F(Paging, UpdateItemOverSeveralRowsIsJoinedInOrder) {
    start();
    EXPECT_EQ(codes(submitUpdate(20, 1, 2, "<part one;", 2, "Q.FIRST", 5)), Codes{0});
    EXPECT_EQ(codes(submitUpdate(20, 1, 2, "part two;", 2, "Q.OTHER", 7)), Codes{0});
    EXPECT_EQ(codes(submitUpdate(20, 2, 1, "<single>", 3, "Q.TWO", 5)), Codes{0});
    // Only item 1 is still open; item 2 came whole in one row and left no partial behind.
    EXPECT_EQ(host_.partialCount(), 1u);
    EXPECT_EQ(codes(submitUpdate(20, 1, 1, "end>", 2, "Q.LAST", 8)), Codes{0});
    EXPECT_EQ(host_.partialCount(), 0u);

    std::vector<ZynSubmitItem> items = host_.submitted();
    ASSERT_EQ(items.size(), 2u);
    // Items are handed on when their last row arrives, so item 2 precedes item 1 although it began
    // later.
    EXPECT_EQ(items[0].correlatorId, 2);
    EXPECT_EQ(items[0].attributes, "<single>");
    EXPECT_EQ(items[1].attributes, "<part one;part two;end>");
    EXPECT_EQ(items[1].resourceName, "Q.FIRST");
    EXPECT_EQ(items[1].resourceType, 5);
    EXPECT_EQ(items[1].updateType, 2);
}

TEST_F(Paging, UpdateDescriptionIsPassedOnlyWhenGivenToAnInternationalizedServer) {
    struct Case {
        bool intl;
        std::vector<int> lasts;  // the item's rows
        std::string description;
        // Whether the submitted item must carry the description, as opposed to the row merely
        // showing it.
        bool passed;
    };
    const Case cases[] = {
        {true, {1}, "13;Beschreibung", true},
        {true, {2, 1}, "13;Beschreibung", true},  // the last row's description
        {true, {1}, "", false},                   // nothing to merge
        {false, {1}, "13;Beschreibung", false},
    };
    int luwid = 25;
    for (const Case& c : cases) {
        SCOPED_TRACE(luwid);
        start(c.intl);
        ++luwid;
        std::vector<DriverRow> rows;
        for (int last : c.lasts) {
            rows = sample(
                "TPXURCAC",
                {OvtDriver::text("MGSYS", "QM1"), OvtDriver::integer("REQTYPE", 1),
                 OvtDriver::integer("LUWID", luwid), OvtDriver::integer("CORRID", 1),
                 OvtDriver::integer("LAST", last), OvtDriver::integer("UPDTYPE", 2),
                 OvtDriver::text("ATTRBLOB", "<a>"), OvtDriver::text("UDESC_VAL", c.description)});
            ASSERT_EQ(codes(rows), Codes{0});
        }
        // rows holds the answer to the item's last row. On a submit this column is padded with
        // blanks in both settings, unlike in a fetched get row, where it stays NUL when unused.
        const std::string column = field(rows[0], 832, 128);
        EXPECT_EQ(column, (c.intl ? c.description : "") +
                              std::string(128 - (c.intl ? c.description.size() : 0), ' '));
        std::vector<ZynSubmitItem> items = host_.submitted();
        ASSERT_FALSE(items.empty());
        // The host keeps the items of the earlier cases across the restarts, so the newest one is
        // looked at.
        EXPECT_EQ(items.back().hasDescription, c.passed);
        if (c.passed) {
            EXPECT_EQ(items.back().description, c.description);
        }
    }
}

// The application, not the table, refuses an UPDTYPE other than 1 to 3: the item goes on to
// it, joined over its rows like any other.
TEST_F(Paging, UpdateTypeOutsideOneToThreeIsHandedOnWithTheItem) {
    start();
    int corrid = 0;
    for (int updtype : {0, 4, -1}) {
        ++corrid;
        EXPECT_EQ(codes(submitUpdate(21, corrid, 1, "<a>", updtype)), Codes{0});
        // The two-row item starts with type 1 and ends with the type under test. The item must
        // carry the latter, which shows that the update type is taken from the last row, unlike
        // the name.
        EXPECT_EQ(codes(submitUpdate(21, 10 + corrid, 2, "<a", 1)), Codes{0});
        EXPECT_EQ(codes(submitUpdate(21, 10 + corrid, 1, ">", updtype)), Codes{0});
    }
    EXPECT_EQ(host_.partialCount(), 0u);
    std::vector<ZynSubmitItem> items = host_.submitted();
    ASSERT_EQ(items.size(), 6u);
    // Each pass of the loop submits two items, first the single-row one and then the joined one,
    // hence the pairs.
    const int updtypes[] = {0, 0, 4, 4, -1, -1};
    for (std::size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(items[i].updateType, updtypes[i]);
        EXPECT_EQ(items[i].attributes, "<a>");
    }
}

// Covers both limits on unfinished items: the length of the collected text and the number of items
// open at once. A refused item must stay refused up to its last row, or its tail would be
// submitted as if it were a whole item.
TEST_F(Paging, PartialItemsAreBounded) {
    ZynPagingLimits limits;
    limits.maxPartialText = 1000;
    limits.maxPartials = 1;
    start(false, limits);
    // Too long: this row and the rest of the item are refused, up to its last row.
    EXPECT_EQ(codes(submitUpdate(22, 1, 2, pattern(600))), Codes{0});
    // 600 characters are already held, and 600 more make 1200, above the limit of 1000.
    EXPECT_EQ(codes(submitUpdate(22, 1, 2, pattern(600))), Codes{ZynFetchPager::kRcPartialLimit});
    EXPECT_EQ(codes(submitUpdate(22, 1, 2, "<x>")), Codes{ZynFetchPager::kRcPartialLimit});
    EXPECT_EQ(codes(submitUpdate(22, 1, 1, "<y>")), Codes{ZynFetchPager::kRcPartialLimit});
    // The text collected so far was given up with the refusal, so it no longer takes up the single
    // place.
    EXPECT_EQ(host_.partialCount(), 0u);
    // Too many items collected at once.
    EXPECT_EQ(codes(submitUpdate(23, 1, 2, "<a")), Codes{0});
    // Item 1 holds the only place. Refusing item 2 leaves item 1 untouched, and it completes below
    // as "<a>".
    EXPECT_EQ(codes(submitUpdate(23, 2, 2, "<b")), Codes{ZynFetchPager::kRcPartialLimit});
    EXPECT_EQ(codes(submitUpdate(23, 2, 1, ">")), Codes{ZynFetchPager::kRcPartialLimit});
    EXPECT_EQ(codes(submitUpdate(23, 1, 1, ">")), Codes{0});
    std::vector<ZynSubmitItem> items = host_.submitted();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].attributes, "<a>");
    // The refused item's correlator id starts afresh.
    EXPECT_EQ(codes(submitUpdate(22, 1, 1, "<z>")), Codes{0});
}

// Adding a row means taking the partial item from the host, appending and saving it again. A
// second row entering between the take and the save would find nothing and begin a rival item; the
// test holds that gap open to show that both rows end up in one.
TEST_F(Paging, RowsOfOneUpdateItemArrivingAtOnceAreAllKept) {
    start();
    std::atomic<int> takes{0};
    host_.onTakePartial = [&] {
        // The first row lingers after it began, so that the second arrives meanwhile.
        if (takes.fetch_add(1) == 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    };
    std::thread a([&] { EXPECT_EQ(codes(submitUpdate(24, 1, 2, "<aaaa")), Codes{0}); });
    std::thread b([&] { EXPECT_EQ(codes(submitUpdate(24, 1, 2, "bbbb")), Codes{0}); });
    a.join();
    b.join();
    // Cleared after both joins, as the hook must not be replaced while another thread may be
    // calling it.
    host_.onTakePartial = nullptr;
    // A rival item would make this 2, since the fake host keeps duplicates.
    EXPECT_EQ(host_.partialCount(), 1u);
    EXPECT_EQ(codes(submitUpdate(24, 1, 1, ">")), Codes{0});
    std::vector<ZynSubmitItem> items = host_.submitted();
    ASSERT_EQ(items.size(), 1u);
    // Thread scheduling decides which row comes first, so both orders are accepted.
    EXPECT_TRUE(items[0].attributes == "<aaaabbbb>" || items[0].attributes == "bbbb<aaaa>")
        << items[0].attributes;
}

// Each finished element yields at least one row, even with empty result attributes, unlike a get
// element without results. Long attributes are chunked, and the element's code and reason go with
// the rows.
TEST_F(Paging, UpdateFetchSendsOneRowSetPerDoneElementWithItsCodes) {
    start();
    ASSERT_EQ(codes(submitUpdate(30, 1, 1, "<a>")), Codes{0});
    ASSERT_EQ(codes(submitUpdate(30, 2, 1, "<b>")), Codes{0});
    ASSERT_EQ(codes(submitUpdate(30, 3, 1, "<c>")), Codes{0});
    FakeSet* set = host_.set(ZynPagingTable::Update, 30);
    ASSERT_NE(set, nullptr);
    onWorker([&] {
        set->at(0).complete();
        set->at(1).setResultAttributes(pattern(600));
        set->at(1).complete(710, 3);
    });
    std::vector<DriverRow> rows = fetch("TPXURCAC", 30);
    // Element 1 gives one row, element 2 gives two for its 600 characters, and the pending element
    // 3 leads to 222.
    ASSERT_EQ(codes(rows), (Codes{0, 710, 710, 222}));
    EXPECT_EQ(rows[0].number("last"), 1);
    EXPECT_EQ(rows[0].number("corrid"), 1);
    EXPECT_EQ(field(rows[0], 250, 512), std::string(512, ' '));
    EXPECT_EQ(rows[1].number("last"), 2);
    EXPECT_EQ(rows[1].number("reason"), 3);
    // The second chunk holds the remaining 88 characters, followed by 424 blanks.
    EXPECT_EQ(field(rows[2], 250, 512), pattern(600).substr(512) + std::string(512 - 88, ' '));
    EXPECT_EQ(rows[2].number("last"), 1);
    EXPECT_EQ(field(rows[2], 832, 128), std::string(128, ' '));

    onWorker([&] { set->at(2).complete(); });
    EXPECT_EQ(codes(fetch("TPXURCAC", 30)), (Codes{0, 224}));
    EXPECT_TRUE(fetch("TPXURCAC", 30).empty());
}

// The input has 302 characters with its brackets. The row's column shows the first 256, while the
// host must receive all of them.
TEST_F(Paging, ActionInputIsPassedWholeAndTheRowShowsItsStart) {
    start();
    const std::string input = std::string("<").append(pattern(300)).append(">");
    std::vector<DriverRow> rows = submitAction(40, 8, input);
    ASSERT_EQ(codes(rows), Codes{0});
    EXPECT_EQ(field(rows[0], 250, 256), input.substr(0, 256));
    // The result column has nothing to show on a submit and stays NUL.
    EXPECT_EQ(field(rows[0], 506, 256), std::string(256, '\0'));
    std::vector<ZynSubmitItem> items = host_.submitted();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].attributes, input);
    EXPECT_EQ(items[0].actionType, 2);
    EXPECT_EQ(items[0].resourceName, "CH1");
    EXPECT_EQ(items[0].resourceType, 9);
}

// Raises an exception while a result's text is being copied, then checks that the fetch answers
// with an error row, that the locks are free and that the result can still be fetched.
TEST_F(Paging, FaultDuringAFetchGivesUpEveryLockItHeld) {
    start();
    ASSERT_EQ(codes(submitGet(50, "1 2")), Codes{0});
    FakeSet* set = host_.set(ZynPagingTable::Get, 50);
    paging_test::FakeResult* poisoned = nullptr;
    onWorker([&] {
        poisoned = &set->at(0).addResult("<never sent>");
        set->at(0).complete();
    });
    // Runs inside FakeResult::text(), at a point where the fetch is working on the element.
    poisoned->onText = [] {
        CMRecoveryFrame::raise(CMException(CMReturnCode::ZYN_RC_OutOfStorage, 1, 0));
    };
    std::vector<DriverRow> rows = fetch("TPXGRCAC", 50);
    ASSERT_EQ(codes(rows), Codes{445});
    // Two numbers packed into one: 66 above the low 16 bits and 6158 in them, together 4331534.
    EXPECT_EQ(rows[0].number("reason"), (66 << 16) + 6158);

    // Neither the set nor the element stayed locked: a worker can still complete.
    ASSERT_TRUE(set->mutex().try_lock());
    // Must come before at(), which locks this same mutex and would otherwise block.
    set->mutex().unlock();
    FakeElement& first = set->at(0);
    ASSERT_TRUE(first.mutex().try_lock());
    first.mutex().unlock();
    onWorker([&] {
        set->at(1).addResult("<second>");
        set->at(1).complete();
    });
    // Without this the next fetch would raise again.
    poisoned->onText = nullptr;
    rows = fetch("TPXGRCAC", 50);
    // The fault struck before the first result was dropped from its element, so it is sent now
    // along with the second.
    ASSERT_EQ(codes(rows), (Codes{0, 0, 224}));
    EXPECT_EQ(rows[0].text("attrblob"), "<never sent>");
    EXPECT_EQ(rows[1].text("attrblob"), "<second>");
}

}  // namespace
