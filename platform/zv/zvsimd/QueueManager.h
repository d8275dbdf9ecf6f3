// One simulated queue manager: its objects, the messages on its queues, the connected
// applications' handles, its command server and its links to the other queue managers.
//
// The daemon owns one instance. Every public member may be called from any thread (each
// connection has its own thread); all state is guarded by one mutex. The command server and
// the link sender run on threads of their own, started by start() and joined by shutdown().
#pragma once

#include <sys/types.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "ObjectStore.h"
#include "PcfMessage.h"
#include "zvapi.h"

namespace zvsimd {

// A blank-padded text field of a fixed-width structure: its text without trailing blanks
// (and up to a NUL); setField writes text cut or blank-padded to the width.
std::string field(const char* p, size_t width);
void setField(char* p, size_t width, const std::string& s);

struct Message {
    ZVMD md;
    std::string data;
};

// Header of a text reply series, and the record the server writes for a message id (empty
// for an id it does not know).
std::string seriesHeader(int32_t count, int32_t returnCode, int32_t reason);
std::string standardRecord(const std::string& id);

// One scripted PCF reply; header fields not given take the server's values.
struct ScriptedPcf {
    PcfMessage msg;
    bool commandGiven = false, seqGiven = false, controlGiven = false;
    int32_t cut = -1;  // bytes kept of the encoded message; -1 all
};

// One connected application (or a control or link peer) on its socket.
struct Session {
    struct Handle {
        enum Type { kQueue, kQMgr, kRemote } type = kQueue;
        std::string queue;     // local queue, or the queue at the remote queue manager
        std::string remoteQm;  // kRemote only
        int32_t options = 0;
        std::string altUser;
        bool ownsTemporary = false;  // closing it deletes the temporary dynamic queue
    };
    int fd = -1;
    std::string user;  // the peer's user name, at most 12 characters
    bool connected = false;
    std::map<int32_t, Handle> handles;
    int32_t nextHandle = 1;
};

struct Settings {
    std::string name;
    int32_t ccsid = 819;
    int32_t platform = 3;
    int32_t commandLevel = 701;
    bool commandServerAuto = true;
    std::string deadLetterQueue, transmissionQueue, logType, logPath;
    std::string queueSharingGroup;
};

class QueueManager {
  public:
    enum class State { kRunning, kQuiescing, kStopping };

    explicit QueueManager(Settings settings);
    ~QueueManager();

    // Loads the objects from the data directory (creating the defaults on a first start).
    bool load(const std::string& dir, std::string& error);
    void start();     // command server (when automatic) and link sender
    void shutdown();  // stops the threads; pending link messages are dropped

    // API calls of a session.
    void connect(Session& s, int32_t& cc, int32_t& rc);
    void disconnect(Session& s);
    void open(Session& s, ZVOD& od, int32_t options, int32_t& hobj, int32_t& cc, int32_t& rc);
    void close(Session& s, int32_t& hobj, int32_t options, int32_t& cc, int32_t& rc);
    // A got message is handed out; unget() puts it back when it could not be delivered.
    bool get(Session& s, int32_t hobj, ZVMD& md, ZVGMO& gmo, int32_t bufLen, Message& got,
             int32_t& dataLen, int32_t& cc, int32_t& rc);
    void unget(const std::string& queue, Message&& m);
    std::string queueOf(Session& s, int32_t hobj);
    void put(Session& s, int32_t hobj, ZVMD& md, ZVPMO& pmo, const std::string& data, int32_t& cc,
             int32_t& rc);
    void inquire(Session& s, int32_t hobj, const std::vector<int32_t>& sels, int32_t intCount,
                 int32_t charLen, std::vector<int32_t>& ints, std::string& chars, int32_t& cc,
                 int32_t& rc);
    void syncpoint(Session& s, bool commit, int32_t& cc, int32_t& rc);
    // A message from another queue manager for one of this one's queues.
    int32_t deliver(const std::string& queue, const ZVMD& md, const std::string& data);

    // Control requests; "end wait" blocks until the end. Returns 0 when done.
    int control(const std::vector<std::string>& words, std::string& reply);

    State state();
    bool ended();               // the daemon should stop serving
    void waitEnded();           // blocks until ended()
    void addSessionFd(int fd);  // connected sockets, shut down by an immediate end
    void removeSessionFd(int fd);
    std::set<int> sessionFds();
    // A control request is being answered from beginControl() until afterControl(), called
    // once its reply went out: the daemon does not end before, and an end takes effect then.
    void beginControl();
    void afterControl();

  private:
    // All below run with mu_ held.
    // Both false when the journal cannot be written.
    bool createDefaults();
    bool defineLocal(const std::string& name, int qtype, std::map<int, Value> attrs = {});
    bool isLocalQueueName(const std::string& name);
    // An outcome injected for a call: due when this call is the one to answer with it.
    struct Injected {
        bool due = false;
        int32_t cc = 0, rc = 0;
        bool fails() const { return due && cc == ZVCC_FAILED; }
        // A warning is reported by a call that did its work.
        void warn(int32_t& callCc, int32_t& callRc) const {
            if (due && cc == ZVCC_WARNING && callCc == ZVCC_OK) callCc = cc, callRc = rc;
        }
    };
    Injected takeInjection(const std::string& call);
    int injectControl(const std::vector<std::string>& words, std::string& reply);
    void checkEnd();
    void newMsgId(ZVBYTE* id);
    void stampPut(ZVMD& md);
    int32_t putLocked(const std::string& qm, const std::string& queue, Message&& m);
    int32_t openInputCount(const std::string& queue);
    void setCommandServer(bool run, std::unique_lock<std::mutex>& lock);

    // Scripted replies (QmScript.cpp).
    struct Script {
        int32_t remaining = 1;  // commands still to answer with it
        std::vector<ScriptedPcf> pcf;
        std::vector<std::string> text;
    };
    int scriptControl(const std::vector<std::string>& words, std::string& reply);
    // The scripted replies for a request, when a script waits for its form.
    bool scriptedReplies(const Message& request, bool text, std::vector<Message>& out);

    // Command server.
    void commandServerLoop();
    std::vector<Message> serveCommand(const Message& request);
    std::vector<PcfMessage> servePcf(const PcfMessage& req);
    std::vector<std::string> serveText(const std::string& text, int32_t& returnCode);
    Message replyFor(const Message& request, const std::string& data, bool text);

    // Shared by PCF and text.
    int32_t defineObject(Object obj, bool replace, bool isAlter);
    int32_t deleteObject(Kind kind, const std::string& name, int subtype, bool purge);
    int32_t startStopChannel(const std::string& name, bool start);
    int32_t subtypeOf(const Object& o) const;
    Object qmgrObject();
    std::vector<const Object*> matchObjects(Kind kind, const std::string& pattern, int subtype);
    PcfMessage objectToPcf(const Object& o, int32_t command, const PcfParam* filter);
    std::string objectToText(const Object& o);
    bool mainframe() const { return settings_.platform == 1; }

    // Link sender.
    void senderLoop();

    Settings settings_;
    std::string dir_;
    std::mutex mu_;
    std::condition_variable cv_;  // messages arrived, state changed, sessions ended
    ObjectStore store_;
    std::map<std::string, std::deque<Message>> queues_;  // contents of the local queues
    std::map<std::string, int32_t> inputOpens_;          // by applications
    std::set<std::string> exclusiveOpens_;
    std::map<std::string, int32_t> channelStatus_;
    State state_ = State::kRunning;
    bool ended_ = false;
    bool endRequested_ = false;
    int sessions_ = 0;
    int controlsInFlight_ = 0;
    std::set<int> sessionFds_;
    uint64_t msgIdCounter_ = 0;
    uint32_t msgIdSeed_ = 0;

    // Test controls.
    struct Injection {
        int32_t cc = ZVCC_FAILED, rc = 0;
        int32_t pass = 0;  // calls of the kind still to let through first
    };
    std::map<std::string, Injection> injections_;  // by call: "connect", "open", ...
    int replyDelayMs_ = 0;
    bool dropReplies_ = false;
    bool npmclass_ = true;
    static constexpr size_t kPutLogSize = 10000;
    std::deque<std::string> putLog_;
    std::deque<Script> pcfScripts_, textScripts_;

    // Command server.
    bool csRunning_ = false;
    bool csStop_ = false;
    std::thread csThread_;

    // Links to other queue managers.
    struct Outgoing {
        std::string qm, queue;
        Message m;
    };
    std::deque<Outgoing> outgoing_;
    std::set<std::string> stoppedLinks_;
    bool allLinksStopped_ = false;
    bool senderStop_ = false;
    std::thread senderThread_;
};

}  // namespace zvsimd
