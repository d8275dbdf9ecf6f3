/*
 * Keeps object definitions in a sorted map backed by a text journal with one record per line.
 * Loading replays the records in order, writes the surviving objects back as a compacted file and
 * opens that for appending; before that, nothing can be journaled. Later changes to permanent
 * objects are appended as a line first and applied to the map only after that succeeds. Escaping
 * keeps separators out of names and values, so the parser can split a line before decoding it.
 */
#include "ObjectStore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "ZvFiles.h"

namespace zvsimd {

namespace {

// Rows must stay in the order of Kind, since kindInfo uses the enum value as the index. A zero
// among the four command numbers marks a command the kind does not have.
const KindInfo kKinds[] = {
    {Kind::kQMgr, "QMGR", 2015, 2014, 2, 0, 1, 0, "WYDM409I"},
    {Kind::kQueue, "QUEUE", 2016, 2013, 13, 11, 8, 12, ""},
    {Kind::kChannel, "CHANNEL", 3501, 3502, 25, 23, 21, 24, ""},
    {Kind::kProcess, "PROCESS", 2012, 2011, 7, 5, 3, 6, "WYDM408I"},
    {Kind::kNamelist, "NAMELIST", 2010, 2009, 36, 34, 32, 35, "WYDM407I"},
    {Kind::kAuthInfo, "AUTHINFO", 2045, 2046, 83, 81, 79, 82, "WYDM437I"},
    {Kind::kListener, "LISTENER", 3554, 3555, 97, 95, 93, 96, "WYDMxxxI"},
    {Kind::kService, "SERVICE", 2077, 2078, 153, 151, 149, 152, "WYDMyyyI"},
    {Kind::kStgClass, "STGCLASS", 3583, 4078, 0, 0, 0, 0, "WYDM400I"},
    {Kind::kCFStruct, "CFSTRUCT", 2039, 2052, 0, 0, 0, 0, "WYDM430I"},
};

// Turns control characters, blanks, bytes from 0x7f up and the characters %, comma and colon into
// % and two hex digits: "A B" becomes A%20B. Going through unsigned char keeps high bytes from
// giving a negative index into hex.
std::string escape(const std::string& s) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : s) {
        if (c <= ' ' || c >= 0x7f || c == '%' || c == ',' || c == ':') {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// False for a '%' without two hex digits.
bool unescape(const std::string& s, std::string& out) {
    out.clear();
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '%') {
            out += s[i];
            continue;
        }
        // The bound lets a sequence at the very end pass: in "%41" i is 0 and 2 < 3, giving 4 * 16
        // + 1 = 65, while "%4" is refused before its missing digit is read.
        int hi = i + 2 < s.size() ? hexDigit(s[i + 1]) : -1;
        int lo = hi >= 0 ? hexDigit(s[i + 2]) : -1;
        if (lo < 0) return false;
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    return true;
}

// A whole decimal number within the 32-bit range.
bool number(const std::string& s, int32_t& out) {
    if (s.empty()) return false;
    char* end = nullptr;
    errno = 0;
    long long n = std::strtoll(s.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || n < INT32_MIN || n > INT32_MAX) return false;
    out = static_cast<int32_t>(n);
    return true;
}

std::vector<std::string> split(const std::string& s, char sep) {
    std::vector<std::string> out;
    std::string item;
    std::stringstream in(s);
    while (std::getline(in, item, sep)) out.push_back(item);
    return out;
}

std::string serialize(const Object& o) {
    std::string line = "P " + std::to_string(static_cast<int>(o.kind)) + " " + escape(o.name);
    for (const auto& [id, v] : o.attrs) {
        line += ' ';
        line += std::to_string(id);
        switch (v.type) {
            case Value::kInt:
                line += ":i:" + std::to_string(v.i);
                break;
            case Value::kString:
                line += ":s:" + escape(v.s);
                break;
            case Value::kIntList:
                line += ":I:";
                for (size_t i = 0; i < v.il.size(); ++i) {
                    if (i) line += ',';
                    line += std::to_string(v.il[i]);
                }
                break;
            case Value::kStringList:
                line += ":S:";
                for (size_t i = 0; i < v.sl.size(); ++i) {
                    if (i) line += ',';
                    line += escape(v.sl[i]);
                }
                break;
        }
    }
    return line;
}

// One journal line into o; empty text, or why the line is not valid.
std::string parse(const std::string& line, Object& o, bool& isDelete) {
    std::vector<std::string> words;
    for (const std::string& w : split(line, ' '))
        if (!w.empty()) words.push_back(w);
    if (words.size() < 3) return "too few fields";
    isDelete = words[0] == "D";
    if (!isDelete && words[0] != "P") return "unknown record " + words[0];
    int32_t k = 0;
    // The upper bound also protects kindInfo, which indexes its table with the kind unchecked.
    if (!number(words[1], k) || k < 0 || k > static_cast<int>(Kind::kCFStruct))
        return "object kind " + words[1] + " not valid";
    o.kind = static_cast<Kind>(k);
    // Length is checked after decoding, so an escaped byte counts once: at most 20 for a channel
    // and 48 for other kinds.
    if (!unescape(words[2], o.name) || o.name.empty() || o.name.find('\0') != std::string::npos ||
        o.name.size() > (o.kind == Kind::kChannel ? 20u : 48u))
        return "object name not valid";
    if (isDelete) return words.size() == 3 ? "" : "extra fields";
    for (size_t w = 3; w < words.size(); ++w) {
        const std::string& item = words[w];
        auto c1 = item.find(':');
        // In "20:i:5" c1 is 2, the type letter is at 3, the second colon at 4 and the value starts
        // at 5. A size of exactly c1 + 3 means an empty value, which a string may have but an
        // integer may not.
        if (c1 == std::string::npos || item.size() < c1 + 3 || item[c1 + 2] != ':')
            return "attribute " + item.substr(0, 32) + " not valid";
        int32_t id = 0;
        if (!number(item.substr(0, c1), id) || id <= 0)
            return "attribute id " + item.substr(0, c1) + " not valid";
        char t = item[c1 + 1];
        std::string rest = item.substr(c1 + 3);
        Value v;
        bool ok = true;
        if (t == 'i') {
            v.type = Value::kInt;
            ok = number(rest, v.i);
        } else if (t == 's') {
            v.type = Value::kString;
            ok = unescape(rest, v.s);
        } else if (t == 'I') {
            v.type = Value::kIntList;
            for (auto& x : split(rest, ',')) {
                int32_t n = 0;
                ok = ok && number(x, n);
                v.il.push_back(n);
            }
        } else if (t == 'S') {
            v.type = Value::kStringList;
            for (auto& x : split(rest, ',')) {
                std::string e;
                ok = ok && unescape(x, e);
                v.sl.push_back(std::move(e));
            }
        } else {
            ok = false;
        }
        if (!ok) return "value of attribute " + std::to_string(id) + " not valid";
        o.attrs[id] = std::move(v);
    }
    return "";
}

}  // namespace

const KindInfo& kindInfo(Kind k) {
    return kKinds[static_cast<int>(k)];
}

// The zero check keeps command 0 from matching kinds whose inquire field is 0, such as STGCLASS.
const KindInfo* kindByInquire(int command) {
    for (const auto& k : kKinds)
        if (k.inquire == command && command != 0) return &k;
    return nullptr;
}

// Command 21 matches the change field of CHANNEL and gives verb 2. Without a match verb is left
// untouched, so it counts only with a non-null result.
const KindInfo* kindByCommand(int command, int& verb) {
    for (const auto& k : kKinds) {
        if (command == 0) break;
        if (k.create == command) return verb = 1, &k;
        if (k.change == command) return verb = 2, &k;
        if (k.remove == command) return verb = 3, &k;
    }
    return nullptr;
}

ObjectStore::~ObjectStore() {
    if (journal_ >= 0) ::close(journal_);
}

bool ObjectStore::load(const std::string& path, bool& existed, std::string& error) {
    path_ = path;
    std::string data;
    existed = zvsim::readWholeFile(path, data);
    // A missing file is a normal first start; telling it from a real failure relies on
    // readWholeFile leaving errno set.
    if (!existed && errno != ENOENT) {
        error = "cannot read " + path + ": " + std::strerror(errno);
        return false;
    }
    size_t at = 0;
    for (int number = 1; at < data.size(); ++number) {
        size_t end = data.find('\n', at);
        std::string line = data.substr(at, end == std::string::npos ? end : end - at);
        at = end == std::string::npos ? data.size() : end + 1;
        Object o;
        bool isDelete = false;
        // A line without its end was cut short by a failed write: nothing of it is used.
        std::string why =
            end == std::string::npos ? "torn (no line end)" : parse(line, o, isDelete);
        if (!why.empty()) {
            std::fprintf(stderr, "zvsimd: %s line %d ignored, %s: %s\n", path.c_str(), number,
                         why.c_str(), escape(line.substr(0, 80)).c_str());
            continue;
        }
        Key key{static_cast<int>(o.kind), o.name};
        if (isDelete)
            objects_.erase(key);
        else
            objects_[key] = std::move(o);
    }
    // Rewrite the file compacted, then keep appending to it. When the compacted file cannot
    // be written the old one stays as it is.
    std::string compacted;
    // Only what survived the replay is written, so superseded, deleted and skipped records are
    // gone from the new file.
    for (const auto& [key, o] : objects_) compacted += serialize(o) + "\n";
    if (!zvsim::writeFileAtomic(path, compacted, error)) return false;
    journal_ = ::open(path.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
    struct stat st {};
    if (journal_ < 0 || ::fstat(journal_, &st) != 0) {
        error = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    // New lines start at this length, and append cuts the file back to it when a write fails.
    size_ = st.st_size;
    return true;
}

// Returns the stored object itself, or null. An edit through the pointer changes memory alone; put
// is what journals it. The pointer stays good until the object is removed or the store is
// destroyed.
Object* ObjectStore::find(Kind kind, const std::string& name) {
    auto it = objects_.find(Key{static_cast<int>(kind), name});
    return it == objects_.end() ? nullptr : &it->second;
}

bool ObjectStore::put(const Object& obj) {
    if (!obj.temporary && !append(serialize(obj))) return false;
    objects_[Key{static_cast<int>(obj.kind), obj.name}] = obj;
    return true;
}

bool ObjectStore::remove(Kind kind, const std::string& name) {
    auto it = objects_.find(Key{static_cast<int>(kind), name});
    if (it == objects_.end()) return true;
    if (!it->second.temporary &&
        !append("D " + std::to_string(static_cast<int>(kind)) + " " + escape(name)))
        return false;
    objects_.erase(it);
    return true;
}

// Keys sort by kind, then name, so matches lie side by side: "APP*" starts at the first name not
// below APP and stops at the first without that prefix. "*" leaves an empty prefix and returns the
// whole kind; a pattern without a star gives at most one object.
std::vector<const Object*> ObjectStore::match(Kind kind, const std::string& pattern) const {
    std::vector<const Object*> out;
    int k = static_cast<int>(kind);
    bool generic = !pattern.empty() && pattern.back() == '*';
    std::string prefix = generic ? pattern.substr(0, pattern.size() - 1) : pattern;
    for (auto it = objects_.lower_bound(Key{k, prefix}); it != objects_.end(); ++it) {
        if (it->first.first != k) break;
        const std::string& n = it->first.second;
        if (generic ? n.compare(0, prefix.size(), prefix) != 0 : n != pattern) break;
        out.push_back(&it->second);
    }
    return out;
}

bool ObjectStore::append(const std::string& line) {
    if (journal_ < 0) return false;
    if (zvsim::writeAll(journal_, line + "\n")) {
        // Counted only once the line and its newline are both written: "D 1 Q" adds 6.
        size_ += static_cast<off_t>(line.size() + 1);
        return true;
    }
    // The calls below may change errno, so the error of the write itself is kept for the message.
    int e = errno;
    // No part of the line stays behind to be read back.
    if (::ftruncate(journal_, size_) != 0) {
        std::fprintf(stderr, "zvsimd: cannot cut %s back after a failed write: %s\n", path_.c_str(),
                     std::strerror(errno));
    }
    std::fprintf(stderr, "zvsimd: cannot write %s: %s\n", path_.c_str(), std::strerror(e));
    return false;
}

}  // namespace zvsimd
