/*
 * Keeps the state of a simulated queue manager and carries out the calls of its applications, its
 * control requests and the traffic to other queue managers. load fills the object store and start
 * launches the threads; after that open turns names into handles, put stamps a message and queues
 * it, and get takes it off again. Messages for another queue manager go to outgoing_, from which
 * senderLoop sends them over a Unix socket. One mutex, mu_, guards the shared state, and cv_ wakes
 * waiting gets, the sender and those waiting for the end. An end request changes state_, and
 * checkEnd sets ended_ once the conditions for that state are met.
 */
#include "QueueManager.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>

#include "ZvSimPaths.h"
#include "ZvWire.h"

namespace zvsimd {

namespace {

// The two command queues. openInputCount treats the running command server as a reader of both.
const char* const kCommandQueue = "SYSTEM.ADMIN.COMMAND.QUEUE";
const char* const kTextCommandQueue = "SYSTEM.COMMAND.INPUT";

// Tells whether an identifier field is unset: get then matches any message, and put creates a new
// id. A length of zero counts as all zero.
bool allZero(const ZVBYTE* p, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (p[i] != 0) return false;
    return true;
}

// Returns nothing so that void methods can write "return fail(...)". Methods with a bool result
// add ", false" after it.
void fail(int32_t& cc, int32_t& rc, int32_t reason) {
    cc = ZVCC_FAILED;
    rc = reason;
}

}  // namespace

// Reads a fixed-width field that need not end in a null byte. It stops at the first null or at the
// width and then drops blanks at the end, so a blank field gives an empty string.
std::string field(const char* p, size_t width) {
    size_t n = 0;
    while (n < width && p[n] != '\0') ++n;
    while (n > 0 && p[n - 1] == ' ') --n;
    return std::string(p, n);
}

// The reverse of field(): "AB" in a width of 4 becomes "AB" and two blanks. Longer text is cut,
// and no null byte is added.
void setField(char* p, size_t width, const std::string& s) {
    std::memset(p, ' ', width);
    std::memcpy(p, s.data(), std::min(width, s.size()));
}

QueueManager::QueueManager(Settings settings) : settings_(std::move(settings)) {
    // Mixes the time with the process id so that two processes started in the same second get
    // different seeds. Message ids and generated queue names use it.
    msgIdSeed_ = static_cast<uint32_t>(::time(nullptr)) ^ (static_cast<uint32_t>(::getpid()) << 16);
}

// The threads must be joined before their members are destroyed, since destroying a joinable
// std::thread ends the program. A shutdown that has already run does no harm here.
QueueManager::~QueueManager() {
    shutdown();
}

// Must succeed before start. The default objects are written only when no object file existed, so
// an existing configuration is left as it is.
bool QueueManager::load(const std::string& dir, std::string& error) {
    dir_ = dir;
    bool existed = false;
    std::lock_guard<std::mutex> lock(mu_);
    if (!store_.load(dir + "/objects.dat", existed, error)) return false;
    if (!existed && !createDefaults()) {
        error = "cannot write the default objects to " + dir + "/objects.dat";
        return false;
    }
    // Every local queue has its (empty) contents; messages do not survive a restart.
    for (Kind k : {Kind::kQueue}) {
        // Naming the entry is enough to create an empty queue. Put, get and isLocalQueueName treat
        // a queue without an entry in queues_ as unknown, so the other queue types get none.
        for (const Object* o : store_.match(k, "*"))
            if (subtypeOf(*o) == 1) queues_[o->name];
    }
    return true;
}

// Despite the name it also defines model, alias and remote queues, by qtype. The type always
// replaces one in attrs, while a given attribute 7 is kept.
bool QueueManager::defineLocal(const std::string& name, int qtype, std::map<int, Value> attrs) {
    Object o;
    o.kind = Kind::kQueue;
    o.name = name;
    o.attrs = std::move(attrs);
    o.attrs[20] = Value::ofInt(qtype);
    // A model queue gets 3 here, which makes open create temporary queues from it. Other queues
    // get 1, so close never takes them for a permanent dynamic queue, which has 2.
    if (o.attrs.count(7) == 0) o.attrs[7] = Value::ofInt(qtype == 2 ? 3 : 1);
    return store_.put(o);
}

// Writes the first set of objects. Once ok is false the && skips the further writes, and load
// reports the failure. The caller holds mu_.
bool QueueManager::createDefaults() {
    Object qm;
    qm.kind = Kind::kQMgr;
    qm.name = settings_.name;
    bool ok = store_.put(qm);
    for (const char* q : {kCommandQueue, kTextCommandQueue, "SYSTEM.DEFAULT.LOCAL.QUEUE",
                          "SYSTEM.DEAD.LETTER.QUEUE", "SYSTEM.ADMIN.QMGR.EVENT",
                          "SYSTEM.ADMIN.CHANNEL.EVENT", "SYSTEM.CLUSTER.TRANSMIT.QUEUE"})
        ok = ok && defineLocal(q, 1, {{15, Value::ofInt(5000)}});
    ok = ok && defineLocal("SYSTEM.DEFAULT.MODEL.QUEUE", 2, {{15, Value::ofInt(5000)}});
    ok = ok && defineLocal("SYSTEM.DEFAULT.ALIAS.QUEUE", 3);
    ok = ok && defineLocal("SYSTEM.DEFAULT.REMOTE.QUEUE", 6);
    const std::pair<const char*, int> channels[] = {
        {"SYSTEM.DEF.SENDER", 1},    {"SYSTEM.DEF.SERVER", 2},   {"SYSTEM.DEF.RECEIVER", 3},
        {"SYSTEM.DEF.REQUESTER", 4}, {"SYSTEM.DEF.CLNTCONN", 6}, {"SYSTEM.DEF.SVRCONN", 7},
        {"SYSTEM.DEF.CLUSRCVR", 8},  {"SYSTEM.DEF.CLUSSDR", 9},  {"SYSTEM.AUTO.SVRCONN", 7}};
    // The numbers are the channel types kept in attribute 1511, the same ones recordId and
    // statusId choose their ids by.
    for (auto& [name, type] : channels) {
        Object c;
        c.kind = Kind::kChannel;
        c.name = name;
        c.attrs[1511] = Value::ofInt(type);
        c.attrs[1501] = Value::ofInt(2);
        ok = ok && store_.put(c);
    }
    const std::pair<Kind, const char*> others[] = {
        {Kind::kProcess, "SYSTEM.DEFAULT.PROCESS"},
        {Kind::kNamelist, "SYSTEM.DEFAULT.NAMELIST"},
        {Kind::kAuthInfo, "SYSTEM.DEFAULT.AUTHINFO.CRLLDAP"},
        {Kind::kListener, "SYSTEM.DEFAULT.LISTENER.TCP"},
        {Kind::kService, "SYSTEM.DEFAULT.SERVICE"}};
    for (auto& [kind, name] : others) {
        Object o;
        o.kind = kind;
        o.name = name;
        if (kind == Kind::kAuthInfo) o.attrs[66] = Value::ofInt(1);
        if (kind == Kind::kListener) o.attrs[1501] = Value::ofInt(2);
        ok = ok && store_.put(o);
    }
    // Only a mainframe gets these two kinds; serveText refuses commands on them elsewhere.
    if (mainframe()) {
        Object s;
        s.kind = Kind::kStgClass;
        s.name = "SYSTEMST";
        s.attrs[4077] = Value::ofInt(0);
        ok = ok && store_.put(s);
        Object cf;
        cf.kind = Kind::kCFStruct;
        cf.name = "ZVSYSAPPL";
        cf.attrs[70] = Value::ofInt(3);
        ok = ok && store_.put(cf);
    }
    return ok;
}

void QueueManager::start() {
    std::unique_lock<std::mutex> lock(mu_);
    // Must be reset before the thread starts: shutdown leaves it true, and senderLoop would return
    // at once. The new thread then waits for mu_ until this method lets go of it.
    senderStop_ = false;
    senderThread_ = std::thread([this] { senderLoop(); });
    if (settings_.commandServerAuto) setCommandServer(true, lock);
}

// Stops the command server first, then the sender. Setting ended_ also releases gets that are
// waiting and waitEnded.
void QueueManager::shutdown() {
    std::unique_lock<std::mutex> lock(mu_);
    setCommandServer(false, lock);
    senderStop_ = true;
    ended_ = true;
    cv_.notify_all();
    // senderLoop must take mu_ again to see senderStop_, so joining with the lock held would hang.
    lock.unlock();
    if (senderThread_.joinable()) senderThread_.join();
}

// Starts or stops the command server; asking for the state it is already in does nothing. The lock
// belongs to the caller and may be released for a while, so values read before the call can be out
// of date after it.
void QueueManager::setCommandServer(bool run, std::unique_lock<std::mutex>& lock) {
    if (run && !csRunning_) {
        // Assigning to a std::thread that is still joinable ends the program, so an earlier thread
        // is joined first.
        if (csThread_.joinable()) {
            lock.unlock();
            csThread_.join();
            lock.lock();
        }
        csRunning_ = true;
        csStop_ = false;
        csThread_ = std::thread([this] { commandServerLoop(); });
    } else if (!run && csRunning_) {
        csStop_ = true;
        // Goes false before the lock is released, so that a second stop during the join finds
        // nothing to do. The join itself runs unlocked because the thread may need mu_ to finish.
        csRunning_ = false;
        cv_.notify_all();
        std::thread t = std::move(csThread_);
        lock.unlock();
        t.join();
        lock.lock();
    }
}

QueueManager::State QueueManager::state() {
    std::lock_guard<std::mutex> lock(mu_);
    return state_;
}

bool QueueManager::ended() {
    std::lock_guard<std::mutex> lock(mu_);
    return ended_;
}

void QueueManager::waitEnded() {
    std::unique_lock<std::mutex> lock(mu_);
    // Waits for the control requests in progress too, so that the request that ended the queue
    // manager can finish before the caller goes on.
    cv_.wait(lock, [this] { return ended_ && controlsInFlight_ == 0; });
}

void QueueManager::addSessionFd(int fd) {
    std::lock_guard<std::mutex> lock(mu_);
    sessionFds_.insert(fd);
}

// Returns a copy, so the caller can walk through it without holding mu_.
std::set<int> QueueManager::sessionFds() {
    std::lock_guard<std::mutex> lock(mu_);
    return sessionFds_;
}

void QueueManager::removeSessionFd(int fd) {
    std::lock_guard<std::mutex> lock(mu_);
    sessionFds_.erase(fd);
}

// The caller holds mu_. Stopping ends at once whatever is connected, while quiescing waits until
// the last session is gone. It runs from disconnect and afterControl, the points at which either
// condition can become true.
void QueueManager::checkEnd() {
    if (state_ == State::kStopping || (state_ == State::kQuiescing && sessions_ == 0)) {
        ended_ = true;
        cv_.notify_all();
    }
}

// Must be paired with afterControl, or waitEnded never returns.
void QueueManager::beginControl() {
    std::lock_guard<std::mutex> lock(mu_);
    ++controlsInFlight_;
}

void QueueManager::afterControl() {
    std::lock_guard<std::mutex> lock(mu_);
    --controlsInFlight_;
    // The end is decided here and not inside control. After "end immediate" the state is already
    // stopping, but ended_ is set when the request is over.
    if (endRequested_) checkEnd();
    cv_.notify_all();
}

// Returns the planned outcome for a call, if one is due, and removes it, so it is used once. With
// N=3, pass starts at 2: two calls lower it to 0 and go through, and the third gets the outcome.
// The caller holds mu_.
QueueManager::Injected QueueManager::takeInjection(const std::string& call) {
    Injected out;
    auto it = injections_.find(call);
    if (it == injections_.end()) return out;
    if (it->second.pass > 0) {
        --it->second.pass;
        return out;
    }
    out.due = true;
    out.cc = it->second.cc;
    out.rc = it->second.rc;
    injections_.erase(it);
    return out;
}

// ---- API calls ----

void QueueManager::connect(Session& s, int32_t& cc, int32_t& rc) {
    std::lock_guard<std::mutex> lock(mu_);
    cc = ZVCC_OK;
    rc = ZVRC_NONE;
    Injected inj = takeInjection("connect");
    if (inj.fails()) return fail(cc, rc, inj.rc);
    if (state_ == State::kStopping) return fail(cc, rc, ZVRC_Q_MGR_STOPPING);
    if (state_ == State::kQuiescing) return fail(cc, rc, ZVRC_Q_MGR_QUIESCING);
    // A second connect is a warning and leaves sessions_ alone. Counting it twice would keep a
    // quiescing queue manager from ending, because disconnect subtracts one.
    if (s.connected) {
        cc = ZVCC_WARNING;
        rc = ZVRC_ALREADY_CONNECTED;
        return;
    }
    s.connected = true;
    ++sessions_;
    // An injected warning is applied after the work is done: the session is connected even though
    // the caller sees a warning.
    inj.warn(cc, rc);
}

void QueueManager::disconnect(Session& s) {
    std::lock_guard<std::mutex> lock(mu_);
    // A second disconnect does nothing, so sessions_ is lowered once per connection.
    if (!s.connected) return;
    for (auto& [h, handle] : s.handles) {
        // Other handle types hold no input count and own no queue, so there is nothing to give
        // back.
        if (handle.type != Session::Handle::kQueue) continue;
        if (handle.options & (ZVOO_INPUT_AS_Q_DEF | ZVOO_INPUT_SHARED | ZVOO_INPUT_EXCLUSIVE)) {
            --inputOpens_[handle.queue];
            exclusiveOpens_.erase(handle.queue);
        }
        // Temporary queues go with the session that created them, together with the messages left
        // in them.
        if (handle.ownsTemporary) {
            store_.remove(Kind::kQueue, handle.queue);
            queues_.erase(handle.queue);
        }
    }
    s.handles.clear();
    s.connected = false;
    --sessions_;
    // If this was the last session of a quiescing queue manager, the end happens here.
    checkEnd();
    cv_.notify_all();
}

bool QueueManager::isLocalQueueName(const std::string& name) {
    return queues_.count(name) != 0;
}

// The command server holds no handle, so it is added by hand. While it runs, an exclusive open of
// either command queue fails, and inquire reports at least 1.
int32_t QueueManager::openInputCount(const std::string& queue) {
    auto it = inputOpens_.find(queue);
    int32_t n = it == inputOpens_.end() ? 0 : it->second;
    if (csRunning_ && (queue == kCommandQueue || queue == kTextCommandQueue)) ++n;
    return n;
}

// Checks the state, resolves the name to the queue that will really be used and stores a handle
// for it. The handle keeps the open options, which get, put and inquire check later. hobj is set
// on success alone.
void QueueManager::open(Session& s, ZVOD& od, int32_t options, int32_t& hobj, int32_t& cc,
                        int32_t& rc) {
    std::lock_guard<std::mutex> lock(mu_);
    cc = ZVCC_OK;
    rc = ZVRC_NONE;
    if (!s.connected) return fail(cc, rc, ZVRC_HCONN_ERROR);
    if (state_ == State::kStopping) return fail(cc, rc, ZVRC_Q_MGR_STOPPING);
    if (state_ == State::kQuiescing && (options & ZVOO_FAIL_IF_QUIESCING))
        return fail(cc, rc, ZVRC_Q_MGR_QUIESCING);
    Injected inj = takeInjection("open");
    if (inj.fails()) return fail(cc, rc, inj.rc);
    if (std::memcmp(od.StrucId, "OD  ", 4) != 0) return fail(cc, rc, ZVRC_OD_ERROR);
    Session::Handle h;
    h.options = options;
    if (options & ZVOO_ALTERNATE_USER_AUTHORITY) h.altUser = field(od.AlternateUserId, 12);
    const int32_t inputBits = ZVOO_INPUT_AS_Q_DEF | ZVOO_INPUT_SHARED | ZVOO_INPUT_EXCLUSIVE;
    if (od.ObjectType == ZVOT_Q_MGR) {
        // The queue manager object holds no messages, so options to read, browse or write are
        // refused.
        if (options & (inputBits | ZVOO_BROWSE | ZVOO_OUTPUT))
            return fail(cc, rc, ZVRC_OPTIONS_ERROR);
        h.type = Session::Handle::kQMgr;
    } else if (od.ObjectType == ZVOT_Q) {
        std::string name = field(od.ObjectName, 48);
        std::string qm = field(od.ObjectQMgrName, 48);
        if (name.empty()) return fail(cc, rc, ZVRC_UNKNOWN_OBJECT_NAME);
        if (!qm.empty() && qm != settings_.name) {
            if (options & (inputBits | ZVOO_BROWSE | ZVOO_INQUIRE))
                return fail(cc, rc, ZVRC_OPTIONS_ERROR);
            // Tests that the other queue manager's directory exists, not that it is running.
            // Messages for one that is down wait in outgoing_.
            if (::access(zvsim::qmgrDir(qm).c_str(), F_OK) != 0)
                return fail(cc, rc, ZVRC_UNKNOWN_REMOTE_Q_MGR);
            h.type = Session::Handle::kRemote;
            h.queue = name;
            h.remoteQm = qm;
        } else {
            Object* obj = store_.find(Kind::kQueue, name);
            if (obj == nullptr) return fail(cc, rc, ZVRC_UNKNOWN_OBJECT_NAME);
            int qtype = subtypeOf(*obj);
            if (qtype == 2) {
                // Opening a model queue creates a new local queue, named by DynamicQName, and
                // opens that one instead.
                std::string dyn = field(od.DynamicQName, 48);
                if (dyn.empty()) return fail(cc, rc, ZVRC_OD_ERROR);
                if (dyn.back() == '*') {
                    char suffix[32];
                    // A final "*" is replaced by 16 hexadecimal digits, 8 from the seed and 8 from
                    // a counter. A stem of up to 32 characters keeps all of them; with a longer
                    // one the cut at 48 removes some from the end.
                    std::snprintf(suffix, sizeof suffix, "%08X%08X", msgIdSeed_,
                                  static_cast<unsigned>(++msgIdCounter_));
                    dyn = dyn.substr(0, dyn.size() - 1) + suffix;
                    if (dyn.size() > 48) dyn.resize(48);
                }
                if (store_.find(Kind::kQueue, dyn) != nullptr)
                    return fail(cc, rc, ZVRC_OBJECT_ALREADY_EXISTS);
                Object q = *obj;
                q.name = dyn;
                q.attrs[20] = Value::ofInt(1);
                // The model decides how long the queue lives: 2 makes a permanent one, and any
                // other value a temporary one that its handle deletes.
                int deftype = obj->intAttr(7, 3) == 2 ? 2 : 3;
                q.attrs[7] = Value::ofInt(deftype);
                q.temporary = deftype == 3;
                if (!store_.put(q)) return fail(cc, rc, ZVRC_UNEXPECTED_ERROR);
                queues_[dyn];
                // Tells the caller the real name, which it can't know when the name was generated.
                setField(od.ObjectName, 48, dyn);
                h.ownsTemporary = q.temporary;
                name = dyn;
            } else if (qtype == 3) {
                // The target of an alias is in attribute 2002, with 3566 used when that is empty.
                std::string target = obj->strAttr(2002);
                if (target.empty()) target = obj->strAttr(3566);
                Object* t = store_.find(Kind::kQueue, target);
                if (t == nullptr) return fail(cc, rc, ZVRC_UNKNOWN_OBJECT_NAME);
                name = target;
                qtype = subtypeOf(*t);
            }
            if (qtype == 6) {
                if (options & (inputBits | ZVOO_BROWSE)) return fail(cc, rc, ZVRC_OPTIONS_ERROR);
                std::string rqm = obj->strAttr(2017), rname = obj->strAttr(2018);
                if (rqm.empty() || rname.empty()) return fail(cc, rc, ZVRC_UNKNOWN_OBJECT_NAME);
                if (rqm != settings_.name) {
                    h.type = Session::Handle::kRemote;
                    h.remoteQm = rqm;
                    h.queue = rname;
                } else {
                    if (!isLocalQueueName(rname)) return fail(cc, rc, ZVRC_UNKNOWN_OBJECT_NAME);
                    h.queue = rname;
                }
            } else {
                h.queue = name;
            }
            if (h.type == Session::Handle::kQueue && (options & inputBits)) {
                // An exclusive reader keeps out all other readers, and an exclusive open fails
                // while anyone reads. An open count of 2 thus refuses exclusive but allows another
                // shared reader.
                if (exclusiveOpens_.count(h.queue) ||
                    ((options & ZVOO_INPUT_EXCLUSIVE) && openInputCount(h.queue) > 0)) {
                    if (h.ownsTemporary) {
                        store_.remove(Kind::kQueue, h.queue);
                        queues_.erase(h.queue);
                    }
                    return fail(cc, rc, ZVRC_OBJECT_IN_USE);
                }
                if (options & ZVOO_INPUT_EXCLUSIVE) exclusiveOpens_.insert(h.queue);
                // Counted for each handle opened for input; close and disconnect must take it back
                // by the same test of the options.
                ++inputOpens_[h.queue];
            }
        }
    } else {
        return fail(cc, rc, 2043);
    }
    // Numbers go up within a session and are not given out again, so a handle that was closed
    // doesn't match a later object.
    hobj = s.nextHandle++;
    s.handles[hobj] = h;
    inj.warn(cc, rc);
}

void QueueManager::close(Session& s, int32_t& hobj, int32_t options, int32_t& cc, int32_t& rc) {
    std::lock_guard<std::mutex> lock(mu_);
    cc = ZVCC_OK;
    rc = ZVRC_NONE;
    if (!s.connected) return fail(cc, rc, ZVRC_HCONN_ERROR);
    Injected inj = takeInjection("close");
    if (inj.fails()) return fail(cc, rc, inj.rc);
    auto it = s.handles.find(hobj);
    if (it == s.handles.end()) return fail(cc, rc, ZVRC_HOBJ_ERROR);
    Session::Handle& h = it->second;
    if (h.type == Session::Handle::kQueue) {
        if (h.options & (ZVOO_INPUT_AS_Q_DEF | ZVOO_INPUT_SHARED | ZVOO_INPUT_EXCLUSIVE)) {
            // Undoes what open counted. Erasing the exclusive mark is right for a shared reader
            // too, since no mark can exist beside it.
            --inputOpens_[h.queue];
            exclusiveOpens_.erase(h.queue);
        }
        Object* q = store_.find(Kind::kQueue, h.queue);
        // The close options delete only a dynamic queue created as permanent, marked by 2 in
        // attribute 7. A queue from createDefaults has another value and stays.
        bool deletePermanent = (options & 3) != 0 && q != nullptr && q->intAttr(7) == 2;
        // A permanent queue whose deletion cannot be recorded stays; the close reports it.
        if (h.ownsTemporary || deletePermanent) {
            if (store_.remove(Kind::kQueue, h.queue))
                queues_.erase(h.queue);
            else
                cc = ZVCC_WARNING, rc = ZVRC_UNEXPECTED_ERROR;
        }
    }
    // h refers into this entry, so it must not be erased before the work on the queue is finished.
    s.handles.erase(it);
    hobj = 0;
    inj.warn(cc, rc);
}

// Gives an empty string for an unknown handle, and also for one on the queue manager, which names
// no queue.
std::string QueueManager::queueOf(Session& s, int32_t hobj) {
    std::lock_guard<std::mutex> lock(mu_);
    auto it = s.handles.find(hobj);
    return it == s.handles.end() ? std::string() : it->second.queue;
}

// Takes the first matching message, or waits for one. Returns true when a message was removed from
// the queue; after a truncation failure it returns false, although got holds the part that fits.
bool QueueManager::get(Session& s, int32_t hobj, ZVMD& md, ZVGMO& gmo, int32_t bufLen, Message& got,
                       int32_t& dataLen, int32_t& cc, int32_t& rc) {
    std::unique_lock<std::mutex> lock(mu_);
    cc = ZVCC_OK;
    rc = ZVRC_NONE;
    dataLen = 0;
    if (!s.connected) return fail(cc, rc, ZVRC_HCONN_ERROR), false;
    if (std::memcmp(gmo.StrucId, "GMO ", 4) != 0) return fail(cc, rc, 2186), false;
    if (std::memcmp(md.StrucId, "MD  ", 4) != 0) return fail(cc, rc, ZVRC_MD_ERROR), false;
    // The end of the wait is fixed once, so that wake-ups for other reasons don't lengthen it. The
    // steady clock isn't affected when the system time is changed.
    auto deadline = std::chrono::steady_clock::now() +
                    std::chrono::milliseconds(gmo.WaitInterval < 0 ? 0 : gmo.WaitInterval);
    // An interval of 0 means no wait, and a negative one means a wait without limit, for which the
    // deadline isn't used.
    bool mayWait = (gmo.Options & ZVGMO_WAIT) != 0 && gmo.WaitInterval != 0;
    // An id that is not zero selects messages. From version 2 on, MatchOptions must ask for it as
    // well: bit 1 for the message id and bit 2 for the correlation id. Both are worked out before
    // the loop because md is overwritten later.
    bool matchMsg = !allZero(md.MsgId, 24) && (gmo.Version < 2 || (gmo.MatchOptions & 1));
    bool matchCorrel = !allZero(md.CorrelId, 24) && (gmo.Version < 2 || (gmo.MatchOptions & 2));
    for (;;) {
        // All checks are repeated after each wait: mu_ was free in the meantime, so the handle may
        // be closed, the queue deleted or the queue manager ending.
        if (state_ == State::kStopping || ended_) return fail(cc, rc, ZVRC_Q_MGR_STOPPING), false;
        if (state_ == State::kQuiescing && (gmo.Options & ZVGMO_FAIL_IF_QUIESCING))
            return fail(cc, rc, ZVRC_Q_MGR_QUIESCING), false;
        auto hit = s.handles.find(hobj);
        if (hit == s.handles.end()) return fail(cc, rc, ZVRC_HOBJ_ERROR), false;
        const auto& h = hit->second;
        if (h.type != Session::Handle::kQueue ||
            !(h.options & (ZVOO_INPUT_AS_Q_DEF | ZVOO_INPUT_SHARED | ZVOO_INPUT_EXCLUSIVE)))
            return fail(cc, rc, ZVRC_NOT_OPEN_FOR_INPUT), false;
        auto q = queues_.find(h.queue);
        if (q == queues_.end()) return fail(cc, rc, ZVRC_UNKNOWN_OBJECT_NAME), false;
        Object* obj = store_.find(Kind::kQueue, h.queue);
        if (obj != nullptr && obj->intAttr(9) == 1) return fail(cc, rc, 2016), false;
        auto& msgs = q->second;
        // Searches from the front, so among matching messages the oldest arrival comes first.
        for (auto m = msgs.begin(); m != msgs.end(); ++m) {
            if (matchMsg && std::memcmp(m->md.MsgId, md.MsgId, 24) != 0) continue;
            if (matchCorrel && std::memcmp(m->md.CorrelId, md.CorrelId, 24) != 0) continue;
            // Injected outcomes of a get wait for a message to answer: one that fails leaves
            // it, a truncation warning leaves it as a real one does, other warnings take it.
            Injected inj = takeInjection("get");
            if (inj.fails()) return fail(cc, rc, inj.rc), false;
            bool truncate = inj.due && inj.rc == ZVRC_TRUNCATED_MSG_FAILED;
            int32_t len = static_cast<int32_t>(m->data.size());
            dataLen = len;
            md = m->md;
            // A message of 100 bytes and a buffer of 40 give dataLen 100 and ReturnedLength 40, so
            // the caller learns how large a buffer it needs.
            gmo.ReturnedLength = std::min(len, bufLen);
            if (truncate || (len > bufLen && !(gmo.Options & ZVGMO_ACCEPT_TRUNCATED_MSG))) {
                // The message stays for a retry with a larger buffer.
                got.md = m->md;
                got.data = m->data.substr(0, static_cast<size_t>(bufLen));
                cc = ZVCC_WARNING;
                rc = ZVRC_TRUNCATED_MSG_FAILED;
                return false;
            }
            // got receives the full data even if the message is longer than the buffer;
            // ReturnedLength says how much of it fits.
            got = std::move(*m);
            msgs.erase(m);
            if (len > bufLen) {
                cc = ZVCC_WARNING;
                rc = ZVRC_TRUNCATED_MSG_ACCEPTED;
            }
            inj.warn(cc, rc);
            return true;
        }
        if (!mayWait) return fail(cc, rc, ZVRC_NO_MSG_AVAILABLE), false;
        if (gmo.WaitInterval < 0)
            cv_.wait(lock);
        else if (cv_.wait_until(lock, deadline) == std::cv_status::timeout)
            mayWait = false;  // one last look, then 2033
    }
}

// Puts a message taken by get back at the front, so that it is again the next one. If the queue
// has been deleted since, the message is dropped.
void QueueManager::unget(const std::string& queue, Message&& m) {
    std::lock_guard<std::mutex> lock(mu_);
    auto q = queues_.find(queue);
    if (q != queues_.end()) q->second.push_front(std::move(m));
    cv_.notify_all();
}

// Fills the 24 bytes: "ZVS " in 0 to 3, the seed in 4 to 7, a counter in 8 to 15 and the start of
// the queue manager's name in 16 to 23. The fixed start also means that an id is never all zero.
void QueueManager::newMsgId(ZVBYTE* id) {
    std::memset(id, 0, 24);
    std::memcpy(id, "ZVS ", 4);
    uint64_t n = ++msgIdCounter_;
    std::memcpy(id + 4, &msgIdSeed_, 4);
    std::memcpy(id + 8, &n, 8);
    std::memcpy(id + 16, settings_.name.data(), std::min<size_t>(8, settings_.name.size()));
}

// Sets the fields that the queue manager supplies, not the application.
void QueueManager::stampPut(ZVMD& md) {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    ::gmtime_r(&now, &tm);
    char date[16], tod[16];
    // Date and time are in UTC and have 8 characters each; the last two digits of the time are
    // always 00, so 13:05:09 gives 13050900. The copies below leave out the null byte.
    std::strftime(date, sizeof date, "%Y%m%d", &tm);
    std::strftime(tod, sizeof tod, "%H%M%S00", &tm);
    std::memcpy(md.PutDate, date, 8);
    std::memcpy(md.PutTime, tod, 8);
    md.PutApplType = 6;
    setField(md.PutApplName, 28, "zvsim");
    // An application may name just the reply queue. The name of this queue manager must be added
    // before the message leaves, or a receiver elsewhere could not tell where the reply goes.
    if (field(md.ReplyToQMgr, 48).empty() && !field(md.ReplyToQ, 48).empty())
        setField(md.ReplyToQMgr, 48, settings_.name);
}

void QueueManager::put(Session& s, int32_t hobj, ZVMD& md, ZVPMO& pmo, const std::string& data,
                       int32_t& cc, int32_t& rc) {
    std::lock_guard<std::mutex> lock(mu_);
    cc = ZVCC_OK;
    rc = ZVRC_NONE;
    if (!s.connected) return fail(cc, rc, ZVRC_HCONN_ERROR);
    if (state_ == State::kStopping) return fail(cc, rc, ZVRC_Q_MGR_STOPPING);
    if (state_ == State::kQuiescing && (pmo.Options & ZVPMO_FAIL_IF_QUIESCING))
        return fail(cc, rc, ZVRC_Q_MGR_QUIESCING);
    Injected inj = takeInjection("put");
    if (inj.fails()) return fail(cc, rc, inj.rc);
    if (std::memcmp(pmo.StrucId, "PMO ", 4) != 0) return fail(cc, rc, 2173);
    if (std::memcmp(md.StrucId, "MD  ", 4) != 0) return fail(cc, rc, ZVRC_MD_ERROR);
    auto it = s.handles.find(hobj);
    if (it == s.handles.end()) return fail(cc, rc, ZVRC_HOBJ_ERROR);
    const auto& h = it->second;
    if (!(h.options & ZVOO_OUTPUT)) return fail(cc, rc, ZVRC_NOT_OPEN_FOR_OUTPUT);
    bool setIdentity = (pmo.Options & ZVPMO_SET_IDENTITY_CONTEXT) != 0;
    // The right to set the user must be asked for twice, at open and at put.
    if (setIdentity && !(h.options & ZVOO_SET_IDENTITY_CONTEXT))
        return fail(cc, rc, ZVRC_OPTIONS_ERROR);
    if (h.type == Session::Handle::kQueue) {
        // Only local queues are checked here; for a remote one the target's attributes aren't
        // known to this queue manager.
        Object* obj = store_.find(Kind::kQueue, h.queue);
        if (obj == nullptr || queues_.count(h.queue) == 0)
            return fail(cc, rc, ZVRC_UNKNOWN_OBJECT_NAME);
        if (obj->intAttr(10) == 1) return fail(cc, rc, 2051);
        int32_t maxLen = obj->intAttr(13, zvsim::kMaxMessageLength);
        if (static_cast<int32_t>(data.size()) > maxLen) return fail(cc, rc, ZVRC_MSG_TOO_BIG);
    }
    Message m;
    m.md = md;
    m.data = data;
    // A message id given by the application is kept, and a new one is made only when the field is
    // zero.
    if (allZero(m.md.MsgId, 24)) newMsgId(m.md.MsgId);
    // Without the identity option the user in md is overwritten: with the alternate user from open
    // if there is one, otherwise with the user of the session.
    if (!setIdentity) setField(m.md.UserIdentifier, 12, h.altUser.empty() ? s.user : h.altUser);
    m.md.BackoutCount = 0;
    stampPut(m.md);
    char line[512];
    // The line is cut at 511 characters if the names are long; snprintf always ends it with a null
    // byte.
    std::snprintf(line, sizeof line,
                  "QUEUE=%s QMGR=%s USER=%s FORMAT=%s LENGTH=%zu ALTUSER=%s MSGTYPE=%d EXPIRY=%d "
                  "PERSISTENCE=%d REPLYTOQ=%s OPTIONS=%d",
                  h.queue.c_str(),
                  h.type == Session::Handle::kRemote ? h.remoteQm.c_str() : settings_.name.c_str(),
                  field(m.md.UserIdentifier, 12).c_str(), field(m.md.Format, 8).c_str(),
                  data.size(), h.altUser.c_str(), m.md.MsgType, m.md.Expiry, m.md.Persistence,
                  field(m.md.ReplyToQ, 48).c_str(), pmo.Options);
    if (putLog_.size() >= kPutLogSize) putLog_.pop_front();  // the latest ones are kept
    putLog_.push_back(line);
    // Returns the completed descriptor, with its new message id, to the caller. It has to come
    // before m is moved away.
    md = m.md;
    int32_t r = putLocked(h.type == Session::Handle::kRemote ? h.remoteQm : std::string(), h.queue,
                          std::move(m));
    if (r != 0) return fail(cc, rc, r);
    inj.warn(cc, rc);
}

// The caller holds mu_. An empty qm means this queue manager. For another one the result 0 says
// that the message was accepted for sending, not that it arrived.
int32_t QueueManager::putLocked(const std::string& qm, const std::string& queue, Message&& m) {
    if (!qm.empty() && qm != settings_.name) {
        outgoing_.push_back(Outgoing{qm, queue, std::move(m)});
        cv_.notify_all();
        return 0;
    }
    auto q = queues_.find(queue);
    if (q == queues_.end()) return ZVRC_UNKNOWN_OBJECT_NAME;
    q->second.push_back(std::move(m));
    cv_.notify_all();
    return 0;
}

// Stores a message as it came: id, user and time in md are not stamped again. The empty name makes
// it a local put, so it is not sent on.
int32_t QueueManager::deliver(const std::string& queue, const ZVMD& md, const std::string& data) {
    std::lock_guard<std::mutex> lock(mu_);
    Message m;
    m.md = md;
    m.data = data;
    return putLocked(std::string(), queue, std::move(m));
}

void QueueManager::inquire(Session& s, int32_t hobj, const std::vector<int32_t>& sels,
                           int32_t intCount, int32_t charLen, std::vector<int32_t>& ints,
                           std::string& chars, int32_t& cc, int32_t& rc) {
    std::lock_guard<std::mutex> lock(mu_);
    cc = ZVCC_OK;
    rc = ZVRC_NONE;
    // The results have their full size before any check, so even a failed call leaves zeros and
    // blanks. intCount and charLen must not be negative, since they become sizes.
    ints.assign(static_cast<size_t>(intCount), 0);
    chars.assign(static_cast<size_t>(charLen), ' ');
    if (!s.connected) return fail(cc, rc, ZVRC_HCONN_ERROR);
    if (state_ == State::kStopping) return fail(cc, rc, ZVRC_Q_MGR_STOPPING);
    Injected inj = takeInjection("inquire");
    if (inj.fails()) return fail(cc, rc, inj.rc);
    auto it = s.handles.find(hobj);
    if (it == s.handles.end()) return fail(cc, rc, ZVRC_HOBJ_ERROR);
    const auto& h = it->second;
    if (!(h.options & ZVOO_INQUIRE) || h.type == Session::Handle::kRemote)
        return fail(cc, rc, ZVRC_NOT_OPEN_FOR_INQUIRE);
    Object* q = h.type == Session::Handle::kQueue ? store_.find(Kind::kQueue, h.queue) : nullptr;
    if (h.type == Session::Handle::kQueue && q == nullptr)
        return fail(cc, rc, ZVRC_UNKNOWN_OBJECT_NAME);
    // ni and nc fill the two results separately, in the order of the selectors. Asking for type,
    // name and depth puts the type in ints[0], the depth in ints[1] and the name in the first 48
    // characters.
    size_t ni = 0, nc = 0;
    for (int32_t sel : sels) {
        if (sel >= 2001) {
            std::string text;
            if (sel == ZVCA_Q_MGR_NAME)
                text = settings_.name;
            else if (sel == ZVCA_Q_NAME && q != nullptr)
                text = q->name;
            else
                return fail(cc, rc, ZVRC_SELECTOR_ERROR);
            if (nc + 48 > chars.size()) return fail(cc, rc, 2008);
            text.resize(48, ' ');
            chars.replace(nc, 48, text);
            nc += 48;
            continue;
        }
        int32_t v = 0;
        if (h.type == Session::Handle::kQMgr) {
            if (sel == ZVIA_COMMAND_LEVEL)
                v = settings_.commandLevel;
            else if (sel == ZVIA_PLATFORM)
                v = settings_.platform;
            else if (sel == ZVIA_CODED_CHAR_SET_ID)
                v = settings_.ccsid;
            else
                return fail(cc, rc, ZVRC_SELECTOR_ERROR);
        } else {
            // The depth looks for the queue before indexing, because indexing alone would create
            // an entry in queues_. The NPM class is known only while the "set npmclass" switch is
            // on, and the output count is fixed at 0.
            if (sel == ZVIA_OPEN_INPUT_COUNT)
                v = openInputCount(h.queue);
            else if (sel == ZVIA_CURRENT_Q_DEPTH)
                v = queues_.count(h.queue) ? static_cast<int32_t>(queues_[h.queue].size()) : 0;
            else if (sel == ZVIA_MAX_Q_DEPTH)
                v = q->intAttr(15, 5000);
            else if (sel == ZVIA_Q_TYPE)
                v = subtypeOf(*q);
            else if (sel == ZVIA_NPM_CLASS && npmclass_)
                v = q->intAttr(78, 0);
            else if (sel == ZVIA_OPEN_OUTPUT_COUNT)
                v = 0;
            else
                return fail(cc, rc, ZVRC_SELECTOR_ERROR);
        }
        // Tested before writing, so more integer selectors than intCount end the call with an
        // error.
        if (ni >= ints.size()) return fail(cc, rc, ZVRC_INT_COUNT_ERROR);
        ints[ni++] = v;
    }
    inj.warn(cc, rc);
}

// Puts and gets take effect at once, so commit and backout move no messages. The call checks the
// connection and can return an injected outcome, warning or failure.
void QueueManager::syncpoint(Session& s, bool commit, int32_t& cc, int32_t& rc) {
    std::lock_guard<std::mutex> lock(mu_);
    cc = ZVCC_OK;
    rc = ZVRC_NONE;
    if (!s.connected) return fail(cc, rc, ZVRC_HCONN_ERROR);
    Injected inj = takeInjection(commit ? "commit" : "backout");
    if (inj.due) cc = inj.cc, rc = inj.rc;
}

// A queue or channel without a type attribute counts as type 1. Other kinds have no subtype and
// give 0, which matches kObjectWords.
int32_t QueueManager::subtypeOf(const Object& o) const {
    if (o.kind == Kind::kQueue) return o.intAttr(20, 1);
    if (o.kind == Kind::kChannel) return o.intAttr(1511, 1);
    return 0;
}

// ---- control ----

int QueueManager::control(const std::vector<std::string>& words, std::string& reply) {
    std::unique_lock<std::mutex> lock(mu_);
    // A missing word reads as empty, so the branches can compare words without checking the count.
    auto word = [&](size_t i) { return i < words.size() ? words[i] : std::string(); };
    const std::string cmd = word(0);
    if (cmd == "status") {
        reply = state_ == State::kRunning ? "running" : "quiescing";
        return 0;
    }
    if (cmd == "end") {
        std::string mode = word(1);
        if (mode == "controlled" || mode == "wait") {
            // "end wait MS" answers after at most MS milliseconds.
            long bound = -1;
            if (mode == "wait" && words.size() > 2) {
                char* end = nullptr;
                bound = std::strtol(words[2].c_str(), &end, 10);
                if (words[2].empty() || *end != '\0' || bound < 0 || bound > 3600000) {
                    reply = "end wait takes a bound in milliseconds (0 to 3600000)";
                    return 1;
                }
            }
            // Only a running queue manager starts to quiesce; one that is already stopping must
            // not fall back to the milder state.
            if (state_ == State::kRunning) state_ = State::kQuiescing;
            endRequested_ = true;
            cv_.notify_all();
            if (mode == "controlled") {
                reply = "ending";
                return 0;
            }
            auto gone = [this] { return sessions_ == 0 || ended_; };
            if (bound < 0) {
                // The wait releases mu_, which lets the disconnect calls through that bring
                // sessions_ down to 0.
                cv_.wait(lock, gone);
            } else if (!cv_.wait_for(lock, std::chrono::milliseconds(bound), gone)) {
                // Running out of time doesn't cancel the end: the state stays quiescing, and the
                // queue manager still ends when the last session leaves.
                reply = "applications still connected: " + std::to_string(sessions_);
                return 1;
            }
            reply = "ended";
            return 0;
        }
        if (mode == "immediate" || mode == "preemptive") {
            state_ = State::kStopping;
            endRequested_ = true;
            cv_.notify_all();
            reply = "ended";
            return 0;
        }
        reply = "end mode must be controlled, wait, immediate or preemptive";
        return 1;
    }
    if (cmd == "cmdserver") {
        std::string sub = word(1);
        if (sub == "start" || sub == "stop") {
            if (sub == "start" && state_ != State::kRunning) {
                reply = "queue manager is ending";
                return 1;
            }
            setCommandServer(sub == "start", lock);
        } else if (sub != "status") {
            reply = "cmdserver takes start, stop or status";
            return 1;
        }
        reply = csRunning_ ? "running" : "stopped";
        return 0;
    }
    if (cmd == "runsc") {
        std::string text;
        // The words are joined with single blanks to form the command again, so "runsc DISPLAY
        // QMGR" passes "DISPLAY QMGR".
        for (size_t i = 1; i < words.size(); ++i) text += (i > 1 ? " " : "") + words[i];
        int32_t ret = 0;
        std::vector<std::string> lines = serveText(text, ret);
        reply.clear();
        for (const auto& l : lines) reply += l + "\n";
        if (!reply.empty()) reply.pop_back();
        // The request succeeds even if the command failed; its outcome is in the records.
        return 0;
    }
    if (cmd == "set") {
        std::string what = word(1), v = word(2);
        char* end = nullptr;
        long n = std::strtol(v.c_str(), &end, 10);
        // True only if the whole word is a number; the branches for numeric settings test it
        // before they use n.
        bool number = !v.empty() && end != nullptr && *end == '\0';
        if (what == "npmclass" && (v == "on" || v == "off")) {
            npmclass_ = v == "on";
        } else if (number && what == "cmdlevel") {
            settings_.commandLevel = static_cast<int32_t>(n);
        } else if (number && what == "platform") {
            settings_.platform = static_cast<int32_t>(n);
        } else if (number && what == "ccsid") {
            settings_.ccsid = static_cast<int32_t>(n);
        } else if (what == "qsg" && words.size() <= 3) {
            // An empty name passes and removes the group: "set qsg" alone leaves it empty, and
            // DISPLAY GROUP then answers that there is none. "QSG1" is accepted, "QSG12" is too
            // long.
            bool valid = v.size() <= 4;
            for (char c : v) valid = valid && ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'));
            if (!valid || !mainframe()) {
                reply = !valid ? "a queue-sharing group name is 1 to 4 of A-Z and 0-9"
                               : "only a platform-1 queue manager has a queue-sharing group";
                return 1;
            }
            settings_.queueSharingGroup = v;
        } else {
            reply = "set takes cmdlevel N, platform N, ccsid N, npmclass on|off or qsg [NAME]";
            return 1;
        }
        reply = "ok";
        return 0;
    }
    if (cmd == "inject") return injectControl(words, reply);
    if (cmd == "script") return scriptControl(words, reply);
    if (cmd == "replies") {
        std::string what = word(1), v = word(2);
        char* end = nullptr;
        long n = std::strtol(v.c_str(), &end, 10);
        if (what == "delay" && !v.empty() && *end == '\0' && n >= 0 && n <= 600000) {
            replyDelayMs_ = static_cast<int>(n);
        } else if (what == "drop" && (v == "on" || v == "off")) {
            dropReplies_ = v == "on";
        } else {
            reply = "replies takes delay MS or drop on|off";
            return 1;
        }
        reply = "ok";
        return 0;
    }
    if (cmd == "puts") {
        if (word(1) == "clear") {
            putLog_.clear();
            reply = "ok";
            return 0;
        }
        reply.clear();
        for (const auto& l : putLog_) reply += l + "\n";
        if (!reply.empty()) reply.pop_back();
        return 0;
    }
    if (cmd == "link") {
        std::string sub = word(1), qm = word(2);
        if (sub != "stop" && sub != "start") {
            reply = "link takes stop|start [QMNAME]";
            return 1;
        }
        // Without a name the request applies to all links. Starting one link by name doesn't lift
        // a general stop, because senderLoop tests both; a general start also clears the links
        // stopped by name.
        if (qm.empty())
            allLinksStopped_ = sub == "stop";
        else if (sub == "stop")
            stoppedLinks_.insert(qm);
        else
            stoppedLinks_.erase(qm);
        if (sub == "start" && qm.empty()) stoppedLinks_.clear();
        // Wakes senderLoop, which may be waiting with messages for a link that has just been
        // started.
        cv_.notify_all();
        reply = "ok";
        return 0;
    }
    reply = "unknown request '" + cmd + "'";
    return 1;
}

// Plans an outcome for a later API call, which takeInjection hands out. A new one replaces the one
// already planned for the same call.
int QueueManager::injectControl(const std::vector<std::string>& words, std::string& reply) {
    static const char* const kCalls[] = {"connect", "open",    "close",  "get",
                                         "put",     "inquire", "commit", "backout"};
    const char* usage =
        "inject takes CALL [CC/]REASON [N] or clear; CALL is connect, open, close, "
        "get, put, inquire, commit or backout";
    if (words.size() == 2 && words[1] == "clear") {
        injections_.clear();
        reply = "ok";
        return 0;
    }
    // Accepts a word that is a number from lo to hi and nothing else; out stays unchanged
    // otherwise.
    auto number = [](const std::string& t, long lo, long hi, int32_t& out) {
        char* end = nullptr;
        long n = std::strtol(t.c_str(), &end, 10);
        if (t.empty() || *end != '\0' || n < lo || n > hi) return false;
        out = static_cast<int32_t>(n);
        return true;
    };
    bool known = false;
    for (const char* c : kCalls)
        if (words.size() > 1 && words[1] == c) known = true;
    Injection inj;
    int32_t nth = 1;
    std::string codes = words.size() > 2 ? words[2] : "";
    auto slash = codes.find('/');
    // "2/2009" sets both codes, with 1 or 2 before the slash, while "2009" leaves cc at its
    // initial value. The tests run in order, and known comes first because it ensures that
    // words[1] exists.
    bool ok =
        known && words.size() <= 4 &&
        (slash == std::string::npos ? number(codes, 0, 999999, inj.rc)
                                    : number(codes.substr(0, slash), 1, 2, inj.cc) &&
                                          number(codes.substr(slash + 1), 1, 999999, inj.rc)) &&
        (words.size() < 4 || number(words[3], 1, 1000000, nth));
    if (!ok) {
        reply = usage;
        return 1;
    }
    // A plain reason of 0 cancels what was planned for this call. With a slash 0 is refused, so
    // the form "2/0" can't be used for that.
    if (inj.rc == 0) {
        injections_.erase(words[1]);
    } else {
        // N counts calls from 1, while pass counts the calls let through before it: N=1 gives 0
        // and affects the very next call.
        inj.pass = nth - 1;
        injections_[words[1]] = inj;
    }
    reply = "ok";
    return 0;
}

// ---- link sender ----

void QueueManager::senderLoop() {
    std::unique_lock<std::mutex> lock(mu_);
    bool retryWait = false;
    while (!senderStop_) {
        // Takes the first message whose link isn't stopped. Those for stopped links are passed
        // over and stay in place, so the order for each queue manager is kept.
        auto next = outgoing_.end();
        for (auto it = outgoing_.begin(); it != outgoing_.end(); ++it) {
            if (!allLinksStopped_ && stoppedLinks_.count(it->qm) == 0) {
                next = it;
                break;
            }
        }
        // After a failed send the loop pauses for up to 100 ms so that it doesn't retry without
        // rest. With nothing to send it sleeps until put, a link request or shutdown signals cv_.
        if (next == outgoing_.end() || retryWait) {
            if (retryWait)
                cv_.wait_for(lock, std::chrono::milliseconds(100));
            else
                cv_.wait(lock);
            retryWait = false;
            continue;
        }
        // The message is taken out before the lock is released, because outgoing_ can change
        // during the send and next would no longer be valid.
        Outgoing out = std::move(*next);
        outgoing_.erase(next);
        // Other calls go on while the socket blocks. Holding mu_ here could also lock up two queue
        // managers that send to each other, as each would wait for the other's deliver.
        lock.unlock();
        int fd = zvsim::connectUnix(zvsim::socketPath(out.qm));
        bool sent = false;
        int32_t rc = 0;
        if (fd >= 0) {
            zvsim::WireWriter w;
            w.putInt(zvsim::kOpDeliver).putString(out.queue).putBytes(&out.m.md, sizeof(ZVMD));
            w.putString(out.m.data);
            std::string in;
            if (zvsim::sendFrame(fd, w.data()) && zvsim::recvFrame(fd, in)) {
                zvsim::WireReader r(in);
                rc = r.getInt();
                // Counts as sent only when a complete answer was read. A refused connection or a
                // broken exchange leaves it false and the message is kept.
                sent = r.ok();
            }
            ::close(fd);
        }
        lock.lock();
        if (!sent) {
            // The other queue manager is not running: keep the message for later.
            outgoing_.push_front(std::move(out));
            retryWait = true;
        } else if (rc != 0) {
            // The other side answered with a reason, so a retry is not made: the message is
            // dropped and this line is its only trace.
            std::fprintf(stderr, "zvsimd: message for %s at %s not delivered, reason %d\n",
                         out.queue.c_str(), out.qm.c_str(), rc);
        }
    }
}

}  // namespace zvsimd
