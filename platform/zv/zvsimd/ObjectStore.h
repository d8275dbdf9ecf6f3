// Object definitions of one simulated queue manager and their file.
//
// The store keeps every definition in memory, ordered by kind and name, and records each
// change in an append-only journal in the data directory, which load() replays and
// compacts. A change is made only once its journal line is written; a line that is torn or
// not valid is reported on standard error (the daemon's log) and skipped as a whole. Not
// thread-safe: the queue manager calls it under its own lock.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace zvsimd {

struct Value {
    enum Type { kInt, kString, kIntList, kStringList };
    Type type = kInt;
    int32_t i = 0;
    std::string s;
    std::vector<int32_t> il;
    std::vector<std::string> sl;

    static Value ofInt(int32_t v) {
        Value x;
        x.i = v;
        return x;
    }
    static Value ofString(std::string v) {
        Value x;
        x.type = kString;
        x.s = std::move(v);
        return x;
    }
};

enum class Kind {
    kQMgr,
    kQueue,
    kChannel,
    kProcess,
    kNamelist,
    kAuthInfo,
    kListener,
    kService,
    kStgClass,
    kCFStruct
};

struct KindInfo {
    Kind kind;
    const char* word;                     // object keyword of the command language
    int nameId;                           // parameter identifier of the name
    int descrId;                          // parameter identifier of the description
    int inquire, create, change, remove;  // PCF commands (0 when none)
    const char* displayId;                // record id of DISPLAY (queues and channels: by type)
};

const KindInfo& kindInfo(Kind k);
const KindInfo* kindByInquire(int command);
const KindInfo* kindByCommand(int command, int& verb);  // verb: 1 create, 2 change, 3 delete

struct Object {
    Kind kind = Kind::kQueue;
    std::string name;
    std::map<int, Value> attrs;
    bool temporary = false;  // temporary dynamic queue: never written to the file

    int intAttr(int id, int dflt = 0) const {
        auto it = attrs.find(id);
        return it != attrs.end() && it->second.type == Value::kInt ? it->second.i : dflt;
    }
    std::string strAttr(int id) const {
        auto it = attrs.find(id);
        return it != attrs.end() && it->second.type == Value::kString ? it->second.s : "";
    }
};

class ObjectStore {
  public:
    ObjectStore() = default;
    ~ObjectStore();
    ObjectStore(const ObjectStore&) = delete;
    ObjectStore& operator=(const ObjectStore&) = delete;

    // Reads the file (if any) and opens it for appending; false with the reason when it
    // cannot be read or written. existed tells whether a file was there (a first start
    // creates the default objects).
    bool load(const std::string& path, bool& existed, std::string& error);

    Object* find(Kind kind, const std::string& name);
    // Insert or replace, and record it; false, with nothing changed, when the journal line
    // cannot be written.
    bool put(const Object& obj);
    // Removes and records it (true when there is no such object); false as put.
    bool remove(Kind kind, const std::string& name);
    // Objects of a kind whose name matches a pattern ("*" at the end matches any rest).
    std::vector<const Object*> match(Kind kind, const std::string& pattern) const;
    size_t size() const { return objects_.size(); }

  private:
    using Key = std::pair<int, std::string>;
    bool append(const std::string& line);
    std::map<Key, Object> objects_;
    std::string path_;
    int journal_ = -1;
    off_t size_ = 0;  // of the journal, up to its last whole line
};

}  // namespace zvsimd
