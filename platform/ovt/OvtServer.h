// The agent's local socket: a Unix-domain stream socket on which ovtctl and other local
// clients speak the line protocol of OvtWire.h. Only peers with the agent's own user id are
// served (SO_PEERCRED); there is no network listener.
//
// Each connection has its own thread, which reads the client's requests and alone writes
// to it. Rows that framework threads deliver for a standing request go into the
// connection's bounded output queue, so a client that reads slowly never holds them; a
// client whose queue passes its bound is dropped. A connection that sends nothing while
// nothing of it runs, or does not read what it is sent, is closed after the idle timeout.
// Past the connection limit a few more connections are taken that serve only a shutdown
// command, so a full server can still be stopped by its owner.
//
// Owned by the Runtime while drumain serves. start() and the two stops are called by
// drumain's thread; the acceptor and one thread per connection are the server's own;
// the acceptor joins ended connections as they end and stop() joins the rest.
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
    // Connections past the limit that may still ask for a shutdown.
    static constexpr int kShutdownConnections = 4;

    Server(Runtime& runtime, int idleSeconds);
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
    bool serveRequest(Connection& c, const std::string& line,
                      const std::shared_ptr<Connection>& self);

    Runtime& runtime_;
    int idleSeconds_;
    std::string path_;
    unsigned long long inode_ = 0;
    int listenFd_ = -1;
    int acceptWake_[2] = {-1, -1};
    int connectionWake_[2] = {-1, -1};
    int reapWake_[2] = {-1, -1};  // a connection has ended
    std::thread acceptor_;
    std::mutex mutex_;
    struct Slot {
        std::shared_ptr<Connection> connection;
        std::thread thread;
    };
    std::vector<Slot> slots_;
};

}  // namespace ovt
