// RWTime: a point in time as a count of seconds since 1901-01-01 00:00 UTC; the count 0
// means "no time". The count is held in 64 bits, so times after 2037 (where a 32-bit count
// ends) are kept exactly. Calendar conversions take a zone (RWZone), by default the local
// one. A plain value; any thread.
#pragma once

#include <cstdint>
#include <ctime>

#include "RWCString.h"
#include "RWDate.h"
#include "RWLocale.h"
#include "RWZone.h"

class RWTime {
  public:
    // Seconds from 1901-01-01 00:00 UTC to 1970-01-01 00:00 UTC.
    static constexpr std::uint64_t kSecondsTo1970 = 2177452800u;

    // Now.
    RWTime();
    explicit RWTime(std::uint64_t seconds) : seconds_(seconds) {}
    // The date at hour:minute:second wall-clock time in the zone. The fields are not
    // limited to their ranges: the seconds into the day are 3600*h + 60*m + s. No time (0)
    // for an invalid date or a result before 1901.
    explicit RWTime(const RWDate& date, int hour = 0, int minute = 0, int second = 0,
                    const RWZone& zone = RWZone::local());

    static RWTime now() { return RWTime(); }
    // The time of a POSIX time_t; no time (0) before 1901.
    static RWTime fromTimeT(std::time_t t);

    std::uint64_t seconds() const { return seconds_; }
    bool isValid() const { return seconds_ != 0; }
    // The POSIX time (seconds since 1970, negative before).
    std::time_t timeT() const {
        return static_cast<std::time_t>(static_cast<std::int64_t>(seconds_) -
                                        static_cast<std::int64_t>(kSecondsTo1970));
    }

    // Calendar fields in the zone; 0 for no time.
    unsigned hour(const RWZone& zone = RWZone::local()) const;
    unsigned minute(const RWZone& zone = RWZone::local()) const;
    // The second of the minute (the same in every zone).
    unsigned second() const { return static_cast<unsigned>(seconds_ % 60); }
    // Fills *out with the calendar fields in the zone; for no time, or when the C library
    // cannot convert, clears it and returns false.
    bool extract(std::tm* out, const RWZone& zone = RWZone::local()) const;

    // The text form. format '\0' gives "YYYY-MM-DD HH:MM:SS" in the zone; any other
    // character c gives what strftime makes of "%c". No time gives the empty text.
    RWCString asString(char format = '\0', const RWZone& zone = RWZone::local(),
                       const RWLocale& locale = RWLocale::global()) const;

    friend bool operator==(const RWTime& a, const RWTime& b) { return a.seconds_ == b.seconds_; }
    friend bool operator!=(const RWTime& a, const RWTime& b) { return a.seconds_ != b.seconds_; }
    friend bool operator<(const RWTime& a, const RWTime& b) { return a.seconds_ < b.seconds_; }
    friend bool operator>(const RWTime& a, const RWTime& b) { return a.seconds_ > b.seconds_; }
    friend bool operator<=(const RWTime& a, const RWTime& b) { return a.seconds_ <= b.seconds_; }
    friend bool operator>=(const RWTime& a, const RWTime& b) { return a.seconds_ >= b.seconds_; }

  private:
    std::uint64_t seconds_ = 0;
};
