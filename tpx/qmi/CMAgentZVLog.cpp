/*
 * Turns message numbers and their arguments into time-stamped trace lines, and completion and
 * reason codes into readable text. The constructor spreads a constant table over an array indexed
 * by message number; both logging calls look up their format there and pass it with the argument
 * list to one formatting routine. The array is not changed by the logging calls, which keep their
 * working buffers on their own stacks. The translation of codes uses separate constant tables and
 * writes to the caller's buffer. Several checks at build time keep the tables consistent.
 */
#include "CMAgentZVLog.h"

#include <cstdio>
#include <ctime>

#include "ZynTrace.h"

ZYN_TRACE_UNIT("TPXCMILG");

// Null except between its creation and deletion in main; code that logs through it must run within
// that span.
CMAgentZVLog* Logger = nullptr;

namespace {

// Pairs a number with a text for two tables: the message formats and the names of reason codes.
struct Row {
    int number;
    const char* text;
};

// The texts are printf formats, so a caller's arguments must match the conversions in order and
// type: number 2 takes two unsigned values and two strings. The numbers 28 to 31 have no row. A
// new row needs a number up to kHighestNumber, since the constructor uses it as an index, and a
// new count in the assertion below.
constexpr Row kTable[] = {
    {1, "TPXRCA001W The environment variables have not been set from the registry."},
    {2,
     "TPXRCA002I Ventrix Configuration Agent Starting up.  Entry = %X Object = %X Build "
     "date/time = %s %s"},
    {3, "TPXRCA003E Connection Failed,  Error=%d, Queue Manager=%s"},
    {4, "TPXRCA004I Successfully Connected to Queue Manager %s"},
    {5,
     "TPXRCA005E Ventrix Open Failed with Error=%d, Queue Manager=%s, Queue Name=%s, Model "
     "Queue=%s"},
    {6, "TPXRCA006E Command Server Input Queue is not open for input on Queue Manager %s"},
    {7,
     "TPXRCA007W Auto create definition error: [LocalQueueManager] must precede all other "
     "definitions"},
    {8, "TPXRCA008W Line ignored: %s"},
    {9, "TPXRCA009W Auto create definition error: unrecognized input"},
    {10, "TPXRCA010I Ventrix message: %s, Queue Manager: %s"},
    {11, "TPXRCA011I Queue manager shutdown detected for Queue Manager %s"},
    {12, "TPXRCA012I Successfully created Queue Manager %s"},
    {13, "TPXRCA013I Successfully started Queue Manager %s"},
    {14, "TPXRCA014I Submitted endzvm command for Queue Manager %s"},
    {15, "TPXRCA015I Successfully deleted Queue Manager %s"},
    {16, "TPXRCA016I Successfully created default resources for Queue Manager %s"},
    {17, "TPXRCA017I Successfully started command server for Queue Manager %s"},
    {18, "TPXRCA018I Successfully started listener for Queue Manager %s"},
    {19, "TPXRCA019I Successfully started trigger monitor for Queue Manager %s"},
    {20, "TPXRCA020I Disconnecting from Queue Manager %s"},
    {21, "TPXRCA021E ZV API Error. Operation = %s CC = %#X RC = %#X"},
    {22, "TPXRCA022E Error accessing queue %s  Operation= %s CC = %#X  RC = %#X"},
    {23, "TPXRCA023E Error allocating new storage for %s"},
    {24, "TPXRCA024I Monitoring ended because of event: %s"},
    {25, "TPXRCA025E %s Exception Thrown"},
    {26, "TPXRCA026I Successfully started channel initiator for Queue Manager %s"},
    {27, "TPXRCA027I Connected to remote Queue Manager %s through Queue Manager %s"},
    {32,
     "TPXRCA032E There is no configuration file named \"tdm_zv.cfg\" at config directory or "
     "that file is empty"},
};
// Rows 1 to 27 and row 32 make 28; a row lost or added by accident stops the build.
static_assert(sizeof kTable / sizeof kTable[0] == 28);

// Rows hold at most 119 characters.
consteval bool rowsFit() {
    // Measures the formats as written, before arguments are put in; an expanded message can be
    // longer and is cut in writeLine.
    for (const Row& row : kTable) {
        int n = 0;
        while (row.text[n] != '\0') ++n;
        if (n > 119) return false;
    }
    return true;
}
static_assert(rowsFit());

void writeLine(const char* format, va_list& args) __attribute__((format(printf, 1, 0)));
// Formats one message and traces it behind the local time. The format must come from the table,
// and args must be started by the caller, who also ends it.
void writeLine(const char* format, va_list& args) {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    char stamp[24] = "";
    if (localtime_r(&now, &local) != nullptr) {
        // The stamp takes 17 characters; with the blank and the NUL added below, 19 of the 24
        // bytes are used. If the local time cannot be had, the stamp stays "" and the message is
        // still traced.
        std::size_t n = std::strftime(stamp, sizeof stamp - 1, "%m/%d/%y %H:%M:%S", &local);
        stamp[n] = ' ';
        stamp[n + 1] = '\0';
    }
    char text[CMAgentZVLog::kMaxTextLength + 1];
    va_list copy;
    // Formatting consumes a copy, so the caller's list, passed by reference, is still at its start
    // afterwards.
    va_copy(copy, args);
    // Text beyond kMaxTextLength is cut off; after a formatting error the buffer's contents cannot
    // be relied on, so an empty text is traced.
    if (std::vsnprintf(text, sizeof text, format, copy) < 0) text[0] = '\0';
    va_end(copy);
    ZYN_TRACE_PRINTF("%s %s", stamp, text);
}

// The reason codes that have a name: [first, last] ranges.
struct Range {
    int first;
    int last;
};
// Both ends belong to a range. A code in a gap, such as 2015, has no name and is reported as
// "Unknown".
constexpr Range kNamedRanges[] = {
    {0, 0},       {2001, 2014}, {2016, 2027}, {2029, 2031}, {2033, 2053}, {2055, 2059},
    {2061, 2063}, {2065, 2072}, {2075, 2080}, {2082, 2082}, {2085, 2087}, {2090, 2146},
    {2148, 2150}, {2152, 2163}, {2173, 2173}, {2182, 2199}, {2201, 2204}, {2206, 2209},
    {2216, 2220}, {2222, 2227}, {2232, 2239}, {2241, 2253}, {2255, 2270}, {2273, 2274},
    {2277, 2297}, {2299, 2339},
};

consteval int namedCount() {
    int n = 0;
    // The + 1 counts both ends: 2001 to 2014 gives 14 codes.
    for (const Range& r : kNamedRanges) n += r.last - r.first + 1;
    return n;
}
// Catches a mistyped bound; whoever changes a range has to change this total too.
static_assert(namedCount() == 288);

// Our own words for the codes the agent meets; the other named codes are called by number.
constexpr Row kReasonWords[] = {
    {0, "ZVRC_NONE"},
    {2002, "ZVRC_ALREADY_CONNECTED"},
    {2004, "ZVRC_BUFFER_ERROR"},
    {2009, "ZVRC_CONNECTION_BROKEN"},
    {2010, "ZVRC_DATA_LENGTH_ERROR"},
    {2018, "ZVRC_HCONN_ERROR"},
    {2019, "ZVRC_HOBJ_ERROR"},
    {2021, "ZVRC_INT_COUNT_ERROR"},
    {2026, "ZVRC_MD_ERROR"},
    {2030, "ZVRC_MSG_TOO_BIG"},
    {2033, "ZVRC_NO_MSG_AVAILABLE"},
    {2037, "ZVRC_NOT_OPEN_FOR_INPUT"},
    {2038, "ZVRC_NOT_OPEN_FOR_INQUIRE"},
    {2039, "ZVRC_NOT_OPEN_FOR_OUTPUT"},
    {2042, "ZVRC_OBJECT_IN_USE"},
    {2044, "ZVRC_OD_ERROR"},
    {2046, "ZVRC_OPTIONS_ERROR"},
    {2058, "ZVRC_Q_MGR_NAME_ERROR"},
    {2059, "ZVRC_Q_MGR_NOT_AVAILABLE"},
    {2067, "ZVRC_SELECTOR_ERROR"},
    {2079, "ZVRC_TRUNCATED_MSG_ACCEPTED"},
    {2080, "ZVRC_TRUNCATED_MSG_FAILED"},
    {2085, "ZVRC_UNKNOWN_OBJECT_NAME"},
    {2087, "ZVRC_UNKNOWN_REMOTE_Q_MGR"},
    {2100, "ZVRC_OBJECT_ALREADY_EXISTS"},
    {2110, "ZVRC_FORMAT_ERROR"},
    {2161, "ZVRC_Q_MGR_QUIESCING"},
    {2162, "ZVRC_Q_MGR_STOPPING"},
    {2195, "ZVRC_UNEXPECTED_ERROR"},
};

bool isNamed(int code) {
    for (const Range& r : kNamedRanges)
        if (code >= r.first && code <= r.last) return true;
    return false;
}

// -1 has a name of its own; other values outside 0 to 2, such as 3, give "Unknown".
const char* completionName(int code) {
    switch (code) {
        case 0:
            return "ZVCC_OK";
        case 1:
            return "ZVCC_WARNING";
        case 2:
            return "ZVCC_FAILED";
        case -1:
            return "ZVCC_UNKNOWN";
        default:
            return "Unknown";
    }
}

}  // namespace

CMAgentZVLog::CMAgentZVLog() {
    // Slots are cleared first, so a number without a row is found as null later. The slots point
    // to string literals, which is why the destructor has nothing to free.
    for (const char*& slot : m_messages) slot = nullptr;
    for (const Row& row : kTable) m_messages[row.number] = row.text;
}

CMAgentZVLog::~CMAgentZVLog() = default;

// The range is tested before the array is indexed. Null covers both cases: a number out of range
// and one without a row.
const char* CMAgentZVLog::messageFormat(int number) const {
    return number >= 1 && number <= kHighestNumber ? m_messages[number] : nullptr;
}

void CMAgentZVLog::LogMessage(int number, ...) const {
    va_list args;
    va_start(args, number);
    SendMessage(number, 0, args);
    va_end(args);
}

void CMAgentZVLog::LogError(int number, ...) const {
    va_list args;
    va_start(args, number);
    SendMessage(number, 1, args);
    va_end(args);
}

// An unknown number is traced itself and its arguments are left untouched, since without a format
// their types are not known.
void CMAgentZVLog::SendMessage(int number, int, va_list& args) const {
    const char* format = messageFormat(number);
    if (format == nullptr) {
        ZYN_TRACE_PRINTF("CMAgentZVLog: message number %d is not in the table", number);
        return;
    }
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    writeLine(format, args);
#pragma GCC diagnostic pop
}

// Writes both codes with their names and returns the same buffer, so the call can stand as an
// argument. Codes 2 and 2033 give "ZV Code=ZVCC_FAILED(2), Reason=ZVRC_NO_MSG_AVAILABLE(2033)".
char* CMAgentZVLog::getZVError(int completionCode, int reasonCode, char* buffer, std::size_t size) {
    if (buffer == nullptr || size == 0) return buffer;
    // Declared outside the block below because reason may still point to it when the final text is
    // built.
    char numbered[32];
    const char* reason = "Unknown";
    // Taken as unsigned, so negative codes are unknown too.
    if (static_cast<unsigned>(reasonCode) < 2340u && isNamed(reasonCode)) {
        // The numbered form is the fallback and gives way to a word when kReasonWords has one:
        // 2001 stays ZVRC_REASON_2001, 2009 becomes ZVRC_CONNECTION_BROKEN. A word for a code
        // outside kNamedRanges would not be reached.
        std::snprintf(numbered, sizeof numbered, "ZVRC_REASON_%d", reasonCode);
        reason = numbered;
        for (const Row& row : kReasonWords)
            if (row.number == reasonCode) reason = row.text;
    }
    // A buffer that is too small gets a shortened text, still NUL-terminated.
    std::snprintf(buffer, size, "ZV Code=%s(%d), Reason=%s(%d)", completionName(completionCode),
                  completionCode, reason, reasonCode);
    return buffer;
}
