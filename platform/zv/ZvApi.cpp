// Client side of the queue-manager API: each connection handle owns one socket to the
// daemon of its queue manager; calls on one handle are serialized by its mutex.
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>

#include "ZvSimPaths.h"
#include "ZvWire.h"
#include "zvapi.h"

namespace {

// Shared by the handle table and the calls in progress, so the socket closes only when the last of
// them lets go; a disconnect on one thread cannot close the descriptor under a call on another.
// Once broken is set nothing clears it, and later exchanges on the connection fail without
// touching the socket.
struct Connection {
    std::mutex mutex;
    int fd = -1;
    bool broken = false;
    std::string qmgr;
    ~Connection() {
        if (fd >= 0) ::close(fd);
    }
};

// Guards table alone and is held just for a lookup, insert or erase. It is released before a
// connection's mutex is taken, so a slow exchange on one handle does not hold up the others.
std::mutex tableMutex;
std::map<ZVHCONN, std::shared_ptr<Connection>> table;
// Handles count up and freed ones are not handed back, so a stale handle finds no entry rather
// than somebody else's connection.
std::atomic<ZVHCONN> nextHandle{0x1001};
// Connections made by this thread, by queue-manager name (a second connect answers 2002).
thread_local std::map<std::string, ZVHCONN> threadConnections;

// Either output pointer may be null; that code is then simply not reported.
void setCodes(ZVLONG* cc, ZVLONG* rc, ZVLONG c, ZVLONG r) {
    if (cc != nullptr) *cc = c;
    if (rc != nullptr) *rc = r;
}

// Reads a fixed-width field that needs no NUL: it stops at the first NUL or at width, then drops
// trailing blanks. "QM1   " gives "QM1", and an all-blank field gives an empty string, which
// ZVCONN takes as a request for the default queue manager.
std::string fieldText(const char* p, size_t width) {
    size_t n = 0;
    while (n < width && p[n] != '\0') ++n;
    while (n > 0 && p[n - 1] == ' ') --n;
    return std::string(p, n);
}

// Hands out a shared reference, which keeps the connection alive for the caller even if ZVDISC
// removes the entry meanwhile.
std::shared_ptr<Connection> find(ZVHCONN h) {
    std::lock_guard<std::mutex> lock(tableMutex);
    auto it = table.find(h);
    return it == table.end() ? nullptr : it->second;
}

// The daemon never writes unasked: a readable or hung-up socket means it went away.
bool alive(Connection& c) {
    // Waits for a call in progress on this handle; its pending reply would make the socket
    // readable and look like a lost daemon.
    std::lock_guard<std::mutex> lock(c.mutex);
    if (c.broken) return false;
    // The zero timeout makes this a check without waiting. A result other than 0, a poll error
    // included, marks the connection broken.
    pollfd p{c.fd, POLLIN | POLLRDHUP, 0};
    if (::poll(&p, 1, 0) != 0) c.broken = true;
    return !c.broken;
}

// One request and its reply; false when the connection is broken.
bool exchange(Connection& c, const zvsim::WireWriter& w, std::string& reply) {
    // The caller holds c.mutex, so that a request and its reply are not mixed with another
    // thread's. ZVCONN needs no lock because its new connection is not in the table yet.
    if (c.broken) return false;
    if (!zvsim::sendFrame(c.fd, w.data()) || !zvsim::recvFrame(c.fd, reply)) {
        // After a failed send or receive the stream may stand in the middle of a frame, so a later
        // reply could not be matched to its request. The connection is given up for good.
        c.broken = true;
        return false;
    }
    return true;
}

}  // namespace

extern "C" {

void ZVCONN(const char* QMgrName, ZVHCONN* Hconn, ZVLONG* CompCode, ZVLONG* Reason) {
    std::string name = QMgrName == nullptr ? std::string() : fieldText(QMgrName, 48);
    if (name.empty()) name = zvsim::defaultQueueManager();
    if (name.empty()) {
        setCodes(CompCode, Reason, ZVCC_FAILED, ZVRC_Q_MGR_NAME_ERROR);
        return;
    }
    auto known = threadConnections.find(name);
    if (known != threadConnections.end()) {
        // A null result means the handle was disconnected on another thread, since ZVDISC clears
        // only the calling thread's map. The leftover entry is then dropped below and a new
        // connection made.
        auto c = find(known->second);
        if (c != nullptr && alive(*c)) {
            if (Hconn != nullptr) *Hconn = known->second;
            setCodes(CompCode, Reason, ZVCC_WARNING, ZVRC_ALREADY_CONNECTED);
            return;
        }
        // The queue manager ended under the old connection: connect anew. The old handle
        // stays valid until its disconnect and reports the broken connection.
        threadConnections.erase(known);
    }
    // The directory tells an unknown queue manager (name error) from a known one whose socket does
    // not answer (not available).
    if (::access(zvsim::qmgrDir(name).c_str(), F_OK) != 0) {
        setCodes(CompCode, Reason, ZVCC_FAILED, ZVRC_Q_MGR_NAME_ERROR);
        return;
    }
    auto c = std::make_shared<Connection>();
    c->qmgr = name;
    c->fd = zvsim::connectUnix(zvsim::socketPath(name));
    if (c->fd < 0) {
        setCodes(CompCode, Reason, ZVCC_FAILED, ZVRC_Q_MGR_NOT_AVAILABLE);
        return;
    }
    zvsim::WireWriter w;
    w.putInt(zvsim::kOpConnect).putString(name);
    std::string reply;
    if (!exchange(*c, w, reply)) {
        setCodes(CompCode, Reason, ZVCC_FAILED, ZVRC_Q_MGR_NOT_AVAILABLE);
        return;
    }
    zvsim::WireReader r(reply);
    ZVLONG cc = r.getInt(), rc = r.getInt();
    // The reader's state is tested after both reads, so a reply too short for two codes counts as
    // a failed connect instead of passing on meaningless values.
    if (!r.ok()) cc = ZVCC_FAILED, rc = ZVRC_Q_MGR_NOT_AVAILABLE;
    // Leaving here drops the only reference, which closes the socket; no handle was given out. A
    // warning goes on and does yield a handle.
    if (cc == ZVCC_FAILED) {
        setCodes(CompCode, Reason, cc, rc);
        return;
    }
    ZVHCONN h = nextHandle++;
    {
        std::lock_guard<std::mutex> lock(tableMutex);
        table[h] = c;
    }
    threadConnections[name] = h;
    if (Hconn != nullptr) *Hconn = h;
    setCodes(CompCode, Reason, cc, rc);
}

// The entry leaves the table before the daemon is told, so new calls on the handle fail at once,
// and of two concurrent disconnects only one reaches the daemon.
void ZVDISC(ZVHCONN* Hconn, ZVLONG* CompCode, ZVLONG* Reason) {
    std::shared_ptr<Connection> c;
    if (Hconn != nullptr) {
        std::lock_guard<std::mutex> lock(tableMutex);
        auto it = table.find(*Hconn);
        if (it != table.end()) {
            c = it->second;
            table.erase(it);
        }
    }
    if (c == nullptr) {
        setCodes(CompCode, Reason, ZVCC_FAILED, ZVRC_HCONN_ERROR);
        return;
    }
    // The map is keyed by name, so the handle has to be searched for. The erase invalidates the
    // iterator, hence the break.
    for (auto it = threadConnections.begin(); it != threadConnections.end(); ++it) {
        if (it->second == *Hconn) {
            threadConnections.erase(it);
            break;
        }
    }
    // Waits for a call that found the connection before it left the table. The lock is declared
    // after c, so the mutex is released before the last reference can destroy it.
    std::lock_guard<std::mutex> lock(c->mutex);
    zvsim::WireWriter w;
    w.putInt(zvsim::kOpDisconnect);
    std::string reply;
    // These codes stand when the exchange fails.
    ZVLONG cc = ZVCC_FAILED, rc = ZVRC_CONNECTION_BROKEN;
    if (exchange(*c, w, reply)) {
        zvsim::WireReader r(reply);
        cc = r.getInt();
        rc = r.getInt();
    }
    // The handle is released either way; a broken connection reports 2009.
    *Hconn = 0;
    setCodes(CompCode, Reason, cc, rc);
}

// The object descriptor travels as raw bytes in both directions. Codes from the daemon are passed
// on as they are, and even with a failing code the descriptor and Hobj are updated from the reply.
void ZVOPEN(ZVHCONN Hconn, void* ObjDesc, ZVLONG Options, ZVHOBJ* Hobj, ZVLONG* CompCode,
            ZVLONG* Reason) {
    auto c = find(Hconn);
    if (c == nullptr) return setCodes(CompCode, Reason, ZVCC_FAILED, ZVRC_HCONN_ERROR);
    if (ObjDesc == nullptr) return setCodes(CompCode, Reason, ZVCC_FAILED, ZVRC_OD_ERROR);
    std::lock_guard<std::mutex> lock(c->mutex);
    zvsim::WireWriter w;
    w.putInt(zvsim::kOpOpen).putBytes(ObjDesc, sizeof(ZVOD)).putInt(Options);
    std::string reply;
    if (!exchange(*c, w, reply))
        return setCodes(CompCode, Reason, ZVCC_FAILED, ZVRC_CONNECTION_BROKEN);
    zvsim::WireReader r(reply);
    // The reply is read into a local copy first, so a cut reply leaves the caller's descriptor
    // unchanged.
    ZVOD od;
    r.getBytes(&od, sizeof od);
    ZVHOBJ h = r.getInt();
    ZVLONG cc = r.getInt(), rc = r.getInt();
    if (!r.ok()) return setCodes(CompCode, Reason, ZVCC_FAILED, ZVRC_CONNECTION_BROKEN);
    std::memcpy(ObjDesc, &od, sizeof od);
    if (Hobj != nullptr) *Hobj = h;
    setCodes(CompCode, Reason, cc, rc);
}

// The daemon's reply decides the new value of the caller's object handle; on a broken connection
// the handle keeps its old value.
void ZVCLOSE(ZVHCONN Hconn, ZVHOBJ* Hobj, ZVLONG Options, ZVLONG* CompCode, ZVLONG* Reason) {
    auto c = find(Hconn);
    if (c == nullptr) return setCodes(CompCode, Reason, ZVCC_FAILED, ZVRC_HCONN_ERROR);
    if (Hobj == nullptr) return setCodes(CompCode, Reason, ZVCC_FAILED, ZVRC_HOBJ_ERROR);
    std::lock_guard<std::mutex> lock(c->mutex);
    zvsim::WireWriter w;
    w.putInt(zvsim::kOpClose).putInt(*Hobj).putInt(Options);
    std::string reply;
    if (!exchange(*c, w, reply))
        return setCodes(CompCode, Reason, ZVCC_FAILED, ZVRC_CONNECTION_BROKEN);
    zvsim::WireReader r(reply);
    ZVHOBJ h = r.getInt();
    ZVLONG cc = r.getInt(), rc = r.getInt();
    if (!r.ok()) return setCodes(CompCode, Reason, ZVCC_FAILED, ZVRC_CONNECTION_BROKEN);
    *Hobj = h;
    setCodes(CompCode, Reason, cc, rc);
}

void ZVGET(ZVHCONN Hconn, ZVHOBJ Hobj, void* MsgDesc, void* GetMsgOpts, ZVLONG BufferLength,
           void* Buffer, ZVLONG* DataLength, ZVLONG* CompCode, ZVLONG* Reason) {
    auto c = find(Hconn);
    if (c == nullptr) return setCodes(CompCode, Reason, ZVCC_FAILED, ZVRC_HCONN_ERROR);
    if (MsgDesc == nullptr) return setCodes(CompCode, Reason, ZVCC_FAILED, ZVRC_MD_ERROR);
    if (GetMsgOpts == nullptr) return setCodes(CompCode, Reason, ZVCC_FAILED, 2186);
    // A null buffer is accepted with length 0.
    if (BufferLength < 0 || (BufferLength > 0 && Buffer == nullptr))
        return setCodes(CompCode, Reason, ZVCC_FAILED, ZVRC_BUFFER_ERROR);
    std::lock_guard<std::mutex> lock(c->mutex);
    zvsim::WireWriter w;
    w.putInt(zvsim::kOpGet).putInt(Hobj).putBytes(MsgDesc, sizeof(ZVMD));
    w.putBytes(GetMsgOpts, sizeof(ZVGMO)).putInt(BufferLength);
    std::string reply;
    if (!exchange(*c, w, reply))
        return setCodes(CompCode, Reason, ZVCC_FAILED, ZVRC_CONNECTION_BROKEN);
    zvsim::WireReader r(reply);
    ZVMD md;
    ZVGMO gmo;
    r.getBytes(&md, sizeof md);
    r.getBytes(&gmo, sizeof gmo);
    // Declarators of one declaration are evaluated from left to right, so these reads follow the
    // order of the fields in the reply. Reordering them would swap the values.
    ZVLONG len = r.getInt(), cc = r.getInt(), rc = r.getInt();
    std::string data = r.getString();
    // Checked before anything is copied: with BufferLength 100, a reply carrying 101 bytes is
    // refused rather than written past the buffer.
    if (!r.ok() || data.size() > static_cast<size_t>(BufferLength))
        return setCodes(CompCode, Reason, ZVCC_FAILED, ZVRC_CONNECTION_BROKEN);
    std::memcpy(MsgDesc, &md, sizeof md);
    std::memcpy(GetMsgOpts, &gmo, sizeof gmo);
    if (!data.empty()) std::memcpy(Buffer, data.data(), data.size());
    // Taken from its own field, not from data.size(), because a truncated message reports its
    // whole length while fewer bytes are copied.
    if (DataLength != nullptr) *DataLength = len;
    setCodes(CompCode, Reason, cc, rc);
}

void ZVPUT(ZVHCONN Hconn, ZVHOBJ Hobj, void* MsgDesc, void* PutMsgOpts, ZVLONG BufferLength,
           void* Buffer, ZVLONG* CompCode, ZVLONG* Reason) {
    auto c = find(Hconn);
    if (c == nullptr) return setCodes(CompCode, Reason, ZVCC_FAILED, ZVRC_HCONN_ERROR);
    if (MsgDesc == nullptr) return setCodes(CompCode, Reason, ZVCC_FAILED, ZVRC_MD_ERROR);
    if (PutMsgOpts == nullptr) return setCodes(CompCode, Reason, ZVCC_FAILED, 2173);
    if (BufferLength < 0) return setCodes(CompCode, Reason, ZVCC_FAILED, ZVRC_DATA_LENGTH_ERROR);
    if (BufferLength > 0 && Buffer == nullptr)
        return setCodes(CompCode, Reason, ZVCC_FAILED, ZVRC_BUFFER_ERROR);
    // Refused here, before the message is copied into a frame.
    if (BufferLength > zvsim::kMaxMessageLength)
        return setCodes(CompCode, Reason, ZVCC_FAILED, ZVRC_MSG_TOO_BIG);
    std::lock_guard<std::mutex> lock(c->mutex);
    zvsim::WireWriter w;
    w.putInt(zvsim::kOpPut).putInt(Hobj).putBytes(MsgDesc, sizeof(ZVMD));
    w.putBytes(PutMsgOpts, sizeof(ZVPMO));
    // The explicit length lets NUL bytes inside the message through.
    w.putString(std::string(static_cast<const char*>(Buffer), static_cast<size_t>(BufferLength)));
    std::string reply;
    if (!exchange(*c, w, reply))
        return setCodes(CompCode, Reason, ZVCC_FAILED, ZVRC_CONNECTION_BROKEN);
    zvsim::WireReader r(reply);
    ZVMD md;
    ZVPMO pmo;
    r.getBytes(&md, sizeof md);
    r.getBytes(&pmo, sizeof pmo);
    ZVLONG cc = r.getInt(), rc = r.getInt();
    if (!r.ok()) return setCodes(CompCode, Reason, ZVCC_FAILED, ZVRC_CONNECTION_BROKEN);
    std::memcpy(MsgDesc, &md, sizeof md);
    std::memcpy(PutMsgOpts, &pmo, sizeof pmo);
    setCodes(CompCode, Reason, cc, rc);
}

// The limits on the three counts are tested before the handle's mutex is taken and bound the size
// of the request and of the expected reply.
void ZVINQ(ZVHCONN Hconn, ZVHOBJ Hobj, ZVLONG SelectorCount, ZVLONG* Selectors, ZVLONG IntAttrCount,
           ZVLONG* IntAttrs, ZVLONG CharAttrLength, char* CharAttrs, ZVLONG* CompCode,
           ZVLONG* Reason) {
    auto c = find(Hconn);
    if (c == nullptr) return setCodes(CompCode, Reason, ZVCC_FAILED, ZVRC_HCONN_ERROR);
    if (SelectorCount < 0 || SelectorCount > 256 || (SelectorCount > 0 && Selectors == nullptr))
        return setCodes(CompCode, Reason, ZVCC_FAILED, 2065);
    if (IntAttrCount < 0 || IntAttrCount > 256 || (IntAttrCount > 0 && IntAttrs == nullptr))
        return setCodes(CompCode, Reason, ZVCC_FAILED, ZVRC_INT_COUNT_ERROR);
    if (CharAttrLength < 0 || CharAttrLength > 65536 ||
        (CharAttrLength > 0 && CharAttrs == nullptr))
        return setCodes(CompCode, Reason, ZVCC_FAILED, 2006);
    std::lock_guard<std::mutex> lock(c->mutex);
    zvsim::WireWriter w;
    w.putInt(zvsim::kOpInquire).putInt(Hobj).putInt(SelectorCount);
    w.putBytes(Selectors, sizeof(ZVLONG) * static_cast<size_t>(SelectorCount));
    w.putInt(IntAttrCount).putInt(CharAttrLength);
    std::string reply;
    if (!exchange(*c, w, reply))
        return setCodes(CompCode, Reason, ZVCC_FAILED, ZVRC_CONNECTION_BROKEN);
    zvsim::WireReader r(reply);
    ZVLONG cc = r.getInt(), rc = r.getInt();
    std::string ints = r.getString(), chars = r.getString();
    // Both parts must have exactly the size asked for, even when the daemon reports a failure: for
    // IntAttrCount 3 that is three times sizeof(ZVLONG). The copies below rely on this to stay
    // inside the caller's arrays.
    if (!r.ok() || ints.size() != sizeof(ZVLONG) * static_cast<size_t>(IntAttrCount) ||
        chars.size() != static_cast<size_t>(CharAttrLength))
        return setCodes(CompCode, Reason, ZVCC_FAILED, ZVRC_CONNECTION_BROKEN);
    // A failed inquiry leaves both output arrays untouched; a warning still fills them.
    if (cc != ZVCC_FAILED) {
        if (!ints.empty()) std::memcpy(IntAttrs, ints.data(), ints.size());
        if (!chars.empty()) std::memcpy(CharAttrs, chars.data(), chars.size());
    }
    setCodes(CompCode, Reason, cc, rc);
}

// Serves the calls whose request is an operation code alone and whose reply is just the two result
// codes.
static void simpleCall(ZVHCONN Hconn, int32_t op, ZVLONG* CompCode, ZVLONG* Reason) {
    auto c = find(Hconn);
    if (c == nullptr) return setCodes(CompCode, Reason, ZVCC_FAILED, ZVRC_HCONN_ERROR);
    std::lock_guard<std::mutex> lock(c->mutex);
    zvsim::WireWriter w;
    w.putInt(op);
    std::string reply;
    if (!exchange(*c, w, reply))
        return setCodes(CompCode, Reason, ZVCC_FAILED, ZVRC_CONNECTION_BROKEN);
    zvsim::WireReader r(reply);
    ZVLONG cc = r.getInt(), rc = r.getInt();
    if (!r.ok()) return setCodes(CompCode, Reason, ZVCC_FAILED, ZVRC_CONNECTION_BROKEN);
    setCodes(CompCode, Reason, cc, rc);
}

void ZVCMIT(ZVHCONN Hconn, ZVLONG* CompCode, ZVLONG* Reason) {
    simpleCall(Hconn, zvsim::kOpCommit, CompCode, Reason);
}

void ZVBACK(ZVHCONN Hconn, ZVLONG* CompCode, ZVLONG* Reason) {
    simpleCall(Hconn, zvsim::kOpBackout, CompCode, Reason);
}

}  // extern "C"
