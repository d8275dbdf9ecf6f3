/*
 * Runs the queue manager control programs as child processes, turns their status and output into
 * result codes, and reads the queue manager names from the ini file. An operation checks the
 * caller's values, builds a word list and gives it to setArguments, which stores it in the object;
 * my_spawn then starts the program from those stored words and leaves the outcome in m_lastStatus.
 * A value that fails its check ends the operation before a program starts. Words, redirected
 * descriptors, current name and last status are all members, so one object serves one operation at
 * a time, and setArguments must have succeeded before my_spawn is called.
 */
#include "CMZVTasks.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "CMAgentZVLog.h"
#include "CMCollectableString.h"
#include "CMConfigEnvironment.h"
#include "CMInternalTraceScope.h"
#include "RWSlistCollectables.h"
#include "WUN1.h"
#include "ZVChildProcess.h"
#include "ZVNameCheck.h"
#include "ZynTrace.h"

ZYN_TRACE_UNIT("TPXCZVTK");

namespace {

constexpr char kUnit[] = "TPXCZVTK";
constexpr int kPublic = CMConfigEnvironment::kTracePublic;
constexpr std::uint32_t kCommandTrace = 0x04;
// fgets gets room for this many characters plus the NUL; the rest of a longer line reaches
// processQMSitem as if it were a line of its own.
constexpr int kZvsIniPiece = 1023;  // a longer line is handled in pieces

// Expands to two statements, so it belongs at the top of a function body and not behind an
// unbraced if. A function that returns through TASKS_RESULT opens with it.
#define TASKS_TRACE(LABEL) \
    ZYN_TRACE_FN(LABEL);   \
    ZYN_INTERNAL_TRACE(kUnit, LABEL, kPublic)
// The argument is often the very call that does the work, so the wrapped macros must evaluate it
// exactly once.
#define TASKS_RESULT(VALUE) ZYN_INTERNAL_RESULT(ZYN_TRACE_RESULT(VALUE))

bool given(const char* text) {
    return text != nullptr && *text != '\0';
}

// An absolute path of printable characters that fits a path field.
bool isPath(const char* text) {
    // A text of exactly kPathLength characters passes, so a field that receives it needs one more
    // byte for the NUL.
    if (!given(text) || text[0] != '/' || std::strlen(text) > CMZVTasks::kPathLength) return false;
    // Without the cast a byte above 0x7f would be negative where char is signed, and would be
    // refused as a control character. With it, such bytes are accepted.
    for (const char* p = text; *p != '\0'; ++p)
        if (static_cast<unsigned char>(*p) < 0x20 || *p == 0x7f) return false;
    return true;
}

// A positive count of at most nine digits.
bool isCount(const char* text) {
    // Nine digits keep the value at 999999999 or less, which fits a 32-bit int. The text itself is
    // passed on, so "007" is accepted and stays "007", while "000" is refused for having no
    // nonzero digit.
    if (!given(text) || std::strlen(text) > 9) return false;
    bool nonZero = false;
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9') return false;
        nonZero = nonZero || *p != '0';
    }
    return nonZero;
}

// Compares against ASCII ranges, so the locale has no influence. A length of 0 gives false.
bool isLetters(const char* begin, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i) {
        char c = begin[i];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return false;
    }
    return length > 0;
}

// An object type word of the authority programs, such as "queue".
bool isTypeWord(const char* text) {
    return given(text) && std::strlen(text) <= 16 && isLetters(text, std::strlen(text));
}

// The words of an authority list, each "+" or "-" and a keyword; false when one is not.
bool authorityWords(const char* list, std::vector<std::string>& words) {
    // A null list, like an empty or blank one, succeeds and adds nothing. On false, the words
    // accepted before the bad one are still in the vector, so the caller must abandon it.
    if (list == nullptr) return true;
    for (const char* p = list; *p != '\0';) {
        if (*p == ' ') {
            ++p;
            continue;
        }
        // With "+get -put" the first word ends at the blank (n = 4), the blank is skipped on the
        // next pass, and the second has no blank after it, so strlen gives its length, again 4.
        const char* end = std::strchr(p, ' ');
        std::size_t n = end != nullptr ? static_cast<std::size_t>(end - p) : std::strlen(p);
        // One sign and 1 to 16 letters make 2 to 17 characters; a sign standing alone is refused.
        if (n < 2 || n > 17 || (p[0] != '+' && p[0] != '-') || !isLetters(p + 1, n - 1))
            return false;
        words.emplace_back(p, n);
        p += n;
    }
    return true;
}

// Copies a directory setting (default when unset or empty) into a path field; an unusable
// value leaves the field empty, so whatever needs the directory fails.
void readDirectorySetting(const char* setting, const char* fallback, char* field) {
    // The fallback goes through the same path check as a configured value.
    const char* value = WUN1_GetEnv(setting, nullptr);
    if (!given(value)) value = fallback;
    field[0] = '\0';
    if (!isPath(value)) {
        ZYN_TRACE_IF(VOK1_ERROR, "Setting %s is not an absolute path of at most %d characters",
                     setting, CMZVTasks::kPathLength);
        return;
    }
    // Fits because isPath has limited the length; the field must hold kPathLength + 1 bytes.
    std::strcpy(field, value);
}

// Non-empty lines of text: a CR or LF ends a line; text after the last line end is dropped.
void splitLines(const std::string& text, std::vector<std::string>& lines) {
    // "one\r\ntwo\nthr" yields "one" and "two": the LF after the CR finds an empty line and adds
    // nothing, and "thr" has no line end. Lines are appended to what the vector already holds, so
    // my_spawn can call this twice for one list.
    std::string line;
    for (char c : text) {
        if (c == '\n' || c == '\r') {
            if (!line.empty()) lines.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
}

// A null name becomes an empty text because the log needs a real string for "%s"; operations with
// an optional name can get here without one.
void logSuccess(int number, const char* name) {
    if (Logger != nullptr) Logger->LogMessage(number, name != nullptr ? name : "");
}

}  // namespace

CMZVTasks::CMZVTasks() {
    // Both directories are read once here; a later change of the environment does not reach this
    // object.
    readDirectorySetting("ZEV_INSTALL_DIR", "/opt/zvm", m_installDir);
    readDirectorySetting("ZEV_DATA_DIR", "/var/zvm", m_dataDir);
}

CMZVTasks::~CMZVTasks() {
    // The list holds pointers to strings allocated in processQMSitem, and this object owns them. A
    // reference obtained from getQmgrNames must not be used after this point.
    m_qmgrNames.clearAndDestroy();
}

RWSlistCollectables& CMZVTasks::getQmgrNames() {
    TASKS_TRACE("getQmgrNames");
    // The first call reads the file; later calls return the same list without reading it again.
    if (!m_installationChecked) CheckZVInstallation();
    return m_qmgrNames;
}

int CMZVTasks::CheckZVInstallation() {
    TASKS_TRACE("CheckZVInstallation");
    if (m_installationChecked) return TASKS_RESULT(m_installationFound ? 1 : 0);
    // Set before the work starts, so a failure is remembered too: a file that could not be opened
    // is not tried again by this object.
    m_installationChecked = true;
    const char* setting = WUN1_GetEnv("ZEV_ZVS_INI_LOCATION", nullptr);
    std::string path = given(setting)     ? std::string(setting)
                       : given(m_dataDir) ? std::string(m_dataDir) + "/zvs.ini"
                                          : std::string();
    // The path is empty when neither the setting nor a usable data directory exists.
    if (path.empty() || path.size() > static_cast<std::size_t>(kPathLength)) {
        ZYN_TRACE_IF(VOK1_ERROR, "ZVS.INI file path is empty or longer than %d characters",
                     kPathLength);
        m_installationFound = false;
        return TASKS_RESULT(0);
    }
    m_installationFound = true;
    // Success means the file could be opened. A file without queue managers still counts as an
    // installation, with an empty name list.
    if (locateQueueManagerNames(path.c_str()) == 0) {
        m_installationFound = false;
        return TASKS_RESULT(0);
    }
    ZYN_TRACE_IF(VOK1_DETAIL, "Log Directory is %s", m_dataDir);
    ZYN_TRACE_IF(VOK1_DETAIL, "ZVS.INI file path is %s", path.c_str());
    ZYN_TRACE_IF(VOK1_DETAIL, "ZVMInstallDir is %s", m_installDir);
    return TASKS_RESULT(1);
}

int CMZVTasks::locateQueueManagerNames(const char* path) {
    TASKS_TRACE("locateQueueManagerNames");
    ZYN_TRACE_IF(VOK1_DETAIL, "Looking for Queue Manager names on File %s", path);
    // The "e" in the mode sets close-on-exec, so a program started meanwhile does not inherit the
    // file.
    std::FILE* file = std::fopen(path, "re");
    if (file == nullptr) {
        ZYN_TRACE_IF(VOK1_ERROR, "Unable to open file %s", path);
        return TASKS_RESULT(0);
    }
    // The flag carries the current stanza from one processQMSitem call to the next, so it must be
    // clear before the first line is read.
    bSawAQueueManager = false;
    char line[kZvsIniPiece + 1];
    while (std::fgets(line, sizeof line, file) != nullptr) processQMSitem(line);
    std::fclose(file);
    bSawAQueueManager = false;
    return TASKS_RESULT(1);
}

// A small state machine over successive lines: "QueueManager:" sets the flag, and the next
// "Name=QM1" adds QM1 and clears it, so a stanza supplies at most one name. A "Name=" line under
// another heading is ignored, and other "key=value" lines leave the flag as it is.
void CMZVTasks::processQMSitem(const char* line) {
    const char* p = line;
    while (*p == ' ' || *p == '\t') ++p;
    std::size_t end = std::strcspn(p, "\r\n");
    if (end == 0 || *p == '#') return;
    std::string_view rest(p, end);
    while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t')) rest.remove_suffix(1);
    if (bSawAQueueManager && rest.substr(0, 5) == "Name=") {
        // p points into the NUL-terminated line, so the search stops at its end at the latest.
        // "Name=QM1 x" gives a length of 3 and the name QM1.
        std::size_t nameEnd = std::strcspn(p + 5, " \n\t\r");
        m_qmgrNames.insert(new CMCollectableString(RWCString(p + 5, nameEnd)));
        ZYN_TRACE_IF(VOK1_DETAIL, "Adding Qmgr %s", line);
        bSawAQueueManager = false;
        return;
    }
    // Every stanza heading ("Name:" with no "=") ends the stanza before it.
    bool heading = !rest.empty() && rest.back() == ':' && rest.find('=') == std::string::npos;
    // Tested before the general heading case, because "QueueManager:" is itself a heading and
    // would otherwise clear the flag it has to set.
    if (rest.substr(0, 13) == "QueueManager:")
        bSawAQueueManager = true;
    else if (heading)
        bSawAQueueManager = false;
}

int CMZVTasks::parseQmgrName(const char* name) {
    // Cleared first, so a null, empty or too long name leaves the field empty instead of keeping
    // the previous operation's name. takeQmgrName passes null for just this effect.
    m_qmgrName[0] = '\0';
    if (!given(name) || std::strlen(name) > static_cast<std::size_t>(kNameLength)) return 0;
    std::strcpy(m_qmgrName, name);
    return 1;
}

// The joined text serves the traces and the length limit. The program gets the separate words from
// m_args, so a blank inside a word does not split it.
bool CMZVTasks::setArguments(std::vector<std::string> args) {
    std::string text;
    for (const std::string& word : args) {
        if (!text.empty()) text += ' ';
        text += word;
    }
    // The extra word is the program name, which my_spawn puts in front as argv[0].
    if (args.size() + 1 > static_cast<std::size_t>(kMaxWords) ||
        text.size() > static_cast<std::size_t>(kArgumentTextLength)) {
        ZYN_TRACE_IF(VOK1_ERROR, "Arguments refused: %zu words, %zu characters", args.size(),
                     text.size());
        m_lastStatus = EINVAL;
        // Both forms are emptied, so the words of an earlier operation cannot be run by mistake.
        m_args.clear();
        m_argumentText[0] = '\0';
        return false;
    }
    std::memcpy(m_argumentText, text.c_str(), text.size() + 1);
    m_args = std::move(args);
    return true;
}

// Returns the given code so that a caller can refuse and return in one expression. The callers
// that return bool pass 0 and ignore it.
int CMZVTasks::refuse(const char* operation, const char* what, const char* value, int code) {
    ZYN_TRACE_IF(VOK1_ERROR, "%s refused: %s '%s' not valid", operation, what,
                 value != nullptr ? value : "");
    m_lastStatus = EINVAL;
    return code;
}

// Reads until end of file, so it blocks as long as a writer keeps the other end open. The
// descriptor stays open for the caller, and the strings put into lines are new allocations that
// the list's owner must destroy.
void CMZVTasks::GetMessages(int fd, int trace, RWCollection* lines) {
    std::string text;
    char buf[8192];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        // An interrupted read is repeated; another error ends the loop, and the text read so far
        // is still processed.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(buf, static_cast<std::size_t>(n));
    }
    std::vector<std::string> found;
    splitLines(text, found);
    for (const std::string& line : found) {
        if (trace != 0) ZYN_TRACE_PRINTF("%s", line.c_str());
        if (lines != nullptr) lines->insert(new CMCollectableString(line.c_str()));
    }
}

// The three known codes are searched for anywhere in the line and before the prefix test, so they
// are recognized even when other text precedes them. 0 stands for a product message without a
// special meaning and lets runInterpreted go on to the next line.
int CMZVTasks::interpretVentrixMessage(const RWCString& line) {
    std::string_view text = line.view();
    if (text.find("ZEV8118") != std::string_view::npos) return kNoQmgr;
    if (text.find("ZEV8135") != std::string_view::npos) return kNotAuthorized;
    if (text.find("ZEV8146") != std::string_view::npos) return kQmgrNotActive;
    if (text.substr(0, 3) != "ZEV") return kNotProductMessage;
    return 0;
}

// Returns 1 for success and 0 for failure, the reverse of operations such as crtzvm that return 0
// for success. The cause of a failure stays in m_lastStatus: an errno value if starting or waiting
// failed, otherwise the child's own nonzero status.
int CMZVTasks::my_spawn(const char* program, int wait, int, RWCollection* lines,
                        int onlyOnFailure) {
    TASKS_TRACE("my_spawn");
    bool detail = ZYN_TRACE_ON(VOK1_DETAIL);
    ZYN_TRACE_IF(VOK1_DETAIL, "Command call: %s %s", program, m_argumentText);
    std::vector<std::string> argv;
    argv.reserve(m_args.size() + 1);
    argv.emplace_back(program);
    argv.insert(argv.end(), m_args.begin(), m_args.end());

    // In the background case the status covers the start alone. No output is collected, lines
    // stays untouched and the redirected descriptors are not handed over.
    if (wait == 0) {
        int rc = ZVChildProcess::startBackground(argv);
        if (rc != 0) ZYN_TRACE_PRINTF("Return from execvp with errno = %i", rc);
        m_lastStatus = rc;
    } else {
        std::vector<ZVChildDescriptor> handed;
        // Pairs one of our descriptors with its number in the child; a negative member means that
        // no redirection is wanted.
        if (m_stdinFd >= 0) handed.push_back({m_stdinFd, 0});
        if (m_stdoutFd >= 0) handed.push_back({m_stdoutFd, 1});
        ZVChildProcess child;
        std::string output, errorOutput;
        int rc = child.spawn(argv, handed, true);
        if (rc != 0) {
            ZYN_TRACE_PRINTF("Return from execvp with errno = %i", rc);
            m_lastStatus = rc;
        } else if ((rc = child.collect(output, errorOutput, -1)) != 0) {
            ZYN_TRACE_PRINTF("Error waiting for process - errno = %i", rc);
            m_lastStatus = rc;
        } else {
            m_lastStatus = child.status();
            if (m_lastStatus != 0) ZYN_TRACE_PRINTF("Status code from process is %i", m_lastStatus);
        }
        // A success without detail trace and without a list drops the output. A nonzero
        // onlyOnFailure drops it after any success, even with detail trace on; after a failure it
        // is kept in every case.
        bool keep = (detail || m_lastStatus != 0 || lines != nullptr) &&
                    !(m_lastStatus == 0 && onlyOnFailure != 0);
        if (keep) {
            std::vector<std::string> found;
            // Standard output comes first and error output after it, whatever order the program
            // wrote them in.
            splitLines(output, found);
            splitLines(errorOutput, found);
            bool trace = detail || m_lastStatus != 0;
            for (const std::string& line : found) {
                if (trace) ZYN_TRACE_PRINTF("%s", line.c_str());
                if (lines != nullptr) lines->insert(new CMCollectableString(line.c_str()));
            }
        }
    }
    ZYN_TRACE_IF(VOK1_DETAIL, "Command result: %s; argument: %s iErrorCode=%d", program,
                 m_argumentText, m_lastStatus);
    return TASKS_RESULT(m_lastStatus == 0 ? 1 : 0);
}

// The first line with a nonzero interpretation decides the result. If there is none, as when the
// program could not be started and left no output, failureCode stands.
int CMZVTasks::runInterpreted(const char* program, int onlyOnFailure, int failureCode) {
    RWSlistCollectables lines;
    int rc = 0;
    if (my_spawn(program, 1, 0, &lines, onlyOnFailure) == 0) {
        rc = failureCode;
        RWSlistCollectablesIterator next(lines);
        while (RWCollectable* item = next()) {
            // The cast holds because my_spawn inserts nothing but CMCollectableString objects.
            int code = interpretVentrixMessage(*static_cast<CMCollectableString*>(item));
            if (code != 0) {
                rc = code;
                break;
            }
        }
    }
    // The list does not delete its items when it goes out of scope, so they are destroyed here on
    // success and failure alike.
    lines.clearAndDestroy();
    return rc;
}

// Options come first and the name last. Name "QM1", makeDefault 1, dead letter queue "DLQ", a
// linear log and "1024" file pages, with the rest null, become "-q -uDLQ -ll -lf 1024 QM1".
int CMZVTasks::crtzvm(const char* name, int makeDefault, const char* transmissionQueue,
                      const char* deadLetterQueue, _ZVLogType logType, const char* logDirectory,
                      const char* logFilePages, const char* primaryLogFiles,
                      const char* secondaryLogFiles) {
    TASKS_TRACE("crtzvm");
    if (!ZVNameCheck::isQmgrName(name != nullptr ? name : ""))
        return TASKS_RESULT(refuse("crtzvm", "queue manager name", name, kCreateFailed));
    std::vector<std::string> args;
    if (makeDefault != 0) args.emplace_back("-q");
    struct Queue {
        const char* option;
        const char* value;
    };
    for (Queue q : {Queue{"-d", transmissionQueue}, Queue{"-u", deadLetterQueue}}) {
        if (q.value == nullptr) continue;
        if (!ZVNameCheck::isObjectName(q.value))
            return TASKS_RESULT(refuse("crtzvm", "queue name", q.value, kCreateFailed));
        // Option and queue name form a single word here, unlike the log options below, whose
        // values are words of their own.
        args.push_back(std::string(q.option) + q.value);
    }
    // A log type other than these two adds no option and leaves the choice to the program.
    if (logType == ZVLOG_CIRCULAR) args.emplace_back("-lc");
    if (logType == ZVLOG_LINEAR) args.emplace_back("-ll");
    if (given(logDirectory)) {
        if (!isPath(logDirectory))
            return TASKS_RESULT(refuse("crtzvm", "log directory", logDirectory, kCreateFailed));
        args.emplace_back("-ld");
        args.emplace_back(logDirectory);
    }
    struct Count {
        const char* option;
        const char* value;
    };
    for (Count c : {Count{"-lf", logFilePages}, Count{"-lp", primaryLogFiles},
                    Count{"-ls", secondaryLogFiles}}) {
        // Null omits the option, but an empty count is refused by isCount; for the log directory,
        // empty means the same as null.
        if (c.value == nullptr) continue;
        if (!isCount(c.value))
            return TASKS_RESULT(refuse("crtzvm", c.option, c.value, kCreateFailed));
        args.emplace_back(c.option);
        args.emplace_back(c.value);
    }
    args.emplace_back(name);
    parseQmgrName(name);
    if (!setArguments(std::move(args))) return TASKS_RESULT(kCreateFailed);
    ZYN_TRACE_IF(VOK1_DETAIL, "Arguments for crtzvm are %s", m_argumentText);
    if (my_spawn("crtzvm", 1, 0, nullptr, 0) == 0) return TASKS_RESULT(kCreateFailed);
    logSuccess(12, name);
    return TASKS_RESULT(0);
}

// Appends the name at the current end of args, so the caller decides its position by when it
// calls. A missing optional name returns true and adds nothing; on false the refusal is already
// traced and m_lastStatus is EINVAL.
bool CMZVTasks::takeQmgrName(const char* operation, const char* name, bool required,
                             std::vector<std::string>& args) {
    parseQmgrName(nullptr);
    if (!given(name)) {
        if (!required) return true;
        refuse(operation, "queue manager name", "", 0);
        return false;
    }
    if (!ZVNameCheck::isQmgrName(name)) {
        refuse(operation, "queue manager name", name, 0);
        return false;
    }
    parseQmgrName(name);
    args.emplace_back(name);
    return true;
}

int CMZVTasks::runQmgrProgram(const QmgrProgram& p, const char* name,
                              std::vector<std::string> args) {
    // The name follows the options already in args, as in "-i QM1". The list is moved away only
    // after the name has been added, which the left-to-right evaluation of || guarantees.
    if (!takeQmgrName(p.program, name, p.nameRequired, args) || !setArguments(std::move(args)))
        return p.failureCode;
    int rc = 0;
    if (p.interpreted)
        rc = runInterpreted(p.program, p.onlyOnFailure, p.failureCode);
    else if (my_spawn(p.program, 1, 0, nullptr, p.onlyOnFailure) == 0)
        rc = p.failureCode;
    if (rc == 0) logSuccess(p.message, name);
    return rc;
}

int CMZVTasks::strzvm(const char* name) {
    TASKS_TRACE("strzvm");
    return TASKS_RESULT(runQmgrProgram({"strzvm", false, true, 1, kStartFailed, 13}, name, {}));
}

int CMZVTasks::endzvm(const char* name, const char* mode) {
    TASKS_TRACE("endzvm");
    std::vector<std::string> args;
    if (given(mode)) {
        // Trailing blanks are dropped, so "i  " becomes "-i". A mode of blanks alone ends up empty
        // and is refused, while a null or empty mode adds no option.
        std::string_view m(mode);
        while (!m.empty() && m.back() == ' ') m.remove_suffix(1);
        if (m != "c" && m != "w" && m != "i" && m != "p")
            return TASKS_RESULT(refuse("endzvm", "mode", mode, kEndFailed));
        args.push_back(std::string("-").append(m));
    }
    return TASKS_RESULT(
        runQmgrProgram({"endzvm", false, true, 0, kEndFailed, 14}, name, std::move(args)));
}

int CMZVTasks::dltzvm(const char* name) {
    TASKS_TRACE("dltzvm");
    return TASKS_RESULT(runQmgrProgram({"dltzvm", true, true, 0, kDeleteFailed, 15}, name, {}));
}

int CMZVTasks::runzvsc(const char* name) {
    TASKS_TRACE("runzvsc");
    std::string script = std::string(m_installDir) + "/samp/zevscoma.tst";
    if (!given(m_installDir) || script.size() > static_cast<std::size_t>(kPathLength))
        return TASKS_RESULT(
            refuse("runzvsc", "installation directory", m_installDir, kDefaultObjectsFailed));
    // my_spawn takes the descriptors from these members, so they must be open before
    // runQmgrProgram: the script becomes the program's input and its standard output is discarded.
    // Close-on-exec keeps the originals out of other programs started meanwhile.
    m_stdinFd = ::open(script.c_str(), O_RDONLY | O_CLOEXEC);
    m_stdoutFd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    int rc = kDefaultObjectsFailed;
    if (m_stdinFd < 0 || m_stdoutFd < 0) {
        m_lastStatus = errno;
        ZYN_TRACE_PRINTF("Unable to open %s for runzvsc - errno = %i",
                         m_stdinFd < 0 ? script.c_str() : "/dev/null", m_lastStatus);
    } else {
        rc = runQmgrProgram({"runzvsc", false, false, 0, kDefaultObjectsFailed, 16}, name, {});
    }
    // Reached whether the opens and the program succeeded or not. Without the reset to -1, the
    // next program run through my_spawn would be handed closed descriptors.
    for (int* fd : {&m_stdinFd, &m_stdoutFd}) {
        if (*fd >= 0) ::close(*fd);
        *fd = -1;
    }
    return TASKS_RESULT(rc);
}

int CMZVTasks::strzvcsv(const char* name) {
    TASKS_TRACE("strzvcsv");
    return TASKS_RESULT(
        runQmgrProgram({"strzvcsv", false, false, 1, kCommandServerFailed, 17}, name, {}));
}

// Starts the program in the background, so 0 says that it was started, not that it keeps running.
// "QM1" with queue "INITQ" gives "-m QM1 -q INITQ"; either pair is left out when its value is null
// or empty.
int CMZVTasks::startMonitor(const char* program, const char* name, const char* initiationQueue,
                            int failureCode) {
    std::vector<std::string> args;
    // Must come before takeQmgrName, which adds the name right behind it.
    if (given(name)) args.emplace_back("-m");
    if (!takeQmgrName(program, name, false, args)) return failureCode;
    if (given(initiationQueue)) {
        if (!ZVNameCheck::isObjectName(initiationQueue))
            return refuse(program, "initiation queue", initiationQueue, failureCode);
        args.emplace_back("-q");
        args.emplace_back(initiationQueue);
    }
    if (!setArguments(std::move(args)) || my_spawn(program, 0, 0, nullptr, 0) == 0)
        return failureCode;
    return 0;
}

int CMZVTasks::runzvtrm(const char* name, const char* initiationQueue) {
    TASKS_TRACE("runzvtrm");
    int rc = startMonitor("runzvtrm", name, initiationQueue, kTriggerMonitorFailed);
    if (rc == 0)
        ZYN_TRACE_IF(VOK1_DETAIL,
                     "TPXRCA019I - Successfully started trigger monitor for queue manager %s",
                     m_qmgrName);
    return TASKS_RESULT(rc);
}

int CMZVTasks::runzvchi(const char* name, const char* initiationQueue) {
    TASKS_TRACE("runzvchi");
    int rc = startMonitor("runzvchi", name, initiationQueue, kChannelInitiatorFailed);
    if (rc == 0)
        ZYN_TRACE_IF(VOK1_DETAIL, "Successfully started channel initiator for queue manager %s",
                     m_qmgrName);
    return TASKS_RESULT(rc);
}

// The result is 1 on every path, so it does not tell whether the program ran. Without bit 0x200
// nothing is started and lines stays as it was; bit 0x1000 selects which program is used.
int CMZVTasks::zvver(RWCollection& lines, int capabilities) {
    TASKS_TRACE("zvver");
    if ((capabilities & 0x200) == 0) return TASKS_RESULT(1);
    // The empty list removes the words left by the previous operation.
    if (setArguments({}))
        my_spawn((capabilities & 0x1000) != 0 ? "dspzvver" : "zvver", 1, 0, &lines, 0);
    return TASKS_RESULT(1);
}

// Builds the common beginning of the object commands, such as "-m QM1 -t queue". The name is
// required here, and a null or empty type is refused.
bool CMZVTasks::takeTarget(const char* operation, const char* name, const char* objectType,
                           std::vector<std::string>& args) {
    args.emplace_back("-m");
    if (!takeQmgrName(operation, name, true, args)) return false;
    if (!isTypeWord(objectType)) {
        refuse(operation, "object type", objectType, 0);
        return false;
    }
    args.emplace_back("-t");
    args.emplace_back(objectType);
    return true;
}

// Expects setArguments to have succeeded. The list receives the program's output after a failure
// as well, so the caller can show the error messages, and it must destroy the strings.
int CMZVTasks::runIntoLines(const char* program, RWCollection& lines, int failureCode) {
    if (my_spawn(program, 1, 0, &lines, 0) != 0) return 0;
    ZYN_TRACE_IF(VOK1_DETAIL, "Failure in %s command", program);
    return failureCode;
}

// A null option makes the name a plain word, as dspzvfls needs; otherwise the option precedes it.
// A missing name is accepted and adds neither.
bool CMZVTasks::takeObjectName(const char* operation, const char* objectName, const char* option,
                               std::vector<std::string>& args) {
    if (!given(objectName)) return true;
    if (!ZVNameCheck::isObjectName(objectName)) {
        refuse(operation, "object name", objectName, 0);
        return false;
    }
    if (option != nullptr) args.emplace_back(option);
    args.emplace_back(objectName);
    return true;
}

int CMZVTasks::dspzvfls(const char* name, const char* objectType, const char* objectName,
                        RWCollection& lines) {
    TASKS_TRACE("dspzvfls");
    std::vector<std::string> args;
    if (!takeTarget("dspzvfls", name, objectType, args)) return TASKS_RESULT(kFilesFailed);
    if (!takeObjectName("dspzvfls", objectName, nullptr, args) || !setArguments(std::move(args)))
        return TASKS_RESULT(kFilesFailed);
    return TASKS_RESULT(runIntoLines("dspzvfls", lines, kFilesFailed));
}

// The words are added in the order of the checks, for example "-m QM1 -t queue -n Q1 -g staff +get
// -put".
int CMZVTasks::setzvaut(const char* name, const char* objectName, const char* objectType,
                        const char* principal, const char* kind, const char* authorities,
                        RWCollection& lines) {
    TASKS_TRACE("setzvaut");
    std::vector<std::string> args;
    if (!takeTarget("setzvaut", name, objectType, args)) return TASKS_RESULT(kSetAuthorityFailed);
    if (!takeObjectName("setzvaut", objectName, "-n", args))
        return TASKS_RESULT(kSetAuthorityFailed);
    if (kind == nullptr || (std::strcmp(kind, "p") != 0 && std::strcmp(kind, "g") != 0))
        return TASKS_RESULT(refuse("setzvaut", "principal kind", kind, kSetAuthorityFailed));
    if (principal == nullptr || !ZVNameCheck::isPrincipal(principal))
        return TASKS_RESULT(refuse("setzvaut", "principal", principal, kSetAuthorityFailed));
    args.push_back(std::string("-") + kind);
    args.emplace_back(principal);
    // The authority words go straight into args behind the principal. A null list passes, and the
    // command then runs without any.
    if (!authorityWords(authorities, args))
        return TASKS_RESULT(refuse("setzvaut", "authority list", authorities, kSetAuthorityFailed));
    if (!setArguments(std::move(args))) return TASKS_RESULT(kSetAuthorityFailed);
    ZYN_TRACE_IF(kCommandTrace, "Command issued is '%s'", m_argumentText);
    return TASKS_RESULT(runIntoLines("setzvaut", lines, kSetAuthorityFailed));
}

int CMZVTasks::zevoamd(const char* name, const char* objectType, const char* objectName,
                       RWCollection& lines) {
    TASKS_TRACE("zevoamd");
    std::vector<std::string> args;
    if (!takeTarget("zevoamd", name, objectType, args)) return TASKS_RESULT(kDumpAuthorityFailed);
    if (!takeObjectName("zevoamd", objectName, "-n", args))
        return TASKS_RESULT(kDumpAuthorityFailed);
    // Follows the target and the optional name, giving for example "-m QM1 -t queue -n Q1 -s".
    args.emplace_back("-s");
    if (!setArguments(std::move(args))) return TASKS_RESULT(kDumpAuthorityFailed);
    return TASKS_RESULT(runIntoLines("zevoamd", lines, kDumpAuthorityFailed));
}

int CMZVTasks::runzvlsr(const char* name, const char*, int, const char*) {
    TASKS_TRACE("runzvlsr");
    parseQmgrName(name);
    return TASKS_RESULT(0);
}

int CMZVTasks::endzvlsr(const char* name) {
    TASKS_TRACE("endzvlsr");
    parseQmgrName(name);
    return TASKS_RESULT(0);
}
