/*
 * Exercises trace entries for Ventrix calls in three stages: the text of a single entry, a bounded
 * trace that prints its entries, and the sink that takes an entry or disposes of it. Entries are
 * created with new and handed over to insert() or record(), and the tests never delete them. The
 * sink test depends on process-wide state, so it expects no sink to be installed when it starts.
 */
#include "TPXVentrixTrace.h"

#include <gtest/gtest.h>

#include <string>

#include "TPXVentrixTraceEntry.h"
#include "TPXVentrixTraceSink.h"
#include "TraceSinkEnvironment.h"
#include "VOK1.h"

namespace {

// Both codes must be 0 for "issued"; a nonzero value in either one gives "error". Each code
// appears in decimal and then in hex, so 2033 reads 2033(7f1), and -1 shows as eight hex digits,
// ffffffff.
TEST(TPXVentrixTraceEntry, TextNamesTheOperationAndCodes) {
    struct Case {
        const char* op;
        long cc, rc;
        const char* want;
    };
    const Case cases[] = {
        {"ZVCONN", 0, 0, "Ventrix ZVCONN issued - RC = 0(0), Reason = 0(0)"},
        {"ZVCONN", 1, 2002, "Ventrix ZVCONN error - RC = 1(1), Reason = 2002(7d2)"},
        {"ZVGET", 0, 2033, "Ventrix ZVGET error - RC = 0(0), Reason = 2033(7f1)"},
        {"ZVPUT", -1, 0, "Ventrix ZVPUT error - RC = -1(ffffffff), Reason = 0(0)"},
    };
    for (const Case& c : cases) {
        TPXVentrixTraceEntry entry(c.op, c.cc, c.rc);
        EXPECT_STREQ(entry.getTraceEntryType().data(), c.want);
    }
}

TEST(TPXVentrixTrace, KeepsTheLatestFiftyUnderItsTitle) {
    TPXVentrixTrace trace;
    EXPECT_EQ(trace.getCapacity(), 50);
    // One insert more than the capacity, so exactly one entry has to give way.
    for (int i = 0; i < 51; ++i) {
        auto* entry = new TPXVentrixTraceEntry("ZVINQ", 0, i);
        int handle = i;
        entry->newArgument("ObjectHandle", &handle, 4);
        trace.insert(entry);
    }
    EXPECT_EQ(trace.entries(), 50u);
    ovtsvc::TraceCapture capture;
    trace.print();
    std::vector<std::string> texts = capture.texts();
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts[0], "Ventrix API Internal Trace Contents");
    std::vector<std::string> entryLines;
    // The title and any argument lines are printed too, so only lines naming the call are counted.
    for (const std::string& t : texts)
        if (t.find("Ventrix ZVINQ") != std::string::npos) entryLines.push_back(t);
    ASSERT_EQ(entryLines.size(), 50u);
    // Oldest first: reason 1 (reason 0 was dropped) to 50.
    EXPECT_NE(entryLines.front().find("Reason = 1(1)"), std::string::npos);
    EXPECT_NE(entryLines.back().find("Reason = 50(32)"), std::string::npos);
}

TEST(TPXVentrixTraceSink, RecordsThroughTheEnvironmentOrDeletes) {
    EXPECT_EQ(TPXVentrixTraceSink::current(), nullptr);
    EXPECT_FALSE(TPXVentrixTraceSink::active());
    // No sink: the entry is deleted (the leak checker of the sanitizer build sees it).
    TPXVentrixTraceSink::record(new TPXVentrixTraceEntry("ZVOPEN", 0, 0));
    {
        // The environment is the current sink while it is in scope, which is why each case has its
        // own block.
        TraceSinkEnvironment on(true);
        EXPECT_EQ(TPXVentrixTraceSink::current(), &on);
        EXPECT_TRUE(TPXVentrixTraceSink::active());
        TPXVentrixTraceSink::record(new TPXVentrixTraceEntry("ZVOPEN", 2, 2085));
        ASSERT_EQ(on.entries().size(), 1u);
        EXPECT_EQ(on.entries()[0], "Ventrix ZVOPEN error - RC = 2(2), Reason = 2085(825)");
    }
    {
        // An inactive sink must keep nothing, even though an environment exists.
        TraceSinkEnvironment off(false);
        EXPECT_FALSE(TPXVentrixTraceSink::active());
        TPXVentrixTraceSink::record(new TPXVentrixTraceEntry("ZVOPEN", 0, 0));
        EXPECT_TRUE(off.entries().empty());
    }
}

}  // namespace
