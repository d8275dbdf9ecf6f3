/*
 * Checks the service layer under the agent: tracing, environment and sleep helpers, locks, signals
 * and the drop callback. The trace tests change the process-wide settings, produce events through
 * the macros or VOK1 calls and read them back from a TraceCapture or a file. Settings, the sleep
 * and drop functions and signal handlers are shared by the whole process, so a test that changes
 * one puts it back or sets a plain value before it ends.
 */
#include <gtest/gtest.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ovtsvc.h"

// Names this file's trace unit and provides the zynTraceBlock_ that the tests pass to the VOK1
// functions.
ZYN_TRACE_UNIT("OVTTEST");

namespace {

// Restores the trace setting after each test.
class TraceTest : public ::testing::Test {
  protected:
    void TearDown() override { ovtsvc::setTraceSettings(""); }
};

// Brings the unit's flag word up to date and returns it, which fetches the settings again only
// after they have changed.
std::uint32_t unitFlags() {
    return VOK1_Sync(&zynTraceBlock_);
}

// Gives one event of each kind: entry, a detail line and exit. ZYN_TRACE_RESULT hands its argument
// through, so the return value is the same whether or not tracing is on.
int tracedFunction(int value) {
    ZYN_TRACE_FN("tracedFunction");
    ZYN_TRACE_IF(VOK1_DETAIL, "value %d", value);
    return ZYN_TRACE_RESULT(value * 2);
}

TEST_F(TraceTest, FlagsAreCachedUntilTheChangeCounterMoves) {
    ovtsvc::setTraceSettings("*=0x80,OVTTEST=0x51");
    std::uint32_t counter = ovtsvc::traceChangeCounter();
    // Taken after the settings change but before the first look at the flags. That look fetches
    // once and the second is served from the cache, hence one fetch more.
    std::uint64_t fetches = ovtsvc::traceFetchCount();
    EXPECT_EQ(unitFlags(), 0x51u);
    EXPECT_EQ(unitFlags(), 0x51u);
    EXPECT_EQ(ovtsvc::traceFetchCount(), fetches + 1);

    // The environment alone does not reach cached words; a reload does.
    const char* saved = std::getenv("OVT_TRACE");
    // Copied because the setenv call that follows may invalidate the pointer from getenv.
    std::string savedValue = saved ? saved : "";
    ::setenv("OVT_TRACE", "OVTTEST=0x09", 1);
    EXPECT_EQ(unitFlags(), 0x51u);
    // The reload takes the new value from OVT_TRACE and moves the change counter, which is what
    // makes the cached word stale.
    ovtsvc::reloadTraceSettings();
    EXPECT_NE(ovtsvc::traceChangeCounter(), counter);
    EXPECT_EQ(unitFlags(), 0x09u);
    EXPECT_EQ(ovtsvc::traceFetchCount(), fetches + 2);
    if (saved)
        ::setenv("OVT_TRACE", savedValue.c_str(), 1);
    else
        ::unsetenv("OVT_TRACE");
}

// An entry for the unit wins over "*" wherever it stands, and without either the flags are 0x80. A
// bad entry is reported and skipped: in "OVTTEST=-1,*=0x01" the unit falls back to the value for
// "*".
TEST_F(TraceTest, SettingsGiveEachUnitItsFlags) {
    struct Case {
        const char* settings;
        std::uint32_t flags;
        bool noted;  // a bad entry is reported
    } cases[] = {
        {"", 0x80, false},
        {"*=0", 0, false},
        {"*=0x10, ovttest = 0xff", 0xff, false},  // names ignore case, blanks allowed
        {"OTHER=0xff,*=0x41", 0x41, false},
        {"*=16", 16, false},
        {"OVTTEST=abc", 0x80, true},
        {"OVTTEST", 0x80, true},
        {"OVTTEST=-1,*=0x01", 0x01, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings);
        // Has to exist before the settings are applied, or the report about a bad entry would be
        // missed.
        ovtsvc::TraceCapture capture;
        ovtsvc::setTraceSettings(c.settings);
        EXPECT_EQ(unitFlags(), c.flags);
        // This macro writes whatever the flags are, even with "*=0", so each case has at least
        // this one text.
        ZYN_TRACE_PRINTF("probe");
        auto texts = capture.texts();
        ASSERT_FALSE(texts.empty());
        EXPECT_EQ(texts.size(), c.noted ? 2u : 1u);
        if (c.noted) {
            EXPECT_NE(texts[0].find("OVT_TRACE"), std::string::npos);
        }
        EXPECT_EQ(texts.back(), "probe");
    }
}

TEST_F(TraceTest, CaptureKeepsUnitLineAndTextAndPassesPercentSigns) {
    ovtsvc::setTraceSettings("*=0xff");
    ovtsvc::TraceCapture capture;
    const std::string userText = "100% done %s %n %d";
    // The event must stay on the line directly after this one, as its own line number is compared
    // below.
    int line = __LINE__ + 1;
    // The text is passed as data and not as a format, so its percent signs come out unchanged. The
    // next event does use a format.
    ZYN_TRACE_TEXT(VOK1_ERROR, userText.c_str());
    ZYN_TRACE_IF(VOK1_DETAIL, "%d-%s", 7, "x");
    auto records = capture.records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].unit, "OVTTEST");
    EXPECT_EQ(records[0].line, line);
    EXPECT_EQ(records[0].text, userText);
    EXPECT_EQ(records[1].text, "7-x");
}

TEST_F(TraceTest, FunctionScopeWritesEntryAndExitOnlyWithTheFlowBit) {
    {
        // With 0x50 all three events appear: 21 goes in and 42 comes out. With 0x80 in the second
        // block there are none, yet the function's result is still right.
        ovtsvc::setTraceSettings("OVTTEST=0x50");
        ovtsvc::TraceCapture capture;
        EXPECT_EQ(tracedFunction(21), 42);
        EXPECT_EQ(capture.texts(), (std::vector<std::string>{"Entry tracedFunction", "value 21",
                                                             "Exit tracedFunction value 42"}));
    }
    {
        ovtsvc::setTraceSettings("OVTTEST=0x80");
        ovtsvc::TraceCapture capture;
        EXPECT_EQ(tracedFunction(1), 2);
        EXPECT_TRUE(capture.texts().empty());
    }
}

TEST_F(TraceTest, DumpLayout) {
    ovtsvc::TraceCapture capture;
    // 20 bytes fill one line of 16 and leave 4 for a second. The newline has to show as a dot, and
    // the percent sign must not be read as a format.
    std::string data = "0123456789:;<=>?AB\n%";
    VOK1_Dump(&zynTraceBlock_, 1, data.data(), static_cast<int>(data.size()), "Block");
    char heading[64];
    std::snprintf(heading, sizeof heading, "Block @%p(20)", static_cast<const void*>(data.data()));
    // Four groups of hex take 35 columns and two blanks follow. The short line has one group of 8,
    // so 29 blanks bring its text to the same column.
    EXPECT_EQ(capture.texts(),
              (std::vector<std::string>{
                  heading, "00000000  30313233 34353637 38393a3b 3c3d3e3f  *0123456789:;<=>?*",
                  "00000010  41420a25" + std::string(29, ' ') + "*AB.%*"}));
}

TEST_F(TraceTest, EventsWithoutLabelsAndConcurrentWriters) {
    ovtsvc::TraceCapture capture;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 100; ++i) ZYN_TRACE_PRINTF("t%d i%d", t, i);
        });
    for (auto& th : threads) th.join();
    // Four threads write 100 events each and none may be lost. Their order is left open, since the
    // threads interleave.
    EXPECT_EQ(capture.records().size(), 400u);
}

TEST(TraceFile, LinesGoToTheNamedFileWithUnitAndLine) {
    auto dir =
        std::filesystem::temp_directory_path() / ("ovtsvc_test_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    auto path = dir / "trace.log";
    ::setenv("OVT_TRACE_FILE", path.c_str(), 1);
    ovtsvc::reloadTraceSettings();
    VOK1_Printf(&zynTraceBlock_, 123, "%s", "first line");
    // The event brings its own newline, and the file must not get a second one.
    VOK1_Printf(&zynTraceBlock_, 124, "second %d\n", 2);
    ::unsetenv("OVT_TRACE_FILE");
    // Without this reload, later tests would go on tracing to the file that is removed below.
    ovtsvc::reloadTraceSettings();
    std::ifstream in(path);
    std::stringstream content;
    content << in.rdbuf();
    EXPECT_EQ(content.str(), "OVTTEST(123) first line\nOVTTEST(124) second 2\n");
    // The trace file must be readable and writable by its owner and by nobody else.
    EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    std::filesystem::remove_all(dir);
}

TEST(Wun1, GetEnvGivesTheValueOrTheDefault) {
    ::setenv("OVTSVC_TEST_VAR", "value", 1);
    EXPECT_STREQ(WUN1_GetEnv("OVTSVC_TEST_VAR", "dflt"), "value");
    ::setenv("OVTSVC_TEST_VAR", "", 1);
    // A variable that is set but empty counts as set, so the default is not used.
    EXPECT_STREQ(WUN1_GetEnv("OVTSVC_TEST_VAR", "dflt"), "");
    ::unsetenv("OVTSVC_TEST_VAR");
    EXPECT_STREQ(WUN1_GetEnv("OVTSVC_TEST_VAR", "dflt"), "dflt");
    EXPECT_EQ(WUN1_GetEnv("OVTSVC_TEST_VAR", nullptr), nullptr);
}

int sleepCalls = 0;
int sleptSeconds = 0;
// Stands in for the real sleep, so the test takes no time and can add up the seconds asked for.
void countingSleep(int seconds) {
    ++sleepCalls;
    sleptSeconds += seconds;
}

TEST(Wun1, SleepCallsTheInstalledFunction) {
    ovtsvc::SleepFunction previous = ovtsvc::setSleepFunction(&countingSleep);
    WUN1_Sleep(4);
    WUN1_Sleep(1);
    // setSleepFunction returns the function it replaces, so this one call both restores the
    // earlier one and proves that the counter was installed.
    EXPECT_EQ(ovtsvc::setSleepFunction(previous), &countingSleep);
    EXPECT_EQ(sleepCalls, 2);
    EXPECT_EQ(sleptSeconds, 5);
}

TEST(Wun1, InfoGivesTheNodeNameWithinTheBuffer) {
    struct utsname names;
    ASSERT_EQ(::uname(&names), 0);
    std::string node = names.nodename;
    // The old content shows whether the buffer was really written. 33 bytes hold 32 characters and
    // the closing NUL; the buffer of 3 further down holds two.
    char buffer[33] = "junk";
    ASSERT_NE(WUN1_Info(0, buffer, sizeof buffer), 0);
    EXPECT_EQ(buffer, node.substr(0, 32));
    char small[3];
    ASSERT_NE(WUN1_Info(0, small, sizeof small), 0);
    EXPECT_EQ(std::string(small), node.substr(0, 2));
    // Success is nonzero here, so an unknown item and a buffer of size 0 both give 0.
    EXPECT_EQ(WUN1_Info(1, buffer, sizeof buffer), 0);
    EXPECT_EQ(WUN1_Info(0, buffer, 0), 0);
}

TEST(Wun1, LockIsReentrantForItsHolder) {
    WUN1_Lock lock;
    EXPECT_EQ(WUN1_GetLock(&lock), 0);
    EXPECT_EQ(WUN1_GetLock(&lock), 0);
    bool otherGotIt = true;
    // The attempt has to come from another thread, because the holder itself could lock again. It
    // is joined at once, so the result is there for the next line.
    std::thread([&] { otherGotIt = lock.mutex.try_lock(); }).join();
    EXPECT_FALSE(otherGotIt);
    EXPECT_EQ(WUN1_ReleaseLock(&lock), 0);
    // Two locks need two releases; a mutex still held must not be destroyed at the end of the
    // test.
    EXPECT_EQ(WUN1_ReleaseLock(&lock), 0);
}

// The type that the language allows a signal handler to write.
volatile std::sig_atomic_t caught = 0;
void onSignal(int signal) {
    caught = signal;
}

TEST(Signals, HandlersAreInstalledAndNamed) {
    caught = 0;
    ASSERT_EQ(DEZ1_Signal(SIGUSR1, &onSignal), 0);
    // raise returns after the handler has run, so the value can be checked without waiting.
    std::raise(SIGUSR1);
    EXPECT_EQ(caught, SIGUSR1);

    caught = 0;
    TEB1_ActionRecord record{};
    record.handler = SIG_DFL;
    record.flags = 0x1000;
    TEB1_ActionRecord previous{};
    ASSERT_EQ(TEB1_Action(SIGUSR1, &record, &previous), 0);
    // The record that was replaced comes back, here with the handler from DEZ1_Signal. SIGUSR1 is
    // at its default action from now on.
    EXPECT_EQ(previous.handler, &onSignal);
    // The system does not let a process change the action for SIGKILL, and the error is passed on.
    // A call without a new record is refused as well.
    EXPECT_NE(TEB1_Action(SIGKILL, &record, nullptr), 0);
    EXPECT_NE(TEB1_Action(SIGUSR1, nullptr, nullptr), 0);

    EXPECT_STREQ(TEB1_SignalName(SIGPIPE), "SIGPIPE");
    EXPECT_STREQ(TEB1_SignalName(SIGSEGV), "SIGSEGV");
    EXPECT_EQ(TEB1_SignalName(0), nullptr);
    EXPECT_EQ(TEB1_SignalName(9999), nullptr);
}

unsigned long droppedHandle = 0;
void recordDrop(unsigned long handle) {
    droppedHandle = handle;
}

TEST(Yov1, DropReachesTheRegisteredFunctionOnly) {
    YOV1_Drop(5);  // nothing registered: no effect
    EXPECT_EQ(droppedHandle, 0u);
    // Returns the function registered before, which is none yet; the last line of the test takes
    // it out again so that no later drop reaches it.
    EXPECT_EQ(ovtsvc::setDropFunction(&recordDrop), nullptr);
    YOV1_Drop(77);
    EXPECT_EQ(droppedHandle, 77u);
    EXPECT_EQ(ovtsvc::setDropFunction(nullptr), &recordDrop);
}

TEST(Hux, FaultTextIsTracedAsText) {
    // The calls around huxtrerr return 0 and add no event, so the capture holds the fault text
    // alone, with its "%s" unchanged.
    ovtsvc::TraceCapture capture;
    EXPECT_EQ(huxercm(), 0);
    int word = 0;
    EXPECT_EQ(huxerfdi("zynccmfr", -1, &word, &word, 0, 0, 1, 10, 0), 0);
    huxtrerr(&zynTraceBlock_, 11, "fault 50%s");
    EXPECT_EQ(huxerdm(), 0);
    EXPECT_EQ(capture.texts(), std::vector<std::string>{"fault 50%s"});
}

}  // namespace
