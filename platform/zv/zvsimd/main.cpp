// zvsimd QMNAME: the daemon of one simulated queue manager. It serves the API library, the
// control client and the other queue managers on a Unix-domain socket in the queue manager's
// data directory, stays in the foreground and ends on an end request or SIGTERM/SIGINT.
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <fcntl.h>
#include <atomic>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

#include "QueueManager.h"
#include "ZvFiles.h"
#include "ZvSimPaths.h"
#include "ZvWire.h"

namespace {

// Both the signal handler and main's watcher thread write to this pipe, and the poll loop in main
// waits on its read end. One byte of any value ends the loop; the byte is never read, so the pipe
// stays readable once written.
int wakePipe[2] = {-1, -1};

// Runs in signal context, so it is limited to write(), which is async-signal-safe. Locking,
// allocating or calling into the queue manager here could deadlock; the ending itself is done by
// main after poll returns.
void onSignal(int) {
    char c = 's';
    ssize_t n = ::write(wakePipe[1], &c, 1);
    (void)n;
}

// Strips blanks, tabs and the carriage return of a CRLF line. For " 819\r" b is 1 and the last
// kept position is 3, so 3 - 1 + 1 = 3 characters remain. A string of blanks alone gives an empty
// one, returned early because b would not be a valid position.
std::string trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(" \t\r") - b + 1);
}

// Starts from the defaults of Settings and overwrites those that qm.ini sets to an acceptable
// value. A missing file is normal and leaves the defaults without a message; another read error is
// reported, but does not stop the start.
zvsimd::Settings readSettings(const std::string& name, const std::string& dir) {
    zvsimd::Settings s;
    s.name = name;
    std::string path = dir + "/qm.ini", data;
    if (!zvsim::readWholeFile(path, data) && errno != ENOENT)
        std::fprintf(stderr, "zvsimd: cannot read %s: %s\n", path.c_str(), std::strerror(errno));
    // A value that is not valid is refused: the setting keeps its default.
    auto refuse = [&](const std::string& key, const std::string& value) {
        std::string shown;
        // Keeps the log line short and printable: at most 64 bytes are shown, with control
        // characters and bytes outside ASCII replaced by '?'.
        for (char c : value.substr(0, 64)) shown += c >= ' ' && c < 0x7f ? c : '?';
        std::fprintf(stderr, "zvsimd: %s: value of %s not valid, default kept: %s\n", path.c_str(),
                     key.c_str(), shown.c_str());
    };
    size_t at = 0;
    while (at < data.size()) {
        size_t end = data.find('\n', at);
        // Without a final newline end is npos, which makes substr take the rest of the data, so
        // the last line is still processed.
        std::string line = data.substr(at, end == std::string::npos ? end : end - at);
        at = end == std::string::npos ? data.size() : end + 1;
        // Lines without '=' are skipped. The first '=' divides the line, so a value may itself
        // contain that character.
        auto eq = line.find('=');
        if (eq == std::string::npos) continue;
        std::string key = trim(line.substr(0, eq)), value = trim(line.substr(eq + 1));
        // Accepts a whole decimal number within low and high, both included. errno is cleared
        // first because strtol sets it on overflow but does not reset it. For CCSID, "65535" is
        // stored, while "65536" fails the range and "12x" leaves end at 'x'; both keep the
        // default. The range check comes before the narrowing to 32 bits.
        auto number = [&](int32_t& out, long low, long high) {
            char* end = nullptr;
            errno = 0;
            long n = std::strtol(value.c_str(), &end, 10);
            if (value.empty() || errno != 0 || *end != '\0' || n < low || n > high)
                return refuse(key, value);
            out = static_cast<int32_t>(n);
        };
        // The limit is in bytes and inclusive: a 48-byte queue name is taken, one of 49 is refused
        // rather than cut. An empty value is accepted and replaces the default.
        auto text = [&](std::string& out, size_t most) {
            if (value.size() > most || value.find('\0') != std::string::npos)
                return refuse(key, value);
            out = value;
        };
        // Keys match exactly, including case, and unknown ones are ignored. When a key is
        // repeated, the last acceptable value stands.
        if (key == "CCSID")
            number(s.ccsid, 1, 65535);
        else if (key == "Platform")
            number(s.platform, 0, INT32_MAX);
        else if (key == "CommandLevel")
            number(s.commandLevel, 0, INT32_MAX);
        else if (key == "CommandServer")
            s.commandServerAuto = value != "manual";
        else if (key == "DeadLetterQueue")
            text(s.deadLetterQueue, 48);
        else if (key == "DefaultTransmissionQueue")
            text(s.transmissionQueue, 48);
        else if (key == "LogType")
            text(s.logType, 16);
        else if (key == "LogPath")
            text(s.logPath, 4096);
        else if (key == "QueueSharingGroup")
            text(s.queueSharingGroup, 4);
    }
    return s;
}

// Takes the user from the credentials the kernel holds for the socket, not from anything the peer
// sends. The name falls back to the numeric uid when there is no passwd entry.
std::string peerUser(int fd) {
    ucred cred{};
    socklen_t len = sizeof cred;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return "unknown";
    passwd pw{}, *result = nullptr;
    // The reentrant lookup is needed because connection threads run this concurrently. Its result
    // points into this buffer, so the name is copied before returning.
    char buf[4096];
    std::string name;
    if (::getpwuid_r(cred.uid, &pw, buf, sizeof buf, &result) == 0 && result != nullptr)
        name = result->pw_name;
    else
        name = std::to_string(cred.uid);
    // Cuts to 12 bytes: "administrators" becomes "administrato".
    if (name.size() > 12) name.resize(12);
    return name;
}

// Runs one connection on its own thread until the peer leaves, a frame is malformed or a reply
// cannot be sent. Each request is decoded into locals, passed to the queue manager and answered in
// one frame. It owns fd, and leaving the loop by any route reaches the cleanup below.
void serve(zvsimd::QueueManager& qm, const std::string& qmName, int fd) {
    using namespace zvsim;
    zvsimd::Session s;
    s.fd = fd;
    s.user = peerUser(fd);
    // Registers the descriptor so that main can shut it down at the end; otherwise this thread
    // could stay blocked in recvFrame and hold up the final join.
    qm.addSessionFd(fd);
    std::string in;
    while (recvFrame(fd, in)) {
        WireReader r(in);
        int32_t op = r.getInt();
        WireWriter w;
        int32_t cc = 0, rc = 0;
        bool sent = true;
        switch (op) {
            case kOpConnect: {
                std::string name = r.getString();
                if (!r.ok()) break;
                // A wrong name is an ordinary failed reply, not a protocol error: the connection
                // stays open for another request.
                if (name != qmName) {
                    cc = ZVCC_FAILED;
                    rc = ZVRC_Q_MGR_NAME_ERROR;
                } else {
                    qm.connect(s, cc, rc);
                }
                w.putInt(cc).putInt(rc);
                break;
            }
            case kOpDisconnect:
                qm.disconnect(s);
                w.putInt(0).putInt(0);
                break;
            case kOpOpen: {
                ZVOD od;
                r.getBytes(&od, sizeof od);
                int32_t options = r.getInt(), hobj = 0;
                if (!r.ok()) break;
                qm.open(s, od, options, hobj, cc, rc);
                // The descriptor structure goes back along with the codes, so changes made to it
                // by open reach the caller. The put and get cases do the same with theirs.
                w.putBytes(&od, sizeof od).putInt(hobj).putInt(cc).putInt(rc);
                break;
            }
            case kOpClose: {
                // The two declarators are evaluated in order, so the handle is read before the
                // options. Joining the reads as arguments of one call would lose that guarantee.
                int32_t hobj = r.getInt(), options = r.getInt();
                if (!r.ok()) break;
                qm.close(s, hobj, options, cc, rc);
                w.putInt(hobj).putInt(cc).putInt(rc);
                break;
            }
            case kOpGet: {
                ZVMD md;
                ZVGMO gmo;
                int32_t hobj = r.getInt();
                r.getBytes(&md, sizeof md);
                r.getBytes(&gmo, sizeof gmo);
                int32_t bufLen = r.getInt(), dataLen = 0;
                // Checked before the get, so that a bad request cannot take a message off a queue.
                // The lower bound also protects the cast to size_t below.
                if (!r.ok() || bufLen < 0 || bufLen > kMaxMessageLength) {
                    op = -1;
                    break;
                }
                zvsimd::Message got;
                // The queue name is fetched before the get, since unget needs it if the reply
                // cannot be delivered.
                std::string queue = qm.queueOf(s, hobj);
                bool taken = qm.get(s, hobj, md, gmo, bufLen, got, dataLen, cc, rc);
                w.putBytes(&md, sizeof md).putBytes(&gmo, sizeof gmo);
                w.putInt(dataLen).putInt(cc).putInt(rc);
                // Sends at most bufLen bytes: with 500 bytes in got.data and a bufLen of 100, the
                // first 100 go out. substr makes a copy, so got stays complete and unget can
                // restore the whole message.
                w.putString(got.data.substr(0, static_cast<size_t>(bufLen)));
                if (!sendFrame(fd, w.data())) {
                    // The application went away: the message goes back on its queue.
                    if (taken) qm.unget(queue, std::move(got));
                    sent = false;
                }
                break;
            }
            case kOpPut: {
                ZVMD md;
                ZVPMO pmo;
                int32_t hobj = r.getInt();
                r.getBytes(&md, sizeof md);
                r.getBytes(&pmo, sizeof pmo);
                std::string data = r.getString();
                if (!r.ok()) break;
                qm.put(s, hobj, md, pmo, data, cc, rc);
                w.putBytes(&md, sizeof md).putBytes(&pmo, sizeof pmo).putInt(cc).putInt(rc);
                break;
            }
            case kOpInquire: {
                int32_t hobj = r.getInt(), count = r.getInt();
                // The count is bounded before it sizes the vector; a negative one would turn into
                // a huge size_t.
                if (!r.ok() || count < 0 || count > 256) {
                    op = -1;
                    break;
                }
                std::vector<int32_t> sels(static_cast<size_t>(count));
                r.getBytes(sels.data(), sels.size() * sizeof(int32_t));
                int32_t intCount = r.getInt(), charLen = r.getInt();
                // This ok() also covers the selector bytes read above, so inquire never sees a
                // partly filled list.
                if (!r.ok() || intCount < 0 || intCount > 256 || charLen < 0 || charLen > 65536) {
                    op = -1;
                    break;
                }
                std::vector<int32_t> ints;
                std::string chars;
                qm.inquire(s, hobj, sels, intCount, charLen, ints, chars, cc, rc);
                w.putInt(cc).putInt(rc);
                // The integers travel as raw bytes in host order, which suits a local socket:
                // three values make a 12-byte string.
                w.putString(std::string(reinterpret_cast<const char*>(ints.data()),
                                        ints.size() * sizeof(int32_t)));
                w.putString(chars);
                break;
            }
            case kOpCommit:
            case kOpBackout:
                qm.syncpoint(s, op == kOpCommit, cc, rc);
                w.putInt(cc).putInt(rc);
                break;
            case kOpControl: {
                int32_t count = r.getInt();
                if (!r.ok() || count < 0 || count > 4096) {
                    op = -1;
                    break;
                }
                std::vector<std::string> words;
                // Stops at the first word that cannot be read, so a large count with a short frame
                // does not add thousands of empty words.
                for (int32_t i = 0; i < count && r.ok(); ++i) words.push_back(r.getString());
                if (!r.ok()) break;
                std::string reply;
                qm.beginControl();
                int result = qm.control(words, reply);
                w.putInt(result).putString(reply);
                // Control sends its own reply because afterControl has to follow the send. It is
                // called even when the send fails, which keeps it paired with beginControl.
                sent = sendFrame(fd, w.data());
                qm.afterControl();
                break;
            }
            case kOpDeliver: {
                std::string queue = r.getString();
                ZVMD md;
                r.getBytes(&md, sizeof md);
                std::string data = r.getString();
                if (!r.ok()) break;
                w.putInt(qm.deliver(queue, md, data));
                break;
            }
            default:
                op = -1;
                break;
        }
        // Cases that break early on a short frame rely on the ok() test here; op is set to -1 for
        // values that decode but are out of range.
        if (op == -1 || !r.ok()) break;  // not our protocol: drop the peer
        // Get and control have already sent their replies inside the switch; sending again would
        // put the peer one frame out of step.
        if (op != kOpGet && op != kOpControl) sent = sendFrame(fd, w.data());
        if (!sent) break;
    }
    // Also reached after an explicit disconnect request or when no connect was made, so disconnect
    // must tolerate both. The descriptor is unregistered before it is closed, because its number
    // can be reused as soon as it is closed.
    qm.disconnect(s);
    qm.removeSessionFd(fd);
    ::close(fd);
}

// A connection thread with a flag it sets as its last act. The accept loop joins threads whose
// flag is set, so it does not wait on a connection still being served.
struct Worker {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done = std::make_shared<std::atomic<bool>>(false);
};

// Most connections served at once, each on its own thread.
constexpr size_t kMaxConnections = 256;
constexpr char kTooMany[] = "too many connections";

// Connections past the cap: one thread reads each one's first request, answers that the
// queue manager takes no more connections and closes it. A few wait their turn; more are
// closed at once.
class Refuser {
  public:
    Refuser() : thread_([this] { run(); }) {}
    ~Refuser() {
        {
            // Setting the flag under the mutex prevents a lost wakeup between the thread's test of
            // the condition and its sleep. After the join no other thread uses waiting_, so it is
            // emptied without the lock.
            std::lock_guard<std::mutex> g(mu_);
            stop_ = true;
        }
        cv_.notify_all();
        thread_.join();
        for (int fd : waiting_) ::close(fd);
    }
    // Takes over ownership of fd. The connection being answered has already left the queue, so 16
    // can wait besides it; a further one is closed without an answer.
    void add(int fd) {
        std::fprintf(stderr, "zvsimd: connection refused, %zu connections are open\n",
                     kMaxConnections);
        std::lock_guard<std::mutex> g(mu_);
        if (waiting_.size() >= 16) {
            ::close(fd);
            return;
        }
        waiting_.push_back(fd);
        cv_.notify_one();
    }

  private:
    void run() {
        for (;;) {
            int fd;
            {
                std::unique_lock<std::mutex> l(mu_);
                cv_.wait(l, [&] { return stop_ || !waiting_.empty(); });
                // Stopping takes precedence over waiting connections, which are left for the
                // destructor to close.
                if (stop_) return;
                fd = waiting_.front();
                waiting_.pop_front();
            }
            // Runs outside the lock, so a slow peer does not block add and with it the accept
            // loop.
            refuse(fd);
            ::close(fd);
        }
    }
    static void refuse(int fd) {
        using namespace zvsim;
        // Bounds each socket wait to 2 seconds, since a silent peer would otherwise hold up those
        // queued behind it.
        timeval limit{2, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
        std::string in;
        if (!recvFrame(fd, in)) return;
        WireReader r(in);
        int32_t op = r.getInt();
        WireWriter w;
        // The replies have the same layout as those of serve: two integers for connect, an integer
        // and a string for control. Other requests are closed without a reply.
        if (op == kOpConnect)
            w.putInt(ZVCC_FAILED).putInt(ZVRC_Q_MGR_NOT_AVAILABLE);
        else if (op == kOpControl)
            w.putInt(1).putString(kTooMany);
        else
            return;
        sendFrame(fd, w.data());
    }

    std::mutex mu_;
    std::condition_variable cv_;
    std::deque<int> waiting_;
    bool stop_ = false;
    // Must stay the last member: members are built in declaration order, and the thread uses the
    // mutex, condition variable, queue and flag as soon as it starts.
    std::thread thread_;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 || argv[1][0] == '\0') {
        std::fprintf(stderr, "usage: zvsimd QMNAME\n");
        return 1;
    }
    const std::string name = argv[1];
    if (name.size() > 48) {
        std::fprintf(stderr, "zvsimd: queue manager name longer than 48 characters\n");
        return 1;
    }
    const std::string dir = zvsim::qmgrDir(name);
    struct stat st {};
    if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        std::fprintf(stderr, "zvsimd: queue manager %s does not exist (no directory %s)\n",
                     name.c_str(), dir.c_str());
        return 1;
    }
    const std::string sock = zvsim::socketPath(name), pidFile = zvsim::pidPath(name);
    // A successful connect means a live daemon; a socket file left behind refuses it. This has to
    // precede the unlink below, which would otherwise remove the socket of a running daemon.
    if (int probe = zvsim::connectUnix(sock); probe >= 0) {
        ::close(probe);
        std::fprintf(stderr, "zvsimd: queue manager %s is already running\n", name.c_str());
        return 1;
    }
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The path needs room for its terminating null: with the 108-byte field of Linux, 107
    // characters fit and 108 are refused.
    if (sock.size() >= sizeof addr.sun_path) {
        std::fprintf(stderr, "zvsimd: socket path too long: %s\n", sock.c_str());
        return 1;
    }
    std::memcpy(addr.sun_path, sock.c_str(), sock.size() + 1);

    zvsimd::QueueManager qm(readSettings(name, dir));
    std::string error;
    // Loading comes before the socket exists, so a failure here leaves no socket or pid file and
    // no client sees a half-loaded queue manager.
    if (!qm.load(dir, error)) {
        std::fprintf(stderr, "zvsimd: %s\n", error.c_str());
        return 1;
    }
    // The pipe must exist before the handlers are installed, since they write to it. SIGPIPE is
    // ignored so that writing to a departed peer returns an error; serve depends on that to put an
    // undelivered message back.
    if (::pipe2(wakePipe, O_CLOEXEC) != 0) return 1;
    ::signal(SIGPIPE, SIG_IGN);
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    ::sigaction(SIGTERM, &sa, nullptr);
    ::sigaction(SIGINT, &sa, nullptr);

    ::unlink(sock.c_str());  // a socket left by a daemon that was killed
    int lfd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (lfd < 0 || ::bind(lfd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(lfd, 64) != 0) {
        std::fprintf(stderr, "zvsimd: cannot listen on %s: %s\n", sock.c_str(),
                     std::strerror(errno));
        return 1;
    }
    ::chmod(sock.c_str(), 0600);
    qm.start();
    // Written after the socket is listening. Clients that connect before the loop below runs wait
    // in the listen backlog.
    if (!zvsim::writeFileAtomic(pidFile, std::to_string(::getpid()) + "\n", error)) {
        std::fprintf(stderr, "zvsimd: %s\n", error.c_str());
        ::unlink(sock.c_str());
        return 1;
    }
    // Turns the queue manager's own ending into a byte on the pipe, so that the poll loop has one
    // wake-up source for end requests and signals.
    std::thread watcher([&qm] {
        qm.waitEnded();
        char c = 'e';
        ssize_t n = ::write(wakePipe[1], &c, 1);
        (void)n;
    });

    std::list<Worker> workers;
    Refuser refuser;
    for (;;) {
        pollfd fds[2] = {{lfd, POLLIN, 0}, {wakePipe[0], POLLIN, 0}};
        int n = ::poll(fds, 2, -1);
        if (n < 0 && errno == EINTR) continue;
        // The pipe is tested before the listening socket, so a pending connection does not delay
        // the ending.
        if (n < 0 || (fds[1].revents & POLLIN)) break;
        if (fds[0].revents & POLLIN) {
            int fd = ::accept4(lfd, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            // Finished threads are collected when a new connection arrives, before the cap is
            // tested. With 256 entries of which 3 are done, 253 remain and the newcomer is served.
            for (auto it = workers.begin(); it != workers.end();) {
                if (*it->done) {
                    it->thread.join();
                    it = workers.erase(it);
                } else {
                    ++it;
                }
            }
            if (workers.size() >= kMaxConnections) {
                refuser.add(fd);
                continue;
            }
            workers.emplace_back();
            Worker& w = workers.back();
            auto done = w.done;
            // The descriptor and flag are captured by value because they are locals of this
            // iteration. qm and name are captured by reference, which holds because main joins the
            // workers before either is destroyed.
            w.thread = std::thread([&qm, &name, fd, done] {
                serve(qm, name, fd);
                *done = true;
            });
        }
    }
    // Ending: no new peers, the files go, connected peers are cut off.
    ::close(lfd);
    ::unlink(sock.c_str());
    ::unlink(pidFile.c_str());
    // Shuts the sockets down without closing them: blocked reads return, and each serve thread
    // still closes its own descriptor.
    for (int fd : qm.sessionFds()) ::shutdown(fd, SHUT_RDWR);
    // Must come before the join: after a signal the watcher may still be blocked in waitEnded, and
    // shutdown has to release it.
    qm.shutdown();
    watcher.join();
    for (auto& w : workers) w.thread.join();
    return 0;
}
