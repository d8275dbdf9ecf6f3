// RWZone: a time zone for the kit's calendar conversions. Two zones exist: local(), which
// follows the process's TZ setting at the moment of each conversion, and utc().
// Conversions go through the C library (localtime_r/mktime, gmtime_r/timegm). The zones
// are process-wide constants; any thread may use them (TZ itself must not change while
// other threads convert).
#pragma once

#include <ctime>

class RWZone {
  public:
    static const RWZone& local();
    static const RWZone& utc();

    bool isLocal() const { return local_; }
    // Breaks a POSIX time down into calendar fields of this zone; false when it cannot.
    bool breakDown(std::time_t t, std::tm* out) const;
    // The POSIX time of calendar fields in this zone (fields out of range are carried
    // over, as mktime does); false when there is none.
    bool makeTime(std::tm* fields, std::time_t* out) const;

    RWZone(const RWZone&) = delete;
    RWZone& operator=(const RWZone&) = delete;

  private:
    explicit RWZone(bool local) : local_(local) {}
    bool local_;
};
