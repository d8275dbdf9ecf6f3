// The line protocol between the agent's socket and its local client (ovtctl). One request
// a line, text only; the agent answers each with lines of its own:
//
//   QUERY <TABLE> [<filter>...]           one-shot request: open, sample once, close
//   WATCH <TABLE> <seconds> [<filter>...] standing request, sampled at its interval
//   COLUMNS <TABLE>                       the table's column descriptions
//   COMMAND <arg>...                      calls the agent's command hook
//
//   filter:  COL:c=<value>   character value (type 452)
//            COL:i=<number>  signed 32-bit integer (type 496)
//   <value> and <arg> are percent-encoded (bytes other than A-Z a-z 0-9 and - _ . ~ as %XX).
//
//   Answers: "TABLE <name> <row size> <columns>", then "COLUMN <name> <offset> <length>
//   <type>" for each column, then "ROW <hex>" (a row sent at the end of a sample) or "PUSH
//   <hex>" (a row the table dispatched at once), and "END <rows>" (QUERY, COLUMNS). COMMAND
//   answers "OK <result>". Any failure answers "ERR <code> <message>" and changes nothing.
//   A WATCH goes on until the client closes the connection or the agent stops. The agent
//   closes a connection that leaves too much of a watch's rows unread, that sends nothing
//   for the idle timeout (OVT_IDLE_TIMEOUT) while none of its requests runs, or that does
//   not read an answer for that long.
//
// Limits: a line of at most 1 MiB, 64 filters, 32 command arguments of 4096 bytes.
// Plain functions; thread-safe.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ovt {

constexpr std::size_t kMaxWireLine = 1 << 20;
constexpr int kMaxCommandArgs = 32;
constexpr std::size_t kMaxCommandArg = 4096;
constexpr int kMaxWatchInterval = 86400;

struct FilterValue {
    std::string column;  // upper case
    int type = 0;        // 452 or 496
    std::string value;   // raw bytes; 4 host-order bytes for 496
};

struct WireRequest {
    enum Verb { Query, Watch, Columns, Command } verb = Query;
    std::string table;
    int interval = 0;  // WATCH
    std::vector<FilterValue> filters;
    std::vector<std::string> args;  // COMMAND
};

std::string percentEncode(std::string_view bytes);
bool percentDecode(std::string_view text, std::string* out);
std::string hexEncode(std::string_view bytes);
bool hexDecode(std::string_view text, std::string* out);

// A filter from its wire form "COL:c=value" or "COL:i=number"; empty text or the error.
std::string parseFilter(std::string_view text, FilterValue* out);
std::string formatFilter(const FilterValue& filter);
// A request line (without its newline); empty text or the error.
std::string parseRequest(std::string_view line, WireRequest* out);
std::string formatRequest(const WireRequest& request);

// Words of a line separated by single blanks (empty words kept).
std::vector<std::string_view> splitWords(std::string_view line);

}  // namespace ovt
