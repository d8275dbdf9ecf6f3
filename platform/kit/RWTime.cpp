#include "RWTime.h"

#include <cstring>

RWTime::RWTime() : RWTime(fromTimeT(std::time(nullptr))) {}

RWTime::RWTime(const RWDate& date, int hour, int minute, int second, const RWZone& zone) {
    if (!date.isValid()) return;
    std::tm fields{};
    fields.tm_year = static_cast<int>(date.year()) - 1900;
    fields.tm_mon = static_cast<int>(date.month()) - 1;
    fields.tm_mday = static_cast<int>(date.dayOfMonth());
    // Carry hours and minutes into seconds ourselves, in 64 bits, then let the C library
    // carry whole days; this keeps large field values from overflowing the int fields.
    std::int64_t intoDay =
        3600 * static_cast<std::int64_t>(hour) + 60 * static_cast<std::int64_t>(minute) + second;
    std::int64_t days = intoDay / 86400;
    std::int64_t rest = intoDay % 86400;
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    if (days != 0) {
        // The calendar fields of the day that many days on.
        std::int64_t target = date.daysSinceEpoch() + days;
        std::time_t noonUtc = static_cast<std::time_t>(target * 86400 + 43200);
        std::tm utc{};
        if (gmtime_r(&noonUtc, &utc) == nullptr) return;
        fields.tm_year = utc.tm_year;
        fields.tm_mon = utc.tm_mon;
        fields.tm_mday = utc.tm_mday;
    }
    fields.tm_hour = static_cast<int>(rest / 3600);
    fields.tm_min = static_cast<int>(rest / 60 % 60);
    fields.tm_sec = static_cast<int>(rest % 60);
    std::time_t t;
    if (!zone.makeTime(&fields, &t)) return;
    *this = fromTimeT(t);
}

RWTime RWTime::fromTimeT(std::time_t t) {
    std::int64_t s = static_cast<std::int64_t>(t) + static_cast<std::int64_t>(kSecondsTo1970);
    return RWTime(s > 0 ? static_cast<std::uint64_t>(s) : 0u);
}

bool RWTime::extract(std::tm* out, const RWZone& zone) const {
    if (isValid() && zone.breakDown(timeT(), out)) return true;
    std::memset(out, 0, sizeof *out);
    return false;
}

unsigned RWTime::hour(const RWZone& zone) const {
    std::tm fields;
    return extract(&fields, zone) ? static_cast<unsigned>(fields.tm_hour) : 0;
}

unsigned RWTime::minute(const RWZone& zone) const {
    std::tm fields;
    return extract(&fields, zone) ? static_cast<unsigned>(fields.tm_min) : 0;
}

RWCString RWTime::asString(char format, const RWZone& zone, const RWLocale&) const {
    std::tm fields;
    if (!extract(&fields, zone)) return RWCString();
    char pattern[3] = {'%', format, '\0'};
    const char* use = format == '\0' ? "%Y-%m-%d %H:%M:%S" : pattern;
    char text[128];
    std::size_t n = std::strftime(text, sizeof text, use, &fields);
    return RWCString(text, n);
}
