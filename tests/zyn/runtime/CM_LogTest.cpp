/*
 * Checks the message log by capturing the trace lines it writes and comparing them whole. The
 * fixture pins the clock and the time zone, which makes the stamp a constant that expected lines
 * can start with. Tests then cover formatting, the length limit, message numbers outside the
 * catalogue, and the id and severity of the catalogue entries. A last test without the fixture
 * checks the static lookups that turn codes into names.
 */
#include "CM_Log.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <functional>
#include <set>
#include <string>

#include "VOK1.h"

namespace {

std::time_t fixedClock() {
    return 1700000000;
}  // 2023-11-14 22:13:20 UTC

// Pins the time zone and the clock, and captures the trace.
class CMLogTest : public ::testing::Test {
  protected:
    // Saves what TearDown has to put back. The TZ value is copied because a later setenv may
    // invalidate the pointer from getenv, and the flag tells an unset variable from one set to an
    // empty string.
    void SetUp() override {
        const char* tz = std::getenv("TZ");
        hadTz_ = tz != nullptr;
        if (hadTz_) savedTz_ = tz;
        setTz("UTC0");
        // setClock hands back the clock it replaces. The setting is static and outlives the test,
        // so it must be restored.
        previousClock_ = CM_Log::setClock(&fixedClock);
    }
    void TearDown() override {
        CM_Log::setClock(previousClock_);
        if (hadTz_)
            setTz(savedTz_.c_str());
        else {
            ::unsetenv("TZ");
            ::tzset();
        }
    }
    // tzset makes the C library reread TZ; without it a local time conversion could keep using the
    // old zone.
    static void setTz(const char* tz) {
        ::setenv("TZ", tz, 1);
        ::tzset();
    }
    std::vector<std::string> lines() const { return capture_.texts(); }

    CM_Log log_;
    ovtsvc::TraceCapture capture_;

  private:
    bool hadTz_ = false;
    std::string savedTz_;
    CM_Log::Clock previousClock_ = nullptr;
};

// Two blanks separate the stamp from the text, and a written line ends with a blank, CR and LF.
const std::string kStamp = "11/14/23 22:13:20  ";

// Each case passes a message number and the arguments its format consumes. Some formats show a
// value twice, as in 2059 (x'80B'), so the caller passes that value twice, once for each
// conversion.
TEST_F(CMLogTest, MessagesAreFormattedIntoOneTimeStampedLine) {
    struct Case {
        std::function<void(const CM_Log&)> write;
        std::string text;
    } cases[] = {
        {[](const CM_Log& l) { l.LogMessage(1); },
         "ZYNCM001I Configuration Manager startup complete"},
        {[](const CM_Log& l) { l.LogMessage(4, 15, "BAD_THREAD_CREATE", "CMThread::start", 11); },
         "ZYNCM004E Internal Error 15:(BAD_THREAD_CREATE)- Function CMThread::start - RC 11"},
        {[](const CM_Log& l) { l.LogError(5, "ZVCONN", 2, 2, 2059, 2059, "QM1"); },
         "ZYNCM005E Error from RCA.  Function = ZVCONN  RC 2 (x'2')  Reason 2059 (x'80B') "
         "Name = QM1"},
        {[](const CM_Log& l) { l.LogMessage(37, "Recoverable", "ZYNCCMFR", "doWork"); },
         "ZYNCM037E Recoverable Exception caught in Unit ZYNCCMFR  Function doWork"},
        {[](const CM_Log& l) { l.LogMessage(61, -3); },
         "ZYNCM061E Write to Audit Log file resumed. Missed record count=-3"},
        {[](const CM_Log& l) { l.LogMessage(101); },
         "ZYNCM101W Undetermined description -- this description format is valid both in UTF8 "
         "format and EBCDIC format"},
        {[](const CM_Log& l) { l.LogMessage(35, "100%s"); },  // arguments are not formats
         "ZYNCM035I Configuration Agent 100%s is now online"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        capture_.clear();
        c.write(log_);
        // Comparing the whole vector also proves that a message gives exactly one line. The
        // assertion is fatal because the next statement indexes the first record.
        ASSERT_EQ(lines(), std::vector<std::string>{kStamp + c.text + " \r\n"});
        EXPECT_EQ(capture_.records()[0].unit, "CM_LOG");
    }
}

// The zone changes after SetUp and the stamp follows: 22:13:20 UTC becomes 17:13:20 five hours
// west. TearDown undoes the change.
TEST_F(CMLogTest, TimeStampIsLocalTime) {
    setTz("EST5");
    log_.LogMessage(38);
    EXPECT_EQ(lines(), std::vector<std::string>{
                           "11/14/23 17:13:20  ZYNCM038I Configuration quiesce started \r\n"});
}

TEST_F(CMLogTest, LogErrorAndSendMessageWriteTheSameLineAsLogMessage) {
    log_.LogMessage(37, "Unrecoverable", "UNIT", "fn");
    log_.LogError(37, "Unrecoverable", "UNIT", "fn");
    // SendMessage takes a va_list, so a variadic lambda is needed to build one. va_start and
    // va_end must enclose the call in the same function.
    auto viaSend = [this](const char* format, ...) {
        va_list args;
        va_start(args, format);
        log_.SendMessage(format, args, 1);
        va_end(args);
    };
    viaSend("ZYNCM037E %s Exception caught in Unit %s  Function %s", "Unrecoverable", "UNIT", "fn");
    auto l = lines();
    ASSERT_EQ(l.size(), 3u);
    // Whole lines can be compared, stamps included, only because the clock stands still.
    EXPECT_EQ(l[0], l[1]);
    EXPECT_EQ(l[0], l[2]);
}

TEST_F(CMLogTest, LongTextIsCutAt253Characters) {
    std::string longName(300, 'x');
    log_.LogMessage(29, longName.c_str());
    // The fixed part has 46 characters, so 207 of the 300 x characters fit into the 253. The limit
    // applies to the message text alone: stamp and line end come on top and are not cut.
    std::string text = ("ZYNCM029E Memory Allocation Error in Function:" + longName).substr(0, 253);
    EXPECT_EQ(lines(), std::vector<std::string>{kStamp + text + " \r\n"});
}

TEST_F(CMLogTest, NumberOutsideTheCatalogueWritesAFixedLine) {
    // Covers both sides of the range 1 to 102. Such a number writes a line that names it and
    // ignores the arguments, while messageFormat returns null, which its callers must expect.
    for (int n : {0, -1, 103, 100000}) {
        SCOPED_TRACE(n);
        capture_.clear();
        log_.LogMessage(n, "ignored");
        EXPECT_EQ(lines(),
                  std::vector<std::string>{kStamp + "CM_Log: message number " + std::to_string(n) +
                                           " is not in the catalogue (1 to 102) \r\n"});
    }
    EXPECT_EQ(log_.messageFormat(0), nullptr);
    EXPECT_EQ(log_.messageFormat(103), nullptr);
}

TEST_F(CMLogTest, EveryMessageStartsWithItsIdAndSeverity) {
    const std::set<int> info = {1,  9,  10, 11, 12, 13, 14, 21, 22, 24, 26, 27,
                                33, 34, 35, 36, 38, 40, 41, 42, 47, 48, 51, 56,
                                57, 62, 67, 68, 70, 73, 78, 80, 84, 86, 88, 92};
    const std::set<int> warning = {30, 79, 93, 100, 101, 102};
    // Numbers in neither set must be errors, so a new message has to be added to a set unless its
    // severity is E. Message 1 must begin with "ZYNCM001I ", including the blank.
    for (int n = 1; n <= CM_Log::kMessageCount; ++n) {
        char id[16];
        char severity = info.count(n) ? 'I' : warning.count(n) ? 'W' : 'E';
        std::snprintf(id, sizeof id, "ZYNCM%03d%c ", n, severity);
        ASSERT_NE(log_.messageFormat(n), nullptr);
        // rfind with position 0 looks only at the start, so the result is 0 exactly when the
        // format begins with the id.
        EXPECT_EQ(std::string(log_.messageFormat(n)).rfind(id, 0), 0u) << n;
    }
}

// Codes outside a table give a fixed text instead of a null pointer or a read past the end. The
// spelling differs: UNKNOWN for environment errors, Unknown for the two enumerations.
TEST(CMLogNames, TablesAndTheirBounds) {
    EXPECT_STREQ(CM_Log::getEnvErrorText(-1), "UNKNOWN");
    EXPECT_STREQ(CM_Log::getEnvErrorText(0), "UNKNOWN");
    EXPECT_STREQ(CM_Log::getEnvErrorText(35), "UNKNOWN");
    EXPECT_STREQ(CM_Log::getEnvErrorText(15), "BAD_THREAD_CREATE");
    EXPECT_STREQ(CM_Log::getEnvErrorText(16), "BAD_EVENT_CREATE");
    EXPECT_STREQ(CM_Log::getEnvErrorText(34), "PARENTS_CHILDREN_MISSING");
    EXPECT_STREQ(CM_Log::getPAV1Text(PAV1_Success), "Success");
    EXPECT_STREQ(CM_Log::getPAV1Text(PAV1_Authority), "Authority");
    EXPECT_STREQ(CM_Log::getPAV1Text(static_cast<PAV1_>(12)), "Unknown");
    EXPECT_STREQ(CM_Log::getLIM1Text(LIM1_NoError), "NoError");
    EXPECT_STREQ(CM_Log::getLIM1Text(LIM1_User), "User");
    // Pins the number of the last name checked, so adding or dropping an enumerator before it
    // shows up here.
    EXPECT_EQ(static_cast<int>(LIM1_User), 64);
    EXPECT_STREQ(CM_Log::getLIM1Text(static_cast<LIM1_>(-1)), "Unknown");
}

}  // namespace
