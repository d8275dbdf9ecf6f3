// crtzvm, strzvm, endzvm, dltzvm, strzvcsv, runzvsc, runzvtrm, runzvchi and dspzvver.
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iomanip>
#include <iostream>
#include <map>
#include <sstream>
#include <vector>

#include "ZvAuthStore.h"
#include "ZvInstall.h"
#include "ZvProgramSupport.h"
#include "ZvPrograms.h"
#include "ZvSimControl.h"
#include "ZvSimPaths.h"
#include "ZvsIni.h"
#include "ZvsIniLock.h"

namespace zvtools {

namespace {

constexpr int kStartWaitMs = 15000;  // for the daemon's pid file
constexpr int kEndWaitMs = 30000;    // for the daemon to go after an end request
// Pause between two checks in waitFor.
constexpr int kPollMs = 20;
constexpr int kMonitorPollMs = 200;  // trigger monitor and channel initiator

// At most 9 digits are allowed, so the largest value, 999999999, fits a 32-bit long and std::stol
// cannot throw. Signs and blanks are refused, and so is a string of zeros.
bool positiveNumber(const std::string& s) {
    if (s.empty() || s.size() > 9) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return std::stol(s) > 0;
}

// True for directories too; crtzvm and strzvm use it on data directories.
bool fileExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// A process that is gone or a zombie.
bool processGone(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    if (!in) return true;
    std::string line;
    std::getline(in, line);
    // The line reads like "123 (zvsimd) S 1 ...". The program name may itself contain ')', so the
    // last one is searched for, and the state letter stands two characters after it.
    size_t close = line.rfind(')');
    return close == std::string::npos || close + 2 >= line.size() || line[close + 2] == 'Z' ||
           line[close + 2] == 'X';
}

// Gives the last line that is not empty, or an empty string when the file cannot be read. strzvm
// shows it as the reason for a failed start.
std::string lastLine(const std::string& path) {
    std::ifstream in(path);
    std::string line, last;
    while (std::getline(in, line))
        if (!line.empty()) last = line;
    return last;
}

// Looks beside the running program first, so that a program and its daemon come from the same
// directory, and only then along PATH. An empty result means no executable was found.
std::string findDaemon() {
    char buf[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n > 0) {
        // readlink does not end the text with a null, which is why one byte of the buffer was held
        // back.
        buf[n] = '\0';
        std::string self(buf);
        std::string cand = self.substr(0, self.find_last_of('/') + 1) + "zvsimd";
        if (::access(cand.c_str(), X_OK) == 0) return cand;
    }
    const char* path = std::getenv("PATH");
    std::string p = path != nullptr ? path : "";
    size_t start = 0;
    // The comparison includes p.size() so that an empty last element is seen too: "/bin:" gives
    // /bin and then the current directory, which an empty PATH element stands for.
    while (start <= p.size()) {
        size_t end = p.find(':', start);
        if (end == std::string::npos) end = p.size();
        std::string cand = end > start ? p.substr(start, end - start) : std::string(".");
        cand += "/zvsimd";
        struct stat st {};
        // The file type is tested as well because access with X_OK also succeeds for a directory
        // that can be searched.
        if (::stat(cand.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
            ::access(cand.c_str(), X_OK) == 0)
            return cand;
        start = end + 1;
    }
    return "";
}

// Reads exactly len bytes, going on after short reads and signals. End of file before that gives
// false, which startDaemon relies on to notice that no error number was sent.
bool readAll(int fd, void* buf, size_t len) {
    auto* p = static_cast<char*>(buf);
    size_t done = 0;
    while (done < len) {
        ssize_t n = ::read(fd, p + done, len - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Starts the daemon detached (two forks and a new session, output to its log). Returns its
// pid, or -1 with a reason.
pid_t startDaemon(const std::string& daemon, const std::string& qm, const std::string& log,
                  std::string& why) {
    int pfd[2];
    // The pipe brings back the daemon's pid from the middle process and an errno if the daemon
    // cannot be run. With O_CLOEXEC a successful exec closes the daemon's write end, so the parent
    // sees end of file instead of an error number.
    if (::pipe2(pfd, O_CLOEXEC) != 0) {
        why = std::string("pipe: ") + std::strerror(errno);
        return -1;
    }
    std::cout.flush();
    // These pointers and the descriptor limit are taken before the fork, so that the child needs
    // no memory allocation and makes only plain system calls before the exec.
    const char* daemonPath = daemon.c_str();
    const char* qmName = qm.c_str();
    const char* logPath = log.c_str();
    long maxFd = ::sysconf(_SC_OPEN_MAX);
    // sysconf may return -1 or a very large limit; the cap keeps the closing loop below short.
    if (maxFd < 0 || maxFd > 4096) maxFd = 4096;
    pid_t child = ::fork();
    if (child < 0) {
        why = std::string("fork: ") + std::strerror(errno);
        ::close(pfd[0]);
        ::close(pfd[1]);
        return -1;
    }
    if (child == 0) {
        ::close(pfd[0]);
        ::setsid();
        // The middle process leads the new session and exits at once. The daemon is therefore not
        // a session leader and cannot acquire a controlling terminal, and it is not a child of
        // this program, so waitpid cannot watch it; strzvm uses processGone instead.
        pid_t gc = ::fork();
        if (gc == 0) {
            int in = ::open("/dev/null", O_RDONLY);
            int outFd = ::open(logPath, O_WRONLY | O_CREAT | O_APPEND, 0644);
            if (in < 0 || outFd < 0) {
                int e = errno;
                (void)!::write(pfd[1], &e, sizeof e);
                ::_exit(127);
            }
            ::dup2(in, 0);
            ::dup2(outFd, 1);
            ::dup2(outFd, 2);
            // Descriptors inherited from the caller would otherwise stay open as long as the
            // daemon runs. The pipe's write end is spared because a failed exec still has to be
            // reported through it.
            for (long fd = 3; fd < maxFd; ++fd)
                if (fd != pfd[1]) ::close(static_cast<int>(fd));
            ::signal(SIGHUP, SIG_IGN);
            ::execl(daemonPath, "zvsimd", qmName, static_cast<char*>(nullptr));
            // Reached only when execl failed, since a successful call does not return.
            int e = errno;
            (void)!::write(pfd[1], &e, sizeof e);
            ::_exit(127);
        }
        // Sends the pid, or -1 when the second fork failed; the parent tests for both a missing
        // and a negative value.
        int32_t v = gc;
        (void)!::write(pfd[1], &v, sizeof v);
        ::_exit(gc < 0 ? 1 : 0);
    }
    ::close(pfd[1]);
    int status = 0;
    // Reaps the middle process, which ends right after its write, so no zombie is left behind. A
    // signal may interrupt the wait, hence the loop.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    int32_t gc = -1;
    if (!readAll(pfd[0], &gc, sizeof gc) || gc < 0) {
        ::close(pfd[0]);
        why = "the daemon process could not be created";
        return -1;
    }
    int32_t execErr = 0;
    // A complete value here is the errno of a failed start; end of file means the exec went
    // through. This works only because the parent has closed its own write end, as the read would
    // otherwise never end.
    bool failed = readAll(pfd[0], &execErr, sizeof execErr);
    ::close(pfd[0]);
    if (failed) {
        why = "cannot run " + daemon + ": " + std::strerror(execErr);
        return -1;
    }
    return gc;
}

// Counts only the time slept, so the real wait can be longer than limitMs when done() itself is
// slow. With the start limit of 15000 and steps of 20 that is up to 750 rounds. The check after
// the loop catches a condition that came true during the last sleep.
bool waitFor(const std::function<bool()>& done, int limitMs) {
    for (int waited = 0; waited < limitMs; waited += kPollMs) {
        if (done()) return true;
        sleepMs(kPollMs);
    }
    return done();
}

std::string usageCrt() {
    return "Usage: crtzvm [-q] [-dXMITQ] [-uDLQ] [-lc|-ll] [-ld DIR] [-lf PAGES] [-lp PRIMARY] "
           "[-ls SECONDARY] QMNAME";
}

// The trigger monitor and the channel initiator: run until the queue manager ends.
int monitor(const char* prog, const char* what, const char* defaultQueue, const ZvArgs& args,
            std::ostream& out) {
    std::string qmArg, queue = defaultQueue;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // An option in last place has no value, fails the size test and so ends in the usage
        // message.
        if ((a == "-m" || a == "-q") && i + 1 < args.size()) {
            (a == "-m" ? qmArg : queue) = args[++i];
        } else {
            zvMessage(out, "ZEV8021", "Argument '" + a + "' not valid.");
            zvMessage(out, "ZEV8020", std::string("Usage: ") + prog + " [-m QMNAME] [-q INITQ]");
            return kExitUsage;
        }
    }
    std::string qm;
    // A result other than 0 is already the exit code; on success qm holds the name to work with.
    if (int rc = checkQmgr(qmArg, qm, out); rc != 0) return rc;
    if (!validObjectName(queue)) {
        zvMessage(out, "ZEV8021", "Queue name '" + queue + "' not valid.");
        return kExitUsage;
    }
    // A quiescing queue manager is refused as well, because the loop below would end at once.
    if (qmgrRunState(qm) != QmgrRunState::kRunning) {
        zvMessage(out, "ZEV8146", "ZV queue manager '" + qm + "' not available.");
        return kExitNotRunning;
    }
    zvMessage(
        out, "ZEV8026",
        std::string(what) + " started for queue manager '" + qm + "' on queue '" + queue + "'.");
    // The program may now wait for a long time, so the start message must not stay in the buffer.
    out.flush();
    while (qmgrRunState(qm) == QmgrRunState::kRunning) sleepMs(kMonitorPollMs);
    // The loop ends as soon as the state is no longer kRunning, which includes quiescing.
    zvMessage(out, "ZEV8027", std::string(what) + " ended: queue manager '" + qm + "' ended.");
    return kExitOk;
}

// Whether a reply series reports success: its header's RETURN field is zero and none of its
// records is an error message (an id ending in 'E', or one of the command server's refusals).
bool seriesSucceeded(const std::string& reply) {
    // These ids end in 'I' and would slip through the test for 'E' below.
    static const char* const kRefusals[] = {"WYDM092I", "WYDM093I", "WYDM094I", "WYDM095I",
                                            "WYDM096I", "WYDM097I", "WYDM098I", "WYDM100I",
                                            "WYDM101I", "WYDM103I", "WYDM125I", "WYDX533I"};
    std::istringstream lines(reply);
    std::string l;
    while (std::getline(lines, l)) {
        std::string id = l.substr(0, 8);
        // The 8 characters from position 34 are the return field, so the line needs at least 42
        // characters. A shorter header is not judged by this test.
        if (id == "WYDN205I" && l.size() >= 42 && l.compare(34, 8, "00000000") != 0) return false;
        if (id.size() == 8 && id.compare(0, 3, "WYD") == 0 && id[7] == 'E') return false;
        for (const char* r : kRefusals)
            if (id == r) return false;
    }
    return true;
}

// Commands of a command file: '*' in the first non-blank column starts a comment line, a
// line ending in '-' continues with the next line as it is, one ending in '+' with the next
// line's first non-blank character.
std::vector<std::string> readCommands(std::istream& in) {
    // Builds up command across continued lines and moves it to the list when a line without a
    // continuation sign arrives. "DEFINE QLO-" followed by "CAL(A)" gives DEFINE QLOCAL(A); after
    // '+' the next line's leading blanks are dropped as well.
    std::vector<std::string> commands;
    std::string line, command;
    bool joinTrimmed = false, open = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        size_t end = line.find_last_not_of(" \t");
        // Trailing blanks go first, so that a continuation sign followed by blanks is still the
        // last character.
        line = end == std::string::npos ? "" : line.substr(0, end + 1);
        size_t start = line.find_first_not_of(" \t");
        // Inside a continued command neither rule applies: a line starting with '*' is then part
        // of the text, and a blank line ends the command.
        if (!open && (start == std::string::npos || line[start] == '*')) continue;
        if (open && joinTrimmed) line = start == std::string::npos ? "" : line.substr(start);
        if (!line.empty() && (line.back() == '-' || line.back() == '+')) {
            joinTrimmed = line.back() == '+';
            command += line.substr(0, line.size() - 1);
            open = true;
            continue;
        }
        command += line;
        open = false;
        size_t s = command.find_first_not_of(" \t");
        if (s != std::string::npos) commands.push_back(command.substr(s));
        command.clear();
    }
    // Input may end on a continued line; what was gathered until then still counts as a command.
    size_t s = command.find_first_not_of(" \t");
    if (s != std::string::npos) commands.push_back(command.substr(s));
    return commands;
}

}  // namespace

// Works in stages: all arguments are checked before anything is written, then the lock is taken,
// the name is checked against zvs.ini and the disk, the directory is filled, and zvs.ini is saved
// last. A failure while filling or saving removes the new directory again.
int crtzvm(const ZvArgs& args, std::ostream& out) {
    bool makeDefault = false;
    std::string xmitq, dlq, logType, logPath, logPages, logPrimary, logSecondary, name;
    auto bad = [&](const std::string& why) {
        zvMessage(out, "ZEV8021", why);
        zvMessage(out, "ZEV8020", usageCrt());
        return kExitUsage;
    };
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Takes the following argument as the value and moves the loop past it. The reference a
        // was bound before the move, so it still names the option in the messages.
        auto valueOf = [&](std::string& v) {
            if (i + 1 >= args.size()) return false;
            v = args[++i];
            return true;
        };
        if (a == "-q") {
            makeDefault = true;
        } else if (a.rfind("-d", 0) == 0 && a.size() > 2) {
            // The value may be attached or follow as its own argument: -dXQ and -d XQ both give
            // XQ. The size test leaves a bare -d to the branch further down.
            xmitq = a.substr(2);
        } else if (a.rfind("-u", 0) == 0 && a.size() > 2) {
            dlq = a.substr(2);
        } else if (a == "-d" || a == "-u") {
            if (!valueOf(a == "-d" ? xmitq : dlq)) return bad("Option " + a + " needs a value.");
        } else if (a == "-lc" || a == "-ll") {
            logType = a == "-lc" ? "CIRCULAR" : "LINEAR";
        } else if (a == "-ld" || a == "-lf" || a == "-lp" || a == "-ls") {
            std::string& v = a == "-ld"   ? logPath
                             : a == "-lf" ? logPages
                             : a == "-lp" ? logPrimary
                                          : logSecondary;
            if (!valueOf(v)) return bad("Option " + a + " needs a value.");
            // -ld takes a path, while the other three take counts.
            if (a != "-ld" && !positiveNumber(v))
                return bad("Value '" + v + "' of option " + a + " not valid.");
        } else if (!a.empty() && a[0] == '-') {
            // Stands after the known options, so only unknown ones get here; without it they would
            // be taken for the queue manager name.
            return bad("Argument '" + a + "' not valid.");
        } else if (name.empty()) {
            name = a;
        } else {
            return bad("Argument '" + a + "' not valid.");
        }
    }
    if (name.empty()) return bad("No queue manager name given.");
    if (!validQmgrName(name)) {
        zvMessage(out, "ZEV8022", "Queue manager name '" + name + "' not valid.");
        return kExitUsage;
    }
    for (const std::string* q : {&xmitq, &dlq})
        if (!q->empty() && !validObjectName(*q)) return bad("Queue name '" + *q + "' not valid.");
    // qm.ini holds one setting per line, so a line break in the path would start a new line there.
    if (logPath.find('\n') != std::string::npos) return bad("Log path not valid.");

    std::string root = zvsim::dataRoot();
    // Chooses message and exit code from errno, so it has to be called before anything else can
    // change errno. It copies the value first because writing the message may alter it.
    auto failed = [&](const std::string& what) {
        int e = errno;
        if (e == EACCES || e == EPERM || e == EROFS) {
            zvMessage(out, "ZEV8135", "Not authorized: " + what + ".");
            return kExitNotAuthorized;
        }
        zvMessage(out, "ZEV8023", "An unexpected error occurred: " + what + ".");
        return kExitFailed;
    };
    // Comes before the lock, since it also creates the root directory when that is missing.
    if (!makeDirs(root + "/qmgrs")) return failed("cannot create " + root + "/qmgrs");
    ZvsIniLock lock(root);
    if (!lock.locked()) return failed("cannot lock the installation in " + root);
    ZvsIni ini;
    std::string err;
    // Recorded before loading, so that a first use can start from a fresh zvs.ini instead.
    bool hadIni = fileExists(zvsim::iniPath());
    if (!ZvsIni::load(zvsim::iniPath(), ini, err)) return failed(err);
    if (!hadIni) ini = ZvsIni::fresh(root);
    // Settings of new queue managers from zvs.ini's QueueManagerDefaults stanza.
    std::map<std::string, std::string> presets;
    // Only three keys are taken over and others are ignored. A bad value stops the program here,
    // before the queue manager has a directory.
    for (const auto& [key, value] : ini.values("QueueManagerDefaults")) {
        bool valid = true;
        if (key == "CommandLevel" || key == "Platform")
            valid = positiveNumber(value);
        else if (key == "CommandServer")
            valid = value == "auto" || value == "manual";
        else
            continue;
        if (!valid) {
            zvMessage(out, "ZEV8023",
                      "An unexpected error occurred: " + key + "=" + value +
                          " in the QueueManagerDefaults stanza of " + zvsim::iniPath() +
                          " is not valid.");
            return kExitFailed;
        }
        presets[key] = value;
    }
    std::string dir = zvsim::qmgrDir(name);
    // Tested under the lock, so that another program holding the same lock cannot add the name in
    // between. Either a zvs.ini entry or something at the directory's path makes the name taken.
    if (ini.find(name) || fileExists(dir)) {
        zvMessage(out, "ZEV8002", "ZV queue manager '" + name + "' already exists.");
        return kExitExists;
    }
    if (::mkdir(dir.c_str(), 0755) != 0) return failed("cannot create " + dir);
    std::map<std::string, std::string> qmIni = presets;
    qmIni["QueueManagerName"] = name;
    // Options that were not given leave no line in qm.ini.
    if (!xmitq.empty()) qmIni["DefaultTransmissionQueue"] = xmitq;
    if (!dlq.empty()) qmIni["DeadLetterQueue"] = dlq;
    if (!logType.empty()) qmIni["LogType"] = logType;
    if (!logPath.empty()) qmIni["LogPath"] = logPath;
    if (!logPages.empty()) qmIni["LogFilePages"] = logPages;
    if (!logPrimary.empty()) qmIni["LogPrimaryFiles"] = logPrimary;
    if (!logSecondary.empty()) qmIni["LogSecondaryFiles"] = logSecondary;
    // Changes only the copy in memory; the file is written by ini.save below, after the queue
    // manager's own files, so a failure in those leaves zvs.ini as it was.
    ini.add({name, root, zvsim::qmgrDirName(name)});
    if (makeDefault) ini.setDefaultQueueManager(name);
    if (!writeKeyValueFile(dir + "/qm.ini", qmIni, err) || !ZvAuthStore(dir).createQmgrFiles(err) ||
        !ini.save(zvsim::iniPath(), err)) {
        // The message comes before the removal because remove_all may change errno, which failed
        // reads. An error of the removal itself is ignored in favour of the first one.
        int rc = failed(err);
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
        return rc;
    }
    zvMessage(out, "ZEV8001", "ZV queue manager '" + name + "' created.");
    return kExitOk;
}

int strzvm(const ZvArgs& args, std::ostream& out) {
    if (args.size() > 1 || (!args.empty() && !args[0].empty() && args[0][0] == '-')) {
        zvMessage(out, "ZEV8020", "Usage: strzvm [QMNAME]");
        return kExitUsage;
    }
    std::string qm;
    if (int rc = checkQmgr(args.empty() ? "" : args[0], qm, out); rc != 0) return rc;
    std::string dir = zvsim::qmgrDir(qm);
    ZvsIniLock lock(zvsim::dataRoot());
    // Quiescing counts as running here, since the old daemon is still there.
    if (qmgrRunState(qm) != QmgrRunState::kStopped) {
        zvMessage(out, "ZEV8006", "ZV queue manager '" + qm + "' is running.");
        return kExitRunning;
    }
    // A queue manager can be defined by its zvs.ini entry alone, so the directory may be missing.
    if (!fileExists(dir)) {
        zvMessage(out, "ZEV8023",
                  "An unexpected error occurred: the data directory " + dir + " is missing.");
        return kExitFailed;
    }
    std::string daemon = findDaemon();
    if (daemon.empty()) {
        zvMessage(out, "ZEV8023", "An unexpected error occurred: zvsimd not found.");
        return kExitFailed;
    }
    // A pid file left by a daemon that did not end cleanly.
    std::string pidFile = zvsim::pidPath(qm);
    ::unlink(pidFile.c_str());
    std::string log = dir + "/zvsimd.log", why;
    pid_t pid = startDaemon(daemon, qm, log, why);
    if (pid < 0) {
        zvMessage(out, "ZEV8008", "ZV queue manager '" + qm + "' could not be started: " + why);
        return kExitFailed;
    }
    bool died = false;
    // The daemon is ready when its pid file appears, which is why an old file had to be deleted
    // before the start. The wait also stops when the process is gone, so a daemon that fails early
    // does not cost the full 15 seconds.
    bool up = waitFor(
        [&] {
            if (fileExists(pidFile)) return true;
            died = processGone(pid);
            return died;
        },
        kStartWaitMs);
    if (!up || died || !fileExists(pidFile)) {
        // A daemon that still lives but did not become ready in time is told to end. One that has
        // died gets no signal, as its pid may already belong to another process.
        if (!died) ::kill(pid, SIGTERM);
        std::string last = lastLine(log);
        zvMessage(out, "ZEV8008",
                  "ZV queue manager '" + qm + "' could not be started" +
                      (last.empty() ? std::string(".") : ": " + last));
        return kExitFailed;
    }
    zvMessage(out, "ZEV8003", "ZV queue manager '" + qm + "' started.");
    return kExitOk;
}

int endzvm(const ZvArgs& args, std::ostream& out) {
    std::string mode, given;
    for (const std::string& a : args) {
        std::string m = a == "-c"   ? "controlled"
                        : a == "-w" ? "wait"
                        : a == "-i" ? "immediate"
                        : a == "-p" ? "preemptive"
                                    : "";
        // One mode and one name are accepted, in either order. A second mode or name falls through
        // to the error branch, and so does an unknown option.
        if (!m.empty() && mode.empty()) {
            mode = m;
        } else if (m.empty() && !a.empty() && a[0] != '-' && given.empty()) {
            given = a;
        } else {
            zvMessage(out, "ZEV8021", "Argument '" + a + "' not valid.");
            zvMessage(out, "ZEV8020", "Usage: endzvm [-c|-w|-i|-p] QMNAME");
            return kExitUsage;
        }
    }
    if (mode.empty()) mode = "controlled";
    std::string qm;
    if (int rc = checkQmgr(given, qm, out); rc != 0) return rc;
    if (qmgrRunState(qm) == QmgrRunState::kStopped) {
        zvMessage(out, "ZEV8146", "ZV queue manager '" + qm + "' not available.");
        return kExitNotRunning;
    }
    std::string reply;
    if (zvsim::control(qm, {"end", mode}, reply) != 0) {
        // The daemon may have ended between the status check and this request; the answer is then
        // the same as if it had not been running.
        if (reply == "not running") {
            zvMessage(out, "ZEV8146", "ZV queue manager '" + qm + "' not available.");
            return kExitNotRunning;
        }
        zvMessage(out, "ZEV8023", "An unexpected error occurred: " + reply + ".");
        return kExitFailed;
    }
    // Returns without waiting, because applications may stay connected for any length of time. The
    // other modes wait for the end below.
    if (mode == "controlled") {
        zvMessage(out, "ZEV8007",
                  "Quiesce request accepted: ZV queue manager '" + qm +
                      "' will end when its applications have disconnected.");
        return kExitOk;
    }
    std::string pidFile = zvsim::pidPath(qm);
    // The end is recognised by the pid file's disappearance, checked every 20 ms for about 30
    // seconds.
    if (!waitFor([&] { return !fileExists(pidFile); }, kEndWaitMs)) {
        zvMessage(out, "ZEV8023",
                  "An unexpected error occurred: ZV queue manager '" + qm + "' did not end.");
        return kExitFailed;
    }
    zvMessage(out, "ZEV8004", "ZV queue manager '" + qm + "' ended.");
    return kExitOk;
}

int dltzvm(const ZvArgs& args, std::ostream& out) {
    if (args.size() != 1 || args[0].empty() || args[0][0] == '-') {
        zvMessage(out, "ZEV8020", "Usage: dltzvm QMNAME");
        return kExitUsage;
    }
    std::string qm;
    if (int rc = checkQmgr(args[0], qm, out); rc != 0) return rc;
    std::string root = zvsim::dataRoot();
    ZvsIniLock lock(root);
    if (!lock.locked()) {
        zvMessage(out, "ZEV8135", "Not authorized: cannot lock the installation in " + root + ".");
        return kExitNotAuthorized;
    }
    // The files must not be removed under a live daemon, and a quiescing one is still alive.
    if (qmgrRunState(qm) != QmgrRunState::kStopped) {
        zvMessage(out, "ZEV8006", "ZV queue manager '" + qm + "' is running.");
        return kExitRunning;
    }
    std::error_code ec;
    // The directory goes first and the zvs.ini entry last. A directory that is already missing is
    // no error for remove_all, so the code still reaches the entry when only that is left.
    std::filesystem::remove_all(zvsim::qmgrDir(qm), ec);
    if (ec) {
        bool perm = ec == std::errc::permission_denied || ec == std::errc::operation_not_permitted;
        zvMessage(out, perm ? "ZEV8135" : "ZEV8023",
                  std::string(perm ? "Not authorized: " : "An unexpected error occurred: ") +
                      "cannot remove " + zvsim::qmgrDir(qm) + ".");
        return perm ? kExitNotAuthorized : kExitFailed;
    }
    ZvsIni ini;
    std::string err;
    // zvs.ini is written again only when remove returns true.
    if (!ZvsIni::load(zvsim::iniPath(), ini, err) ||
        (ini.remove(qm) && !ini.save(zvsim::iniPath(), err))) {
        zvMessage(out, "ZEV8023", "An unexpected error occurred: " + err + ".");
        return kExitFailed;
    }
    zvMessage(out, "ZEV8005", "ZV queue manager '" + qm + "' deleted.");
    return kExitOk;
}

int strzvcsv(const ZvArgs& args, std::ostream& out) {
    if (args.size() > 1 || (!args.empty() && !args[0].empty() && args[0][0] == '-')) {
        zvMessage(out, "ZEV8020", "Usage: strzvcsv [QMNAME]");
        return kExitUsage;
    }
    std::string qm;
    if (int rc = checkQmgr(args.empty() ? "" : args[0], qm, out); rc != 0) return rc;
    std::string reply;
    if (zvsim::control(qm, {"cmdserver", "status"}, reply) != 0) {
        zvMessage(out, "ZEV8146", "ZV queue manager '" + qm + "' not available.");
        return kExitNotRunning;
    }
    // A command server that already runs is reported but counts as success, so the program can be
    // called repeatedly.
    if (reply == "running") {
        zvMessage(out, "ZEV8025", "The command server of '" + qm + "' is already running.");
        return kExitOk;
    }
    if (zvsim::control(qm, {"cmdserver", "start"}, reply) != 0) {
        zvMessage(out, "ZEV8023", "An unexpected error occurred: " + reply + ".");
        return kExitFailed;
    }
    zvMessage(out, "ZEV8024", "The command server of '" + qm + "' started.");
    return kExitOk;
}

int runzvsc(const ZvArgs& args, std::ostream& out) {
    if (args.size() > 1 || (!args.empty() && !args[0].empty() && args[0][0] == '-')) {
        zvMessage(out, "ZEV8020", "Usage: runzvsc [QMNAME] < COMMANDS");
        return kExitUsage;
    }
    std::string qm;
    if (int rc = checkQmgr(args.empty() ? "" : args[0], qm, out); rc != 0) return rc;
    // Only a stopped queue manager is refused; unlike monitor, this program also works while it is
    // quiescing.
    if (qmgrRunState(qm) == QmgrRunState::kStopped) {
        zvMessage(out, "ZEV8146", "ZV queue manager '" + qm + "' not available.");
        return kExitNotRunning;
    }
    out << "Starting ZV command processor for queue manager " << qm << ".\n";
    int read = 0, failed = 0;
    // readCommands reads the input to its end before the first command is run.
    for (const std::string& command : readCommands(std::cin)) {
        ++read;
        out << std::setw(6) << read << " : " << command << "\n";
        std::string reply;
        // The reply is printed even when the request fails, since it then holds the reason.
        int rc = zvsim::control(qm, {"runsc", command}, reply);
        std::istringstream lines(reply);
        std::string r;
        while (std::getline(lines, r)) out << r << "\n";
        // A command can be delivered and still fail, so the text of the reply is judged too. Each
        // command adds at most one to the count.
        if (rc != 0 || !seriesSucceeded(reply)) ++failed;
        // Once the queue manager is gone the remaining commands cannot succeed. They are neither
        // run nor counted as read.
        if (rc != 0 && reply == "not running") break;
    }
    out << read << " command" << (read == 1 ? "" : "s") << " read.\n";
    out << failed << " command" << (failed == 1 ? "" : "s") << " failed.\n";
    return failed == 0 ? kExitOk : kExitFailed;
}

int runzvtrm(const ZvArgs& args, std::ostream& out) {
    return monitor("runzvtrm", "Trigger monitor", "SYSTEM.DEFAULT.INITIATION.QUEUE", args, out);
}

int runzvchi(const ZvArgs& args, std::ostream& out) {
    return monitor("runzvchi", "Channel initiator", "SYSTEM.CHANNEL.INITQ", args, out);
}

int dspzvver(const ZvArgs& args, std::ostream& out) {
    if (!args.empty()) {
        zvMessage(out, "ZEV8020", "Usage: dspzvver");
        return kExitUsage;
    }
    out << "Name:        ZV\n";
    out << "Version:     7.1.0.0\n";
    out << "QORV level:  p710-000-000\n";
    out << "BuildType:   simulated\n";
    return kExitOk;
}

// Finds the program by its exact name, so the caller has to strip any path first. The result is
// the program's exit code, or -1 when the name is not in the table.
int runZvProgram(const std::string& name, const ZvArgs& args, std::ostream& out) {
    struct Entry {
        const char* name;
        int (*fn)(const ZvArgs&, std::ostream&);
    };
    static const Entry table[] = {
        {"crtzvm", crtzvm},     {"strzvm", strzvm},     {"endzvm", endzvm},
        {"dltzvm", dltzvm},     {"runzvsc", runzvsc},   {"strzvcsv", strzvcsv},
        {"runzvtrm", runzvtrm}, {"runzvchi", runzvchi}, {"dspzvver", dspzvver},
        {"zvver", dspzvver},    {"dspzvfls", dspzvfls}, {"setzvaut", setzvaut},
        {"zevoamd", zevoamd},
    };
    for (const Entry& e : table)
        if (name == e.name) return e.fn(args, out);
    return -1;
}

}  // namespace zvtools
