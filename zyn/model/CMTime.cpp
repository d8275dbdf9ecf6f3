/*
 * Converts between a count of seconds and two local-time texts, one comma-separated and one a
 * fixed-width digit stamp. Both writers test for a zero count first, break the time down in the
 * local zone, format into a local array and copy the text out cut to the caller's size. Both
 * parsers gather integers through readInt, build a date, turn it into seconds through localSeconds
 * and store the result with assignSeconds, so rejected text overwrites the earlier time with 0.
 * The attribute constructor and getAttr reuse the comma-separated pair.
 */
#include "CMTime.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "CMConfigEnvironment.h"
#include "CMInternalTraceScope.h"
#include "RWDate.h"
#include "RWZone.h"

#include "CMAttribute.h"

namespace {

constexpr char kUnit[] = "ZYNCCMTI";
constexpr int kPublic = CMConfigEnvironment::kTracePublic;
constexpr int kMinor = CMConfigEnvironment::kTraceMinor;
constexpr int kAttrBuffer = 18;  // the longest attribute form for years below 10000, + NUL

// As atoi: leading white space, an optional sign, digits up to the first other character;
// no digits give 0. Values beyond int are held at its limits instead of overflowing.
int readInt(const char* p, const char* stop) {
    while (p < stop && (*p == ' ' || (*p >= '\t' && *p <= '\r'))) ++p;
    bool negative = false;
    if (p < stop && (*p == '+' || *p == '-')) negative = *p++ == '-';
    long long value = 0;
    for (; p < stop && *p >= '0' && *p <= '9'; ++p) {
        // Growth stops once the value passes INT_MAX, so the 64-bit value cannot overflow however
        // many digits follow; the remaining digits are still consumed and the clamps below settle
        // the result.
        if (value <= INT_MAX) value = value * 10 + (*p - '0');
    }
    if (negative) value = -value;
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

void copyCut(char* buffer, int size, const char* text) {
    if (buffer == nullptr || size < 1) return;
    std::size_t n = std::strlen(text);
    // The size check above must come first: size - 1 is then at least 0 and the cast cannot wrap.
    // With size 4, "2025,32" becomes "202".
    if (n > static_cast<std::size_t>(size) - 1) n = static_cast<std::size_t>(size) - 1;
    std::memcpy(buffer, text, n);
    buffer[n] = '\0';
}

// The time of day (hour:minute:second, not range-limited) on the date, local time; 0 when
// the date is invalid.
std::uint64_t localSeconds(const RWDate& date, int hour, int minute, int second) {
    if (!date.isValid()) return 0;
    return RWTime(date, hour, minute, second, RWZone::local()).seconds();
}

}  // namespace

CMTime::CMTime() : RWTime() {}

CMTime::CMTime(unsigned long seconds) : RWTime(static_cast<std::uint64_t>(seconds)) {}

CMTime::CMTime(const RWTime& time) : RWTime(time) {}

CMTime& CMTime::operator=(const CMTime& other) {
    RWTime::operator=(other);
    m_word = other.m_word;
    m_calendar = other.m_calendar;
    return *this;
}

// Goes through the base assignment, so only the count is replaced; m_word is reset while
// m_calendar keeps its contents.
void CMTime::assignSeconds(std::uint64_t seconds) {
    RWTime::operator=(RWTime(seconds));
    m_word = 0;
}

long CMTime::operator-(const CMTime& other) const {
    ZYN_INTERNAL_TRACE(kUnit, "MinusOperator", kMinor);
    // Both counts become signed before subtracting, so an earlier time minus a later one is
    // negative: 100 - 160 gives -60 instead of wrapping.
    long difference = static_cast<long>(static_cast<std::int64_t>(seconds()) -
                                        static_cast<std::int64_t>(other.seconds()));
    return ZYN_INTERNAL_RESULT(difference);
}

void CMTime::getAttrValue(char* buffer, int size) const {
    ZYN_INTERNAL_TRACE(kUnit, "getAttrValue", kPublic);
    if (buffer == nullptr || size < 1) return;
    if (seconds() == 0) {
        buffer[0] = '\0';
        return;
    }
    // The date uses the same zone as the hour and minute below; mixing zones could pair a day with
    // an hour from its neighbour.
    RWDate date(*this, RWZone::local());
    char text[64];
    std::snprintf(text, sizeof text, "%i,%i,%i,%i,%i", static_cast<int>(date.year()),
                  static_cast<int>(date.day()), static_cast<int>(hour(RWZone::local())),
                  static_cast<int>(minute(RWZone::local())), static_cast<int>(second()));
    copyCut(buffer, size, text);
}

void CMTime::convertFromCharAttr(const char* text) {
    ZYN_INTERNAL_TRACE(kUnit, "convertFromCharAttr", kPublic);
    int fields[5] = {0, 0, 0, 0, 0};
    int count = 0;
    const char* p = text != nullptr ? text : "";
    while (*p != '\0') {
        while (*p == ',') ++p;  // empty fields are skipped, not counted
        if (*p == '\0') break;
        const char* end = std::strchr(p, ',');
        if (end == nullptr) end = p + std::strlen(p);
        if (count < 5) fields[count] = readInt(p, end);
        // Counting continues past five although nothing more is stored, so a sixth field makes the
        // text fail the count == 5 test.
        ++count;
        p = end;
    }
    std::uint64_t result = 0;
    // The sign checks come before the casts to unsigned, which would turn a negative into a huge
    // number. For "2025,32,9,5,7" the date is day 32 of 2025, 1 February.
    if (count == 5 && fields[0] >= 1 && fields[1] >= 0) {
        RWDate date(static_cast<unsigned>(fields[1]), static_cast<unsigned>(fields[0]));
        result = localSeconds(date, fields[2], fields[3], fields[4]);
    }
    assignSeconds(result);
}

void CMTime::getGJTime(char* buffer, int size) const {
    ZYN_INTERNAL_TRACE(kUnit, "getGJTime", kPublic);
    if (buffer == nullptr || size < 1) return;
    buffer[0] = '\0';
    std::tm fields{};
    if (seconds() == 0 || !extract(&fields, RWZone::local())) return;
    int year = fields.tm_year + 1900;
    // 2025 gives 20 - 19 = 1, so 1 February 2025 09:05:07 is written as 1250201090507000. Years
    // before 1900 give a negative century and leave the text empty.
    int century = year / 100 - 19;
    if (century < 0 || century > 9) return;
    if (fields.tm_sec < 0 || fields.tm_sec > 59) fields.tm_sec = 0;
    char text[32];
    std::snprintf(text, sizeof text, "%d%02d%02d%02d%02d%02d%02d000", century, year % 100,
                  fields.tm_mon + 1, fields.tm_mday, fields.tm_hour, fields.tm_min, fields.tm_sec);
    copyCut(buffer, size, text);
}

void CMTime::convertFromGJTime(const char* text) {
    ZYN_INTERNAL_TRACE(kUnit, "convertFromGJTime", kPublic);
    std::uint64_t result = 0;
    if (text != nullptr && std::strlen(text) >= 16) {
        // Century digit and two-digit year are read together as years since 1900: "125" gives
        // 2025. The final three digits are required by the length test but not read.
        int year = readInt(text, text + 3) + 1900;
        int month = readInt(text + 3, text + 5);
        int day = readInt(text + 5, text + 7);
        int hourField = readInt(text + 7, text + 9);
        int minuteField = readInt(text + 9, text + 11);
        int secondField = readInt(text + 11, text + 13);
        if (secondField > 59) secondField = 0;
        if (year >= 1 && month >= 1 && day >= 1) {
            RWDate date(static_cast<unsigned>(day), static_cast<unsigned>(month),
                        static_cast<unsigned>(year));
            result = localSeconds(date, hourField, minuteField, secondField);
        }
    }
    assignSeconds(result);
}

// The base starts at count 0, not at the current moment, so skipping an overlong value leaves no
// time.
CMTime::CMTime(const CMAttribute& attribute, int index) : RWTime(std::uint64_t{0}) {
    ZYN_INTERNAL_TRACE(kUnit, "Constructor", kMinor);
    if (attribute.getValueLength(index) <= kAttrBuffer) {
        char value[kAttrBuffer];
        attribute.getValue(value, sizeof value, index);
        convertFromCharAttr(value);
    }
}

void CMTime::getAttr(CMAttribute& attribute) const {
    ZYN_INTERNAL_TRACE(kUnit, "getAttr", kMinor);
    char value[kAttrBuffer];
    getAttrValue(value, sizeof value);
    attribute.setValue(value);
}
