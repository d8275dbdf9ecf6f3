/*
 * Answers requests in a line-based text protocol on a Unix domain socket. An accept thread admits
 * clients of the same effective user and gives each its own thread, which reads request lines,
 * calls the Runtime and writes the answers. Rows come in on framework threads and are either held
 * for a query's answer or queued for streaming, while the connection's thread does the sending. A
 * finished connection wakes the accept thread through a pipe so that its thread is joined.
 * stopAccepting has to come before stop, which joins the connections and closes the pipes.
 */
#include "OvtServer.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <system_error>

#include "OvtRuntime.h"
#include "OvtSettings.h"
#include "OvtWire.h"
#include "ZynTrace.h"

ZYN_TRACE_UNIT("OVTSERVR");

namespace ovt {

namespace {

constexpr std::size_t kMaxHeldRows = 100000;
// Most output bytes waiting for a client of a standing request before it is dropped.
constexpr std::size_t kQueueBound = 8u << 20;
// Once the server stops, how long queued output may wait for a client that does not read.
constexpr int kStopFlushSeconds = 5;
// Pauses of the accept loop after a failed accept: doubled up to the last.
constexpr int kFirstBackoffMs = 50;
constexpr int kLastBackoffMs = 1000;

// Uses the monotonic clock, so a change of the system time neither cuts a client's wait short nor
// extends it.
long long steadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::string joinLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& l : lines) {
        text += l;
        text += '\n';
    }
    return text;
}

// Looks at the last argument only, so words before SHUTDOWN do not matter. This is the one request
// a limited connection may make.
bool isShutdown(const WireRequest& request) {
    return request.verb == WireRequest::Command && !request.args.empty() &&
           request.args.back() == "SHUTDOWN";
}

// Line breaks in the message become spaces because the protocol is line based: BadRequest with
// "bad\nname" gives "ERR 2 bad name".
std::string errLine(Status status, const std::string& message) {
    std::string text = message;
    for (char& ch : text)
        if (ch == '\n' || ch == '\r') ch = ' ';
    return "ERR " + std::to_string(static_cast<int>(status)) + " " + text;
}

// The TABLE line ends with the column count, which tells the client how many COLUMN lines follow.
std::vector<std::string> shapeLines(const TableShape& shape) {
    std::vector<std::string> lines;
    lines.push_back("TABLE " + percentEncode(shape.table) + " " + std::to_string(shape.rowSize) +
                    " " + std::to_string(shape.columns.size()));
    for (const ColumnDesc& c : shape.columns) {
        lines.push_back("COLUMN " + percentEncode(c.name) + " " + std::to_string(c.offset) + " " +
                        std::to_string(c.length) + " " + std::to_string(c.type));
    }
    return lines;
}

}  // namespace

// Shared between the connection's own thread and the threads that deliver rows. Where both locks
// are needed, rowsMutex is taken before outMutex; the reverse order could deadlock.
struct Server::Connection : RowSink {
    enum class Wait { Line, Drained, Watch };
    // Ready means the wanted line or the drained output is there. Left is an orderly end by the
    // client; Lost covers socket errors, timeouts and a client dropped for its backlog.
    enum class Got { Ready, TooLong, Left, Stopped, Lost };

    // Takes over the socket and the event descriptor and closes both. The stop descriptor belongs
    // to the server and is shared by its connections.
    Connection(int socket, int events, int stop, int idle, bool onlyShutdown)
        : fd(socket), eventFd(events), stopFd(stop), idleSeconds(idle), limited(onlyShutdown) {}
    ~Connection() override {
        closeSocket();
        ::close(eventFd);
    }

    int fd;
    const int eventFd;  // counts queued output
    const int stopFd;   // readable once the server stops
    const int idleSeconds;
    const bool limited;  // past the connection limit: serves a shutdown command only
    // Set by the connection's thread as it ends and read by reap, which may then join that thread
    // without a long wait.
    std::atomic<bool> done{false};

    // Output: queued by any thread, written by the connection's thread alone.
    std::mutex outMutex;
    std::string queued;
    // Kept under outMutex so that queue can count unsent bytes without touching sending, which the
    // writer uses without a lock.
    std::size_t inFlight = 0;  // taken by the writer and not yet sent
    // Stays set once it is set: later text is refused and the next pass of pump ends the
    // connection.
    bool overflowed = false;
    std::size_t waitingAtDrop = 0;
    bool closed = false;
    // The writer's own.
    std::string sending;
    std::size_t sentAt = 0;
    bool stopping = false;
    long long lastProgress = 0;

    std::mutex rowsMutex;
    bool streaming = false;
    // Rows that arrived while not streaming, each with its pushed mark. Guarded by rowsMutex, like
    // streaming and overflow.
    std::vector<std::pair<bool, std::string>> held;
    bool overflow = false;

    std::string input;
    // True while the rest of an over-long line is being skipped, up to its newline.
    bool discarding = false;

    // Queues text for the client. A bounded queue that holds something already refuses
    // text that would take it past its bound, and the connection is dropped.
    bool queue(std::string text, bool bounded) {
        bool taken = true;
        {
            std::lock_guard<std::mutex> g(outMutex);
            if (closed || overflowed) return false;
            // Counts the bytes taken by the writer as well as those still queued. With 8,000,000
            // bytes waiting, a text of 500,000 would pass the bound of 8,388,608 and is refused;
            // with nothing waiting, a text of any size is accepted.
            std::size_t waiting = inFlight + queued.size();
            if (bounded && waiting > 0 && waiting + text.size() > kQueueBound) {
                overflowed = true;
                waitingAtDrop = waiting;
                // Swapping with an empty string releases the memory at once, where clear could
                // keep the capacity.
                std::string().swap(queued);
                taken = false;
            } else {
                queued += text;
            }
        }
        // Wakes the connection's poll. It is written after a refusal too, so that pump notices the
        // overflow and drops the client.
        std::uint64_t one = 1;
        (void)!::write(eventFd, &one, sizeof one);
        return taken;
    }

    // Queues lines and waits until they are written; false when the client is lost.
    bool answer(const std::vector<std::string>& lines) {
        queue(joinLines(lines), false);
        return pump(Wait::Drained, nullptr) == Got::Ready;
    }

    void closeSocket() {
        {
            // Once closed is set under the lock, a late delivery from another thread is refused
            // instead of piling up for a socket that is gone.
            std::lock_guard<std::mutex> g(outMutex);
            closed = true;
            std::string().swap(queued);
        }
        if (fd >= 0) ::close(fd);
        fd = -1;
    }

    bool outputWaiting() {
        if (sentAt < sending.size()) return true;
        std::lock_guard<std::mutex> g(outMutex);
        return !queued.empty();
    }

    // One send of queued output that does not block: 1 when bytes went out, 0 when none
    // could, -1 when the client is gone.
    int sendSome() {
        // A new batch is taken only when the last one is fully sent, which keeps the byte order.
        // The swap is short, and the send runs without the lock, so delivering threads do not wait
        // for the socket.
        if (sentAt == sending.size()) {
            std::lock_guard<std::mutex> g(outMutex);
            sending.clear();
            sentAt = 0;
            sending.swap(queued);
            inFlight = sending.size();
            if (sending.empty()) return 0;
        }
        ssize_t n = ::send(fd, sending.data() + sentAt, sending.size() - sentAt,
                           MSG_NOSIGNAL | MSG_DONTWAIT);
        // A full socket buffer or an interrupted call is no loss; the bytes stay in sending and
        // pump tries again.
        if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? 0 : -1;
        sentAt += static_cast<std::size_t>(n);
        std::lock_guard<std::mutex> g(outMutex);
        inFlight = sending.size() - sentAt;
        return 1;
    }

    // Writes queued output while it waits for what the caller wants: the next request line
    // (Line), all output written (Drained), or the client leaving or the server stopping
    // (Watch). Once the server stops, Line and Watch end at once and Drained gives up
    // after a short time without progress.
    Got pump(Wait want, std::string* line) {
        // The time limit starts afresh with each call, so time spent inside a request does not
        // count as client idleness.
        lastProgress = steadyMs();
        for (;;) {
            if (want == Wait::Line) {
                std::size_t pos = input.find('\n');
                if (pos != std::string::npos) {
                    // A newline ends the line being skipped, so an over-long line is reported
                    // once, when its end arrives, and the line after it is read normally.
                    bool skipped = discarding;
                    discarding = false;
                    std::string l = input.substr(0, pos);
                    input.erase(0, pos + 1);
                    if (skipped || l.size() > kMaxWireLine) return Got::TooLong;
                    *line = std::move(l);
                    return Got::Ready;
                }
                // Without this, a client that sends no newline could make input grow without
                // limit.
                if (input.size() > kMaxWireLine) {
                    discarding = true;
                    input.clear();
                }
            }
            {
                std::lock_guard<std::mutex> g(outMutex);
                if (overflowed) {
                    ZYN_TRACE_IF(VOK1_ERROR,
                                 "Dropped a client that does not read its rows (%zu bytes "
                                 "waiting)",
                                 waitingAtDrop);
                    return Got::Lost;
                }
            }
            bool waiting = outputWaiting();
            if (want == Wait::Drained && !waiting) return Got::Ready;

            // Waiting for the client is limited; a watch with nothing to send waits for the
            // agent's rows.
            bool timed = want == Wait::Line || waiting;
            // Measured from the last progress, not from the stop. If progress was at 10,000 ms and
            // the stop is noticed at 30,000 ms, the limit becomes 15,000, the timeout is 0, and
            // the client is given up unless its socket is ready now.
            long long limit = lastProgress + 1000LL * (stopping ? kStopFlushSeconds : idleSeconds);
            int timeout = -1;
            if (timed) timeout = static_cast<int>(std::max(0LL, limit - steadyMs()));
            short events = waiting ? POLLOUT : 0;
            if (want != Wait::Drained) events |= POLLIN;
            // poll skips negative descriptors. The stop byte is left unread so that it reaches
            // every connection, hence it must be masked once seen or poll would return at once
            // over and over.
            pollfd fds[3] = {
                {fd, events, 0}, {eventFd, POLLIN, 0}, {stopping ? -1 : stopFd, POLLIN, 0}};
            int n = ::poll(fds, 3, timeout);
            if (n < 0) {
                if (errno == EINTR) continue;
                return Got::Lost;
            }
            if (n == 0) {
                // poll may return slightly early, so the clock decides whether the limit has
                // really passed.
                if (timed && steadyMs() >= limit) {
                    if (waiting) {
                        ZYN_TRACE_IF(VOK1_ERROR, "Closed a client that does not read its answer");
                    } else {
                        ZYN_TRACE_IF(VOK1_DETAIL, "Closed an idle client connection");
                    }
                    return Got::Lost;
                }
                continue;
            }
            if (fds[2].revents != 0) {
                stopping = true;
                // A drain carries on under the shorter stop limit, so an answer already begun can
                // still reach the client.
                if (want != Wait::Drained) return Got::Stopped;
            }
            // Resets the event count. No wake-up is lost: text is queued before the event is
            // written, and the loop looks at the queue again after this read.
            if ((fds[1].revents & POLLIN) != 0) {
                std::uint64_t count;
                (void)!::read(eventFd, &count, sizeof count);
            }
            // Errors and hang-ups go through send as well, whose failure then reports the client
            // as lost.
            if (waiting && (fds[0].revents & (POLLOUT | POLLERR | POLLHUP)) != 0) {
                int sent = sendSome();
                if (sent < 0) return Got::Lost;
                if (sent > 0) lastProgress = steadyMs();
            }
            if (want != Wait::Drained && (fds[0].revents & (POLLIN | POLLERR | POLLHUP)) != 0) {
                char buffer[65536];
                ssize_t got = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
                if (got < 0) {
                    if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
                    return Got::Lost;
                }
                // End of stream. Bytes left in input without a newline are not treated as a
                // request.
                if (got == 0) return Got::Left;
                lastProgress = steadyMs();
                // A watch reads only to see the client leave.
                if (want == Wait::Line) input.append(buffer, static_cast<std::size_t>(got));
            }
        }
    }

    bool deliver(unsigned long, const std::vector<std::string>& rows, bool pushed) override {
        std::unique_lock<std::mutex> l(rowsMutex);
        // Until streaming starts, rows are stored for serveRequest to pick up. At the row limit
        // the rest of the batch is refused, and overflow makes a query fail rather than answer
        // with part of its rows.
        if (!streaming) {
            for (const std::string& r : rows) {
                if (held.size() >= kMaxHeldRows) {
                    overflow = true;
                    return false;
                }
                held.emplace_back(pushed, r);
            }
            return true;
        }
        // Encoding and queueing need no row state, so the lock is released first and other
        // deliveries can go on.
        l.unlock();
        std::string text;
        // The batch becomes one text, so its lines stay together and are accepted or refused as a
        // whole. A row of the bytes "AB" becomes "ROW 4142".
        for (const std::string& r : rows) {
            text += pushed ? "PUSH " : "ROW ";
            text += hexEncode(r);
            text += '\n';
        }
        return queue(std::move(text), true);
    }

    // Held rows as lines; empties the store.
    std::vector<std::string> takeHeldLines(int* count) {
        // The caller must hold rowsMutex, as deliver may be adding rows from another thread.
        std::vector<std::string> lines;
        for (auto& [pushed, row] : held)
            lines.push_back((pushed ? "PUSH " : "ROW ") + hexEncode(row));
        *count = static_cast<int>(held.size());
        held.clear();
        return lines;
    }
};

Server::Server(Runtime& runtime, int idleSeconds) : runtime_(runtime), idleSeconds_(idleSeconds) {}

Server::~Server() {
    // The accept thread must end first, because it adds slots and polls the pipes that stop
    // closes.
    if (acceptor_.joinable()) stopAccepting();
    stop();
}

// Returns an empty string on success, otherwise the reason for the failure.
std::string Server::start(const std::string& path, bool defaultFolder) {
    if (defaultFolder) {
        std::string err = prepareDefaultSocketFolder(path);
        if (!err.empty()) return err;
    }
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The path needs room for its terminating zero, so a length equal to the size of sun_path is
    // already too long.
    if (path.empty() || path.size() >= sizeof addr.sun_path) {
        return "socket path is empty or too long: " + path;
    }
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    struct stat st;
    // lstat does not follow a symbolic link, so a link at this path counts as not being a socket.
    if (::lstat(path.c_str(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode)) return path + " exists and is not a socket";
        if (st.st_uid != ::geteuid()) return path + " belongs to another user";
        // A socket file outlives the process that made it. A successful connect shows a live
        // agent; otherwise the file is taken as a leftover and removed, since bind fails on an
        // existing path.
        int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (probe >= 0) {
            bool live = ::connect(probe, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
            ::close(probe);
            if (live) return "an agent is already listening on " + path;
        }
        ::unlink(path.c_str());
    }
    listenFd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenFd_ < 0) return std::string("cannot create a socket: ") + std::strerror(errno);
    // The mode is narrowed before listen, so no client can connect while the file still has its
    // initial permissions.
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::chmod(path.c_str(), 0600) != 0 || ::listen(listenFd_, 16) != 0) {
        std::string err = "cannot listen on " + path + ": " + std::strerror(errno);
        ::close(listenFd_);
        listenFd_ = -1;
        return err;
    }
    path_ = path;
    // The inode lets stop recognise its own socket file later.
    if (::lstat(path.c_str(), &st) == 0) inode_ = st.st_ino;
    // The reap pipe is non-blocking because the accept loop reads it until it is empty.
    if (::pipe2(acceptWake_, O_CLOEXEC) != 0 || ::pipe2(connectionWake_, O_CLOEXEC) != 0 ||
        ::pipe2(reapWake_, O_CLOEXEC | O_NONBLOCK) != 0) {
        return std::string("cannot create a pipe: ") + std::strerror(errno);
    }
    // Started last, since the thread uses the listening socket and the pipes without a lock.
    acceptor_ = std::thread([this] { acceptMain(); });
    ZYN_TRACE_IF(VOK1_DETAIL, "Listening on %s", path.c_str());
    return {};
}

void Server::acceptMain() {
    int backoff = 0;  // ms; 0 while accepts succeed
    bool pausing = false;
    auto backOff = [&](const char* what, int error) {
        // Successive failures wait 50, 100, 200, 400, 800 and then 1000 ms each time; a served
        // connection resets this.
        backoff = backoff == 0 ? kFirstBackoffMs : std::min(backoff * 2, kLastBackoffMs);
        pausing = true;
        ZYN_TRACE_IF(VOK1_ERROR, "Cannot %s: %s; next try in %d ms", what, std::strerror(error),
                     backoff);
    };
    for (;;) {
        // While pausing, the listening socket is masked. A pending connection would otherwise keep
        // it readable and the loop would spin.
        pollfd fds[3] = {{pausing ? -1 : listenFd_, POLLIN, 0},
                         {acceptWake_[0], POLLIN, 0},
                         {reapWake_[0], POLLIN, 0}};
        int n = ::poll(fds, 3, pausing ? backoff : -1);
        if (n < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[1].revents != 0) return;
        if (fds[2].revents != 0) {
            char drain[64];
            while (::read(reapWake_[0], drain, sizeof drain) > 0) {
            }
            reap(false);
            pausing = false;  // descriptors were freed
        }
        if (n == 0) pausing = false;
        if (pausing || fds[0].revents == 0) continue;
        int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            // Out of descriptors or memory: pause rather than retry the pending connection
            // at once.
            if (errno != EINTR && errno != EAGAIN && errno != ECONNABORTED)
                backOff("accept a connection", errno);
            continue;
        }
        // The kernel supplies the peer's user id, so the client cannot choose it. The check comes
        // before any slot or thread is spent.
        ucred peer{};
        socklen_t length = sizeof peer;
        if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 ||
            peer.uid != ::geteuid()) {
            ZYN_TRACE_IF(VOK1_ERROR, "Refused a client of user %u",
                         static_cast<unsigned>(peer.uid));
            ::close(fd);
            continue;
        }
        // A client that saw its connection end may reconnect before the reap byte is handled.
        // Joining finished threads here keeps them out of the count below.
        reap(false);
        std::lock_guard<std::mutex> g(mutex_);
        std::size_t open = slots_.size();
        // Connections beyond kMaxConnections are still admitted as limited ones, up to
        // kShutdownConnections more, so that a full server can be told to stop.
        if (open >= static_cast<std::size_t>(kMaxConnections + kShutdownConnections)) {
            std::string line = errLine(Status::Failed, "too many clients") + "\n";
            (void)!::send(fd, line.data(), line.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            ::close(fd);
            continue;
        }
        int events = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (events < 0) {
            int error = errno;
            ::close(fd);
            backOff("serve a connection", error);
            continue;
        }
        auto c = std::make_shared<Connection>(fd, events, connectionWake_[0], idleSeconds_,
                                              open >= static_cast<std::size_t>(kMaxConnections));
        try {
            // If the thread cannot start, the last reference to c goes away at the continue, and
            // its destructor closes the socket and the event descriptor.
            slots_.push_back(Slot{c, std::thread([this, c] { serve(c); })});
        } catch (const std::system_error& e) {
            backOff("start a connection thread", e.code().value());
            continue;
        }
        backoff = 0;
    }
}

void Server::reap(bool all) {
    // Joining under the lock is possible because serve does not take mutex_. With all set, the
    // call waits for running connections, so the stop byte has to be written beforehand.
    std::lock_guard<std::mutex> g(mutex_);
    for (auto it = slots_.begin(); it != slots_.end();) {
        if (all || it->connection->done.load()) {
            it->thread.join();
            it = slots_.erase(it);
        } else {
            ++it;
        }
    }
}

void Server::stopAccepting() {
    // The byte ends the loop's poll. The socket is closed only after the join, so the loop cannot
    // use a closed or reused descriptor.
    if (acceptWake_[1] >= 0) (void)!::write(acceptWake_[1], "x", 1);
    if (acceptor_.joinable()) acceptor_.join();
    if (listenFd_ >= 0) {
        ::close(listenFd_);
        listenFd_ = -1;
    }
}

void Server::stop() {
    // One unread byte wakes all connections, as they poll the same pipe end.
    if (connectionWake_[1] >= 0) (void)!::write(connectionWake_[1], "x", 1);
    reap(true);
    if (!path_.empty()) {
        struct stat st;
        // The path is removed only if it is still this server's socket; another process may have
        // put its own there meanwhile.
        if (::lstat(path_.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_ino == inode_) {
            ::unlink(path_.c_str());
        }
        path_.clear();
    }
    // Closed after the joins, because connection threads poll one pipe and write to another until
    // they end. Setting -1 makes a repeated stop harmless.
    for (int* p : {acceptWake_, connectionWake_, reapWake_}) {
        for (int i = 0; i < 2; ++i) {
            if (p[i] >= 0) ::close(p[i]);
            p[i] = -1;
        }
    }
}

void Server::serve(const std::shared_ptr<Connection>& c) {
    std::string line;
    for (bool more = true; more;) {
        Connection::Got got = c->pump(Connection::Wait::Line, &line);
        // An over-long line costs the client an error answer but not its connection.
        if (got == Connection::Got::TooLong) {
            more = c->answer({errLine(Status::BadRequest, "request line too long")});
        } else if (got == Connection::Got::Ready) {
            more = serveRequest(*c, line, c);
        } else {
            more = false;
        }
    }
    // Marked done first: a client that sees its end finds its slot free.
    c->done = true;
    c->closeSocket();
    (void)!::write(reapWake_[1], "x", 1);
}

// Returns true while the connection can take another request, false when it is to be closed.
bool Server::serveRequest(Connection& c, const std::string& line,
                          const std::shared_ptr<Connection>& self) {
    WireRequest request;
    std::string err = parseRequest(line, &request);
    // Checked before the parse error is reported, so a limited connection gets one refusal and
    // ends, whatever else it sent.
    if (c.limited && (!err.empty() || !isShutdown(request))) {
        c.answer({errLine(Status::Failed, "too many clients")});
        return false;
    }
    if (!err.empty()) return c.answer({errLine(Status::BadRequest, err)});
    if (request.verb == WireRequest::Command) {
        int result = 0;
        bool stop = false;
        Outcome o = runtime_.command(request.args, &result, &stop);
        bool sent =
            c.answer({o.ok() ? "OK " + std::to_string(result) : errLine(o.status, o.message)});
        // Requested after the answer is written, so the client learns the result before the stop
        // begins, and also when the answer could not be sent.
        if (stop) runtime_.requestStop();
        return sent;
    }
    if (request.verb == WireRequest::Columns) {
        TableShape shape;
        Outcome o = runtime_.columns(request.table, &shape);
        if (!o.ok()) return c.answer({errLine(o.status, o.message)});
        std::vector<std::string> lines = shapeLines(shape);
        lines.push_back("END 0");
        return c.answer(lines);
    }
    OpenArgs wanted;
    wanted.table = request.table;
    wanted.filters = request.filters;
    wanted.standing = request.verb == WireRequest::Watch;
    wanted.interval = request.verb == WireRequest::Watch ? request.interval : 60;
    wanted.clientName = "local client";
    unsigned long id = 0;
    TableShape shape;
    Outcome o = runtime_.open(wanted, self, &id, &shape);
    if (!o.ok()) {
        {
            std::lock_guard<std::mutex> g(c.rowsMutex);
            // Rows may have been delivered before open failed; left here, they would show up in
            // the next request's answer.
            c.held.clear();
        }
        return c.answer({errLine(o.status, o.message)});
    }
    if (request.verb == WireRequest::Query) {
        int rows = 0;
        // streaming is still false, so the sample's rows gather in held. The request is closed
        // before they are turned into the answer.
        Outcome so = runtime_.sample(id, &rows);
        runtime_.close(id);
        std::vector<std::string> lines;
        {
            std::lock_guard<std::mutex> g(c.rowsMutex);
            // A query is answered with all its rows or with one error line, never with some rows
            // followed by an error.
            if (!so.ok() || c.overflow) {
                c.held.clear();
                c.overflow = false;
                lines.push_back(so.ok() ? errLine(Status::Failed, "too many rows")
                                        : errLine(so.status, so.message));
            } else {
                lines = shapeLines(shape);
                int count = 0;
                std::vector<std::string> rowLines = c.takeHeldLines(&count);
                lines.insert(lines.end(), rowLines.begin(), rowLines.end());
                lines.push_back("END " + std::to_string(count));
            }
        }
        return c.answer(lines);
    }
    // A standing request: rows stream until the client leaves or the agent stops.
    {
        // The lock is kept from queueing the shape and held rows until streaming is set. A row
        // delivered meanwhile waits and follows them, so none is lost or put ahead of the TABLE
        // line.
        std::lock_guard<std::mutex> g(c.rowsMutex);
        std::vector<std::string> lines = shapeLines(shape);
        int count = 0;
        std::vector<std::string> rowLines = c.takeHeldLines(&count);
        lines.insert(lines.end(), rowLines.begin(), rowLines.end());
        // Unbounded, so a large set of held rows does not by itself drop the client; rows streamed
        // afterwards count it as waiting output.
        c.queue(joinLines(lines), false);
        c.streaming = true;
    }
    // Queued after streaming is on, so the first sample's rows go straight to the client.
    runtime_.sampleLater(id);
    Connection::Got got = c.pump(Connection::Wait::Watch, nullptr);
    runtime_.close(id);
    {
        std::lock_guard<std::mutex> g(c.rowsMutex);
        // A delivery that starts after this is held instead of being queued behind the END line.
        c.streaming = false;
    }
    // Sent after Left as well, since a client may have closed only its sending side and still be
    // reading. Either way the connection ends with its standing request.
    if (got != Connection::Got::Lost) c.answer({"END 0"});
    return false;
}

}  // namespace ovt
