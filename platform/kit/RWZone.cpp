#include "RWZone.h"

#include <cerrno>
#include <cstring>

const RWZone& RWZone::local() {
    static const RWZone zone(true);
    return zone;
}

const RWZone& RWZone::utc() {
    static const RWZone zone(false);
    return zone;
}

bool RWZone::breakDown(std::time_t t, std::tm* out) const {
    if (local_) {
        tzset();  // localtime_r need not look at TZ again by itself
        return localtime_r(&t, out) != nullptr;
    }
    return gmtime_r(&t, out) != nullptr;
}

bool RWZone::makeTime(std::tm* fields, std::time_t* out) const {
    std::tm copy = *fields;
    errno = 0;
    std::time_t t;
    if (local_) {
        copy.tm_isdst = -1;
        t = mktime(&copy);
    } else {
        t = timegm(&copy);
    }
    // (time_t)-1 is also one second before 1970; only errno tells the failure apart.
    if (t == static_cast<std::time_t>(-1) && errno != 0) return false;
    *fields = copy;
    *out = t;
    return true;
}
