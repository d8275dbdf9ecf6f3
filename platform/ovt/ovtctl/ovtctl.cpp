// ovtctl: the local client of the agent's framework socket. It opens table requests with
// filter values, prints the rows (a readable table, JSON Lines or hex bytes), follows
// standing requests and calls the agent's command hook. Column names and types come from
// the table's own column descriptions, sent by the agent with every answer.
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "OvtRowCodec.h"
#include "OvtSettings.h"
#include "OvtTypes.h"
#include "OvtWire.h"

namespace {

// The program's exit codes, also listed at the end of the help text. usage() ends with 2,
// refused() picks 1, 3 or 4 from the agent's error code, and a failed connect gives 3.
enum Exit { kOk = 0, kFailed = 1, kUsage = 2, kNotRunning = 3, kUnknownTable = 4 };

// The defaults shown here are typed by hand, so a change in Options or in the calls of number()
// must be made here too.
const char kHelp[] =
    "usage: ovtctl [OPTIONS] query TABLE [FILTER...]\n"
    "       ovtctl [OPTIONS] fetch TABLE [FILTER...]\n"
    "       ovtctl [OPTIONS] columns TABLE\n"
    "       ovtctl [OPTIONS] watch TABLE [FILTER...]\n"
    "       ovtctl [OPTIONS] command ARG...\n"
    "\n"
    "Drives the agent through its local framework socket.\n"
    "\n"
    "  query    opens a one-shot request with the filters and prints its rows\n"
    "  fetch    repeats the request until a row's rc column says complete (224),\n"
    "           pausing after an answer of more pending (222); give the fetch's own\n"
    "           filters, e.g. REQTYPE:i=3 LUWID:i=17\n"
    "  columns  prints the table's column descriptions\n"
    "  watch    opens a standing request and prints rows as the agent sends them\n"
    "  command  calls the agent's command hook with the arguments;\n"
    "           'ovtctl command SHUTDOWN' stops the agent\n"
    "\n"
    "Filters: COL is a column of the table (see 'ovtctl columns TABLE'; not case-sensitive;\n"
    "a name the table lacks is refused), VALUE runs from the first '=' to the end:\n"
    "  COL=VALUE      character value (type 452 character), e.g. MGSYS=QM1\n"
    "  COL:c=VALUE    the same\n"
    "  COL:i=NUMBER   signed 32-bit integer (type 496 integer), e.g. LUWID:i=17\n"
    "\n"
    "The agent's tables: TPXSRCA (system command), TPXCONN (connection and discovery),\n"
    "TPXPRCA (properties), TPXGRCAC (get resource), TPXURCAC (update resource), TPXACT\n"
    "(resource action) and RNODESTS (node status).\n"
    "\n"
    "Options:\n"
    "  --socket PATH  the agent's socket (default: $OVT_SOCKET, else the per-user default)\n"
    "  --json         rows as JSON Lines: every column by name, integers as numbers\n"
    "  --hex          rows as hex bytes (not with --json)\n"
    "  --interval S   watch: sampling interval in seconds (default 60)\n"
    "  --count N      watch: end after N rows\n"
    "  --max N        fetch: at most N requests (default 100)\n"
    "  --wait MS      fetch: pause after a more-pending answer (default 500)\n"
    "  -h, --help     this text\n"
    "  --version      the version of ovtctl\n"
    "\n"
    "Settings of the agent's framework (environment of the agent):\n"
    "  OVT_SOCKET             socket path; default $XDG_RUNTIME_DIR/tpxrca/ovt.sock, or\n"
    "                         /tmp/tpxrca-<uid>/ovt.sock (folder mode 0700)\n"
    "  OVT_SAMPLE_THREADS     framework threads for samples, 1 to 64 (default 4)\n"
    "  OVT_INTERNATIONALIZED  YES: the management server is internationalized (default NO)\n"
    "  OVT_SERVER_NAME        name of the management server (default none)\n"
    "  OVT_HOSTNAME           the framework's host name (default the system's node name)\n"
    "  OVT_NODE_INFO          node information text (default the system's name)\n"
    "  OVT_NODE_LOCATION      node location text (default empty)\n"
    "  OVT_MAX_ROWS           most rows one request may hold (default 10000)\n"
    "  OVT_IDLE_TIMEOUT       seconds before a silent or non-reading client is closed,\n"
    "                         1 to 86400 (default 60)\n"
    "\n"
    "Exit codes: 0 done, 1 the agent refused the request or a fetch did not complete,\n"
    "2 bad usage, 3 the agent is not running, 4 unknown table.\n";

enum class Format { Table, Json, Hex };

// What the command line asked for. The verb is the first word that is not an option and args are
// the words after it; a count of -1 means no limit.
struct Options {
    std::string socket;
    Format format = Format::Table;
    int interval = 60;
    long count = -1;
    int max = 100;
    int waitMs = 500;
    std::string verb;
    std::vector<std::string> args;
};

// Does not return, so callers go on without an else. It also serves errors found after connecting,
// such as a filter on a column the table lacks.
[[noreturn]] void usage(const std::string& message) {
    std::fprintf(stderr, "ovtctl: %s\n(see ovtctl --help)\n", message.c_str());
    std::exit(kUsage);
}

long number(const std::string& text, const char* option, long low, long high) {
    char* end = nullptr;
    // strtol sets errno on overflow but does not reset it on success, so an old value would look
    // like a failure.
    errno = 0;
    long n = std::strtol(text.c_str(), &end, 10);
    // The whole text must be the number: "12x" fails because end stops at the x. The empty text
    // needs its own test, as end then already points at the closing NUL.
    if (text.empty() || errno != 0 || *end != '\0' || n < low || n > high) {
        usage(std::string("bad value for ") + option + ": '" + text + "'");
    }
    return n;
}

Options parseOptions(int argc, char** argv) {
    Options o;
    std::vector<std::string> rest;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Takes the word after the option and moves i past it, so the loop does not read the value
        // as an option or a table name.
        auto value = [&](const char* name) -> std::string {
            if (i + 1 >= argc) usage(std::string(name) + " needs a value");
            return argv[++i];
        };
        // Tested before the options, so once the verb is "command" even --help or --json go to the
        // agent. Options meant for ovtctl must stand before that verb.
        if (!rest.empty() && rest[0] == "command") {
            rest.push_back(a);  // arguments of the hook pass unchanged
        } else if (a == "-h" || a == "--help") {
            std::fputs(kHelp, stdout);
            std::exit(kOk);
        } else if (a == "--version") {
            std::printf("ovtctl %s\n", OVTCTL_VERSION);
            std::exit(kOk);
        } else if (a == "--socket") {
            o.socket = value("--socket");
        } else if (a == "--json" || a == "--hex") {
            Format f = a == "--json" ? Format::Json : Format::Hex;
            // Giving the same format twice is accepted; only a mix of the two is refused.
            if (o.format != Format::Table && o.format != f)
                usage("--json and --hex exclude each other");
            o.format = f;
        } else if (a == "--interval") {
            o.interval = static_cast<int>(number(value("--interval"), "--interval", 1, 86400));
        } else if (a == "--count") {
            o.count = number(value("--count"), "--count", 1, 1000000000);
        } else if (a == "--max") {
            o.max = static_cast<int>(number(value("--max"), "--max", 1, 100000));
        } else if (a == "--wait") {
            o.waitMs = static_cast<int>(number(value("--wait"), "--wait", 0, 3600000));
        } else if (a.size() > 1 && a[0] == '-' && a[1] == '-') {
            // Only a double dash marks an unknown option. A word such as "-x" falls through and is
            // taken as the verb or one of its arguments.
            usage("unknown option " + a);
        } else {
            rest.push_back(a);
        }
    }
    // The options were taken out wherever they stood, so "query T --json" and "--json query T"
    // leave the same words here.
    if (rest.empty()) usage("no command given");
    o.verb = rest[0];
    o.args.assign(rest.begin() + 1, rest.end());
    if (o.socket.empty()) {
        const char* env = std::getenv("OVT_SOCKET");
        // An OVT_SOCKET that is set but empty counts as not set.
        o.socket = env != nullptr && *env != '\0' ? env : ovt::defaultSocketPath();
    }
    return o;
}

// One connection to the agent.
class Client {
  public:
    // Connects or ends the program, so every Client that exists has an open socket and the methods
    // need not check for one.
    explicit Client(const std::string& path) {
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        // The path must leave room for its closing NUL, which the copy below includes; a path that
        // fills sun_path exactly is therefore refused too.
        if (path.size() >= sizeof addr.sun_path) usage("socket path too long: " + path);
        std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd_ < 0 || ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            // Saved at once, because the calls that print the message may change errno.
            int e = errno;
            // ENOENT means there is no socket file, ECONNREFUSED that there is one but nothing
            // listens on it. Both are reported as an agent that is not running.
            if (e == ENOENT || e == ECONNREFUSED) {
                std::fprintf(stderr, "ovtctl: the agent is not running (no agent on %s)\n",
                             path.c_str());
            } else {
                std::fprintf(stderr, "ovtctl: cannot reach the agent on %s: %s\n", path.c_str(),
                             std::strerror(e));
            }
            std::exit(kNotRunning);
        }
    }
    // Runs when a command function returns. std::exit does not destroy local objects, so on those
    // ways out the system closes the socket.
    ~Client() { ::close(fd_); }

    void send(const std::string& line) {
        std::string data = line + "\n";
        std::size_t at = 0;
        while (at < data.size()) {
            // The socket may accept only part of the data, so the loop goes on from what was
            // taken. MSG_NOSIGNAL turns a closed peer into an error return; otherwise SIGPIPE
            // would end the program without a message.
            ssize_t n = ::send(fd_, data.data() + at, data.size() - at, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) lost();
            at += static_cast<std::size_t>(n);
        }
    }

    // The next line, or false at the end of the connection.
    bool read(std::string* line) {
        for (;;) {
            // The stream has no line borders of its own: one recv may bring several lines or half
            // of one. Lines already received are handed out first. After "ROW 41\nEND" the caller
            // gets "ROW 41", and "END" waits here until its newline comes.
            std::size_t pos = input_.find('\n');
            if (pos != std::string::npos) {
                *line = input_.substr(0, pos);
                input_.erase(0, pos + 1);
                return true;
            }
            // Reached only when the input holds no newline, so it limits one unfinished line and
            // not the total of complete lines waiting.
            if (input_.size() > ovt::kMaxWireLine) {
                std::fprintf(stderr, "ovtctl: the agent sent a line that is too long\n");
                std::exit(kFailed);
            }
            char buffer[65536];
            ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
            if (n < 0 && errno == EINTR) continue;
            // A closed connection and a receive error look the same to the caller. An unfinished
            // last line is not handed out.
            if (n <= 0) return false;
            input_.append(buffer, static_cast<std::size_t>(n));
        }
    }

    [[noreturn]] static void lost() {
        std::fprintf(stderr, "ovtctl: the connection to the agent was lost\n");
        std::exit(kFailed);
    }

  private:
    int fd_ = -1;
    std::string input_;
};

// Collects an answer line by line: TABLE and COLUMN lines fill the shape, ROW and PUSH lines add
// raw row bytes, and END sets ended.
struct Answer {
    ovt::TableShape shape;
    std::vector<std::string> rows;
    bool ended = false;
};

[[noreturn]] void refused(const std::string& line) {
    // "ERR <code> <message>"
    std::vector<std::string_view> w = ovt::splitWords(line);
    // The words are views into the line without a closing NUL, so each is copied to a string
    // before atoi reads it.
    int code = w.size() > 1 ? std::atoi(std::string(w[1]).c_str()) : 0;
    // Drops "ERR " and then the code. "ERR 1 no such table" becomes "1 no such table", then "no
    // such table", and code 1 ends the program with exit code 4.
    std::string message = line.size() > 4 ? line.substr(4) : line;
    std::size_t blank = message.find(' ');
    if (blank != std::string::npos) message = message.substr(blank + 1);
    std::fprintf(stderr, "ovtctl: %s\n", message.c_str());
    if (code == 1) std::exit(kUnknownTable);
    if (code == 4 || code == 5) std::exit(kNotRunning);
    std::exit(kFailed);
}

// Handles one answer line; false for a line that is not part of a table answer.
bool takeLine(const std::string& line, Answer* a) {
    std::vector<std::string_view> w = ovt::splitWords(line);
    // refused() does not return, so callers of takeLine never have to handle an error answer.
    if (w[0] == "ERR") refused(line);
    // The word counts are part of the tests, so the indexes below stay in range; a line with a
    // different count falls through and is reported as unexpected.
    if (w[0] == "TABLE" && w.size() == 4) {
        ovt::percentDecode(w[1], &a->shape.table);
        a->shape.rowSize = std::atoi(std::string(w[2]).c_str());
        return true;
    }
    if (w[0] == "COLUMN" && w.size() == 5) {
        ovt::ColumnDesc c;
        ovt::percentDecode(w[1], &c.name);
        c.offset = static_cast<std::uint16_t>(std::atoi(std::string(w[2]).c_str()));
        c.length = static_cast<std::uint16_t>(std::atoi(std::string(w[3]).c_str()));
        c.type = static_cast<std::uint16_t>(std::atoi(std::string(w[4]).c_str()));
        a->shape.columns.push_back(c);
        return true;
    }
    // Rows sent at the end of a sample and rows dispatched at once are treated alike and keep the
    // order in which they arrived.
    if ((w[0] == "ROW" || w[0] == "PUSH") && w.size() == 2) {
        std::string bytes;
        if (!ovt::hexDecode(w[1], &bytes)) return false;
        a->rows.push_back(std::move(bytes));
        return true;
    }
    if (w[0] == "END") {
        a->ended = true;
        return true;
    }
    return false;
}

// Reads up to the END line, so it fits QUERY and COLUMNS answers but not a watch or a command. A
// connection that closes earlier ends the program, so a partial answer is not shown as a whole
// one.
Answer readAnswer(Client& client) {
    Answer a;
    std::string line;
    while (!a.ended) {
        if (!client.read(&line)) Client::lost();
        if (!takeLine(line, &a)) {
            std::fprintf(stderr, "ovtctl: unexpected answer from the agent: %.80s\n", line.c_str());
            std::exit(kFailed);
        }
    }
    return a;
}

std::string jsonString(const std::string& s) {
    std::string out = "\"";
    for (std::size_t i = 0; i < s.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        char buf[8];
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c == 0x7f) {
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            // Keep a valid UTF-8 sequence; any other byte as the character of that code.
            std::size_t n = (c & 0xE0) == 0xC0   ? 2
                            : (c & 0xF0) == 0xE0 ? 3
                            : (c & 0xF8) == 0xF0 ? 4
                                                 : 0;
            bool valid = n > 0 && i + n <= s.size();
            for (std::size_t k = 1; valid && k < n; ++k) {
                valid = (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80;
            }
            if (valid) {
                out.append(s, i, n);
                // Skips the following bytes only; the loop's own step passes the first.
                i += n - 1;
            } else {
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                out += buf;
            }
        }
    }
    return out + "\"";
}

// Control bytes are written out, a newline as \x0a, because raw ones would break the
// one-line-a-row layout or act on the terminal. Bytes from 0x80 up pass unchanged.
std::string readable(const std::string& s) {
    std::string out;
    for (unsigned char c : s) {
        if (c < 0x20 || c == 0x7f) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02x", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// The name of a column's type, as the filters name it.
std::string typeName(std::uint16_t type) {
    // Signed and unsigned columns get the same name, since filters have a single integer type for
    // both.
    switch (type) {
        case OVT_COLTYPE_CHAR:
        case OVT_COLTYPE_DESC:
            return "452 character";
        case OVT_COLTYPE_INT32:
        case OVT_COLTYPE_UINT32:
            return "496 integer";
    }
    return "type " + std::to_string(type);
}

std::string cell(const ovt::ColumnValue& v) {
    return v.isNumber ? std::to_string(v.number) : readable(v.text);
}

void printJson(const ovt::TableShape& shape, const std::string& row) {
    std::string line = "{";
    bool first = true;
    for (const ovt::ColumnValue& v : ovt::decodeRow(row, shape.columns)) {
        if (!first) line += ",";
        first = false;
        line +=
            jsonString(v.name) + ":" + (v.isNumber ? std::to_string(v.number) : jsonString(v.text));
    }
    line += "}";
    std::printf("%s\n", line.c_str());
}

void printHex(const std::string& row) {
    std::printf("%s\n", ovt::hexEncode(row).c_str());
}

// A readable table of the rows: a header of the column names, then one line a row.
void printTable(const ovt::TableShape& shape, const std::vector<std::string>& rows) {
    std::vector<std::vector<std::string>> cells;
    std::vector<std::size_t> width;
    // Each width starts at the length of the column name and grows with the cells, so all rows
    // must be at hand before the first line is printed.
    for (const ovt::ColumnDesc& c : shape.columns) width.push_back(c.name.size());
    for (const std::string& r : rows) {
        std::vector<std::string> line;
        std::vector<ovt::ColumnValue> values = ovt::decodeRow(r, shape.columns);
        // Both limits are needed: they keep the width index in range when a row decodes to more
        // values than there are columns.
        for (std::size_t i = 0; i < values.size() && i < width.size(); ++i) {
            line.push_back(cell(values[i]));
            width[i] = std::max(width[i], line.back().size());
        }
        cells.push_back(std::move(line));
    }
    auto emit = [&](const std::vector<std::string>& line) {
        std::string out;
        for (std::size_t i = 0; i < line.size(); ++i) {
            std::string v = line[i];
            // The last cell is not padded, so lines carry no padding at their end. With widths 6
            // and 2, "QM1" gets three blanks and then the two that separate columns.
            if (i + 1 < line.size()) v.resize(std::max(width[i], v.size()), ' ');
            out += v;
            if (i + 1 < line.size()) out += "  ";
        }
        std::printf("%s\n", out.c_str());
    };
    std::vector<std::string> header;
    for (const ovt::ColumnDesc& c : shape.columns) header.push_back(c.name);
    emit(header);
    for (const auto& line : cells) emit(line);
}

void printRows(const Options& o, const ovt::TableShape& shape,
               const std::vector<std::string>& rows) {
    // The table form takes the rows as one set because of its common widths; the other two forms
    // print each row by itself.
    if (o.format == Format::Table) {
        printTable(shape, rows);
        return;
    }
    for (const std::string& r : rows) {
        if (o.format == Format::Json)
            printJson(shape, r);
        else
            printHex(r);
    }
}

std::vector<ovt::FilterValue> parseFilters(const std::vector<std::string>& args) {
    std::vector<ovt::FilterValue> filters;
    for (const std::string& a : args) {
        // The first '=' ends the column part, so the value may hold more of them: "mgsys=a=b"
        // gives column MGSYS, kind c and value "a=b". An '=' at the very start would leave no
        // column name.
        std::size_t equals = a.find('=');
        if (equals == std::string::npos || equals == 0)
            usage("bad filter '" + a + "' (want COL=VALUE or COL:i=NUMBER)");
        std::string column = a.substr(0, equals);
        std::string value = a.substr(equals + 1);
        // Character is the kind when no colon follows the column name.
        std::string kind = "c";
        std::size_t colon = column.find(':');
        if (colon != std::string::npos) {
            kind = column.substr(colon + 1);
            column = column.substr(0, colon);
        }
        for (char& ch : column)
            ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        if (kind != "c" && kind != "i")
            usage("bad filter type '" + kind + "' in '" + a + "' (c or i)");
        ovt::FilterValue f;
        // Goes through the wire form so that parseFilter does the checks of names and values.
        // Character values are encoded first, "A B" as "A%20B"; a number is passed as typed.
        std::string wire =
            column + ":" + kind + "=" + (kind == "c" ? ovt::percentEncode(value) : value);
        std::string err = ovt::parseFilter(wire, &f);
        if (!err.empty()) usage(err);
        filters.push_back(std::move(f));
    }
    return filters;
}

// Asks the agent for the table's columns and refuses a filter on a column it lacks (the
// agent would skip it and answer as if it were not given).
void checkFilterColumns(Client& client, const ovt::WireRequest& r) {
    // With no filter there is nothing to check, which saves a round trip.
    if (r.filters.empty()) return;
    ovt::WireRequest columns;
    columns.verb = ovt::WireRequest::Columns;
    columns.table = r.table;
    client.send(ovt::formatRequest(columns));
    // Reads the answer through its END, so the same connection is ready for the real request. An
    // ERR answer, such as for an unknown table, already ends the program here.
    Answer a = readAnswer(client);
    auto upper = [](std::string s) {
        for (char& ch : s) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        return s;
    };
    for (const ovt::FilterValue& f : r.filters) {
        bool known = false;
        // Column names may come in lower case while filter names are upper case, so the name is
        // raised for the comparison.
        for (const ovt::ColumnDesc& c : a.shape.columns) known = known || upper(c.name) == f.column;
        if (known) continue;
        std::string names;
        for (const ovt::ColumnDesc& c : a.shape.columns)
            names += (names.empty() ? "" : ", ") + c.name;
        usage("table " + r.table + " has no column " + f.column + "; its columns: " + names);
    }
}

// Builds the request before any connection is made, so a missing table name or a malformed filter
// is reported even when no agent runs. The interval is filled in for every verb but belongs to
// WATCH.
ovt::WireRequest tableRequest(const Options& o, ovt::WireRequest::Verb verb) {
    if (o.args.empty()) usage(o.verb + " needs a table name");
    ovt::WireRequest r;
    r.verb = verb;
    r.table = o.args[0];
    r.interval = o.interval;
    r.filters = parseFilters(std::vector<std::string>(o.args.begin() + 1, o.args.end()));
    return r;
}

// The column check and the query share one connection, and rows are printed after the whole answer
// has arrived.
int runQuery(const Options& o) {
    ovt::WireRequest r = tableRequest(o, ovt::WireRequest::Query);
    Client client(o.socket);
    checkFilterColumns(client, r);
    client.send(ovt::formatRequest(r));
    Answer a = readAnswer(client);
    printRows(o, a.shape, a.rows);
    return kOk;
}

// Sends the same request again and again over one connection until the rc column tells it to stop.
// With rc 223, 222 and 224 in three answers, the second request goes out at once, the third after
// the pause, and the result is kOk.
int runFetch(const Options& o) {
    ovt::WireRequest r = tableRequest(o, ovt::WireRequest::Query);
    Client client(o.socket);
    checkFilterColumns(client, r);
    ovt::TableShape shape;
    std::vector<std::string> all;
    for (int i = 0; i < o.max; ++i) {
        client.send(ovt::formatRequest(r));
        Answer a = readAnswer(client);
        shape = a.shape;
        // Stays -1 when no row has a numeric rc column, which ends the fetch as failed below.
        long long status = -1;
        for (const std::string& row : a.rows) {
            const ovt::ColumnValue* rc = nullptr;
            std::vector<ovt::ColumnValue> values = ovt::decodeRow(row, a.shape.columns);
            rc = ovt::findColumn(values, "rc");
            // Later rows overwrite the status, so the last row with a numeric rc decides.
            if (rc != nullptr && rc->isNumber) status = rc->number;
        }
        // Table rows are gathered over all requests to get common widths; JSON and hex rows go out
        // with each answer.
        if (o.format == Format::Table)
            all.insert(all.end(), a.rows.begin(), a.rows.end());
        else
            printRows(o, a.shape, a.rows);
        // Both codes ask for another request, but only 222 pauses first. Each repeat counts
        // towards --max.
        if (status == 222 || status == 223) {
            if (status == 222 && o.waitMs > 0) {
                // Output to a pipe is buffered, so without this its reader would wait through the
                // pause for rows already printed.
                std::fflush(stdout);
                std::this_thread::sleep_for(std::chrono::milliseconds(o.waitMs));
            }
            continue;
        }
        // The gathered rows are printed before the status is judged, so a failed fetch still shows
        // what it received.
        if (o.format == Format::Table) printTable(shape, all);
        if (status == 224) return kOk;
        if (status == 445) {
            std::fprintf(stderr, "ovtctl: the request ended with an exception row (rc 445)\n");
        } else {
            std::fprintf(stderr, "ovtctl: the answer carried no status row; fetch stopped\n");
        }
        return kFailed;
    }
    // Reached when every one of the allowed requests ended in 222 or 223; the rows so far are
    // shown all the same.
    if (o.format == Format::Table) printTable(shape, all);
    std::fprintf(stderr, "ovtctl: not complete after %d fetches\n", o.max);
    return kFailed;
}

int runColumns(const Options& o) {
    if (o.args.size() != 1) usage("columns needs one table name");
    ovt::WireRequest r;
    r.verb = ovt::WireRequest::Columns;
    r.table = o.args[0];
    Client client(o.socket);
    client.send(ovt::formatRequest(r));
    Answer a = readAnswer(client);
    // Only JSON has a form of its own here; --hex concerns rows and gives the plain listing below.
    if (o.format == Format::Json) {
        for (const ovt::ColumnDesc& c : a.shape.columns) {
            std::printf("{\"name\":%s,\"offset\":%u,\"length\":%u,\"type\":%u}\n",
                        jsonString(c.name).c_str(), c.offset, c.length, c.type);
        }
        return kOk;
    }
    std::printf("table %s, row size %d, %zu columns\n", a.shape.table.c_str(), a.shape.rowSize,
                a.shape.columns.size());
    std::printf("%-20s %6s %6s  %s\n", "name", "offset", "length", "type");
    for (const ovt::ColumnDesc& c : a.shape.columns) {
        std::printf("%-20s %6u %6u  %s\n", c.name.c_str(), c.offset, c.length,
                    typeName(c.type).c_str());
    }
    return kOk;
}

int runWatch(const Options& o) {
    ovt::WireRequest r = tableRequest(o, ovt::WireRequest::Watch);
    Client client(o.socket);
    checkFilterColumns(client, r);
    client.send(ovt::formatRequest(r));
    // Lives as long as the watch: the shape from the TABLE and COLUMN lines at its start is needed
    // to decode every later row.
    Answer a;
    std::string line;
    bool header = false;
    long shown = 0;
    while (client.read(&line)) {
        // Comparing the sizes tells whether the line brought a row; TABLE and COLUMN lines only
        // change the shape.
        std::size_t before = a.rows.size();
        if (!takeLine(line, &a)) {
            std::fprintf(stderr, "ovtctl: unexpected answer from the agent: %.80s\n", line.c_str());
            return kFailed;
        }
        if (a.ended) break;
        if (a.rows.size() == before) continue;
        std::string row = a.rows.back();
        // The row is kept as a copy and the list emptied, so a long watch does not gather rows in
        // memory.
        a.rows.clear();
        if (o.format == Format::Table) {
            std::vector<std::string> cells;
            std::string out;
            std::string head;
            std::vector<ovt::ColumnValue> values = ovt::decodeRow(row, a.shape.columns);
            for (std::size_t i = 0; i < values.size(); ++i) {
                std::string v = cell(values[i]);
                // Later rows are not known yet, so each row is laid out by its own widths. For
                // column rc with value 224 the width is 3 and the name is padded to match; the
                // heading is thus aligned to the first row.
                std::size_t w = std::max(values[i].name.size(), v.size());
                std::string n = values[i].name;
                if (i + 1 < values.size()) {
                    v.resize(w, ' ');
                    n.resize(w, ' ');
                    v += "  ";
                    n += "  ";
                }
                out += v;
                head += n;
            }
            // The heading is built for each row but printed with the first one only.
            if (!header) std::printf("%s\n", head.c_str());
            header = true;
            std::printf("%s\n", out.c_str());
        } else {
            printRows(o, a.shape, {row});
        }
        // Shows each row as it comes, even when the output goes to a pipe or file.
        std::fflush(stdout);
        // Without --count the first test fails and shown is not advanced. Returning closes the
        // connection, which ends the watch at the agent.
        if (o.count > 0 && ++shown >= o.count) return kOk;
    }
    // A watch has no fixed end of its own, so a closed connection is reported but still counts as
    // done.
    std::fprintf(stderr, "ovtctl: the agent ended the watch\n");
    return kOk;
}

int runCommand(const Options& o) {
    if (o.args.empty()) usage("command needs at least one argument");
    ovt::WireRequest r;
    r.verb = ovt::WireRequest::Command;
    r.args = o.args;
    Client client(o.socket);
    client.send(ovt::formatRequest(r));
    std::string line;
    // A command is answered by a single line without END, so the line is read directly and not
    // through readAnswer.
    if (!client.read(&line)) Client::lost();
    // rfind with position 0 looks at the start of the line only, which makes it a prefix test.
    if (line.rfind("ERR ", 0) == 0) refused(line);
    if (line.rfind("OK ", 0) != 0) {
        std::fprintf(stderr, "ovtctl: unexpected answer from the agent: %.80s\n", line.c_str());
        return kFailed;
    }
    // Drops the three characters of "OK " and prints the result as the agent sent it.
    std::printf("command result %s\n", line.substr(3).c_str());
    return kOk;
}

}  // namespace

int main(int argc, char** argv) {
    Options o = parseOptions(argc, argv);
    if (o.verb == "query") return runQuery(o);
    if (o.verb == "fetch") return runFetch(o);
    if (o.verb == "columns") return runColumns(o);
    if (o.verb == "watch") return runWatch(o);
    if (o.verb == "command") return runCommand(o);
    // The verb is checked after all options were parsed, so a bad option is reported first.
    // usage() does not return, so main needs no return here.
    usage("unknown command '" + o.verb + "'");
}
