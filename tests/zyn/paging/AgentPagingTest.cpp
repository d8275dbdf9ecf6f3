// The paging tables as the agent registers them (the application's Process and its table
// loader), over the application's own request sets, elements, results and partial requests
// (the test application), with elements completed from a thread of the test.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "OvtConfig.h"
#include "OvtDriver.h"
#include "TestAgentApplication.h"
#include "ZynFetchPager.h"

namespace {

using ovt::DriverRow;
using ovt::OvtDriver;
using Codes = std::vector<long long>;
using Result = TestAgentApplication::Result;

// Runs the application's Process inside a driver for each test. A test submits a request with
// REQTYPE 1, finishes its elements from a worker thread and reads the outcome with REQTYPE 3. The
// return codes tell the state: 0 for success, 222 while elements are unfinished, and 224 in the
// closing row of a completed set.
class AgentPaging : public ::testing::Test {
  protected:
    void SetUp() override {
        app_ = std::make_unique<TestAgentApplication>();
        app_->connect("QM1");
        TestAgentApplication::ElementScript script;
        // Elements stay open until a test calls complete, so the tests decide when a fetch finds a
        // set finished.
        script.completeInProcess = false;
        app_->setElementScript(script);
        ovt::resetConfig();
        driver_ = std::make_unique<OvtDriver>();
        ASSERT_TRUE(driver_->start([this] {
            // Static storage keeps the argument strings valid after the callback returns, and the
            // array form gives Process writable characters.
            static char name[] = "zyn_paging_test";
            static char* argv[] = {name, nullptr};
            return app_->Process(1, argv);
        }));
    }
    void TearDown() override {
        // The driver has to stop before app_ is released, because its callback calls into app_.
        // Configuration is reset here as well as in SetUp, so no test inherits settings.
        EXPECT_EQ(driver_->stop(), 0);
        driver_.reset();
        ovt::resetConfig();
        app_.reset();
    }
    std::vector<DriverRow> sample(const std::string& table, std::vector<ovt::FilterValue> filters) {
        ovt::DriverResult r = driver_->query(table, filters);
        EXPECT_TRUE(r.outcome.ok()) << r.outcome.message;
        return r.rows;
    }
    // LUWID selects the request set, so it must match the number used when submitting.
    std::vector<DriverRow> fetch(const std::string& table, int luwid) {
        return sample(table, {OvtDriver::text("MGSYS", "QM1"), OvtDriver::integer("REQTYPE", 3),
                              OvtDriver::integer("LUWID", luwid)});
    }
    static Codes codes(const std::vector<DriverRow>& rows) {
        Codes rc;
        for (const DriverRow& r : rows) rc.push_back(r.number("rc"));
        return rc;
    }
    // The join makes sure the completions are in place before the next fetch, while they still
    // come from another thread.
    template <class F>
    void onWorker(F f) {
        std::thread worker(f);
        worker.join();
    }

    std::unique_ptr<TestAgentApplication> app_;
    std::unique_ptr<OvtDriver> driver_;
};

TEST_F(AgentPaging, GetElementsComeFromTheResourceAttributesAndPageOut) {
    // The third number in an entry counts the fields after it. In "<80;0;4;QA;1;7;QUAL;>" they are
    // name, type, correlator and qualifier; the QB entry has three and so no qualifier. The entry
    // with key 5 yields no element, which leaves two.
    const std::string list = "<80;0;4;QA;1;7;QUAL;><80;0;3;QB;1;8;><5;0;1;other;>";
    auto submit = [&](const std::string& mgsys) {
        return sample("TPXGRCAC",
                      {OvtDriver::text("MGSYS", mgsys), OvtDriver::integer("REQTYPE", 1),
                       OvtDriver::integer("LUWID", 61), OvtDriver::text("ATTRBLOB", list),
                       OvtDriver::text("USERID", "zvm")});
    };
    // QMX was never connected, so the request is refused with 444 before any element is made.
    EXPECT_EQ(codes(submit("QMX")), Codes{444});
    EXPECT_TRUE(app_->elements().empty());
    ASSERT_EQ(codes(submit("QM1")), Codes{0});

    std::vector<TestAgentApplication::ElementRecord> made = app_->elements();
    ASSERT_EQ(made.size(), 2u);
    for (const auto& e : made) {
        EXPECT_EQ(e.kind, CMAgentResourceRequest::Get);
        EXPECT_EQ(e.resourceType, 1);
        EXPECT_EQ(e.userId, "zvm");
        EXPECT_EQ(e.qualifier, e.correlatorId == 7 ? "QUAL" : "");
        EXPECT_EQ(e.resourceName, e.correlatorId == 7 ? "QA" : "QB");
    }
    EXPECT_EQ(codes(fetch("TPXGRCAC", 61)), Codes{222});

    onWorker([&] {
        // Correlator 8 finishes before 7, yet the fetch below returns QA first: rows follow the
        // order of the request, not of completion.
        EXPECT_TRUE(app_->complete(61, 8, 705, 12));
        EXPECT_TRUE(app_->complete(61, 7, 0, 0, {Result{"QA", 5, "<13;0;1;desc;>"}}));
    });
    std::vector<DriverRow> rows = fetch("TPXGRCAC", 61);
    ASSERT_EQ(codes(rows), (Codes{0, 705, 224}));
    EXPECT_EQ(rows[0].text("attrblob"), "<13;0;1;desc;>");
    EXPECT_EQ(rows[0].number("restype"), 5);
    EXPECT_EQ(rows[0].number("last"), 1);
    EXPECT_EQ(rows[1].number("reason"), 12);
    EXPECT_EQ(rows[1].number("corrid"), 8);
    // The fetch that delivered 224 also removed the set, so a repeated fetch finds nothing.
    EXPECT_EQ(app_->getNumPendingRequests(), 0);
    EXPECT_TRUE(fetch("TPXGRCAC", 61).empty());
}

TEST_F(AgentPaging, UpdateRowsJoinInThePartialRegistryAndLoseTheQualifier) {
    auto row = [&](int last, const std::string& name, const std::string& text) {
        return sample("TPXURCAC",
                      {OvtDriver::text("MGSYS", "QM1"), OvtDriver::integer("REQTYPE", 1),
                       OvtDriver::integer("LUWID", 62), OvtDriver::integer("CORRID", 3),
                       OvtDriver::integer("LAST", last), OvtDriver::integer("UPDTYPE", 2),
                       OvtDriver::text("RESNAME", name), OvtDriver::integer("RESTYPE", 5),
                       OvtDriver::text("ATTRBLOB", text)});
    };
    // LAST 2 announces more rows, so this one is acknowledged and held without making an element.
    // LAST 1 completes the request. The attribute text is split inside a value, and "ab" and "c"
    // must join to "abc".
    EXPECT_EQ(codes(row(2, "Q.ONE", "<13;0;1;ab")), Codes{0});
    EXPECT_EQ(app_->getNumPartialRequests(), 1);
    EXPECT_EQ(codes(row(1, "Q.TWO", "c;><83;0;1;QUAL;>")), Codes{0});
    EXPECT_EQ(app_->getNumPartialRequests(), 0);

    std::vector<TestAgentApplication::ElementRecord> made = app_->elements();
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0].kind, CMAgentResourceRequest::Alter);
    // The resource name comes from the first row; the Q.TWO of the second is ignored. The
    // attribute with key 83 becomes the qualifier and is taken out of the text that the element
    // receives.
    EXPECT_EQ(made[0].resourceName, "Q.ONE");
    EXPECT_EQ(made[0].qualifier, "QUAL");
    EXPECT_EQ(made[0].attributes, "<13;0;1;abc;>");

    // An update completes without result entries, but its item still gets a row of its own before
    // the closing 224.
    onWorker([&] { EXPECT_TRUE(app_->complete(62, 3, 0, 0)); });
    std::vector<DriverRow> rows = fetch("TPXURCAC", 62);
    ASSERT_EQ(codes(rows), (Codes{0, 224}));
    EXPECT_EQ(rows[0].number("last"), 1);
    EXPECT_EQ(rows[0].number("corrid"), 3);
}

// An UPDTYPE that names no update reaches the factory as kind 4; the element's refusal is
// the item's row in the fetch.
TEST_F(AgentPaging, UpdateOfNoKnownKindIsRefusedByItsElement) {
    for (int updtype : {0, 9, -1}) {
        SCOPED_TRACE(updtype);
        // This gives 70, 79 and 69, so each round works on a set of its own.
        const int luwid = 70 + updtype;
        std::vector<DriverRow> ack = sample(
            "TPXURCAC", {OvtDriver::text("MGSYS", "QM1"), OvtDriver::integer("REQTYPE", 1),
                         OvtDriver::integer("LUWID", luwid), OvtDriver::integer("CORRID", 4),
                         OvtDriver::integer("LAST", 1), OvtDriver::integer("UPDTYPE", updtype),
                         OvtDriver::text("RESNAME", "Q1"), OvtDriver::integer("RESTYPE", 5),
                         OvtDriver::text("ATTRBLOB", "<13;0;1;d;>")});
        // The submit is acknowledged with 0 even for an unknown kind; the error shows up later, in
        // the fetch.
        ASSERT_EQ(codes(ack), Codes{0});
        std::vector<TestAgentApplication::ElementRecord> made = app_->elements();
        ASSERT_FALSE(made.empty());
        EXPECT_EQ(made.back().kind, CMAgentResourceRequest::ResourceAction);

        // The test plays the part of the element here and supplies the refusal code itself.
        onWorker([&] { EXPECT_TRUE(app_->complete(luwid, 4, 713, 0)); });
        std::vector<DriverRow> rows = fetch("TPXURCAC", luwid);
        ASSERT_EQ(codes(rows), (Codes{713, 224}));
        EXPECT_EQ(rows[0].number("corrid"), 4);
    }
}

TEST_F(AgentPaging, ActionResultsGoOutIn256ByteChunks) {
    ASSERT_EQ(
        codes(sample("TPXACT", {OvtDriver::text("MGSYS", "QM1"), OvtDriver::integer("REQTYPE", 1),
                                OvtDriver::integer("LUWID", 63), OvtDriver::integer("CORRID", 4),
                                OvtDriver::text("RESNAME", "CH1"), OvtDriver::integer("RESTYPE", 9),
                                OvtDriver::integer("ACTTYPE", 3),
                                OvtDriver::text("INATTR", "<2;0;1;in;><83;0;1;Q;>")})),
        Codes{0});
    std::vector<TestAgentApplication::ElementRecord> made = app_->elements();
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0].actionType, 3);
    EXPECT_EQ(made[0].qualifier, "Q");
    EXPECT_EQ(made[0].attributes, "<2;0;1;in;>");

    // With 7 characters in front and 2 behind, the attribute text is 309 bytes long. It goes out
    // as chunks of 256 and 53 bytes, and LAST is 2 on the first and 1 on the final one.
    const std::string value(300, 'v');
    onWorker([&] {
        EXPECT_TRUE(app_->complete(63, 4, 0, 0, {Result{"CH1", 9, "<7;0;1;" + value + ";>"}}));
    });
    std::vector<DriverRow> rows = fetch("TPXACT", 63);
    ASSERT_EQ(codes(rows), (Codes{0, 0, 224}));
    const std::string text = "<7;0;1;" + value + ";>";
    EXPECT_EQ(rows[0].number("last"), 2);
    EXPECT_EQ(rows[0].text("outattr"), text.substr(0, 256));
    EXPECT_EQ(rows[1].number("last"), 1);
    EXPECT_EQ(rows[1].text("outattr"), text.substr(256));
}

TEST_F(AgentPaging, AFetchFindsOnlyTheSetsOfItsOwnTable) {
    ASSERT_EQ(
        codes(sample("TPXGRCAC", {OvtDriver::text("MGSYS", "QM1"), OvtDriver::integer("REQTYPE", 1),
                                  OvtDriver::integer("LUWID", 64),
                                  OvtDriver::text("ATTRBLOB", "<80;0;3;QA;1;1;>")})),
        Codes{0});
    // The set is finished before the other tables are asked, so their empty answers cannot be due
    // to open elements.
    onWorker([&] { EXPECT_TRUE(app_->complete(64, 1, 0, 0, {Result{"QA", 1, "<1;0;1;x;>"}})); });
    EXPECT_TRUE(fetch("TPXURCAC", 64).empty());
    EXPECT_TRUE(fetch("TPXACT", 64).empty());
    // The two fetches on other tables must not have used up or removed the set.
    EXPECT_EQ(codes(fetch("TPXGRCAC", 64)), (Codes{0, 224}));
}

// A get whose resource list names no resource (no key-80 attribute) makes a set without
// elements: its first fetch completes it with 224 alone and removes it, rather than
// answering 222 for ever.
TEST_F(AgentPaging, AGetWithoutResourcesCompletesAtItsFirstFetch) {
    ASSERT_EQ(
        codes(sample("TPXGRCAC", {OvtDriver::text("MGSYS", "QM1"), OvtDriver::integer("REQTYPE", 1),
                                  OvtDriver::integer("LUWID", 65),
                                  OvtDriver::text("ATTRBLOB", "<5;0;1;other;>")})),
        Codes{0});
    EXPECT_TRUE(app_->elements().empty());
    EXPECT_EQ(codes(fetch("TPXGRCAC", 65)), Codes{224});
    EXPECT_EQ(app_->getNumPendingRequests(), 0);
    EXPECT_TRUE(fetch("TPXGRCAC", 65).empty());
}

}  // namespace
