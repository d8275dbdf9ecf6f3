/*
 * Turns calendar dates into a count of days since 1970-01-01 and back. The constructors check
 * their fields, convert them with daysFromCivil and hand the count to setDays, which decides
 * validity. The accessors work the fields out again from that count on each call, so nothing but
 * the count and the flag has to be kept in step.
 */
#include "RWDate.h"

#include "RWTime.h"

namespace {

// Days since 1970-01-01 of a civil date, and back (Gregorian, any year).
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // The year is taken to start on 1 March, which puts the leap day at its very end; January and
    // February therefore count with the year before.
    y -= m <= 2 ? 1 : 0;
    // An era is 400 years or 146097 days. Subtracting 399 makes the division round down for
    // negative years: -1 gives era -1 and year-of-era 399.
    std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    auto yoe = static_cast<unsigned>(y - era * 400);
    unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // For 2000-03-01 the era is 5 and doe is 0, so the result is 730485 - 719468 = 11017.
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void civilFromDays(std::int64_t z, std::int64_t* y, unsigned* m, unsigned* d) {
    z += 719468;
    std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    auto doe = static_cast<unsigned>(z - era * 146097);
    // The corrections take out the leap days before dividing. On an era's last day, 146096 - 100 +
    // 4 - 1 = 145999, and 145999 / 365 stays at 399.
    unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    unsigned mp = (5 * doy + 2) / 153;
    *d = doy - (153 * mp + 2) / 5 + 1;
    *m = mp < 10 ? mp + 3 : mp - 9;
    *y = static_cast<std::int64_t>(yoe) + era * 400 + (*m <= 2 ? 1 : 0);
}

constexpr std::int64_t kFirstDay = -719162;  // 0001-01-01
constexpr std::int64_t kLastDay = 2932896;   // 9999-12-31

}  // namespace

RWDate::RWDate() : RWDate(RWTime(), RWZone::local()) {}

RWDate::RWDate(unsigned dayOfYear, unsigned year) {
    if (year < 1 || year > 9999) return;
    // Day 366 of 2023 becomes 2024-01-01; the same day of 9999 passes kLastDay, and setDays makes
    // it invalid.
    setDays(daysFromCivil(year, 1, 1) - 1 + static_cast<std::int64_t>(dayOfYear));
}

RWDate::RWDate(unsigned day, unsigned month, unsigned year) {
    if (year < 1 || year > 9999 || month < 1 || month > 12) return;
    if (day < 1 || day > daysInMonth(month, year)) return;
    setDays(daysFromCivil(year, month, day));
}

RWDate::RWDate(const RWTime& time, const RWZone& zone) {
    std::tm fields{};
    if (!time.isValid() || !time.extract(&fields, zone)) return;
    RWDate date(static_cast<unsigned>(fields.tm_mday), static_cast<unsigned>(fields.tm_mon + 1),
                static_cast<unsigned>(fields.tm_year + 1900));
    *this = date;
}

void RWDate::setDays(std::int64_t days) {
    valid_ = days >= kFirstDay && days <= kLastDay;
    // An invalid date keeps 0 here, so daysSinceEpoch alone cannot tell it from 1970-01-01.
    days_ = valid_ ? days : 0;
}

unsigned RWDate::year() const {
    if (!valid_) return 0;
    std::int64_t y;
    unsigned m, d;
    civilFromDays(days_, &y, &m, &d);
    return static_cast<unsigned>(y);
}

unsigned RWDate::month() const {
    if (!valid_) return 0;
    std::int64_t y;
    unsigned m, d;
    civilFromDays(days_, &y, &m, &d);
    return m;
}

unsigned RWDate::dayOfMonth() const {
    if (!valid_) return 0;
    std::int64_t y;
    unsigned m, d;
    civilFromDays(days_, &y, &m, &d);
    return d;
}

unsigned RWDate::day() const {
    if (!valid_) return 0;
    return static_cast<unsigned>(days_ - daysFromCivil(year(), 1, 1) + 1);
}

bool RWDate::leapYear(unsigned year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

unsigned RWDate::daysInMonth(unsigned month, unsigned year) {
    static const unsigned kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) return 0;
    return kDays[month - 1] + (month == 2 && leapYear(year) ? 1 : 0);
}
