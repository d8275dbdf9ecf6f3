/*
 * Carries API calls across a pair of pipes, with one set of read and write routines that pick
 * their descriptors by role. A client call takes the lock, checks its lengths where it has
 * caller-sized buffers, asks usable() whether a proxy is there, and hands its request and reply
 * field lists to exchange(). That gathers the request into writev and then fills the reply fields
 * in list order from a read-ahead buffer. Because nothing on the wire marks where a reply starts,
 * a failed or late transfer cannot be resynchronised, so it ends in breakLink() and later calls
 * are answered locally.
 */
#include "CMZVUnixConnection.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "CMAgentLockGuard.h"
#include "SnapHex.h"
#include "WUN1.h"
#include "ZynTrace.h"

ZYN_TRACE_UNIT("TPXCZVUX");

namespace {

constexpr std::uint32_t kTraceSignal = 0x01;
constexpr std::uint32_t kTraceWritten = 0x04;
constexpr std::uint32_t kTraceRead = 0x08;
constexpr std::uint32_t kTraceDetail = 0x10;
// Serves both as the size of the read-ahead buffer and as the remaining length from which
// ReadFromPipe bypasses that buffer.
constexpr std::size_t kReadChunk = 64 * 1024;
constexpr int kProxyReadAttempts = 10;

// Signal caught by the proxy's handler, 0 while none.
volatile sig_atomic_t g_signal = 0;
// The proxy's parent when the proxy role began; 0 before.
pid_t g_parentPid = 0;

// Deadlines are built on the steady clock, so setting the system time neither shortens nor extends
// them.
long long nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Only a whole decimal number from 1 to 86400 is taken: "90" gives 90000, while "90s", "0" and
// "86401" all give the default 60000. The upper limit also keeps the product, at most 86400000,
// within an int.
int replyTimeoutMs() {
    const char* text = WUN1_GetEnv("TPX_PROXY_REPLY_TIMEOUT", nullptr);
    if (text != nullptr && *text != '\0') {
        char* end = nullptr;
        long seconds = std::strtol(text, &end, 10);
        if (*end == '\0' && seconds > 0 && seconds <= 86400)
            return static_cast<int>(seconds * 1000);
    }
    return 60000;
}

// A dead proxy must show as EPIPE, not end the agent: SIGPIPE is ignored unless the
// agent has a handler of its own for it.
void ignorePipeSignal() {
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction old {};
        // With SA_SIGINFO set the handler is in sa_sigaction, so sa_handler alone would not prove
        // that the default action is in force.
        if (sigaction(SIGPIPE, nullptr, &old) == 0 && old.sa_handler == SIG_DFL &&
            (old.sa_flags & SA_SIGINFO) == 0) {
            struct sigaction ignore {};
            ignore.sa_handler = SIG_IGN;
            sigaction(SIGPIPE, &ignore, nullptr);
        }
    });
}

void installProxyHandlers() {
    struct sigaction action {};
    action.sa_handler = SignalHandler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no restart: a blocked pipe call returns and sees the signal
    // SIGPIPE is caught here rather than ignored, so a reply written to a vanished agent sets
    // g_signal as well as failing with EPIPE.
    for (int sig : {SIGTERM, SIGINT, SIGPIPE}) sigaction(sig, &action, nullptr);
}

// The bytes are dumped as they cross the pipe, so with the read or write trace on, whole message
// buffers go into the trace.
void dump(const char* direction, bool proxy, pid_t pid, const void* data, std::int32_t length) {
    char title[96];
    std::snprintf(title, sizeof title, "(%s)%s Contents of pipe follow for process id %i",
                  direction, proxy ? "Child" : "Parent", static_cast<int>(pid));
    SnapHex(data, length, title);
}

void setNonBlocking(int fd) {
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
}

}  // namespace

bool isParentAlive() {
    pid_t parent = ::getppid();
    // An orphan is usually adopted by process 1, so that parent id means the starter has gone.
    if (parent <= 1) return false;
    // Reparented to some other process: the one that started us is gone.
    if (g_parentPid > 0 && parent != g_parentPid) return false;
    // Signal 0 delivers nothing and only tests for existence; EPERM still proves that the process
    // exists but belongs to someone else.
    return ::kill(parent, 0) == 0 || errno == EPERM;
}

void SignalHandler(int signal) {
    // Storing a sig_atomic_t is all that may be done here; the read and write loops notice the
    // value and break the link in normal context.
    g_signal = signal;
}

CMZVUnixConnection::CMZVUnixConnection(Role role) : m_lock(nullptr), m_role(role) {
    Init();
    // The environment is read once per object, so a later change to the variable affects only
    // connections built afterwards.
    m_replyTimeoutMs = replyTimeoutMs();
}

// Descriptors are forgotten, not closed, and the child object is left alone, so this belongs on an
// object that has no open link.
void CMZVUnixConnection::Init() {
    m_error = 0;
    m_requestRead = m_requestWrite = m_replyRead = m_replyWrite = -1;
    m_connected = 0;
    m_broken = false;
    m_ownPid = ::getpid();
    m_inStart = m_inEnd = 0;
}

// Resetting the variable to -1 makes a second call harmless; otherwise it could close an unrelated
// file that had since been given the same number.
void CMZVUnixConnection::closeFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

CMZVUnixConnection::~CMZVUnixConnection() {
    // Holding the lock makes destruction wait for an exchange in progress on another thread; no
    // new call may begin after that.
    CMAgentLockGuard guard(m_lock, ZYN_LOCK_EXCLUSIVE);
    if (m_role == AGENT_ROLE) endProxy();
    closeFd(m_requestRead);
    closeFd(m_requestWrite);
    closeFd(m_replyRead);
    closeFd(m_replyWrite);
}

void CMZVUnixConnection::setInputOutput(int readFd, int writeFd) {
    if (m_role == PROXY_ROLE) {
        m_requestRead = readFd;
        m_replyWrite = writeFd;
        // The parent is recorded before any request is served, so isParentAlive() can later tell
        // the starter from a process that adopted the proxy.
        g_parentPid = ::getppid();
        installProxyHandlers();
    } else {
        m_replyRead = readFd;
        m_requestWrite = writeFd;
    }
}

void CMZVUnixConnection::endProxy() {
    if (!m_proxy.started()) return;
    // On a broken link the goodbye is skipped, since breakLink() has already killed and reaped the
    // proxy.
    if (!m_broken) {
        std::int32_t op = END_PROCESS;
        writeFields({{&op, 4}});
    }
    // The end of the request pipe also ends a proxy that missed END_PROCESS.
    closeFd(m_requestWrite);
    // started() is asked again because a failed END_PROCESS write runs breakLink(), which reaps
    // the child itself. Otherwise the proxy gets the reply bound to finish by itself before it is
    // killed, so destruction may last that long.
    if (m_proxy.started() && m_proxy.wait(m_replyTimeoutMs) == ETIMEDOUT) {
        m_proxy.kill(SIGKILL);
        m_proxy.wait(-1);
    }
}

void CMZVUnixConnection::breakLink() {
    m_broken = true;
    // Leftover bytes belong to a reply that can no longer be completed, and must not be taken for
    // the start of another.
    m_inStart = m_inEnd = 0;
    // The proxy role only marks the link broken; its descriptors stay open until the object is
    // destroyed.
    if (m_role != AGENT_ROLE) return;
    // The proxy may hang or be half way through a reply: it is ended and reaped.
    if (m_proxy.started()) {
        m_proxy.kill(SIGKILL);
        m_proxy.wait(-1);
    }
    closeFd(m_requestWrite);
    closeFd(m_replyRead);
}

bool CMZVUnixConnection::writeFields(std::initializer_list<Field> fields) {
    if (m_broken) return false;
    bool proxy = m_role == PROXY_ROLE;
    int fd = proxy ? m_replyWrite : m_requestWrite;
    if (fd < 0) {
        breakLink();
        return false;
    }
    // Eight entries are exactly what the largest request, ZV_ZVINQ, needs; a longer field list
    // requires a larger array, as the loop below does not check.
    iovec iov[8];
    int count = 0;
    for (const Field& f : fields) {
        // An empty field puts nothing on the wire; the reader knows from the length sent before it
        // that no bytes follow.
        if (f.length <= 0) continue;
        if (ZYN_TRACE_ON(kTraceWritten)) dump("W", proxy, m_ownPid, f.data, f.length);
        iov[count++] = {const_cast<void*>(f.data), static_cast<std::size_t>(f.length)};
    }
    iovec* next = iov;
    // One deadline covers the whole request, however many partial writes it takes.
    long long deadline = nowMs() + m_replyTimeoutMs;
    while (count > 0) {
        ssize_t n = ::writev(fd, next, count);
        if (n < 0) {
            // An interrupted write is repeated, except in the proxy once its handler has caught a
            // signal: then the link is broken so that the process can end.
            if (errno == EINTR && !(proxy && g_signal != 0)) continue;
            // The agent's end is non-blocking, so a full pipe shows up here, and poll waits only
            // for the time still left. When poll runs out, writev is tried once more, and a
            // further EAGAIN finds no time left and becomes ETIMEDOUT.
            if (errno == EAGAIN) {
                long long left = deadline - nowMs();
                pollfd p{fd, POLLOUT, 0};
                if (left > 0 && ::poll(&p, 1, static_cast<int>(left)) >= 0) continue;
                errno = ETIMEDOUT;
            }
            ZYN_TRACE_PRINTF("%s Write Failed %d  process id = %i", proxy ? "Child" : "Parent",
                             errno, static_cast<int>(m_ownPid));
            breakLink();
            return false;
        }
        // A large request may be accepted in parts. With fields of 4 and 100000 bytes and n =
        // 65536, the first entry is dropped, done becomes 65532, and the second resumes at that
        // offset with 34468 bytes left.
        auto done = static_cast<std::size_t>(n);
        while (count > 0 && done >= next->iov_len) {
            done -= next->iov_len;
            ++next;
            --count;
        }
        if (count > 0) {
            next->iov_base = static_cast<char*>(next->iov_base) + done;
            next->iov_len -= done;
        }
    }
    // The reply's time starts once the request is completely written, and this single deadline
    // then covers all fields of the reply.
    m_deadline = nowMs() + m_replyTimeoutMs;
    return true;
}

int CMZVUnixConnection::WriteToPipe(int length, const void* buffer) {
    // Bad arguments are turned away before the pipe is touched, so this 0 leaves the link usable,
    // unlike a failed write.
    if (length < 0 || (length > 0 && buffer == nullptr)) return 0;
    return writeFields({{buffer, length}}) ? 1 : 0;
}

// Reads what has arrived, at most max bytes; 0 when the link broke.
std::size_t CMZVUnixConnection::readInto(std::uint8_t* into, std::size_t max) {
    // The caller must pass a max above zero, because a read of zero bytes is taken as the end of
    // the pipe.
    bool proxy = m_role == PROXY_ROLE;
    int fd = proxy ? m_requestRead : m_replyRead;
    int failures = 0;
    for (;;) {
        if (fd < 0) {
            breakLink();
            return 0;
        }
        // Tested on every pass, so a read interrupted by SIGTERM comes back here and stops instead
        // of blocking again.
        if (proxy && g_signal != 0) {
            ZYN_TRACE_IF(kTraceSignal, "exiting the process, signal is %d",
                         static_cast<int>(g_signal));
            breakLink();
            return 0;
        }
        if (!proxy) {
            // The remaining time is worked out afresh on each pass, so interruptions do not extend
            // the wait. A read with no earlier write has no deadline yet and gets a full reply
            // bound.
            long long left = (m_deadline > 0 ? m_deadline : nowMs() + m_replyTimeoutMs) - nowMs();
            pollfd p{fd, POLLIN, 0};
            int ready = left > 0 ? ::poll(&p, 1, static_cast<int>(left)) : 0;
            if (ready < 0 && errno == EINTR) continue;
            if (ready == 0) {
                ZYN_TRACE_PRINTF("Parent Read Failed %d  process id = %i", ETIMEDOUT,
                                 static_cast<int>(m_ownPid));
                breakLink();
                return 0;
            }
        }
        ssize_t n = ::read(fd, into, max);
        if (n > 0) return static_cast<std::size_t>(n);
        int err = n == 0 ? 0 : errno;
        // Neither error counts as a failed attempt; the loop goes back to the signal and deadline
        // checks.
        if (n < 0 && (err == EINTR || err == EAGAIN)) continue;
        if (!proxy) {
            ZYN_TRACE_PRINTF("Parent Read Failed %d  process id = %i", err,
                             static_cast<int>(m_ownPid));
            breakLink();
            return 0;
        }
        ZYN_TRACE_PRINTF("Child Read Failed %d  process id = %i", err, static_cast<int>(m_ownPid));
        // The end of the request pipe is final: the agent has closed it or is gone.
        if (n == 0 || !isParentAlive()) {
            breakLink();
            return 0;
        }
        // Other read errors are tolerated while the parent lives, but the tenth within one call
        // gives up, so a persistent error cannot loop for ever.
        if (++failures >= kProxyReadAttempts) {
            ZYN_TRACE_PRINTF("Child read attempts failed, process %i is exiting",
                             static_cast<int>(m_ownPid));
            breakLink();
            return 0;
        }
    }
}

int CMZVUnixConnection::ReadFromPipe(int length, void* buffer) {
    if (m_broken || length < 0 || (length > 0 && buffer == nullptr)) return 0;
    auto* out = static_cast<std::uint8_t*>(buffer);
    std::size_t left = static_cast<std::size_t>(length);
    // Buffered bytes are used first, then the size of the rest decides. For a 200000-byte field
    // with 60000 bytes buffered, 140000 remain and are read directly into place until fewer than
    // 65536 are missing; the tail then comes through the buffer. On failure the caller's memory
    // may be partly filled.
    while (left > 0) {
        std::size_t have = m_inEnd - m_inStart;
        if (have > 0) {
            std::size_t take = std::min(have, left);
            std::memcpy(out, m_in.data() + m_inStart, take);
            m_inStart += take;
            out += take;
            left -= take;
        } else if (left >= kReadChunk) {
            // A large field goes straight to its place.
            std::size_t n = readInto(out, left);
            if (n == 0) return 0;
            out += n;
            left -= n;
        } else {
            // The buffer is allocated on first use. This branch is reached only when it is empty,
            // so refilling from the front overwrites nothing unread.
            if (m_in.size() < kReadChunk) m_in.resize(kReadChunk);
            std::size_t n = readInto(m_in.data(), m_in.size());
            if (n == 0) return 0;
            m_inStart = 0;
            m_inEnd = n;
        }
    }
    if (ZYN_TRACE_ON(kTraceRead) && length > 0)
        dump("R", m_role == PROXY_ROLE, m_ownPid, buffer, length);
    return 1;
}

std::int32_t CMZVUnixConnection::ReadOpCode() {
    std::int32_t op = 0;
    // No operation has code 0, so it can stand for a failed read.
    return ReadFromPipe(4, &op) == 1 ? op : 0;
}

// Besides answering the question, this fills in 2 / 2009 when the answer is no; some callers want
// only that effect and ignore the result.
bool CMZVUnixConnection::usable(std::int32_t* compCode, std::int32_t* reason) {
    if (m_role == AGENT_ROLE && m_proxy.started() && !m_broken) return true;
    *compCode = kFailed;
    *reason = kConnectionBroken;
    return false;
}

bool CMZVUnixConnection::startProxy(const char* argument, std::int32_t* compCode,
                                    std::int32_t* reason) {
    auto makePipe = [](int& readEnd, int& writeEnd) {
        // A pair with either end already set is left as it is; the check before the spawn then
        // makes sure that all four ends exist.
        if (readEnd >= 0 || writeEnd >= 0) return true;
        int p[2];
        // Close-on-exec keeps these ends out of other programs the agent runs, where a stray copy
        // of a write end would hide the end of file.
        if (::pipe2(p, O_CLOEXEC) != 0) return false;
        readEnd = p[0];
        writeEnd = p[1];
        return true;
    };
    if (!makePipe(m_requestRead, m_requestWrite) || !makePipe(m_replyRead, m_replyWrite)) {
        // Only a pipe failure is recorded in m_error. If the second pipe failed, the first stays
        // open and is used by the next connect, or closed by the destructor.
        m_error = 10;
        *compCode = kFailed;
        *reason = kUnexpectedError;
        return false;
    }
    int rc = EBADF;
    if (m_requestRead >= 0 && m_replyWrite >= 0 && m_requestWrite >= 0 && m_replyRead >= 0) {
        ignorePipeSignal();
        // The proxy gets its two ends as 3 and 4 and nothing else of ours.
        rc = m_proxy.spawn({kProxyProgram, argument, "3", "4"},
                           {{m_requestRead, 3}, {m_replyWrite, 4}});
    }
    // All four ends are closed, so the next connect starts with fresh pipes; the link is not
    // marked broken and may be tried again.
    if (rc != 0) {
        ZYN_TRACE_PRINTF("Program tpxczvu1 failed with rc=%d", rc);
        closeFd(m_requestRead);
        closeFd(m_requestWrite);
        closeFd(m_replyRead);
        closeFd(m_replyWrite);
        *compCode = kFailed;
        *reason = kUnexpectedError;
        return false;
    }
    // The agent must give up its copies of the proxy's ends. Holding the reply write end would
    // hide the proxy's death from reads, and holding the request read end would keep writes from
    // failing with EPIPE.
    closeFd(m_requestRead);
    closeFd(m_replyWrite);
    // Only the agent's ends become non-blocking, which lets poll enforce the deadline; the
    // opposite ends are separate open files and keep blocking.
    setNonBlocking(m_requestWrite);
    setNonBlocking(m_replyRead);
    return true;
}

int CMZVUnixConnection::ZV_ZVCONN(const char* qmgrName, std::int32_t* hconn, std::int32_t* compCode,
                                  std::int32_t* reason) {
    CMAgentLockGuard guard(m_lock, ZYN_LOCK_EXCLUSIVE);
    // The name field: the name and NUL bytes, or 48 blanks for the default queue manager.
    char field[48];
    std::string argument;
    if (qmgrName == nullptr) {
        std::memset(field, ' ', sizeof field);
    } else {
        // A name of 48 characters fills the field with no terminator, and a longer one is cut to
        // 48.
        std::size_t n = ::strnlen(qmgrName, sizeof field);
        std::memset(field, 0, sizeof field);
        std::memcpy(field, qmgrName, n);
        argument.assign(field, n);
        // The program argument stops at the first blank while the field keeps the name as given:
        // "QM1  " is sent with its blanks but passed as "QM1".
        argument = argument.substr(0, argument.find(' '));
    }
    // The comma expression stores 2 / 2009, since usable() is false in the proxy role, and returns
    // 0.
    if (m_role != AGENT_ROLE) return usable(compCode, reason), 0;
    // A broken link is not restarted here. A failed start returns 0 with 2 / 2195, whereas a
    // broken link returns 1 with 2 / 2009.
    if (!m_proxy.started() && !m_broken && !startProxy(argument.c_str(), compCode, reason))
        return 0;
    if (!usable(compCode, reason)) return 1;
    WUN1_Sleep(1);
    std::int32_t op = CONNECT;
    exchange({{&op, 4}, {field, 48}}, {{hconn, 4}, {compCode, 4}, {reason, 4}}, compCode, reason);
    ZYN_TRACE_IF(kTraceDetail, "CompCode %d ReasonCode %d", *compCode, *reason);
    return 1;
}

bool CMZVUnixConnection::exchange(std::initializer_list<Field> request,
                                  std::initializer_list<Into> reply, std::int32_t* compCode,
                                  std::int32_t* reason) {
    bool ok = writeFields(request);
    // The first failure stops further reads, so the list order must match the order in which the
    // proxy writes its reply.
    for (const Into& f : reply) ok = ok && ReadFromPipe(f.length, f.data) == 1;
    // A failed transfer has broken the link, so this call stores 2 / 2009 over whatever the output
    // codes held.
    if (!ok) usable(compCode, reason);
    return ok;
}

namespace {
// A length the protocol cannot carry is refused before anything is sent.
bool lengthFits(std::int32_t length, std::int32_t max, const void* data) {
    // Null data is accepted with length 0, so a caller may pass no buffer at all.
    return length >= 0 && length <= max && (length == 0 || data != nullptr);
}
// Gives 2 / 2195 and leaves the link intact, so a refused call does not harm the ones after it.
void refuse(std::int32_t* compCode, std::int32_t* reason) {
    *compCode = CMZVUnixConnection::kFailed;
    *reason = CMZVUnixConnection::kUnexpectedError;
}
}  // namespace

int CMZVUnixConnection::ZV_ZVDISC(std::int32_t* hconn, std::int32_t* compCode,
                                  std::int32_t* reason) {
    CMAgentLockGuard guard(m_lock, ZYN_LOCK_EXCLUSIVE);
    std::int32_t op = DISCONNECT;
    // Disconnecting leaves the proxy running, and a later ZV_ZVCONN sends its request to that same
    // process.
    if (usable(compCode, reason))
        exchange({{&op, 4}}, {{hconn, 4}, {compCode, 4}, {reason, 4}}, compCode, reason);
    ZYN_TRACE_IF(kTraceDetail, "CompCode %d ReasonCode %d", *compCode, *reason);
    return 1;
}

int CMZVUnixConnection::ZV_ZVCLOSE(std::int32_t, std::int32_t* hobj, std::int32_t options,
                                   std::int32_t* compCode, std::int32_t* reason) {
    CMAgentLockGuard guard(m_lock, ZYN_LOCK_EXCLUSIVE);
    std::int32_t op = CLOSE;
    if (usable(compCode, reason))
        exchange({{&op, 4}, {hobj, 4}, {&options, 4}}, {{hobj, 4}, {compCode, 4}, {reason, 4}},
                 compCode, reason);
    ZYN_TRACE_IF(kTraceDetail, "CompCode %d ReasonCode %d", *compCode, *reason);
    return 1;
}

int CMZVUnixConnection::ZV_ZVOPEN(std::int32_t, tagZVOD* od, std::int32_t options,
                                  std::int32_t* hobj, std::int32_t* compCode,
                                  std::int32_t* reason) {
    CMAgentLockGuard guard(m_lock, ZYN_LOCK_EXCLUSIVE);
    std::int32_t op = OPEN;
    // The structure travels as a whole in both directions, so agent and proxy must be built with
    // the same layout.
    if (usable(compCode, reason))
        exchange({{&op, 4}, {od, sizeof *od}, {&options, 4}},
                 {{od, sizeof *od}, {hobj, 4}, {compCode, 4}, {reason, 4}}, compCode, reason);
    ZYN_TRACE_IF(kTraceDetail, "OPEN CompCode %d ReasonCode %d", *compCode, *reason);
    return 1;
}

int CMZVUnixConnection::ZV_ZVGET(std::int32_t, std::int32_t hobj, tagZVMD* md, tagZVGMO* gmo,
                                 std::int32_t bufferLength, unsigned char* buffer,
                                 std::int32_t* dataLength, std::int32_t* compCode,
                                 std::int32_t* reason) {
    CMAgentLockGuard guard(m_lock, ZYN_LOCK_EXCLUSIVE);
    // A refused length returns 1 with failure codes; 0 is kept for a link that is unusable or
    // broke during the exchange.
    if (!lengthFits(bufferLength, kMaxBufferLength, buffer)) {
        refuse(compCode, reason);
        return 1;
    }
    std::int32_t op = GET;
    // The reply carries the full bufferLength bytes whatever the message size, as dataLength comes
    // only after them. With a 4096-byte buffer and a 10-byte message, 4096 bytes are still read.
    if (!usable(compCode, reason) ||
        !exchange({{&op, 4}, {&hobj, 4}, {md, sizeof *md}, {gmo, sizeof *gmo}, {&bufferLength, 4}},
                  {{md, sizeof *md},
                   {gmo, sizeof *gmo},
                   {buffer, bufferLength},
                   {dataLength, 4},
                   {compCode, 4},
                   {reason, 4}},
                  compCode, reason)) {
        ZYN_TRACE_PRINTF("ZV_ZVGET failed to ReadFromPipe");
        return 0;
    }
    ZYN_TRACE_IF(kTraceDetail, "GET CompCode %d ReasonCode %d", *compCode, *reason);
    return 1;
}

int CMZVUnixConnection::ZV_ZVPUT(std::int32_t, std::int32_t hobj, tagZVMD* md, tagZVPMO* pmo,
                                 std::int32_t bufferLength, const unsigned char* buffer,
                                 std::int32_t* compCode, std::int32_t* reason) {
    CMAgentLockGuard guard(m_lock, ZYN_LOCK_EXCLUSIVE);
    std::int32_t op = PUT;
    if (!lengthFits(bufferLength, kMaxBufferLength, buffer))
        refuse(compCode, reason);
    else if (usable(compCode, reason))
        exchange({{&op, 4},
                  {&hobj, 4},
                  {md, sizeof *md},
                  {pmo, sizeof *pmo},
                  {&bufferLength, 4},
                  {buffer, bufferLength}},
                 {{md, sizeof *md}, {pmo, sizeof *pmo}, {compCode, 4}, {reason, 4}}, compCode,
                 reason);
    ZYN_TRACE_IF(kTraceDetail, "CompCode %d ReasonCode %d", *compCode, *reason);
    // Unlike ZV_ZVGET, this returns 1 even when the link broke, so callers must look at the
    // completion code.
    return 1;
}

int CMZVUnixConnection::ZV_ZVINQ(std::int32_t, std::int32_t hobj, std::int32_t selectorCount,
                                 const std::int32_t* selectors, std::int32_t intAttrCount,
                                 std::int32_t* intAttrs, std::int32_t charAttrLength,
                                 char* charAttrs, std::int32_t* compCode, std::int32_t* reason) {
    CMAgentLockGuard guard(m_lock, ZYN_LOCK_EXCLUSIVE);
    std::int32_t op = INQ;
    if (!lengthFits(selectorCount, kMaxSelectors, selectors) ||
        !lengthFits(intAttrCount, kMaxSelectors, intAttrs) ||
        !lengthFits(charAttrLength, kMaxCharAttrLength, charAttrs)) {
        refuse(compCode, reason);
    } else if (usable(compCode, reason)) {
        // The wire carries byte counts, not element counts: 3 selectors are sent as 12. The limit
        // of 256 checked above keeps both products at 1024 or less.
        std::int32_t selectorBytes = 4 * selectorCount;
        std::int32_t intBytes = 4 * intAttrCount;
        // The integer and character areas are sent as well as received, and their reply fields
        // have no length in front because the agent already knows the sizes.
        exchange({{&op, 4},
                  {&hobj, 4},
                  {&selectorBytes, 4},
                  {selectors, selectorBytes},
                  {&intBytes, 4},
                  {intAttrs, intBytes},
                  {&charAttrLength, 4},
                  {charAttrs, charAttrLength}},
                 {{intAttrs, intBytes}, {charAttrs, charAttrLength}, {compCode, 4}, {reason, 4}},
                 compCode, reason);
    }
    ZYN_TRACE_IF(kTraceDetail, "CompCode %d ReasonCode %d", *compCode, *reason);
    return 1;
}

int CMZVUnixConnection::ZV_ZVCMIT(std::int32_t, std::int32_t* compCode, std::int32_t* reason) {
    // The lock is taken inside syncpoint(), so it is not taken here.
    return syncpoint(ZVCMIT, compCode, reason);
}

int CMZVUnixConnection::ZV_ZVBACK(std::int32_t, std::int32_t* compCode, std::int32_t* reason) {
    return syncpoint(ZVBACK, compCode, reason);
}

// Commit and backout differ only in the operation code, and the reply holds just the two result
// codes.
int CMZVUnixConnection::syncpoint(std::int32_t op, std::int32_t* compCode, std::int32_t* reason) {
    CMAgentLockGuard guard(m_lock, ZYN_LOCK_EXCLUSIVE);
    if (usable(compCode, reason))
        exchange({{&op, 4}}, {{compCode, 4}, {reason, 4}}, compCode, reason);
    ZYN_TRACE_IF(kTraceDetail, "CompCode %d ReasonCode %d", *compCode, *reason);
    return 1;
}
