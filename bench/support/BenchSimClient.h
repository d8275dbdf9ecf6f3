// A client of a simulated queue manager for benchmark programs: BenchSimConnection connects
// through the API library to a running queue manager of the current installation, defines
// local queues through its command queue and inquires them, reading every reply on a dynamic
// reply queue; BenchSimClient also owns the zvsimd daemon, in a temporary installation of its
// own. Made, used and destroyed by the benchmark's main thread.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "BenchQueueManager.h"
#include "zvapi.h"

namespace tpxbench {

inline void setText(char* f, size_t w, const std::string& s) {
    std::memset(f, ' ', w);
    std::memcpy(f, s.data(), std::min(w, s.size()));
}

inline ZVMD md0() {
    ZVMD md;
    std::memset(&md, 0, sizeof md);
    std::memcpy(md.StrucId, "MD  ", 4);
    md.Version = 1;
    md.Encoding = 546;
    std::memcpy(md.Format, "ZVADMIN ", 8);
    return md;
}

// A PCF command naming one object (and a queue type when qtype is not 0).
inline std::string pcf(int32_t command, const std::string& name, int32_t qtype) {
    std::string out;
    auto put = [&](int32_t v) { out.append(reinterpret_cast<const char*>(&v), 4); };
    int32_t count = qtype ? 2 : 1;
    for (int32_t v : {1, 36, 1, command, 1, 1, 0, 0, count}) put(v);
    std::string s = name;
    s.resize((s.size() + 3) / 4 * 4, ' ');
    put(4), put(static_cast<int32_t>(20 + s.size())), put(2016), put(0);
    put(static_cast<int32_t>(s.size()));
    out += s;
    if (qtype) put(3), put(16), put(20), put(qtype);
    return out;
}

struct BenchSimConnection {
    ZVHCONN h = 0;
    ZVHOBJ replyQ = 0, cmdQ = 0;
    std::string replyName;
    int defined = 0;         // queues made so far by defineQueues
    bool connected = false;  // connected, with both queues open

    explicit BenchSimConnection(const std::string& qmgr) {
        char name[48];
        setText(name, 48, qmgr);
        int32_t cc, rc;
        ZVCONN(name, &h, &cc, &rc);
        connected = cc != ZVCC_FAILED;
        ZVOD od;
        std::memset(&od, 0, sizeof od);
        std::memcpy(od.StrucId, "OD  ", 4);
        od.Version = 1;
        od.ObjectType = ZVOT_Q;
        setText(od.ObjectName, 48, "SYSTEM.DEFAULT.MODEL.QUEUE");
        setText(od.DynamicQName, 48, "BENCH.*");
        ZVOPEN(h, &od, 4 | 16, &replyQ, &cc, &rc);
        connected = connected && cc != ZVCC_FAILED;
        replyName = std::string(od.ObjectName, 48);
        replyName.erase(replyName.find_last_not_of(' ') + 1);
        setText(od.ObjectName, 48, "SYSTEM.ADMIN.COMMAND.QUEUE");
        ZVOPEN(h, &od, 16, &cmdQ, &cc, &rc);
        connected = connected && cc != ZVCC_FAILED;
    }
    void put(ZVHOBJ o, const std::string& data, bool withReply) {
        ZVMD md = md0();
        if (withReply) setText(md.ReplyToQ, 48, replyName);
        ZVPMO pmo;
        std::memset(&pmo, 0, sizeof pmo);
        std::memcpy(pmo.StrucId, "PMO ", 4);
        pmo.Version = 1;
        pmo.Options = 4;
        int32_t cc, rc;
        std::string buf = data;
        ZVPUT(h, o, &md, &pmo, static_cast<ZVLONG>(buf.size()), buf.data(), &cc, &rc);
    }

    // One reply (waiting for it); returns its Control field, -1 when none came.
    int32_t getReply(std::string& buf) {
        ZVMD md = md0();
        ZVGMO gmo;
        std::memset(&gmo, 0, sizeof gmo);
        std::memcpy(gmo.StrucId, "GMO ", 4);
        gmo.Version = 1;
        gmo.Options = 0x6004 | ZVGMO_WAIT;
        gmo.WaitInterval = 60000;
        int32_t len = 0, cc, rc;
        ZVGET(h, replyQ, &md, &gmo, static_cast<ZVLONG>(buf.size()), buf.data(), &len, &cc, &rc);
        if (cc == ZVCC_FAILED || len < 36) return -1;
        int32_t control;
        std::memcpy(&control, buf.data() + 20, 4);
        return control;
    }

    // Local queues BENCH.Q000000 on until `want` exist, and waits (up to five minutes) until
    // the server made them; false when it did not answer.
    bool defineQueues(int want) {
        for (; defined < want; ++defined) {
            char name[32];
            std::snprintf(name, sizeof name, "BENCH.Q%06d", defined);
            put(cmdQ, pcf(11, name, 1), false);
        }
        std::string buf(65536, '\0');
        put(cmdQ, pcf(13, "NONE.AT.ALL", 0), true);  // the server works in order: wait for it
        for (int minutes = 0; minutes < 5; ++minutes)
            if (getReply(buf) >= 0) return true;
        return false;
    }

    // One inquiry of every queue of the name; the replies read, -1 when one did not come.
    int64_t inquireAll(const std::string& name) {
        std::string buf(65536, '\0');
        put(cmdQ, pcf(13, name, 0), true);
        for (int64_t replies = 1;; ++replies) {
            int32_t control = getReply(buf);
            if (control < 0) return -1;
            if (control == 1) return replies;
        }
    }
};

// The daemon of a BenchSimClient, started before the client connects.
struct BenchSimDaemon {
    BenchQueueManager qm;
    BenchSimDaemon(const char* daemonPath, const std::string& qmgr) : qm(daemonPath, qmgr) {}
};

struct BenchSimClient : BenchSimDaemon, BenchSimConnection {
    BenchSimClient(const char* daemonPath, const std::string& qmgr)
        : BenchSimDaemon(daemonPath, qmgr), BenchSimConnection(qmgr) {}
};

}  // namespace tpxbench
