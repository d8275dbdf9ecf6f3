// The command server of the simulated queue manager: the reading loop, the PCF commands and
// the object operations that PCF and command text share.
#include <chrono>
#include <cstring>

#include "QueueManager.h"
#include "ZvWire.h"

namespace zvsimd {

namespace {

// Reasons for refusing a request. The object operations return 0 for success, and servePcf turns
// any other value into an error reply.
constexpr int32_t kRcBadHeader = 3001;
constexpr int32_t kRcBadStructure = 3007;
constexpr int32_t kRcUnknownCommand = 3008;
constexpr int32_t kRcMissingParameter = 3014;
constexpr int32_t kRcBadValue = 3024;
constexpr int32_t kRcTypeMismatch = 2043;
constexpr int32_t kRcChannelNotFound = 3065;
// The object journal could not be written: the change is not made.
constexpr int32_t kRcJournalFailed = ZVRC_UNEXPECTED_ERROR;

// EBCDIC code pages whose text the agent translates, and the table from ASCII to them.
bool isEbcdic(int32_t ccsid) {
    for (int32_t c : {37, 273, 277, 278, 280, 284, 285, 297, 500, 871})
        if (c == ccsid) return true;
    return false;
}

// Byte-for-byte tables in both directions. The constructor fills toA from runs of consecutive
// codes and then derives toE from it. One pair serves every code page that isEbcdic accepts, so
// differences between those pages are not represented.
struct Ebcdic {
    unsigned char toE[256];
    unsigned char toA[256];
    Ebcdic() {
        // Codes that no run below covers read as a blank.
        std::memset(toA, 0x20, sizeof toA);
        toA[0] = 0;
        // Writes the characters at consecutive codes from e: the run at 0x81 puts 'a' at 0x81 and
        // 'i' at 0x89.
        auto map = [&](int e, const char* ascii) {
            for (int i = 0; ascii[i] != '\0'; ++i)
                toA[e + i] = static_cast<unsigned char>(ascii[i]);
        };
        map(0x4B, ".<(+|&");
        map(0x5A, "!$*);");
        map(0x60, "-/");
        map(0x6B, ",%_>?");
        map(0x79, "':#@'=\"");
        map(0x81, "abcdefghi");
        map(0x91, "jklmnopqr");
        map(0xA1, "~");
        map(0xA2, "stuvwxyz");
        map(0xC0, "{ABCDEFGHI");
        map(0xD0, "}JKLMNOPQR");
        map(0xE0, "\\");
        map(0xE2, "STUVWXYZ");
        map(0xF0, "0123456789");
        std::memset(toE, 0x40, sizeof toE);
        toE[0] = 0;
        // Going downwards lets the lowest code win where two codes give the same character. Codes
        // that read as a blank are skipped, so the blank keeps 0x40 from the fill above.
        for (int e = 255; e > 0; --e)
            if (toA[e] != 0x20) toE[toA[e]] = static_cast<unsigned char>(e);
        // toA has the apostrophe at both 0x79 and 0x7D, and the loop ends with 0x79, so outgoing
        // text is set to 0x7D here.
        toE[0x27] = 0x7D;
    }
};

const Ebcdic& ebcdic() {
    // Built on the first call, and only once even if several threads arrive together.
    static const Ebcdic e;
    return e;
}

// Type 2 marks a reply and completion code 2 a failure. The sequence number and control are left
// to serveCommand, which knows how many replies there are.
PcfMessage errorReply(int32_t command, int32_t reason) {
    PcfMessage r;
    r.type = 2;
    r.command = command;
    r.compCode = 2;
    r.reason = reason;
    return r;
}

PcfMessage okReply(int32_t command) {
    PcfMessage r;
    r.type = 2;
    r.command = command;
    return r;
}

// The default branch can assume a string list because decodePcf lets only four structure types
// through. The ccsid of a string is not carried over.
Value toValue(const PcfParam& p) {
    Value v;
    switch (p.type) {
        case kCfin:
            v = Value::ofInt(p.i);
            break;
        case kCfst:
            v = Value::ofString(p.s);
            break;
        case kCfil:
            v.type = Value::kIntList;
            v.il = p.il;
            break;
        default:
            v.type = Value::kStringList;
            v.sl = p.sl;
            break;
    }
    return v;
}

// The reverse of toValue; ccsid stays at 0 in what it adds.
void addValue(PcfMessage& m, int32_t id, const Value& v) {
    PcfParam p;
    p.id = id;
    switch (v.type) {
        case Value::kInt:
            p.type = kCfin;
            p.i = v.i;
            break;
        case Value::kString:
            p.type = kCfst;
            p.s = v.s;
            break;
        case Value::kIntList:
            p.type = kCfil;
            p.il = v.il;
            break;
        case Value::kStringList:
            p.type = kCfsl;
            p.sl = v.sl;
            break;
    }
    m.params.push_back(std::move(p));
}

// Gives the id of the parameter in which an inquiry lists the attributes it wants. Kinds without
// one yield 0, and unless the request happens to carry a parameter with id 0, the inquiry then
// returns every attribute.
int32_t attrListParam(Kind k) {
    switch (k) {
        case Kind::kQMgr:
            return 1001;
        case Kind::kQueue:
            return 1002;
        case Kind::kChannel:
            return 1015;
        case Kind::kProcess:
            return 1003;
        case Kind::kNamelist:
            return 1004;
        case Kind::kAuthInfo:
            return 1019;
        case Kind::kListener:
            return 1222;
        case Kind::kService:
            return 1224;
        default:
            return 0;
    }
}

// A missing filter asks for everything, and so does an empty list or a parameter that is not an
// integer list, since its il is empty. The value 1009 anywhere in the list has the same effect.
bool wanted(const PcfParam* filter, int32_t id) {
    if (filter == nullptr || filter->il.empty()) return true;
    for (int32_t v : filter->il)
        if (v == 1009 || v == id) return true;
    return false;
}

}  // namespace

// ---- reading loop ----

void QueueManager::commandServerLoop() {
    // mu_ is held throughout except inside the waits on cv_, so the functions called from here run
    // with it locked and must not lock it again.
    std::unique_lock<std::mutex> lock(mu_);
    while (!csStop_) {
        std::deque<Message>* from = nullptr;
        // Both queues are looked at afresh on each pass, so a message on the second one waits
        // until the first is empty.
        for (const char* name : {"SYSTEM.ADMIN.COMMAND.QUEUE", "SYSTEM.COMMAND.INPUT"}) {
            auto q = queues_.find(name);
            if (q != queues_.end() && !q->second.empty()) {
                from = &q->second;
                break;
            }
        }
        if (from == nullptr) {
            // No predicate is needed: after any wake-up, spurious or not, the loop tests csStop_
            // and both queues again.
            cv_.wait(lock);
            continue;
        }
        Message request = std::move(from->front());
        from->pop_front();
        std::vector<Message> replies = serveCommand(request);
        // The command has already taken effect at this point; only its replies are held back.
        // Waiting on cv_ instead of sleeping releases mu_ meanwhile and lets csStop_ end the delay
        // early, in which case the replies still go out before the loop ends.
        if (replyDelayMs_ > 0) {
            auto until =
                std::chrono::steady_clock::now() + std::chrono::milliseconds(replyDelayMs_);
            cv_.wait_until(lock, until, [this] { return csStop_; });
        }
        std::string replyQ = field(request.md.ReplyToQ, 48);
        std::string replyQm = field(request.md.ReplyToQMgr, 48);
        // Skips only the sending: the command itself has been carried out.
        if (dropReplies_ || replyQ.empty()) continue;
        for (auto& r : replies) {
            if (putLocked(replyQm, replyQ, std::move(r)) != 0) break;  // reply queue gone
        }
    }
}

// Wraps reply data in a message whose CorrelId is the request's MsgId, which is how the asker
// matches the two. Text and PCF differ in format name, code page label and translation.
Message QueueManager::replyFor(const Message& request, const std::string& data, bool text) {
    Message m;
    std::memset(&m.md, 0, sizeof m.md);
    std::memcpy(m.md.StrucId, "MD  ", 4);
    m.md.Version = 1;
    m.md.MsgType = 2;
    m.md.Expiry = -1;
    // Encoding 546 announces little-endian integers, so it has to agree with what encodePcf
    // writes.
    m.md.Encoding = 546;
    bool eb = text && isEbcdic(settings_.ccsid);
    // With a ccsid of 500, a text reply is labelled 500 and translated below, while a PCF reply is
    // labelled 819 and its bytes stay as they are.
    m.md.CodedCharSetId = !text && isEbcdic(settings_.ccsid) ? 819 : settings_.ccsid;
    std::memcpy(m.md.Format, text ? "ZVSTR   " : "ZVADMIN ", 8);
    m.md.Priority = 0;
    m.md.Persistence = 0;
    newMsgId(m.md.MsgId);
    std::memcpy(m.md.CorrelId, request.md.MsgId, 24);
    setField(m.md.ReplyToQ, 48, "");
    setField(m.md.ReplyToQMgr, 48, settings_.name);
    std::memcpy(m.md.UserIdentifier, request.md.UserIdentifier, 12);
    m.md.MsgSeqNumber = 1;
    m.md.OriginalLength = -1;
    stampPut(m.md);
    m.data = data;
    if (eb)
        for (char& c : m.data) c = static_cast<char>(ebcdic().toE[static_cast<unsigned char>(c)]);
    return m;
}

// A request takes one of three routes: a waiting script, command text, or PCF. Each route ends in
// replyFor, so the replies are ready to be put on a queue.
std::vector<Message> QueueManager::serveCommand(const Message& request) {
    std::vector<Message> out;
    std::string format = field(request.md.Format, 8);
    // A script stands in for the command, so the request is neither decoded nor carried out when
    // one applies.
    if (scriptedReplies(request, format == "ZVSTR", out)) return out;
    if (format == "ZVSTR") {
        std::string text = request.data;
        // The request's own code page decides here; for the replies it is the queue manager's.
        if (isEbcdic(request.md.CodedCharSetId))
            for (char& c : text) c = static_cast<char>(ebcdic().toA[static_cast<unsigned char>(c)]);
        int32_t ret = 0;
        for (const auto& line : serveText(text, ret)) out.push_back(replyFor(request, line, true));
        return out;
    }
    // The low four bits describe the integers, and 1 means big-endian. For 546 they give 2, so
    // nothing is swapped.
    bool swap = (request.md.Encoding & 15) == 1;
    PcfMessage in;
    std::string error;
    std::vector<PcfMessage> replies;
    if (format != "ZVADMIN" || !decodePcf(request.data, swap, in, error)) {
        // The error reply names the command even when decoding failed, so it is read straight from
        // offset 12, its place in the header. With fewer than 16 bytes it stays 0.
        int32_t command = 0;
        if (request.data.size() >= 16) std::memcpy(&command, request.data.data() + 12, 4);
        if (swap) command = static_cast<int32_t>(__builtin_bswap32(static_cast<uint32_t>(command)));
        // The wording of decodePcf's errors matters here, because the word "header" selects the
        // reason: "header type not a command" gives 3001, while "parameter count not valid" gives
        // 3007.
        bool header = format != "ZVADMIN" || request.data.size() < 36 ||
                      error.find("header") != std::string::npos;
        replies.push_back(errorReply(command, header ? kRcBadHeader : kRcBadStructure));
    } else {
        replies = servePcf(in);
    }
    // Done once the number of replies is known: three replies get sequence numbers 1, 2, 3 and
    // control 0, 0, 1, where 1 marks the last.
    for (size_t i = 0; i < replies.size(); ++i) {
        replies[i].seq = static_cast<int32_t>(i + 1);
        replies[i].control = i + 1 == replies.size() ? 1 : 0;
        out.push_back(replyFor(request, encodePcf(replies[i]), false));
    }
    return out;
}

// ---- objects ----

Object QueueManager::qmgrObject() {
    Object o;
    // Works on a copy, so filling in settings below does not alter the store. With nothing stored,
    // the object is made from settings alone.
    if (Object* stored = store_.find(Kind::kQMgr, settings_.name)) o = *stored;
    o.kind = Kind::kQMgr;
    o.name = settings_.name;
    // These three are taken from settings on every call and override anything stored.
    o.attrs[2] = Value::ofInt(settings_.ccsid);
    o.attrs[31] = Value::ofInt(settings_.commandLevel);
    o.attrs[32] = Value::ofInt(settings_.platform);
    // From here on settings are only defaults: a stored value wins, even an empty one.
    if (o.attrs.count(2006) == 0 && !settings_.deadLetterQueue.empty())
        o.attrs[2006] = Value::ofString(settings_.deadLetterQueue);
    if (o.attrs.count(2025) == 0 && !settings_.transmissionQueue.empty())
        o.attrs[2025] = Value::ofString(settings_.transmissionQueue);
    if (o.attrs.count(13) == 0) o.attrs[13] = Value::ofInt(zvsim::kMaxMessageLength);
    return o;
}

std::vector<const Object*> QueueManager::matchObjects(Kind kind, const std::string& pattern,
                                                      int subtype) {
    std::vector<const Object*> all = store_.match(kind, pattern);
    // Queue subtype 1001 and channel subtype 5 stand for any type, as 0 does. servePcf passes them
    // when an inquiry names no type.
    bool any = subtype == 0 || (kind == Kind::kQueue && subtype == 1001) ||
               (kind == Kind::kChannel && subtype == 5);
    if (any) return all;
    std::vector<const Object*> out;
    for (const Object* o : all)
        if (subtypeOf(*o) == subtype) out.push_back(o);
    return out;
}

// Creates, replaces or alters one object and returns 0 or a reason. The checks come before the
// object is put in the store, so a refused request changes nothing. obj is taken by value because
// passwords are masked and attributes filled in on it.
int32_t QueueManager::defineObject(Object obj, bool replace, bool isAlter) {
    // Passwords (channel, LDAP) are never kept or shown: the simulator has no use for them.
    for (int id : {3518, 2048}) {
        auto it = obj.attrs.find(id);
        // An empty password stays empty, so one that was cleared does not look as if it were set.
        if (it != obj.attrs.end() && it->second.type == Value::kString && !it->second.s.empty())
            it->second.s = "********";
    }
    // Merges into the stored object or starts a new one, so replace and isAlter play no part for
    // the queue manager.
    if (obj.kind == Kind::kQMgr) {
        Object stored;
        if (Object* s = store_.find(Kind::kQMgr, settings_.name)) stored = *s;
        stored.kind = Kind::kQMgr;
        stored.name = settings_.name;
        // Ids 2, 31 and 32 are dropped because qmgrObject takes them from settings; 2015 is left
        // out as well.
        for (auto& [id, v] : obj.attrs)
            if (id != 2 && id != 31 && id != 32 && id != 2015) stored.attrs[id] = v;
        return store_.put(stored) ? 0 : kRcJournalFailed;
    }
    if ((obj.kind == Kind::kStgClass || obj.kind == Kind::kCFStruct) && !mainframe())
        return kRcUnknownCommand;
    size_t maxName = obj.kind == Kind::kChannel ? 20 : 48;
    if (obj.name.empty()) return kRcMissingParameter;
    if (obj.name.size() > maxName || obj.name.find('*') != std::string::npos) return kRcBadValue;
    Object* existing = store_.find(obj.kind, obj.name);
    // The attribute that holds the subtype. 0 means the kind has none, which switches off the type
    // checks below.
    int typeId = obj.kind == Kind::kQueue ? 20 : obj.kind == Kind::kChannel ? 1511 : 0;
    if (isAlter) {
        if (existing == nullptr) return ZVRC_UNKNOWN_OBJECT_NAME;
        if (typeId != 0 && obj.attrs.count(typeId) && obj.attrs[typeId].i != subtypeOf(*existing))
            return kRcTypeMismatch;
        // Attributes the request does not mention keep their values. Merging into a copy leaves
        // the existing object alone until the put.
        Object merged = *existing;
        for (auto& [id, v] : obj.attrs) merged.attrs[id] = v;
        return store_.put(merged) ? 0 : kRcJournalFailed;
    }
    if (typeId != 0) {
        auto t = obj.attrs.find(typeId);
        if (t == obj.attrs.end()) return kRcMissingParameter;
        // A type that is not an integer becomes -1, which fails both range tests.
        int v = t->second.type == Value::kInt ? t->second.i : -1;
        bool valid =
            typeId == 20 ? (v == 1 || v == 2 || v == 3 || v == 6) : (v >= 1 && v <= 9 && v != 5);
        if (!valid) return kRcBadValue;
    }
    if (existing != nullptr) {
        if (!replace) return ZVRC_OBJECT_ALREADY_EXISTS;
        // A replacement must keep the type. Unlike an alter, obj is then stored as it came,
        // without merging the old attributes.
        if (typeId != 0 && subtypeOf(*existing) != obj.attrs[typeId].i) return kRcTypeMismatch;
    }
    // Attribute 7 is forced to 1 for every queue type except 2, where a given value is kept and 3
    // is the default. A type 1 queue sent with 3 is therefore stored with 1.
    if (obj.kind == Kind::kQueue) {
        int qtype = obj.attrs[20].i;
        if (qtype != 2)
            obj.attrs[7] = Value::ofInt(1);
        else if (obj.attrs.count(7) == 0)
            obj.attrs[7] = Value::ofInt(3);
    }
    if (!store_.put(obj)) return kRcJournalFailed;
    // The bare subscript creates an empty message queue if there is none, and leaves waiting
    // messages in place when a definition is replaced.
    if (obj.kind == Kind::kQueue && obj.attrs[20].i == 1) queues_[obj.name];
    return 0;
}

int32_t QueueManager::deleteObject(Kind kind, const std::string& name, int subtype, bool purge) {
    Object* o = store_.find(kind, name);
    if (o == nullptr || kind == Kind::kQMgr) return ZVRC_UNKNOWN_OBJECT_NAME;
    // Subtype 0, or 1001 for a queue, accepts whatever type the object has.
    if (subtype != 0 && !(kind == Kind::kQueue && subtype == 1001) && subtypeOf(*o) != subtype)
        return kRcTypeMismatch;
    if (kind == Kind::kQueue) {
        auto it = inputOpens_.find(name);
        // An entry can remain with a count of zero, so the value is tested as well as its
        // presence.
        if ((it != inputOpens_.end() && it->second > 0) || o->temporary) return ZVRC_OBJECT_IN_USE;
        auto q = queues_.find(name);
        if (q != queues_.end() && !q->second.empty() && !purge) return 2055;
    }
    // The store comes first: if the journal cannot be written, the messages and channel status
    // must still be there.
    if (!store_.remove(kind, name)) return kRcJournalFailed;
    if (kind == Kind::kQueue) queues_.erase(name);
    if (kind == Kind::kChannel) channelStatus_.erase(name);
    return 0;
}

int32_t QueueManager::startStopChannel(const std::string& name, bool start) {
    if (store_.find(Kind::kChannel, name) == nullptr) return kRcChannelNotFound;
    // Only the status number is recorded, 3 for started and 6 for stopped. Command 42 passes over
    // channels that have no entry here.
    channelStatus_[name] = start ? 3 : 6;
    return 0;
}

// The name comes first, then the type and, for a queue, attribute 7. These are sent whatever the
// filter says.
PcfMessage QueueManager::objectToPcf(const Object& o, int32_t command, const PcfParam* filter) {
    PcfMessage r = okReply(command);
    const KindInfo& info = kindInfo(o.kind);
    r.addString(info.nameId, o.name);
    int skipType = 0;
    if (o.kind == Kind::kQueue) {
        r.addInt(20, subtypeOf(o));
        r.addInt(7, o.intAttr(7, 1));
        skipType = 20;
    } else if (o.kind == Kind::kChannel) {
        r.addInt(1511, subtypeOf(o));
        skipType = 1511;
    }
    for (const auto& [id, v] : o.attrs) {
        // Skips what was already added above, so no id appears twice in the reply.
        if (id == info.nameId || id == skipType || (o.kind == Kind::kQueue && id == 7)) continue;
        if (!wanted(filter, id)) continue;
        addValue(r, id, v);
    }
    return r;
}

// ---- PCF commands ----

std::vector<PcfMessage> QueueManager::servePcf(const PcfMessage& req) {
    std::vector<PcfMessage> out;
    const int32_t cmd = req.command;
    // Returns a copy of out, so a handler can add its single reply and return in one statement.
    auto one = [&](PcfMessage m) {
        out.push_back(std::move(m));
        return out;
    };
    auto result = [&](int32_t rc) { return one(rc == 0 ? okReply(cmd) : errorReply(cmd, rc)); };
    // A parameter of the wrong structure type counts as missing; intParam below likewise falls
    // back to its default.
    auto stringParam = [&](int32_t id, std::string& v) {
        const PcfParam* p = req.find(id);
        if (p == nullptr || p->type != kCfst) return false;
        v = p->s;
        return true;
    };
    auto intParam = [&](int32_t id, int32_t dflt) {
        const PcfParam* p = req.find(id);
        return p != nullptr && p->type == kCfin ? p->i : dflt;
    };

    if (cmd == 2) return one(objectToPcf(qmgrObject(), cmd, req.find(1001)));
    if (cmd == 1) {
        Object o;
        o.kind = Kind::kQMgr;
        for (const auto& p : req.params)
            if (p.id != 1005) o.attrs[p.id] = toValue(p);  // 1005: the force option
        return result(defineObject(o, false, true));
    }
    if (const KindInfo* k = kindByInquire(cmd)) {
        std::string name;
        if (!stringParam(k->nameId, name)) return result(kRcMissingParameter);
        int32_t subtype = k->kind == Kind::kQueue     ? intParam(20, 1001)
                          : k->kind == Kind::kChannel ? intParam(1511, 5)
                                                      : 0;
        auto objects = matchObjects(k->kind, name, subtype);
        // A pattern that matches nothing is answered with an error, not with an empty set of
        // replies.
        if (objects.empty()) return result(ZVRC_UNKNOWN_OBJECT_NAME);
        const PcfParam* filter = req.find(attrListParam(k->kind));
        out.reserve(objects.size());
        for (const Object* o : objects) out.push_back(objectToPcf(*o, cmd, filter));
        return out;
    }
    // Filled in by kindByCommand: 3 deletes, 2 alters, and other values define.
    int verb = 0;
    if (const KindInfo* k = kindByCommand(cmd, verb)) {
        std::string name;
        if (!stringParam(k->nameId, name)) return result(kRcMissingParameter);
        if (verb == 3) {
            // Only queues have their type compared on a delete; for other kinds 0 lets any type
            // through.
            int32_t subtype = k->kind == Kind::kQueue ? intParam(20, 0) : 0;
            return result(deleteObject(k->kind, name, subtype, intParam(1007, 0) != 0));
        }
        Object o;
        o.kind = k->kind;
        o.name = name;
        for (const auto& p : req.params) {
            // The name is already in o.name, and 1007 and 1526 are kept out of the stored
            // attributes.
            if (p.id == k->nameId || p.id == 1007 || p.id == 1526) continue;
            o.attrs[p.id] = toValue(p);
        }
        return result(defineObject(o, false, verb == 2));
    }
    if (cmd == 28 || cmd == 29) {
        std::string name;
        if (!stringParam(3501, name)) return result(kRcMissingParameter);
        return result(startStopChannel(name, cmd == 28));
    }
    if (cmd == 42) {
        std::string name;
        if (!stringParam(3501, name)) return result(kRcMissingParameter);
        for (const Object* o : matchObjects(Kind::kChannel, name, 0)) {
            auto st = channelStatus_.find(o->name);
            if (st == channelStatus_.end()) continue;
            PcfMessage r = okReply(cmd);
            r.addString(3501, o->name);
            r.addInt(1511, subtypeOf(*o));
            r.addInt(1527, st->second);
            r.addInt(1523, 1011);
            if (!o->strAttr(3506).empty()) r.addString(3506, o->strAttr(3506));
            if (!o->strAttr(3505).empty()) r.addString(3505, o->strAttr(3505));
            r.addInt(1534, 0);
            out.push_back(std::move(r));
        }
        // The same reason covers a channel that does not exist and one that has no status yet.
        if (out.empty()) return result(kRcChannelNotFound);
        return out;
    }
    return result(kRcUnknownCommand);
}

}  // namespace zvsimd
