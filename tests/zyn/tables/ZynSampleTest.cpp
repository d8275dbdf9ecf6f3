// The sample routines of the system-command, connection and properties tables and the
// frame they share, driven in-process through the framework with the test application.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CMAgentFrameworkComponentTraceEntry.h"
#include "CMException.h"
#include "CMRecoveryFrame.h"
#include "VOK1.h"
#include "ZynTablesFixture.h"
#include "zyn_zynact.h"
#include "zyn_zynconn.h"
#include "zyn_zyngrcac.h"
#include "zyn_zynprca.h"
#include "zyn_zynsample.h"
#include "zyn_zynsrca.h"
#include "zyn_zynurcac.h"

namespace {

using ovt::OvtDriver;

// One query puts filters of several kinds together, and the row it returns is compared with the
// command request the application recorded. The two differ on purpose: the row is limited by its
// column widths, the request is not.
TEST_F(TablesTest, SystemCommandRowCarriesTheFiltersAndTheCommandsCodes) {
    start();
    app_->setCommandResult(725, 3);
    const std::string longName(60, 'Q');
    // MGSYS comes twice and the later value is the one that counts. The first THRUMGSYS has type
    // 500 and is passed over, so QMX is what arrives. ZVX is cut to the two bytes of CAPPL, and
    // FOO, which names no column, is ignored without an error.
    std::vector<zyn_zynsrca_data_t> rows = query<zyn_zynsrca_data_t>(
        "TPXSRCA", {OvtDriver::text("ORIGINNODE", "node1"), OvtDriver::text("MGSYS", "first"),
                    OvtDriver::text("MGSYS", longName), OvtDriver::raw("THRUMGSYS", 500, "skip"),
                    OvtDriver::text("THRUMGSYS", "QMX"), OvtDriver::text("CAPPL", "ZVX"),
                    OvtDriver::integer("CMDTYPE", 4), OvtDriver::text("FOO", "bar"),
                    OvtDriver::text("ATTRBLOB", "<1;0;1;v;;w;>")});
    ASSERT_EQ(rows.size(), 1u);
    const zyn_zynsrca_data_t& r = rows[0];
    EXPECT_EQ(FIELD(r, originnode), padded("node1", 64));
    EXPECT_EQ(FIELD(r, mgsys), longName.substr(0, 48));  // cut in the row
    EXPECT_EQ(FIELD(r, thrumgsys), padded("QMX", 48));
    EXPECT_EQ(FIELD(r, cappl), "ZV");
    EXPECT_EQ(FIELD(r, attrblob), padded("<1;0;1;v;;w;>", 1024));
    EXPECT_EQ(r.cmdtype, 4);
    EXPECT_EQ(r.rc, 725);
    EXPECT_EQ(r.reason, 3);
    // These integers get no filter in this query and stay 0; adding them checks the four with one
    // expectation.
    EXPECT_EQ(r.rowno + r.sampleno + r.reqtype + r.luwid, 0);
    // Columns the sample does not fill hold binary zeros, whereas the filter columns above are
    // padded with blanks. The padding bytes must be zero too, since the whole record goes out as
    // row bytes.
    EXPECT_TRUE(allZero(r.outblob, sizeof r.outblob));
    EXPECT_TRUE(allZero(r.udesc_val, sizeof r.udesc_val));
    EXPECT_TRUE(allZero(r.padding0, sizeof r.padding0));

    std::vector<TestAgentApplication::CommandRecord> c = app_->commands();
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(c[0].systemName, longName);  // the request gets the whole value
    EXPECT_EQ(c[0].intermediateName, "QMX");
    EXPECT_EQ(c[0].commandType, 4);
    EXPECT_EQ(c[0].attributes, "<1;0;1;v;;w;>");  // one value "v;w", written back escaped

    // CMDTYPE as text is taken as its number; absent it is 0.
    rows = query<zyn_zynsrca_data_t>("TPXSRCA", {OvtDriver::text("CMDTYPE", "12abc")});
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].cmdtype, 12);
    rows = query<zyn_zynsrca_data_t>("TPXSRCA", {});
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].cmdtype, 0);
    // A missing text filter still gives a blank column, not zeros.
    EXPECT_EQ(FIELD(rows[0], mgsys), padded("", 48));
}

TEST_F(TablesTest, AnExceptionDuringTheWorkIsAnsweredWithRc445) {
    start();
    // The factory runs inside createSystemCommandRequest, so the exception strikes in the middle
    // of the sample, when the filter values have already been read.
    app_->commandFactory = []() -> CMAgentCommandRequest* {
        CMRecoveryFrame::raise(CMException(CMReturnCode::ZYN_RC_DeadlockAverted, 1, 0));
        return nullptr;
    };
    std::vector<zyn_zynsrca_data_t> rows = query<zyn_zynsrca_data_t>(
        "TPXSRCA", {OvtDriver::text("MGSYS", "QM1"), OvtDriver::integer("CMDTYPE", 2)});
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].rc, 445);
    // The reason packs two numbers, 66 in the upper 16 bits and 6157 in the lower: 66 * 65536 +
    // 6157 = 4331533. The cast keeps the comparison unsigned on both sides.
    EXPECT_EQ(static_cast<unsigned>(rows[0].reason), 66u * 65536u + 6157u);
    // The row still repeats the request's filters, so the caller can tell which command failed.
    EXPECT_EQ(FIELD(rows[0], mgsys), padded("QM1", 48));
    EXPECT_EQ(rows[0].cmdtype, 2);

    // A recoverable exception leaves the agent serving.
    app_->commandFactory = nullptr;
    // With the factory cleared, ScriptedApp falls back to the base class's command request, and rc
    // returns to 0 in the same running agent.
    rows = query<zyn_zynsrca_data_t>("TPXSRCA", {OvtDriver::text("MGSYS", "QM1")});
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].rc, 0);
}

// Without a usable MGSYS the connection table switches from checking one system to listing them,
// with one row per name in the order the application gives them.
TEST_F(TablesTest, DiscoveryListsEveryConfiguredSystem) {
    start();
    const std::string longName(50, 'L');
    app_->setDiscoveryNames({"QM1", "QM2", longName});
    struct Case {
        const char* what;
        std::vector<ovt::FilterValue> system;
    };
    // All three cases must end as an empty name. The last one passes the length 3 explicitly,
    // because a std::string built from the literal alone would stop at the NUL and merely repeat
    // the empty case.
    const Case cases[] = {
        {"no MGSYS filter", {}},
        {"an empty MGSYS", {OvtDriver::text("MGSYS", "")}},
        {"an MGSYS beginning with NUL", {OvtDriver::text("MGSYS", std::string("\0QM", 3))}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<ovt::FilterValue> f = {OvtDriver::text("ORIGINNODE", "origin"),
                                           OvtDriver::text("THRUMGSYS", "THRU"),
                                           OvtDriver::text("CAPPL", "ZZ")};
        f.insert(f.end(), c.system.begin(), c.system.end());
        std::vector<zyn_zynconn_data_t> rows = query<zyn_zynconn_data_t>("TPXCONN", f);
        ASSERT_EQ(rows.size(), 3u);
        // The third name has 50 characters, so its last two are lost in the 48-byte column.
        const std::string expected[] = {padded("QM1", 48), padded("QM2", 48),
                                        longName.substr(0, 48)};
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(FIELD(rows[i], mgsys), expected[i]);
            EXPECT_EQ(FIELD(rows[i], originnode), padded("origin", 64));
            EXPECT_EQ(FIELD(rows[i], thrumgsys), padded("THRU", 48));
            // The ZZ filter is not repeated here: listed rows show PX, the value of productCode in
            // ScriptedApp. A check of a single system does return the caller's CAPPL, as
            // ConnectionCheckAnswersOneRow shows.
            EXPECT_EQ(FIELD(rows[i], cappl), "PX");
            EXPECT_EQ(rows[i].rc, 0);
            EXPECT_EQ(rows[i].mgsysver, 0);
            EXPECT_TRUE(allZero(rows[i].padding0, sizeof rows[i].padding0));
        }
    }
    app_->setDiscoveryNames({});
    // With nothing configured the answer is no rows at all, rather than one row with an error
    // code.
    EXPECT_TRUE(query<zyn_zynconn_data_t>("TPXCONN", {}).empty());
}

// A filled MGSYS asks about that one system. A connected one answers rc 0 with its version, here 7
// from connect(); an unconnected one answers rc 4 with version 0. Either way there is exactly one
// row.
TEST_F(TablesTest, ConnectionCheckAnswersOneRow) {
    start();
    app_->connect("QM1", 7);
    // The count is taken after start() and compared at the end, so discoveries made before the
    // queries do not disturb the check.
    int discoveries = app_->discoveryCount();
    struct Case {
        std::string system;
        int rc;
        int version;
    };
    const Case cases[] = {{"QM1", 0, 7}, {"QM9", 4, 0}, {"   ", 4, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.system);
        std::vector<zyn_zynconn_data_t> rows = query<zyn_zynconn_data_t>(
            "TPXCONN", {OvtDriver::text("MGSYS", c.system), OvtDriver::text("CAPPL", "ZZ")});
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].rc, c.rc);
        EXPECT_EQ(rows[0].reason, 0);
        EXPECT_EQ(rows[0].mgsysver, c.version);
        EXPECT_EQ(FIELD(rows[0], mgsys), padded(c.system, 48));
        EXPECT_EQ(FIELD(rows[0], cappl), "ZZ");
    }
    EXPECT_EQ(app_->discoveryCount(), discoveries);  // blanks are a name, not a discovery
}

// REQTYPE is handed on as the kind of the properties request, and each attribute set that comes
// back becomes a row with its text in ATTRBLOB.
TEST_F(TablesTest, PropertiesSendOneRowPerAttributeSet) {
    start();
    app_->setPropertiesText("<1;0;1;PX;>");
    std::vector<zyn_zynprca_data_t> rows = query<zyn_zynprca_data_t>(
        "TPXPRCA", {OvtDriver::text("ORIGINNODE", "o"), OvtDriver::integer("REQTYPE", 1)});
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].reqtype, 1);
    EXPECT_EQ(rows[0].rc, 0);
    EXPECT_EQ(FIELD(rows[0], originnode), padded("o", 64));
    EXPECT_EQ(FIELD(rows[0], attrblob), padded("<1;0;1;PX;>", 1024));
    EXPECT_TRUE(allZero(rows[0].udesc_val, sizeof rows[0].udesc_val));

    // Other kinds have no sets: no row.
    EXPECT_TRUE(query<zyn_zynprca_data_t>("TPXPRCA", {OvtDriver::integer("REQTYPE", 2)}).empty());
    EXPECT_TRUE(query<zyn_zynprca_data_t>("TPXPRCA", {}).empty());
    // The kinds prove that the two queries without rows did reach the application. They are
    // recorded in query order, and the missing REQTYPE arrives as 0.
    EXPECT_EQ(app_->propertiesKinds(), (std::vector<int>{1, 2, 0}));

    // A text longer than the column is cut at 1024 bytes.
    const std::string value(1500, 'v');
    app_->setPropertiesText("<1;0;1;" + value + ";>");
    rows = query<zyn_zynprca_data_t>("TPXPRCA", {OvtDriver::integer("REQTYPE", 1)});
    ASSERT_EQ(rows.size(), 1u);
    // The text is 7 + 1500 + 2 = 1509 bytes long. The column keeps the 7-byte head and 1017 of the
    // v's, so the closing characters are lost and the expectation can leave them out.
    EXPECT_EQ(FIELD(rows[0], attrblob), ("<1;0;1;" + value).substr(0, 1024));
}

// A request without sets normally yields no row, which would hide a failure. When the request has
// failed, one row is sent just to carry its return and reason codes.
TEST_F(TablesTest, AFailedPropertiesRequestWithoutSetsStillAnswers) {
    start();
    app_->propertiesFactory = [this](int kind) -> CMAgentPropertiesRequest* {
        return new FailingPropertiesRequest(kind, app_.get(), 9, 21);
    };
    std::vector<zyn_zynprca_data_t> rows =
        query<zyn_zynprca_data_t>("TPXPRCA", {OvtDriver::integer("REQTYPE", 1)});
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].rc, 9);
    EXPECT_EQ(rows[0].reason, 21);
    // No set was there to write, so the column stays at binary zeros instead of blanks.
    EXPECT_TRUE(allZero(rows[0].attrblob, sizeof rows[0].attrblob));
}

// QM1 is never connected in this test, so a submit (REQTYPE 1) to the get, update and action
// tables must come back at once with a single row and rc 444.
TEST_F(TablesTest, PagingTablesAnswerASubmitForAnUnconnectedSystemWith444) {
    start();
    std::vector<ovt::FilterValue> f = {OvtDriver::text("MGSYS", "QM1"),
                                       OvtDriver::integer("LUWID", 17),
                                       OvtDriver::integer("REQTYPE", 1)};
    auto get = query<zyn_zyngrcac_data_t>("TPXGRCAC", f);
    auto action = query<zyn_zynact_data_t>("TPXACT", f);
    // UPDTYPE is a column of TPXURCAC alone among these three tables, so it is added only after
    // the other two queries have run.
    f.push_back(OvtDriver::integer("UPDTYPE", 1));
    auto update = query<zyn_zynurcac_data_t>("TPXURCAC", f);
    ASSERT_EQ(get.size(), 1u);
    ASSERT_EQ(update.size(), 1u);
    ASSERT_EQ(action.size(), 1u);
    EXPECT_EQ(get[0].rc, 444);
    EXPECT_EQ(update[0].rc, 444);
    EXPECT_EQ(action[0].rc, 444);
    // Each row returns the caller's LUWID, 17, even though the submit failed; the three add up to
    // 51.
    EXPECT_EQ(get[0].luwid + update[0].luwid + action[0].luwid, 3 * 17);
    EXPECT_EQ(FIELD(action[0], mgsys), padded("QM1", 48));
}

TEST_F(TablesTest, ARowTheFrameworkRefusesIsTraced) {
    // The limit must be in the settings before start(), which builds the driver from them. With
    // room for one row, the second system's row is refused and the query still succeeds with the
    // first.
    ovt::Settings s = OvtDriver::testSettings();
    s.maxRows = 1;
    start(s);
    app_->setDiscoveryNames({"QM1", "QM2"});
    // The capture has to exist before the query, or the message would be missed.
    ovtsvc::TraceCapture capture;
    std::vector<zyn_zynconn_data_t> rows = query<zyn_zynconn_data_t>("TPXCONN", {});
    ASSERT_EQ(rows.size(), 1u);
    bool traced = false;
    for (const std::string& t : capture.texts())
        traced =
            traced || t.find("InsertRow() refused row 0 of table TPXCONN") != std::string::npos;
    EXPECT_TRUE(traced);
}

// Filter records straight from the framework: lengths are never trusted.
TEST(FilterExtraction, RecordsAreTakenByColumnAndType) {
    // The integer case points at the bytes of this variable, so it must outlive the table of
    // cases.
    const std::int32_t minus7 = -7;
    struct Case {
        const char* what;
        const char* column;
        int type;
        std::int16_t length;
        const char* value;
        const char* expected;
        std::size_t arguments;
    };
    // Type 452 is taken as text and 496 as a four-byte integer written out in decimal. A negative
    // length makes a text value empty but still taken, while an integer with a length of 2 or -1
    // is dropped. Column names are matched with case.
    const Case cases[] = {
        {"character value", "MGSYS", 452, 3, "QM1xx", "QM1", 1},
        {"empty value", "MGSYS", 452, 0, "", "", 1},
        {"value beginning with NUL", "MGSYS", 452, 3, "\0ab", "", 1},
        {"negative length reads nothing", "MGSYS", 452, -5, "abc", "", 1},
        {"integer", "MGSYS", 496, 4, reinterpret_cast<const char*>(&minus7), "-7", 1},
        {"integer shorter than 4 bytes", "MGSYS", 496, 2, "ab", "keep", 0},
        {"integer with a negative length", "MGSYS", 496, -1, "abcd", "keep", 0},
        {"other type", "MGSYS", 500, 3, "abc", "keep", 0},
        {"column not wanted", "OTHER", 452, 3, "abc", "keep", 0},
        {"lower-case column", "mgsys", 452, 3, "abc", "keep", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The starting value keep separates a target that was not touched from one that was set to
        // empty.
        RWCString target("keep"), unused("unused");
        // The wanted column is the second entry, so the search has to go past CAPPL, and that
        // entry's target must stay as it was. The 2 passed below is the number of entries and has
        // to follow any change here.
        _ZYNFilterTableDef const table[] = {{&unused, "CAPPL"}, {&target, "MGSYS"}};
        CMAgentFrameworkComponentTraceEntry entry("ZYNTEST");
        WAP1_FILTERINFO record{c.column, c.type, c.length, c.value};
        ZYNTakeFilterRecord(record, table, 2, 0, &entry);
        // Building the string from data and length would reveal a NUL or trailing bytes kept in
        // the target, which a plain C string comparison would miss.
        EXPECT_EQ(std::string(target.data(), target.length()), c.expected);
        EXPECT_EQ(std::string(unused.data()), "unused");
        // Each record that is taken adds one argument to the trace entry, even when its value is
        // empty; a skipped record adds none.
        EXPECT_EQ(entry.argumentCount(), c.arguments);
    }
}

}  // namespace
