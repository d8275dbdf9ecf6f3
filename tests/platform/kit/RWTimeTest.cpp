// Times and dates, with the zone pinned so that local conversions are deterministic.
#include "RWTime.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "RWDate.h"
#include "RWZone.h"

namespace {

// Runs each test under a known TZ and puts the process's own setting back afterwards, since the
// environment is shared with the other tests in the same program. A test may call pin again
// midway; TearDown still restores the value saved at the start.
class RWTimeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* old = std::getenv("TZ");
        hadTz_ = old != nullptr;
        // Copied before pin runs, because setenv may invalidate the text that getenv points to.
        if (hadTz_) oldTz_ = old;
        // Central European rules: UTC+1, and UTC+2 from the last Sunday in March to the last
        // Sunday in October.
        pin("CET-1CEST,M3.5.0,M10.5.0/3");
    }
    void TearDown() override {
        if (hadTz_) {
            setenv("TZ", oldTz_.c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        // The C library keeps its own zone data, which tzset reloads from TZ.
        tzset();
    }
    static void pin(const char* tz) {
        setenv("TZ", tz, 1);
        tzset();
    }

  private:
    // Tells an unset TZ from an empty one, which must be restored differently.
    bool hadTz_ = false;
    std::string oldTz_;
};

TEST_F(RWTimeTest, CountsSecondsFrom1901PastTheEndOf32Bits) {
    struct Case {
        unsigned day, month, year, hour, minute, second;
        std::uint64_t seconds;  // from 1901-01-01 00:00 UTC
        const char* utcText;
    };
    // The 1970 value is 69 years of 365 days plus 17 leap days, 25202 days of 86400 seconds.
    const Case cases[] = {
        {1, 1, 1901, 0, 0, 1, 1u, "1901-01-01 00:00:01"},
        {1, 1, 1970, 0, 0, 0, 2177452800u, "1970-01-01 00:00:00"},
        // The last second of an unsigned 32-bit count, and the ones after it.
        {6, 2, 2037, 6, 28, 15, 4294967295u, "2037-02-06 06:28:15"},
        {6, 2, 2037, 6, 28, 16, 4294967296u, "2037-02-06 06:28:16"},
        {1, 3, 2100, 0, 0, 0, 6284995200u, "2100-03-01 00:00:00"},  // 2100 is no leap year
    };
    for (const Case& c : cases) {
        RWTime t(RWDate(c.day, c.month, c.year), static_cast<int>(c.hour),
                 static_cast<int>(c.minute), static_cast<int>(c.second), RWZone::utc());
        EXPECT_EQ(t.seconds(), c.seconds) << c.utcText;
        EXPECT_EQ(std::string(t.asString('\0', RWZone::utc()).data()), c.utcText);
        RWDate back(t, RWZone::utc());
        EXPECT_EQ(back.dayOfMonth(), c.day);
        EXPECT_EQ(back.month(), c.month);
        EXPECT_EQ(back.year(), c.year);
        EXPECT_EQ(t.hour(RWZone::utc()), c.hour);
        EXPECT_EQ(t.minute(RWZone::utc()), c.minute);
        EXPECT_EQ(t.second(), c.second);
    }
    // Cut to 32 bits the right-hand count would wrap to 0 and compare as the smaller.
    EXPECT_LT(RWTime(4294967295u), RWTime(4294967296u));
}

TEST_F(RWTimeTest, LocalZoneFollowsTz) {
    // 2025-02-01 09:05:07 local (CET, UTC+1) is 08:05:07 UTC.
    RWTime winter(RWDate(32, 2025), 9, 5, 7);
    // timeT counts from 1970, so it is seconds() less 2177452800.
    EXPECT_EQ(winter.timeT(), 1738397107);
    EXPECT_EQ(winter.hour(), 9u);
    EXPECT_EQ(winter.hour(RWZone::utc()), 8u);
    EXPECT_EQ(std::string(winter.asString().data()), "2025-02-01 09:05:07");
    // Summer time: UTC+2; and after 2037 the C library still applies the rule.
    RWTime summer(RWDate(1, 7, 2040), 12, 0, 0);
    EXPECT_EQ(summer.hour(RWZone::utc()), 10u);
    std::tm fields;
    ASSERT_TRUE(summer.extract(&fields));
    // tm_year counts from 1900, and tm_yday from 0: the first six months of the leap year 2040
    // have 182 days.
    EXPECT_EQ(fields.tm_year, 140);
    EXPECT_EQ(fields.tm_yday, 182);
    EXPECT_EQ(fields.tm_isdst, 1);

    // The same object now reads 08:05 UTC less five hours, so the zone is applied on reading and
    // not stored in the time.
    pin("EST5");
    EXPECT_EQ(winter.hour(), 3u);
    // 02:00 UTC on 1 January is 21:00 on 31 December at UTC-5, hence the earlier year.
    EXPECT_EQ(RWDate(RWTime(RWDate(1, 1, 2025), 2, 0, 0, RWZone::utc())).year(), 2024u);
}

TEST_F(RWTimeTest, FieldsAreNotRangeCheckedAndNoTimeStaysEmpty) {
    RWTime base(RWDate(1, 1, 2025), 0, 0, 0);
    EXPECT_EQ(RWTime(RWDate(1, 1, 2025), 25, 0, 0).seconds(), base.seconds() + 25 * 3600);
    EXPECT_EQ(RWTime(RWDate(1, 1, 2025), 0, 61, 70).seconds(), base.seconds() + 61 * 60 + 70);
    EXPECT_EQ(RWTime(RWDate(1, 1, 2025), 0, 0, -1).seconds(), base.seconds() - 1);
    // 400 days from 1 January 2025 are 365 to 1 January 2026 and 35 more to 5 February. Both ends
    // lie in winter time, so no hour is gained or lost.
    EXPECT_EQ(RWTime(RWDate(1, 1, 2025), 24 * 400, 0, 0).seconds(),
              RWTime(RWDate(5, 2, 2026), 0, 0, 0).seconds());

    // An invalid date, a time before 1901 and time 0 all give no time.
    EXPECT_EQ(RWTime(RWDate(30, 2, 2025), 1, 2, 3).seconds(), 0u);
    EXPECT_EQ(RWTime(RWDate(31, 12, 1900), 0, 0, 0, RWZone::utc()).seconds(), 0u);
    // Zero seconds is the mark for no time, so the earliest time that counts as valid is one
    // second into 1901.
    RWTime none(0u);
    EXPECT_FALSE(none.isValid());
    EXPECT_TRUE(none.asString().isNull());
    EXPECT_FALSE(RWDate(none).isValid());
    std::tm fields;
    EXPECT_FALSE(none.extract(&fields));
    // fields was never initialised, so the zero must have been written by extract even though it
    // returned false.
    EXPECT_EQ(fields.tm_year, 0);
    EXPECT_TRUE(RWTime().isValid());
}

TEST(RWDateTest, DayOfYearAndCalendarChecks) {
    struct Case {
        unsigned dayOfYear, year;
        unsigned day, month, resultYear;
    };
    // A day outside the year carries over: day 0 is the last day of the year before, and day 366
    // of 2025 is 1 January 2026. Day 60 is 29 February in a leap year, otherwise 1 March; 2000 is
    // one, 2100 is not.
    const Case cases[] = {
        {1, 2025, 1, 1, 2025},     {32, 2025, 1, 2, 2025}, {0, 2025, 31, 12, 2024},
        {60, 2024, 29, 2, 2024},   {60, 2025, 1, 3, 2025}, {366, 2024, 31, 12, 2024},
        {366, 2025, 1, 1, 2026},   {60, 2100, 1, 3, 2100}, {60, 2000, 29, 2, 2000},
        {365, 2037, 31, 12, 2037},
    };
    for (const Case& c : cases) {
        RWDate d(c.dayOfYear, c.year);
        ASSERT_TRUE(d.isValid());
        EXPECT_EQ(d.dayOfMonth(), c.day) << c.dayOfYear << "/" << c.year;
        EXPECT_EQ(d.month(), c.month) << c.dayOfYear << "/" << c.year;
        EXPECT_EQ(d.year(), c.resultYear) << c.dayOfYear << "/" << c.year;
        EXPECT_EQ(RWDate(c.day, c.month, c.resultYear), d);
    }
    EXPECT_EQ(RWDate(31, 12, 2024).day(), 366u);
    EXPECT_EQ(RWDate(1, 3, 2100).day(), 60u);

    struct Bad {
        unsigned day, month, year;
    };
    // Unlike a day of the year, a day and month outside the calendar do not carry over but make
    // the date invalid, as do the years 0 and 10000.
    const Bad bad[] = {{29, 2, 2025}, {29, 2, 2100}, {31, 4, 2025}, {0, 1, 2025},
                       {1, 0, 2025},  {1, 13, 2025}, {1, 1, 0},     {1, 1, 10000}};
    for (const Bad& b : bad) {
        RWDate d(b.day, b.month, b.year);
        EXPECT_FALSE(d.isValid()) << b.day << "." << b.month << "." << b.year;
        EXPECT_EQ(d.year(), 0u);
        EXPECT_EQ(d.day(), 0u);
    }
    EXPECT_TRUE(RWDate(29, 2, 2000).isValid());
}

}  // namespace
