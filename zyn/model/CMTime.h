// CMTime: the data model's time value, by default the moment of construction, with two text
// forms in local wall-clock time: the attribute form "year,day of year,hour,minute,second"
// ("%i,%i,%i,%i,%i", e.g. 2025,32,9,5,7) and the 16-digit time stamp: century digit (0 for
// 1900-1999, 1 for 2000-2099, and so on), two-digit year, month, day, hour, minute, second
// and "000". The stored count is UTC seconds since 1901 in 64 bits (the kit's RWTime); the
// count 0 means no time and is written as an empty text in both forms. Text that gives no
// time reads as 0. Nothing here fails otherwise or raises.
//
// A plain value type: copy it freely; one thread at a time per object. Conversions use the
// process's TZ, which must not change while other threads convert.
#pragma once

#include <cstdint>
#include <ctime>

#include "RWTime.h"

class CMAttribute;

class CMTime : public RWTime {
  public:
    // Now.
    CMTime();
    explicit CMTime(unsigned long seconds);
    CMTime(const RWTime& time);  // NOLINT: converts on purpose
    // Value `index` (from 0) of the attribute in the attribute form; no time when the
    // value is absent, longer than 17 characters or unusable.
    CMTime(const CMAttribute& attribute, int index);
    CMTime(const CMTime& other) = default;

    CMTime& operator=(const CMTime& other);

    // This time's seconds minus the other's: positive when this one is later.
    long operator-(const CMTime& other) const;

    // Appends the attribute form to the attribute as a new value (empty for no time).
    void getAttr(CMAttribute& attribute) const;
    // Writes the attribute form, cut to size - 1 characters and NUL-terminated (size >= 1).
    void getAttrValue(char* buffer, int size) const;
    // Sets the time from an attribute form: exactly five comma-separated fields (empty
    // fields are skipped), each read as by atoi; anything else gives no time.
    void convertFromCharAttr(const char* text);
    // Writes the 16-digit time stamp, cut to size - 1 characters and NUL-terminated.
    // Years the stamp cannot hold (2900 on) give the empty text.
    void getGJTime(char* buffer, int size) const;
    // Sets the time from a time stamp (16 characters or more; the rest is ignored); a
    // shorter text or a date the calendar rejects gives no time. Seconds above 59 read as 0.
    void convertFromGJTime(const char* text);

  private:
    void assignSeconds(std::uint64_t seconds);

    std::int32_t m_word = 0;  // kept and copied, not read
    std::tm m_calendar{};     // kept and copied, not filled
};
