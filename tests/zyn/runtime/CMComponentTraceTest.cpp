/*
 * Tests the component trace, a bounded store that owns its entries and prints them as trace lines.
 * The tests insert NamedEntry objects, print under a TraceCapture and compare the captured texts.
 * The destructor of NamedEntry raises the global deletedEntries, which shows when the trace frees
 * an entry; a test that reads the count sets it to 0 first.
 */
#include "CMComponentTrace.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "CMComponentTraceEntry.h"
#include "CMComponentTraceEntryArgument.h"
#include "VOK1.h"

namespace {

int deletedEntries = 0;

class NamedEntry : public CMComponentTraceEntry {
  public:
    explicit NamedEntry(std::string name) : m_name(std::move(name)) {}
    ~NamedEntry() override { ++deletedEntries; }
    RWCString getTraceEntryType() const override { return RWCString(m_name.c_str()); }

  private:
    std::string m_name;
};

class TitledTrace : public CMComponentTrace {
  public:
    using CMComponentTrace::CMComponentTrace;
    // The %s is there to show that the title is written as plain text; used as a format string it
    // would not come back unchanged.
    RWCString getTraceTitle() const override { return RWCString("Framework trace 100%s"); }
};

std::string hex(unsigned long id) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%lx", id);
    return buf;
}

// Whether text starts with the shape of `pattern`, where '0' stands for any digit.
bool hasShape(const std::string& text, const std::string& pattern) {
    // Keeps the indexing below in range. A longer text still passes, because just its start is
    // compared.
    if (text.size() < pattern.size()) return false;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        bool digit = text[i] >= '0' && text[i] <= '9';
        if (pattern[i] == '0' ? !digit : text[i] != pattern[i]) return false;
    }
    return true;
}

unsigned long self() {
    return static_cast<unsigned long>(pthread_self());
}

TEST(CMComponentTraceTest, KeepsTheNewestEntriesUpToItsCapacity) {
    deletedEntries = 0;
    {
        TitledTrace trace(50);
        // Entry 51 is one more than the capacity, so E1 is dropped and deleted inside the loop.
        for (int i = 1; i <= 51; ++i) {
            auto* entry = new NamedEntry(std::string("E").append(std::to_string(i)));
            EXPECT_EQ(trace.insert(entry), entry);
        }
        EXPECT_EQ(trace.entries(), 50u);
        EXPECT_EQ(deletedEntries, 1);

        ovtsvc::TraceCapture capture;
        trace.print();
        std::vector<std::string> lines = capture.texts();
        ASSERT_EQ(lines.size(), 51u);
        EXPECT_EQ(lines[0], "Framework trace 100%s");
        for (int i = 1; i <= 50; ++i) {
            EXPECT_TRUE(hasShape(lines[i], "0000-00-00 00:00:00 ")) << lines[i];
            EXPECT_EQ(lines[i].substr(std::min<std::size_t>(lines[i].size(), 20)),
                      std::string("E")
                          .append(std::to_string(i + 1))
                          .append(" Thread ")
                          .append(hex(self())));
        }
    }
    // One deletion came from the overflow and 50 from the destructor of the trace.
    EXPECT_EQ(deletedEntries, 51);
}

TEST(CMComponentTraceTest, CapacityZeroDropsTheEntryAndSaysSo) {
    deletedEntries = 0;
    CMComponentTrace trace(0);
    // With no room insert deletes the entry and returns null, so a caller has to go by the result
    // and not by the pointer it passed in.
    EXPECT_EQ(trace.insert(new NamedEntry("gone")), nullptr);
    EXPECT_EQ(deletedEntries, 1);
    EXPECT_EQ(trace.entries(), 0u);

    ovtsvc::TraceCapture capture;
    trace.print();
    // The base class gives an empty title, and print writes that line even when there are no
    // entries.
    EXPECT_EQ(capture.texts(), std::vector<std::string>{""});
}

TEST(CMComponentTraceTest, ArgumentsAreDumpedUnderTheirTitles) {
    CMComponentTrace trace(5);
    auto* entry = new NamedEntry("TPXGRCAC");
    // The zero byte and the percent sign check that the value is handled by its length and never
    // as a C string or a format.
    const char bytes[5] = {'A', '\0', 'B', '%', 'n'};
    entry->newArgument("MGSYS", bytes, 5);
    entry->newArgument("EMPTY", "", 0);
    entry->newArgument(new CMComponentTraceEntryArgument("LUWID", "12", 2));
    trace.insert(entry);
    trace.insert(new NamedEntry("bare"));

    ovtsvc::TraceCapture capture;
    trace.print();
    std::vector<std::string> lines = capture.texts();
    // In order: the title, the first entry, two lines for MGSYS, one for EMPTY, which has no bytes
    // to dump, two for LUWID and the second entry, 8 in all.
    ASSERT_EQ(lines.size(), 1u + 1 + 2 + 1 + 2 + 1);
    EXPECT_NE(lines[1].find(" TPXGRCAC Thread "), std::string::npos);
    EXPECT_EQ(lines[2].rfind("MGSYS   @", 0), 0u);
    EXPECT_NE(lines[2].find("(5)"), std::string::npos);
    // The five bytes appear as hex in groups of four. On the right the zero byte becomes a dot and
    // the text is padded to 16 columns.
    EXPECT_EQ(lines[3], "0000-41004225 6E                         *A.B%n           *");
    EXPECT_EQ(lines[4].rfind("EMPTY   @", 0), 0u);
    EXPECT_EQ(lines[5].rfind("LUWID   @", 0), 0u);
    EXPECT_NE(lines[7].find(" bare Thread "), std::string::npos);
}

TEST(CMComponentTraceTest, SecretsAreMaskedInDumps) {
    struct Case {
        const char* title;
        std::string value;
        std::string shown;
    };
    // A mask has as many stars as the hidden text has characters. In an ATTRBLOB just the last
    // field of element 3518 is hidden: "s3;;c>>t;" gives 9 stars, as the doubled characters do not
    // end the value. A value that is cut off is masked to its end, and 35180 does not count as
    // 3518.
    const Case cases[] = {
        {"PASSWORD", "hunter2", "*******"},
        {"Channel password", "abc", "***"},
        {"ATTRBLOB", "<3506;1;1;host(1414);><3518;1;1;s3;;c>>t;><1501;1;1;3;>",
         "<3506;1;1;host(1414);><3518;1;1;*********><1501;1;1;3;>"},
        {"ATTRBLOB", "<3518;1;1;cut-off", "<3518;1;1;*******"},
        {"ATTRBLOB", "<35180;1;1;x;>", "<35180;1;1;x;>"},
        {"USERID", "mqadmin", "mqadmin"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        CMComponentTraceEntryArgument arg(c.title, c.value.data(),
                                          static_cast<int>(c.value.size()));
        RWCString shown = arg.maskedValue();
        EXPECT_EQ(std::string(shown.data(), shown.length()), c.shown);
        // The stored value stays as it was given.
        EXPECT_EQ(std::string(arg.getValue().data(), arg.getValue().length()), c.value);
    }
    CMComponentTraceEntryArgument arg("PASSWORD", "hunter2", 7);
    ovtsvc::TraceCapture capture;
    arg.print();
    for (const std::string& line : capture.texts())
        EXPECT_EQ(line.find("hunter2"), std::string::npos);
}

TEST(CMComponentTraceTest, PrintForOneThread) {
    TitledTrace trace(10);
    trace.insert(new NamedEntry("mine"));
    unsigned long other = 0;
    // Joined at once, so the second entry is in the trace and other is set before anything is
    // printed.
    std::thread([&] {
        other = self();
        trace.insert(new NamedEntry("theirs"));
    }).join();

    ovtsvc::TraceCapture capture;
    unsigned long me = self();
    trace.printForThread(&me);
    std::vector<std::string> lines = capture.texts();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Framework trace 100%s for thread id " + hex(me) + " ");
    EXPECT_NE(lines[1].find(" mine "), std::string::npos);

    capture.clear();
    // An id that matches no entry still gets the heading line.
    unsigned long nobody = 0x1234;
    trace.printForThread(&nobody);
    EXPECT_EQ(capture.texts(),
              std::vector<std::string>{"Framework trace 100%s for thread id 1234 "});
    EXPECT_NE(other, me);
}

TEST(CMComponentTraceTest, EntryCopiesOwnTheirArguments) {
    CMComponentTraceEntry source;
    source.newArgument("A", "1", 1);
    source.newArgument("B", "22", 2);
    CMComponentTraceEntry copy(source);
    EXPECT_EQ(copy.argumentCount(), 2u);
    EXPECT_EQ(*copy.getThreadId(), *source.getThreadId());
    EXPECT_EQ(copy.getTime().seconds(), source.getTime().seconds());

    CMComponentTraceEntry target;
    target.newArgument("old", "x", 1);
    // Assignment replaces the arguments the target had: the count is 2, not 3.
    target = source;
    EXPECT_EQ(target.argumentCount(), 2u);
    // Self-assignment must not free the arguments before they are copied.
    target = target;
    EXPECT_EQ(target.argumentCount(), 2u);
    EXPECT_EQ(source.isA(), 0x7FCA);
    EXPECT_EQ(CMComponentTraceEntryArgument("t", "v", 1).isA(), 0x7FC9);
}

TEST(CMComponentTraceTest, InsertsFromManyThreads) {
    deletedEntries = 0;
    {
        CMComponentTrace trace(50);
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([&] {
                for (int i = 0; i < 100; ++i) trace.insert(new NamedEntry("x"));
            });
        }
        // Prints while the other threads insert, so reading the entries overlaps with dropping old
        // ones.
        std::thread printer([&] {
            ovtsvc::TraceCapture capture;
            for (int i = 0; i < 5; ++i) trace.print();
        });
        for (std::thread& th : threads) th.join();
        printer.join();
        EXPECT_EQ(trace.entries(), 50u);
    }
    // All 400 entries are gone: 350 pushed out by newer ones and the last 50 freed with the trace.
    EXPECT_EQ(deletedEntries, 400);
}

}  // namespace
