/*
 * Turns a message number and its arguments into one time-stamped trace line. LogMessage and
 * LogError start an argument list and pass it to SendMessage, which finds the format and calls
 * writeLine; writeFixed takes the same route for lines composed here. The catalogue pointers are
 * set in the constructor and only read afterwards, so the sole state that changes is the
 * process-wide clock, held in an atomic. The code-to-name lookups at the end are independent of
 * the writing.
 */
#include "CM_Log.h"

#include <atomic>
#include <cstdio>

#include "ZynTrace.h"

ZYN_TRACE_UNIT("CM_LOG");

namespace {

// Every format begins with its id and a blank.
constexpr const char* kMessages[CM_Log::kMessageCount] = {
    "ZYNCM001I Configuration Manager startup complete",
    "ZYNCM002E Configuration Manager error",
    "ZYNCM003E Configuration Manager error",
    "ZYNCM004E Internal Error %i:(%s)- Function %s - RC %i",
    "ZYNCM005E Error from RCA.  Function = %s  RC %i (x'%X')  Reason %i (x'%X') Name = %s",
    "ZYNCM006E Configuration Manager error",
    "ZYNCM007E Configuration Manager error",
    "ZYNCM008E Configuration Manager error",
    "ZYNCM009I Configuration Manager information",
    "ZYNCM010I Configuration Manager information",
    "ZYNCM011I Configuration Manager information",
    "ZYNCM012I Configuration Manager information",
    "ZYNCM013I Configuration Manager information",
    "ZYNCM014I Configuration Manager information",
    "ZYNCM015E Configuration Manager error",
    "ZYNCM016E Configuration Manager error",
    "ZYNCM017E Configuration Manager error",
    "ZYNCM018E Configuration Manager error",
    "ZYNCM019E Configuration Manager error",
    "ZYNCM020E Configuration Manager error",
    "ZYNCM021I Configuration Manager information",
    "ZYNCM022I Configuration Manager information",
    "ZYNCM023E Configuration Manager error",
    "ZYNCM024I Configuration Manager information",
    "ZYNCM025E Configuration Manager error",
    "ZYNCM026I Configuration Manager information",
    "ZYNCM027I Configuration Manager information",
    "ZYNCM028E Configuration Manager error",
    "ZYNCM029E Memory Allocation Error in Function:%s",
    "ZYNCM030W Configuration Manager warning",
    "ZYNCM031E Configuration Manager error",
    "ZYNCM032E Configuration Manager error",
    "ZYNCM033I Configuration Manager shutdown started",
    "ZYNCM034I Configuration Manager shutdown complete",
    "ZYNCM035I Configuration Agent %s is now online",
    "ZYNCM036I Configuration Agent %s is now offline",
    "ZYNCM037E %s Exception caught in Unit %s  Function %s",
    "ZYNCM038I Configuration quiesce started",
    "ZYNCM039E Configuration Manager error",
    "ZYNCM040I Configuration Manager information",
    "ZYNCM041I Configuration Manager information",
    "ZYNCM042I Configuration Manager information",
    "ZYNCM043E Configuration Manager error",
    "ZYNCM044E Configuration Manager error",
    "ZYNCM045E Configuration Manager error",
    "ZYNCM046E Configuration Manager error",
    "ZYNCM047I Configuration Manager information",
    "ZYNCM048I Configuration Manager information",
    "ZYNCM049E Configuration Manager error",
    "ZYNCM050E Configuration Manager error",
    "ZYNCM051I Configuration Manager information",
    "ZYNCM052E Exception Type = %s",
    "ZYNCM053E Exception Address = %#010X",
    "ZYNCM054E Storage Access Address = %#010X",
    "ZYNCM055E Configuration Manager error",
    "ZYNCM056I Configuration Manager information",
    "ZYNCM057I Configuration Manager information",
    "ZYNCM058E Configuration Manager error",
    "ZYNCM059E Unable to open Audit Log file %s",
    "ZYNCM060E Error writing to Audit Log file %s",
    "ZYNCM061E Write to Audit Log file resumed. Missed record count=%i",
    "ZYNCM062I Configuration Manager Starting up.  Entry = %X Object = %X Build date/time = %s %s",
    "ZYNCM063E Configuration Manager error",
    "ZYNCM064E Configuration Manager error",
    "ZYNCM065E Configuration Manager error",
    "ZYNCM066E Configuration Manager error",
    "ZYNCM067I Configuration Manager information",
    "ZYNCM068I Configuration Manager information",
    "ZYNCM069E Configuration Manager error",
    "ZYNCM070I Configuration Manager information",
    "ZYNCM071E Configuration Manager error",
    "ZYNCM072E Configuration Manager error",
    "ZYNCM073I Configuration Manager information",
    "ZYNCM074E Configuration Manager error",
    "ZYNCM075E Configuration Manager error",
    "ZYNCM076E Configuration Manager error",
    "ZYNCM077E Configuration Manager error",
    "ZYNCM078I Configuration Manager information",
    "ZYNCM079W Memory quiesce mode entered",
    "ZYNCM080I Memory quiesce mode exited",
    "ZYNCM081E Configuration Manager error",
    "ZYNCM082E Configuration Manager error",
    "ZYNCM083E Configuration Manager error",
    "ZYNCM084I Configuration Manager information",
    "ZYNCM085E Configuration Manager error",
    "ZYNCM086I Configuration Manager information",
    "ZYNCM087E Configuration Manager error",
    "ZYNCM088I Configuration Manager information",
    "ZYNCM089E Configuration Manager error",
    "ZYNCM090E Configuration Manager error",
    "ZYNCM091E Configuration Manager error",
    "ZYNCM092I Configuration Manager information",
    "ZYNCM093W Configuration Manager warning",
    "ZYNCM094E Configuration Manager error",
    "ZYNCM095E Configuration Manager error",
    "ZYNCM096E Configuration Manager error",
    "ZYNCM097E Configuration Manager error",
    "ZYNCM098E Configuration Manager error",
    "ZYNCM099E Configuration Manager error",
    "ZYNCM100W Configuration Manager warning",
    ("ZYNCM101W Undetermined description -- this description format is valid both in UTF8 "
     "format and EBCDIC format"),
    "ZYNCM102W Configuration Manager warning",
};

// The position is the error number, so a new name belongs at the end; one put in the middle would
// shift the meaning of those after it. Entry 0 is also the answer for numbers outside the table.
constexpr const char* kEnvErrors[] = {
    "UNKNOWN",
    "MUTEX_FAIL",
    "SQL_OPENPATH_FAIL",
    "SQL_CREATE_PLAN_FAIL",
    "BAD_PARM_MARKER",
    "PLAN_COUNT_ZERO",
    "CREATE_SQL_REQUEST_FAILED",
    "GETTING_INPUT_SQLDA",
    "GETTING_OUTPUT_SQLDA",
    "OPENING_SQL_REQUEST",
    "REQUEST_NOT_OPEN",
    "FETCH_FAILED",
    "SKIPROWS_FAILED",
    "COLUMN_NOT_FOUND",
    "INVALID_COLUMN_TYPE",
    "BAD_THREAD_CREATE",
    "BAD_EVENT_CREATE",
    "BAD_MUTEX_CREATE",
    "CANT_BUILD_SQL",
    "CANT_FIND_RESOURCE",
    "CANT_FIND_MANAGED_SYSTEM",
    "CANT_BUILD_RESOURCE_NAME",
    "CLOSING_SQL_REQUEST",
    "CANT_FIND_REALNODE",
    "INSERT_NODE_AT_HUB_FAIL",
    "CANT_DECONTRACT_MGSYS",
    "DUPLICATE_HANDLE",
    "CANT_CREATE_WORKUNIT",
    "CANT_FIND_DEFAULT_GROUP",
    "BAD_SELECTION_GROUP",
    "BAD_CORRELATOR_ID",
    "CONFIGITEMSET_GOTNONE",
    "CONFIGITEMSET_GOT_TOOMANY",
    "UNKNOWN_APPLICATION",
    "PARENTS_CHILDREN_MISSING",
};
// 35 entries give the indexes 0 to 34, the bound written out in getEnvErrorText. Both have to
// change together when a name is added.
static_assert(sizeof kEnvErrors / sizeof kEnvErrors[0] == 35);

// Must keep the order of PAV1_, whose values index it directly: PAV1_BusyObject is 3 and selects
// "BusyObject".
constexpr const char* kPav1Names[] = {
    "Success",       "BadArgument", "BadObject",   "BusyObject",   "Duplicate", "NotThere",
    "ProtocolError", "Shortage",    "SystemError", "UnknownError", "Warning",   "Authority",
};
// Checks the number of names only; two names in the wrong order would still compile.
static_assert(sizeof kPav1Names / sizeof kPav1Names[0] == 12);

// Indexed by the value of LIM1_, so it follows that enum's order: LIM1_Full is 18 and LIM1_User,
// the last one, is 64.
constexpr const char* kLim1Names[] = {
    "NoError",       "Arguments",    "Ascend",    "Authority",  "BufferCount", "Comparator",
    "Communication", "Conflict",     "Count",     "Deadlock",   "Default",     "Descend",
    "Direction",     "Empty",        "EndOfFile", "Existence",  "First",       "Format",
    "Full",          "InUse",        "IOError",   "Last",       "Length",      "Minimum",
    "Maximum",       "Mode",         "NoReason",  "NotAllowed", "NotFound",    "NotHeld",
    "Path",          "Precision",    "Previous",  "Priority",   "Prior",       "Range",
    "Relation",      "Scale",        "Sequence",  "Size",       "Space",       "Storage",
    "SystemReject",  "Threshold",    "Type",      "Undefined",  "Unique",      "VolumeFull",
    "NotReady",      "More",         "Chain",     "Exit",       "Anchor",      "Interrupted",
    "TimeOut",       "Values",       "Command",   "Define",     "Reset",       "Truncate",
    "Incomplete",    "InquiryError", "Open",      "Access",     "User",
};
// Ties the table to the limit of 65 in getLIM1Text, so the lookup cannot read past the end.
static_assert(sizeof kLim1Names / sizeof kLim1Names[0] == 65);

// Wraps time() because Clock takes no argument, whereas time() expects a pointer.
std::time_t systemClock() {
    return std::time(nullptr);
}

// Atomic because setClock may replace it while other threads write lines. It never holds null, so
// writeLine calls it without a check.
std::atomic<CM_Log::Clock> logClock{&systemClock};

// Writes one line: time stamp and blank, message text cut at 253 characters, CR LF.
void writeLine(const char* format, va_list& args) __attribute__((format(printf, 1, 0)));
// Reads the arguments through a copy, so the caller's list is not advanced and the caller still
// has to end it.
void writeLine(const char* format, va_list& args) {
    std::time_t now = logClock.load()();
    std::tm local{};
    char stamp[32] = "";
    // If the time cannot be converted, the stamp stays empty and the message is written all the
    // same.
    if (localtime_r(&now, &local) != nullptr) {
        // At most 30 characters come back under the limit of 31, leaving indexes 30 and 31 for the
        // blank and the terminator. This blank and the one in the trace format below make the two
        // blanks before the text.
        std::size_t n = std::strftime(stamp, sizeof stamp - 1, "%m/%d/%y %H:%M:%S", &local);
        stamp[n] = ' ';
        stamp[n + 1] = '\0';
    }
    // Room for 253 characters and the terminator. The id counts towards the limit, so a formatted
    // message of 300 characters loses its last 47.
    char text[CM_Log::kMaxTextLength + 1];
    va_list copy;
    va_copy(copy, args);
    // After a formatting error the buffer contents cannot be relied on, so the text is emptied and
    // the line still goes out.
    if (std::vsnprintf(text, sizeof text, format, copy) < 0) text[0] = '\0';
    va_end(copy);
    // The finished text is passed as an argument, not as the format, so a percent sign that came
    // in with a message argument is not interpreted again.
    ZYN_TRACE_PRINTF("%s %s %s", stamp, text, "\r\n");
}

void writeFixed(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Builds the started argument list that writeLine requires, for lines whose arguments come from
// this code instead of a caller.
void writeFixed(const char* format, ...) {
    va_list args;
    va_start(args, format);
    writeLine(format, args);
    va_end(args);
}

}  // namespace

// Copies pointers only; the strings are literals that last as long as the process.
CM_Log::CM_Log() {
    for (int i = 0; i < kMessageCount; ++i) messages_[i] = kMessages[i];
}

// Numbers start at 1 and the array at 0: message 1 is entry 0, message 102 is entry 101, and 0 or
// 103 gives null.
const char* CM_Log::messageFormat(int n) const {
    return n >= 1 && n <= kMessageCount ? messages_[n - 1] : nullptr;
}

// The arguments must match the chosen format in number, order and type; message 37, for example,
// takes three strings. The compiler cannot check this, because the format is selected by number at
// run time.
void CM_Log::LogMessage(int n, ...) const {
    va_list args;
    va_start(args, n);
    SendMessage(n, args, 0);
    va_end(args);
}

// Passes 1 where LogMessage passes 0, but SendMessage ignores that value. The letter after the
// number in the id comes from the format, so it does not depend on which of the two methods is
// called.
void CM_Log::LogError(int n, ...) const {
    va_list args;
    va_start(args, n);
    SendMessage(n, args, 1);
    va_end(args);
}

void CM_Log::SendMessage(int n, va_list& args, int) const {
    const char* format = messageFormat(n);
    if (format == nullptr) {
        // The caller's arguments stay unread here, since without a format their types are unknown.
        writeFixed("CM_Log: message number %d is not in the catalogue (1 to %d)", n, kMessageCount);
        return;
    }
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    // The format is not a literal at this point, so the warning is switched off for this one call
    // and restored right after it.
    writeLine(format, args);
#pragma GCC diagnostic pop
}

void CM_Log::SendMessage(const char* format, va_list& args, int) const {
    if (format == nullptr) {
        // A null format still produces one stamped line, and the caller's arguments are not
        // touched.
        writeFixed("%s", "");
        return;
    }
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    writeLine(format, args);
#pragma GCC diagnostic pop
}

const char* CM_Log::getEnvErrorText(int n) {
    // Both -1 and 35 give "UNKNOWN", the same text as error number 0, so the result does not show
    // whether the number was in range.
    return n >= 0 && n <= 34 ? kEnvErrors[n] : kEnvErrors[0];
}

const char* CM_Log::getPAV1Text(PAV1_ code) {
    int n = static_cast<int>(code);
    // The enum is based on int and can carry values without a name, hence the range check.
    // "Unknown" marks such a value, whereas "UnknownError" is the name of code 9.
    return n >= 0 && n < 12 ? kPav1Names[n] : "Unknown";
}

const char* CM_Log::getLIM1Text(LIM1_ code) {
    int n = static_cast<int>(code);
    // Codes run from 0 to 64; 65 or a negative value gives "Unknown", which is distinct from the
    // table's own "Undefined" for code 45.
    return n >= 0 && n < 65 ? kLim1Names[n] : "Unknown";
}

CM_Log::Clock CM_Log::setClock(Clock c) {
    // Returns the clock that was in use, so a caller can restore it by passing it back. The swap
    // affects every CM_Log object, since the clock is shared by the process.
    return logClock.exchange(c != nullptr ? c : &systemClock);
}
