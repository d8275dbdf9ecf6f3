#include "OvtServer.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "OvtRuntime.h"
#include "OvtSettings.h"
#include "OvtWire.h"
#include "ZynTrace.h"

ZYN_TRACE_UNIT("OVTSERVR");

namespace ovt {

namespace {

constexpr std::size_t kMaxHeldRows = 100000;

std::string errLine(Status status, const std::string& message) {
    std::string text = message;
    for (char& ch : text)
        if (ch == '\n' || ch == '\r') ch = ' ';
    return "ERR " + std::to_string(static_cast<int>(status)) + " " + text;
}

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

struct Server::Connection : RowSink {
    Connection(int socket, int wake) : fd(socket), wakeFd(wake) {}
    ~Connection() override {
        if (fd >= 0) ::close(fd);
    }

    int fd;
    int wakeFd;
    std::atomic<bool> done{false};

    std::mutex writeMutex;
    bool broken = false;

    std::mutex rowsMutex;
    bool streaming = false;
    std::vector<std::pair<bool, std::string>> held;
    bool overflow = false;

    std::string input;
    bool discarding = false;

    bool writeLines(const std::vector<std::string>& lines) {
        std::string data;
        for (const std::string& l : lines) {
            data += l;
            data += '\n';
        }
        std::lock_guard<std::mutex> g(writeMutex);
        if (broken) return false;
        std::size_t at = 0;
        while (at < data.size()) {
            ssize_t n = ::send(fd, data.data() + at, data.size() - at, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                broken = true;
                return false;
            }
            at += static_cast<std::size_t>(n);
        }
        return true;
    }
    bool writeLine(const std::string& line) { return writeLines({line}); }

    bool deliver(unsigned long, const std::vector<std::string>& rows, bool pushed) override {
        std::unique_lock<std::mutex> l(rowsMutex);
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
        l.unlock();
        std::vector<std::string> lines;
        for (const std::string& r : rows)
            lines.push_back((pushed ? "PUSH " : "ROW ") + hexEncode(r));
        return writeLines(lines);
    }

    // Held rows as lines; empties the store.
    std::vector<std::string> takeHeldLines(int* count) {
        std::vector<std::string> lines;
        for (auto& [pushed, row] : held)
            lines.push_back((pushed ? "PUSH " : "ROW ") + hexEncode(row));
        *count = static_cast<int>(held.size());
        held.clear();
        return lines;
    }

    // 1 with a line, 0 at the end of the connection or when the server stops, -1 for a line
    // that was too long (it is skipped).
    int readLine(std::string* line) {
        for (;;) {
            std::size_t pos = input.find('\n');
            if (pos != std::string::npos) {
                bool skipped = discarding;
                discarding = false;
                std::string l = input.substr(0, pos);
                input.erase(0, pos + 1);
                if (skipped || l.size() > kMaxWireLine) return -1;
                *line = std::move(l);
                return 1;
            }
            if (input.size() > kMaxWireLine) {
                discarding = true;
                input.clear();
            }
            pollfd fds[2] = {{fd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
            int n = ::poll(fds, 2, -1);
            if (n < 0) {
                if (errno == EINTR) continue;
                return 0;
            }
            if (fds[1].revents != 0) return 0;
            char buffer[65536];
            ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) return 0;
            input.append(buffer, static_cast<std::size_t>(got));
        }
    }
};

Server::Server(Runtime& runtime) : runtime_(runtime) {}

Server::~Server() {
    if (acceptor_.joinable()) stopAccepting();
    stop();
}

std::string Server::start(const std::string& path, bool defaultFolder) {
    if (defaultFolder) {
        std::string err = prepareDefaultSocketFolder(path);
        if (!err.empty()) return err;
    }
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof addr.sun_path) {
        return "socket path is empty or too long: " + path;
    }
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode)) return path + " exists and is not a socket";
        if (st.st_uid != ::geteuid()) return path + " belongs to another user";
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
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::chmod(path.c_str(), 0600) != 0 || ::listen(listenFd_, 16) != 0) {
        std::string err = "cannot listen on " + path + ": " + std::strerror(errno);
        ::close(listenFd_);
        listenFd_ = -1;
        return err;
    }
    path_ = path;
    if (::lstat(path.c_str(), &st) == 0) inode_ = st.st_ino;
    if (::pipe2(acceptWake_, O_CLOEXEC) != 0 || ::pipe2(connectionWake_, O_CLOEXEC) != 0) {
        return std::string("cannot create a pipe: ") + std::strerror(errno);
    }
    acceptor_ = std::thread([this] { acceptMain(); });
    ZYN_TRACE_IF(VOK1_DETAIL, "Listening on %s", path.c_str());
    return {};
}

void Server::acceptMain() {
    for (;;) {
        pollfd fds[2] = {{listenFd_, POLLIN, 0}, {acceptWake_[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[1].revents != 0) return;
        if (fds[0].revents == 0) continue;
        int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        ucred peer{};
        socklen_t length = sizeof peer;
        if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 ||
            peer.uid != ::geteuid()) {
            ZYN_TRACE_IF(VOK1_ERROR, "Refused a client of user %u",
                         static_cast<unsigned>(peer.uid));
            ::close(fd);
            continue;
        }
        timeval timeout{10, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
        reap(false);
        std::lock_guard<std::mutex> g(mutex_);
        if (slots_.size() >= static_cast<std::size_t>(kMaxConnections)) {
            std::string line = errLine(Status::Failed, "too many clients") + "\n";
            (void)!::send(fd, line.data(), line.size(), MSG_NOSIGNAL);
            ::close(fd);
            continue;
        }
        auto c = std::make_shared<Connection>(fd, connectionWake_[0]);
        slots_.push_back(Slot{c, std::thread([this, c] { serve(c); })});
    }
}

void Server::reap(bool all) {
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
    if (acceptWake_[1] >= 0) (void)!::write(acceptWake_[1], "x", 1);
    if (acceptor_.joinable()) acceptor_.join();
    if (listenFd_ >= 0) {
        ::close(listenFd_);
        listenFd_ = -1;
    }
}

void Server::stop() {
    if (connectionWake_[1] >= 0) (void)!::write(connectionWake_[1], "x", 1);
    reap(true);
    if (!path_.empty()) {
        struct stat st;
        if (::lstat(path_.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_ino == inode_) {
            ::unlink(path_.c_str());
        }
        path_.clear();
    }
    for (int* p : {acceptWake_, connectionWake_}) {
        for (int i = 0; i < 2; ++i) {
            if (p[i] >= 0) ::close(p[i]);
            p[i] = -1;
        }
    }
}

void Server::serve(const std::shared_ptr<Connection>& c) {
    std::string line;
    for (;;) {
        int got = c->readLine(&line);
        if (got == 0) break;
        if (got < 0) {
            c->writeLine(errLine(Status::BadRequest, "request line too long"));
            continue;
        }
        WireRequest request;
        std::string err = parseRequest(line, &request);
        if (!err.empty()) {
            c->writeLine(errLine(Status::BadRequest, err));
            continue;
        }
        if (request.verb == WireRequest::Command) {
            int result = 0;
            bool stop = false;
            Outcome o = runtime_.command(request.args, &result, &stop);
            c->writeLine(o.ok() ? "OK " + std::to_string(result) : errLine(o.status, o.message));
            if (stop) runtime_.requestStop();
            continue;
        }
        if (request.verb == WireRequest::Columns) {
            TableShape shape;
            Outcome o = runtime_.columns(request.table, &shape);
            if (!o.ok()) {
                c->writeLine(errLine(o.status, o.message));
                continue;
            }
            std::vector<std::string> lines = shapeLines(shape);
            lines.push_back("END 0");
            c->writeLines(lines);
            continue;
        }
        OpenArgs wanted;
        wanted.table = request.table;
        wanted.filters = request.filters;
        wanted.standing = request.verb == WireRequest::Watch;
        wanted.interval = request.verb == WireRequest::Watch ? request.interval : 60;
        wanted.clientName = "local client";
        unsigned long id = 0;
        TableShape shape;
        Outcome o = runtime_.open(wanted, c, &id, &shape);
        if (!o.ok()) {
            std::lock_guard<std::mutex> g(c->rowsMutex);
            c->held.clear();
            c->writeLine(errLine(o.status, o.message));
            continue;
        }
        if (request.verb == WireRequest::Query) {
            int rows = 0;
            Outcome so = runtime_.sample(id, &rows);
            runtime_.close(id);
            std::lock_guard<std::mutex> g(c->rowsMutex);
            if (!so.ok() || c->overflow) {
                c->held.clear();
                c->overflow = false;
                c->writeLine(so.ok() ? errLine(Status::Failed, "too many rows")
                                     : errLine(so.status, so.message));
                continue;
            }
            std::vector<std::string> lines = shapeLines(shape);
            int count = 0;
            std::vector<std::string> rowLines = c->takeHeldLines(&count);
            lines.insert(lines.end(), rowLines.begin(), rowLines.end());
            lines.push_back("END " + std::to_string(count));
            c->writeLines(lines);
            continue;
        }
        // A standing request: rows stream until the client leaves or the agent stops.
        {
            std::lock_guard<std::mutex> g(c->rowsMutex);
            std::vector<std::string> lines = shapeLines(shape);
            int count = 0;
            std::vector<std::string> rowLines = c->takeHeldLines(&count);
            lines.insert(lines.end(), rowLines.begin(), rowLines.end());
            c->writeLines(lines);
            c->streaming = true;
        }
        runtime_.sampleLater(id);
        std::string ignored;
        while (c->readLine(&ignored) != 0) {
        }
        runtime_.close(id);
        {
            std::lock_guard<std::mutex> g(c->rowsMutex);
            c->streaming = false;
        }
        c->writeLine("END 0");
        break;
    }
    c->done = true;
}

}  // namespace ovt
