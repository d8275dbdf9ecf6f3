/*
 * Checks how a time is read from and written to its two text forms, a comma-separated attribute
 * form and a 16-digit stamp, and how times are subtracted, compared and stored in attributes. Both
 * forms are in local time while the object counts seconds since 1901, so the fixture fixes the
 * zone before each test and puts the old one back afterwards. Expected counts come from utc(),
 * which does not depend on that zone. A count of 0 means no time: unusable input leads to it and
 * writing it gives empty text.
 */
#include "CMTime.h"

#include "CMAttribute.h"
#include "CMAttributeKey.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

namespace {

// Times are local: every test runs in a fixed zone with summer time.
class CMTimeTest : public testing::Test {
  protected:
    void SetUp() override {
        const char* tz = std::getenv("TZ");
        // Copied into a string because setenv below may invalidate the pointer from getenv.
        saved_ = tz != nullptr ? tz : "";
        // Tells an unset variable from an empty one, so that TearDown can remove it again.
        hadTz_ = tz != nullptr;
        // One hour ahead of UTC in winter and two from the last Sunday of March to the last Sunday
        // of October. tzset must follow for the library to take up the change.
        setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
        tzset();
    }
    void TearDown() override {
        if (hadTz_)
            setenv("TZ", saved_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

    // Seconds since 1901 of a UTC calendar time.
    static std::uint64_t utc(int y, int mo, int d, int h, int mi, int s) {
        // The C structure counts years from 1900 and months from 0; timegm reads it as UTC and
        // counts from 1970, so the seconds from 1901 to 1970 are added.
        std::tm t{};
        t.tm_year = y - 1900;
        t.tm_mon = mo - 1;
        t.tm_mday = d;
        t.tm_hour = h;
        t.tm_min = mi;
        t.tm_sec = s;
        return static_cast<std::uint64_t>(timegm(&t)) + RWTime::kSecondsTo1970;
    }

    // The default size fits the longest text, such as "2025,182,12,59,59" with 17 characters, and
    // its terminator.
    static std::string attr(const CMTime& t, int size = 18) {
        char buf[64];
        t.getAttrValue(buf, size);
        return buf;
    }
    static std::string stamp(const CMTime& t, int size = 17) {
        char buf[64];
        t.getGJTime(buf, size);
        return buf;
    }

    std::string saved_;
    bool hadTz_ = false;
};

TEST_F(CMTimeTest, AttributeFormReadsAndWritesLocalTime) {
    struct Case {
        const char* text;
        std::uint64_t seconds;  // 0: no time
        const char* written;
    };
    // The fields are year, day of the year, hour, minute and second. Day 32 is 1 February, and
    // 9:05:07 in winter is 8:05:07 UTC; day 182 is 1 July, where noon is 10:00 UTC. Empty fields
    // are skipped, but five must remain. "x" counts as day 0, the last day of 2024, and hour 25
    // rolls over to 1:00 on day 33.
    const Case cases[] = {
        {"2025,32,9,5,7", utc(2025, 2, 1, 8, 5, 7), "2025,32,9,5,7"},
        {"2025,,32,9,5,7,", utc(2025, 2, 1, 8, 5, 7), "2025,32,9,5,7"},
        {",2025,32,9,5,7", utc(2025, 2, 1, 8, 5, 7), "2025,32,9,5,7"},
        {"2025,182,12,0,0", utc(2025, 7, 1, 10, 0, 0), "2025,182,12,0,0"},
        {"2025,x,9,5,7", utc(2024, 12, 31, 8, 5, 7), "2024,366,9,5,7"},
        {"2025,32,25,0,0", utc(2025, 2, 2, 0, 0, 0), "2025,33,1,0,0"},
        {" 2041,1,0,0,1", utc(2040, 12, 31, 23, 0, 1), "2041,1,0,0,1"},
        {"2025,32,9,5", 0, ""},
        {"2025,32,9,5,7,0", 0, ""},
        {"", 0, ""},
        {"0,1,0,0,0", 0, ""},
        {"2025,-3,0,0,0", 0, ""},
        {"99999999999,1,1,1,1", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // A non-zero start shows that refused text clears the earlier time.
        CMTime t(123456u);
        t.convertFromCharAttr(c.text);
        EXPECT_EQ(t.seconds(), c.seconds);
        EXPECT_EQ(attr(t), c.written);
    }
}

TEST_F(CMTimeTest, TimeStampsKeepTheirCentury) {
    struct Case {
        std::uint64_t seconds;
        const char* written;
    };
    // The first three digits are the years since 1900: 125 is 2025 and 250 is 2150. Month, day,
    // hour, minute and second follow with two digits each, then three zeros.
    const Case cases[] = {
        {utc(2025, 2, 1, 8, 5, 7), "1250201090507000"},
        {utc(1995, 6, 1, 10, 0, 0), "0950601120000000"},
        {utc(2005, 1, 1, 0, 0, 0), "1050101010000000"},
        {utc(1985, 1, 1, 0, 0, 0), "0850101010000000"},
        {utc(2095, 1, 1, 0, 0, 0), "1950101010000000"},
        {utc(2150, 1, 1, 0, 0, 0), "2500101010000000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.written);
        // The count for 2150 does not fit in 32 bits, so this round trip needs a wider unsigned
        // long.
        CMTime t(static_cast<unsigned long>(c.seconds));
        EXPECT_EQ(stamp(t), c.written);
        CMTime back(1u);
        back.convertFromGJTime(c.written);
        EXPECT_EQ(back.seconds(), c.seconds);
    }
}

TEST_F(CMTimeTest, TimeStampsThatGiveNoTimeOrAreCut) {
    struct Case {
        const char* text;
        std::uint64_t seconds;
    };
    // Impossible months and days, or fewer than 16 characters, give no time. Seconds of 60 or 99
    // are set to 0 and do not roll over, unlike hour 25 in the attribute form. The first case is
    // midnight local time, thus 23:00 UTC on the day before.
    const Case cases[] = {
        {"0990101000000000", utc(1998, 12, 31, 23, 0, 0)},
        {"0990230000000000", 0},
        {"1251301000000000", 0},
        {"1250100000000000", 0},
        {"1250201090560000", utc(2025, 2, 1, 8, 5, 0)},
        {"1250201090599000", utc(2025, 2, 1, 8, 5, 0)},
        {"125020109050700", 0},
        {"1250201090507000trailing", utc(2025, 2, 1, 8, 5, 7)},
        {"", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CMTime t(42u);
        t.convertFromGJTime(c.text);
        EXPECT_EQ(t.seconds(), c.seconds);
    }
}

TEST_F(CMTimeTest, WritersCutAndWriteNothingForNoTime) {
    CMTime t(static_cast<unsigned long>(utc(2025, 2, 1, 8, 5, 7)));
    // The size includes the terminator, so 10 leaves room for nine digits.
    EXPECT_EQ(stamp(t, 10), "125020109");
    EXPECT_EQ(stamp(t, 1), "");
    EXPECT_EQ(attr(t, 5), "2025");

    CMTime none(0u);
    EXPECT_EQ(attr(none), "");
    EXPECT_EQ(stamp(none), "");
}

TEST_F(CMTimeTest, DifferencesAndCopies) {
    CMTime a(static_cast<unsigned long>(utc(2025, 2, 1, 8, 5, 7)));
    CMTime b(static_cast<unsigned long>(a.seconds() + 90));
    // The counts are unsigned but the difference is signed, so an earlier time minus a later one
    // is negative.
    EXPECT_EQ(a - b, -90);
    EXPECT_EQ(b - a, 90);
    // Past the end of 32-bit counts.
    CMTime late(static_cast<unsigned long>(utc(2040, 6, 1, 0, 0, 0)));
    EXPECT_EQ(late - a, static_cast<long>(utc(2040, 6, 1, 0, 0, 0) - a.seconds()));

    CMTime c;
    c = a;
    EXPECT_EQ(c.seconds(), a.seconds());
    EXPECT_TRUE(c == a);
    EXPECT_TRUE(a < b);
    // Without an argument the time is the current one, so only a lower bound can be checked.
    CMTime now;
    EXPECT_GT(now.seconds(), utc(2020, 1, 1, 0, 0, 0));
}

TEST_F(CMTimeTest, AttributeValuesInAndOut) {
    CMAttribute attribute{CMAttributeKey(4100)};
    attribute.setValue("2025,32,9,5,7");
    attribute.setValue("2025,032,09,05,07");   // 17 characters: still read
    attribute.setValue("2025,0032,09,05,07");  // 18 characters: too long
    // The second argument picks the value by index from 0. Index 2 holds the text that is too long
    // and index 3 does not exist; both give no time.
    EXPECT_EQ(CMTime(attribute, 0).seconds(), utc(2025, 2, 1, 8, 5, 7));
    EXPECT_EQ(CMTime(attribute, 1).seconds(), utc(2025, 2, 1, 8, 5, 7));
    EXPECT_EQ(CMTime(attribute, 2).seconds(), 0u);
    EXPECT_EQ(CMTime(attribute, 3).seconds(), 0u);

    // Each call appends a value, and no time is appended as an empty one, so three values become
    // five.
    CMTime(attribute, 0).getAttr(attribute);
    CMTime(0u).getAttr(attribute);
    ASSERT_EQ(attribute.getCount(), 5);
    char value[32];
    attribute.getValue(value, sizeof value, 3);
    EXPECT_STREQ(value, "2025,32,9,5,7");
    attribute.getValue(value, sizeof value, 4);
    EXPECT_STREQ(value, "");
}

}  // namespace
