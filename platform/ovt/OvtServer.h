// The agent's local socket: a Unix-domain stream socket on which ovtctl and other local
// clients speak the line protocol of OvtWire.h. Only peers with the agent's own user id are
// served (SO_PEERCRED); there is no network listener.
//
// Owned by the Runtime while drumain serves. start() and the two stops are called by
// drumain's thread; the acceptor and one thread per connection are the server's own and
// are joined by stop().
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ovt {

class Runtime;

class Server {
  public:
    static constexpr int kMaxConnections = 32;

    explicit Server(Runtime& runtime);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Listens on the path; empty text, or why it cannot. A stale socket file of a stopped
    // agent is replaced; a live one, or a file that is not a socket, is left alone.
    std::string start(const std::string& path, bool defaultFolder);
    // No new connections from now on.
    void stopAccepting();
    // Ends every connection, joins their threads and removes the socket file.
    void stop();

  private:
    struct Connection;
    void acceptMain();
    void serve(const std::shared_ptr<Connection>& c);
    void reap(bool all);

    Runtime& runtime_;
    std::string path_;
    unsigned long long inode_ = 0;
    int listenFd_ = -1;
    int acceptWake_[2] = {-1, -1};
    int connectionWake_[2] = {-1, -1};
    std::thread acceptor_;
    std::mutex mutex_;
    struct Slot {
        std::shared_ptr<Connection> connection;
        std::thread thread;
    };
    std::vector<Slot> slots_;
};

}  // namespace ovt
