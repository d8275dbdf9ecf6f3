/*
 * Appends audit records to one file shared by all CM_AuditLog objects. The constructor picks the
 * path and tries to open the file; a failure there is not final, since each AuditLogMessage calls
 * openShared again. Writing a record means formatting it, squeezing its blanks, and then writing,
 * flushing and syncing it, all under the shared mutex. Failures go to the message log once per
 * outage, while the missed count grows until a write succeeds.
 */
#include "CM_AuditLog.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <vector>

#include "CMConfigEnvironment.h"
#include "CM_Log.h"
#include "WUN1.h"
#include "ZynTrace.h"

ZYN_TRACE_UNIT("ZYNCCMAL");

namespace {

constexpr std::size_t kBufferSize = 2048;

// The state every audit-log object shares.
struct SharedAuditFile {
    std::mutex mutex;
    std::FILE* file = nullptr;
    // Can differ from the m_path of an object that joined after another one had opened the file;
    // write failures are reported with this path.
    std::string path;  // of the open file
    int holders = 0;
    long missed = 0;                  // records lost since the last one written
    bool openFailureLogged = false;   // message 59 given for the current failure
    bool writeFailureLogged = false;  // message 60 given for the current failure
    std::vector<char> message = std::vector<char>(kBufferSize);
    std::vector<char> trimmed = std::vector<char>(kBufferSize);
};

SharedAuditFile& shared() {
    static SharedAuditFile* state = new SharedAuditFile;  // lives for the process
    return *state;
}

// The fallback serves callers that run while there is no configuration environment.
const CM_Log& messageLog() {
    if (CMConfigEnvironment* env = CMConfigEnvironment::getConfigEnvironment())
        return env->getMessageLog();
    static const CM_Log fallback;
    return fallback;
}

}  // namespace

CM_AuditLog::CM_AuditLog(const char* defaultFileName, const char* envVariable) {
    const char* name = defaultFileName != nullptr ? defaultFileName : "";
    if (envVariable != nullptr) {
        const char* value = WUN1_GetEnv(envVariable, name);
        if (value != nullptr) name = value;
    }
    m_path = name;
    std::lock_guard<std::mutex> lock(shared().mutex);
    openShared(true);
}

CM_AuditLog::~CM_AuditLog() {
    SharedAuditFile& s = shared();
    std::lock_guard<std::mutex> lock(s.mutex);
    // An object whose open attempts all failed was never counted, so it must not lower the count.
    // The last holder closes the file, and a later object may then open another path.
    if (m_holding && s.file != nullptr) {
        if (--s.holders < 1) {
            std::fclose(s.file);
            s.file = nullptr;
            s.holders = 0;
        }
    }
}

bool CM_AuditLog::openShared(bool logFailure) {
    SharedAuditFile& s = shared();
    if (s.file == nullptr) {
        ZYN_TRACE_IF(VOK1_DETAIL, "Attempting to open file %s with mode %s", m_path.c_str(),
                     "append");
        errno = 0;
        int fd =
            ::open(m_path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        std::FILE* file = fd >= 0 ? ::fdopen(fd, "a") : nullptr;
        if (file == nullptr) {
            // Saved at once because close may change errno. When fdopen fails, the descriptor
            // still belongs to this function and has to be closed here.
            int error = errno;
            if (fd >= 0) ::close(fd);
            ZYN_TRACE_IF(VOK1_ERROR, "Log file failed to open - errno = %d\n", error);
            if (logFailure && !s.openFailureLogged) {
                messageLog().LogMessage(59, m_path.c_str());
                s.openFailureLogged = true;
            }
            return false;
        }
        s.file = file;
        s.path = m_path;
        s.holders = 0;
        s.openFailureLogged = false;
        s.writeFailureLogged = false;
    }
    // Counts each object once, however many records it writes. An object whose constructor could
    // not open the file joins here on a later record.
    if (!m_holding) {
        m_holding = true;
        ++s.holders;
    }
    return true;
}

void CM_AuditLog::AuditLogUpdate(AuditUpdateType, const char*, const char*, const CMObjectType&,
                                 const CMResourceType&, const CMAttributeSet&) {}

void CM_AuditLog::AuditLogMessage(const char* format, ...) {
    SharedAuditFile& s = shared();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!openShared(true)) {
        ++s.missed;
        return;
    }

    char stamp[32];
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // The limit of 31 leaves room for the blank added below: strftime returns at most 30, so the
    // final terminator lands no further than index 31. This format gives 17 characters, 18 with
    // the blank.
    std::size_t stampLength = std::strftime(stamp, sizeof stamp - 1, "%m/%d/%y %H:%M:%S", &local);
    stamp[stampLength++] = ' ';
    stamp[stampLength] = '\0';

    va_list args;
    va_start(args, format);
    va_list again;
    // The first vsnprintf uses up args, so a second pass needs its own copy.
    va_copy(again, args);
    int length = std::vsnprintf(s.message.data(), s.message.size(), format, args);
    va_end(args);
    // The returned length excludes the terminator: 2047 characters fit the initial 2048 bytes,
    // while 2048 need a resize to 2049. The buffer keeps its larger size afterwards.
    if (length >= 0 && static_cast<std::size_t>(length) >= s.message.size()) {
        // A long record is kept whole rather than cut.
        s.message.resize(static_cast<std::size_t>(length) + 1);
        std::vsnprintf(s.message.data(), s.message.size(), format, again);
    }
    va_end(again);
    if (length < 0) length = 0;

    if (s.trimmed.size() < static_cast<std::size_t>(length) + 1)
        s.trimmed.resize(static_cast<std::size_t>(length) + 1);
    std::size_t n = 0;
    for (int i = 0; i < length; ++i) {
        char c = s.message[i];
        // Drops a blank that follows a kept blank, so "a   b" becomes "a b". A leading run also
        // shrinks to one blank.
        if (c == ' ' && n > 0 && s.trimmed[n - 1] == ' ') continue;
        s.trimmed[n++] = c;
    }

    // Without this, an error left from an earlier record would make ferror report this one as
    // failed too.
    std::clearerr(s.file);
    std::fputs(stamp, s.file);
    std::fwrite(s.trimmed.data(), 1, n, s.file);
    std::fputc('\n', s.file);
    // On disk before the change it records is made (a file that cannot be synced, such as
    // a pipe or a device, only flushed).
    bool failed = std::fflush(s.file) != 0 || std::ferror(s.file) != 0 ||
                  (::fsync(::fileno(s.file)) != 0 && errno != EINVAL && errno != EROFS);
    if (failed) {
        ++s.missed;
        if (!s.writeFailureLogged) {
            messageLog().LogMessage(60, s.path.c_str());
            s.writeFailureLogged = true;
        }
    } else {
        // After three lost records, the next success reports 3 and the count starts again from
        // zero.
        if (s.missed > 0) messageLog().LogMessage(61, static_cast<int>(s.missed));
        s.missed = 0;
        s.writeFailureLogged = false;
    }
}
