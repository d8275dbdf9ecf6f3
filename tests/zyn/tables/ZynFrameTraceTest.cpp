// What the sample frame leaves behind (component trace, trace dumps), how it answers a
// trapped fault, and the rows pushed outside samples.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <vector>

#include "CMAgentFrameworkComponentTrace.h"
#include "CMException.h"
#include "CMRecoveryFrame.h"
#include "VOK1.h"
#include "ZynTablesFixture.h"
#include "zyn_rnodests.h"
#include "zyn_zynconn.h"
#include "zyn_zynprca.h"
#include "zyn_zynsrca.h"

namespace {

using ovt::OvtDriver;

// Counts the trace texts that contain the given text; several hits within one text count once.
std::size_t count(const ovtsvc::TraceCapture& capture, const std::string& text) {
    std::size_t n = 0;
    for (const std::string& t : capture.texts())
        if (t.find(text) != std::string::npos) ++n;
    return n;
}

// Holds trace settings for a scope, so they are cleared even when a fatal assertion leaves the
// test early. The destructor clears them instead of restoring earlier ones, so two of these
// objects must not be nested.
class TraceSettings {
  public:
    explicit TraceSettings(const char* settings) { ovtsvc::setTraceSettings(settings); }
    ~TraceSettings() { ovtsvc::setTraceSettings(nullptr); }
};

TEST_F(TablesTest, TheComponentTraceRecordsWhatASampleTookAndSent) {
    start();
    ASSERT_EQ(app_->isComponentTraceActive(), 1);
    // Two names give two rows, and these in turn give the two "Add data value" entries expected in
    // the trace.
    app_->setDiscoveryNames({"QM1", "QM2"});
    ASSERT_EQ(query<zyn_zynconn_data_t>("TPXCONN", {OvtDriver::text("ORIGINNODE", "o1")}).size(),
              2u);
    // Capturing starts after the query, so the counts cover only what print() writes from the
    // component trace.
    ovtsvc::TraceCapture capture;
    app_->getComponentTrace()->print();
    EXPECT_EQ(count(capture, "Configuration agent framework processing request for table ZYNCONN"),
              1u);
    EXPECT_EQ(count(capture, "ORIGINNODE"), 1u);
    EXPECT_EQ(count(capture, "Add data value"), 2u);
}

TEST_F(TablesTest, TraceBitsDumpFiltersRowsAndTheInstance) {
    start();
    // 0x1C sets the three bits 0x04, 0x08 and 0x10. They have to be on before the query, as its
    // filter and row dumps are what the first counts look for.
    TraceSettings bits("ZYN03AGT=0x1C");
    ovtsvc::TraceCapture capture;
    ASSERT_EQ(query<zyn_zynsrca_data_t>("TPXSRCA", {OvtDriver::text("MGSYS", "QM1")}).size(), 1u);
    EXPECT_EQ(count(capture, "ZYNSRCA Table entered"), 1u);
    EXPECT_EQ(count(capture, "Contents of MGSYS column follows"), 1u);
    EXPECT_EQ(count(capture, "Adding Data for table ZYNSRCA"), 1u);

    // Built directly, without a request behind it, so that its contents are known exactly when
    // PrintSelf dumps them.
    zyn_zynsrca_agent t(nullptr, nullptr, nullptr, nullptr);
    zyn_zynsrca_data_t row{};
    // Only three bytes are copied, without a NUL; the zeroed row supplies the rest of the column.
    std::memcpy(row.mgsys, "QM1", 3);
    row.rc = -5;
    ASSERT_EQ(t.AddData(&row, 1), 0);
    // Drops what the query and AddData traced, so that the first and last texts belong to
    // PrintSelf.
    capture.clear();
    t.PrintSelf();
    std::vector<std::string> texts = capture.texts();
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.front().rfind("zyn_zynsrca_base @0x", 0), 0u) << texts.front();
    // One row is in use, but room for six has been allocated: storage grows in steps of allocSize,
    // not row by row.
    EXPECT_EQ(count(capture, "\t\tcount=1, allocated=6, allocSize=6\n"), 1u);
    EXPECT_EQ(count(capture, "\t\trc=-5\n"), 1u);
    // The closing quote directly after QM1 shows that the unused rest of the column is not
    // printed.
    EXPECT_EQ(count(capture, std::string("\t\tmgsys=\"QM1") + "\"\n"), 1u);
    EXPECT_EQ(texts.back(), "}\n");
}

TEST_F(TablesTest, ATrappedFaultIsAnsweredWith445AndStopsTheAgent) {
    start();
    // The fault comes before the work has allocated anything: a trapped fault skips the
    // destructors between it and the frame.
    app_->propertiesFactory = [](int) -> CMAgentPropertiesRequest* {
        ::raise(SIGSEGV);
        return nullptr;
    };
    std::vector<zyn_zynprca_data_t> rows = query<zyn_zynprca_data_t>(
        "TPXPRCA", {OvtDriver::text("ORIGINNODE", "o"), OvtDriver::integer("REQTYPE", 1)});
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].rc, 445);
    // The upper half of the reason is 66, or 0x42, and the lower half is the error code 6006,
    // together 4331382. The cast avoids comparing a signed field with an unsigned value.
    EXPECT_EQ(static_cast<unsigned>(rows[0].reason), 66u * 65536u + 6006u);
    // The failure row still carries the columns of the request, so the asker can match the answer
    // to its question.
    EXPECT_EQ(rows[0].reqtype, 1);
    EXPECT_EQ(FIELD(rows[0], originnode), padded("o", 64));
    // Not recoverable: the agent quiesces and the framework stops.
    driver_->waitForEnd();
    EXPECT_TRUE(driver_->finished());
}

TEST_F(TablesTest, EventRowsArePushedToEveryOpenRequest) {
    start();
    ovt::OpenOptions o;
    // Standing requests stay open after the call, which lets rows pushed later reach them.
    o.standing = true;
    unsigned long a = driver_->open("TPXCONN", o);
    unsigned long b = driver_->open("TPXCONN", o);
    unsigned long node = driver_->open("RNODESTS", o);
    // An id of 0 means the open failed, and one zero factor makes the product zero.
    ASSERT_NE(a * b * node, 0u);
    zyn_zynconn_data_t row{};
    row.rc = 42;
    EXPECT_EQ(zyn_zynconn_manager::EventArrived(&row, 1), 0);
    zyn_rnodests_data_t status{};
    status.sampleno = 9;
    EXPECT_EQ(zyn_rnodests_manager::EventArrived(&status, 1), 0);
    // Both connection requests receive the row although it was pushed once. The node status
    // request gets only the row of its own table, as its count of 1 shows.
    for (unsigned long id : {a, b}) {
        std::vector<zyn_zynconn_data_t> got = rowsOf<zyn_zynconn_data_t>(driver_->received(id));
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].rc, 42);
    }
    std::vector<zyn_rnodests_data_t> got = rowsOf<zyn_rnodests_data_t>(driver_->received(node));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].sampleno, 9u);
}

TEST_F(TablesTest, AFailedNodeStatusRowReportsTheNodeOffline) {
    start();
    ovt::OpenOptions o;
    o.standing = true;
    unsigned long id = driver_->open("RNODESTS", o);
    ASSERT_NE(id, 0u);
    // Raises an out-of-storage error at the point where the product code is fetched, so building
    // the node status row fails. The request opened before this is unaffected until the second
    // open runs into the hook.
    app_->onProductCode = [] {
        CMRecoveryFrame::raise(CMException(CMReturnCode::ZYN_RC_OutOfStorage, 1, 0));
    };
    unsigned long failed = driver_->open("RNODESTS", o);
    // The open itself succeeds although its row cannot be built; the failure shows only in the
    // offline row.
    ASSERT_NE(failed, 0u);
    // Removed at once, so that later calls for the product code work again.
    app_->onProductCode = nullptr;
    // Both open requests learn that the node is offline.
    for (unsigned long r : {id, failed}) {
        std::vector<zyn_rnodests_data_t> rows = rowsOf<zyn_rnodests_data_t>(driver_->received(r));
        ASSERT_EQ(rows.size(), 1u) << r;
        EXPECT_EQ(rows[0].y7online[0], 'N');
    }
}

}  // namespace
