/*
 * Gives the control programs their message lines, queue-manager checks and short sleeps, plus the
 * two environment-driven hooks of the multi-call program. Its main calls logInvocation before
 * scriptedRun, so a scripted run is logged as well, and goes on to the real program only when
 * scriptedRun gives false. Both hooks read their environment variable afresh on each call.
 */
#include "ZvProgramSupport.h"

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>

#include "ZvInstall.h"
#include "ZvSimPaths.h"

namespace zvtools {

void zvMessage(std::ostream& out, const char* id, const std::string& text) {
    out << id << ' ' << text << '\n';
}

// qm is filled before the checks, so it holds the rejected name on failure too; callers must go by
// the returned status.
int checkQmgr(const std::string& given, std::string& qm, std::ostream& out) {
    qm = given.empty() ? zvsim::defaultQueueManager() : given;
    if (qm.empty()) {
        zvMessage(out, "ZEV8118", "No queue manager given and there is no default queue manager.");
        return kExitNotDefined;
    }
    if (!validQmgrName(qm)) {
        zvMessage(out, "ZEV8022", "Queue manager name '" + qm + "' not valid.");
        return kExitUsage;
    }
    if (!qmgrDefined(qm)) {
        zvMessage(out, "ZEV8118", "ZV queue manager '" + qm + "' does not exist.");
        return kExitNotDefined;
    }
    return 0;
}

void logInvocation(const std::string& name, const ZvArgs& args) {
    const char* path = std::getenv("ZEV_TOOL_LOG");
    if (path == nullptr || *path == '\0') return;
    std::string record = name + "\n";
    for (const std::string& a : args) {
        record += '\t';
        for (char c : a) {
            if (c == '\n')
                record += "\\n";
            else
                record += c;
        }
        record += '\n';
    }
    int fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    // A log that cannot be opened is ignored: logging must not change the outcome of the run.
    if (fd < 0) return;
    (void)!::write(fd, record.data(), record.size());
    ::close(fd);
}

bool scriptedRun(const std::string& name, std::ostream& out, int& exitStatus) {
    const char* dir = std::getenv("ZEV_TOOL_SCRIPT_DIR");
    if (dir == nullptr || *dir == '\0') return false;
    std::ifstream text(std::string(dir) + "/" + name + ".out", std::ios::binary);
    if (!text) return false;
    out << text.rdbuf();
    exitStatus = 0;
    std::ifstream status(std::string(dir) + "/" + name + ".exit");
    // A missing status file leaves 0, but one that does not begin with a number counts as
    // kExitFailed.
    if (status && !(status >> exitStatus)) exitStatus = kExitFailed;
    return true;
}

void sleepMs(int ms) {
    // 1500 ms becomes 1 s and 500000000 ns, which keeps the nanoseconds below one second as
    // nanosleep requires.
    struct timespec ts {
        ms / 1000, (ms % 1000) * 1000000L
    };
    // When a signal interrupts it, nanosleep stores the time left in ts, so the next round sleeps
    // only the remainder.
    while (::nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

}  // namespace zvtools
