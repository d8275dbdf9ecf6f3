// RWDate: a calendar date (proleptic Gregorian, years 1 to 9999), or an invalid date.
// Built from a day of the year, from day/month/year, or as the date of a time in a zone.
// A plain value; any thread.
#pragma once

#include <cstdint>

#include "RWZone.h"

class RWTime;

class RWDate {
  public:
    // Today in the local zone.
    RWDate();
    // Day dayOfYear of year: 1 is 1 January, 0 the last day of the year before; days past
    // the year's end run on into the next. Invalid when the result lies outside the years
    // 1 to 9999.
    RWDate(unsigned dayOfYear, unsigned year);
    // Invalid unless month is 1-12, day lies within that month and year within 1-9999.
    RWDate(unsigned day, unsigned month, unsigned year);
    // The date of the time in the zone; invalid for time 0.
    explicit RWDate(const RWTime& time, const RWZone& zone = RWZone::local());

    bool isValid() const { return valid_; }
    // 0 for an invalid date.
    unsigned year() const;
    unsigned month() const;
    unsigned dayOfMonth() const;
    // The day of the year, 1 to 366.
    unsigned day() const;
    // Days since 1970-01-01 (negative before).
    std::int64_t daysSinceEpoch() const { return days_; }

    static bool leapYear(unsigned year);
    static unsigned daysInMonth(unsigned month, unsigned year);

    friend bool operator==(const RWDate& a, const RWDate& b) {
        return a.valid_ == b.valid_ && (!a.valid_ || a.days_ == b.days_);
    }
    friend bool operator!=(const RWDate& a, const RWDate& b) { return !(a == b); }

  private:
    void setDays(std::int64_t days);

    std::int64_t days_ = 0;
    bool valid_ = false;
};
