#include "ObjectStore.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace zvsimd {

namespace {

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

std::string unescape(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size()) {
            out += static_cast<char>(std::strtol(s.substr(i + 1, 2).c_str(), nullptr, 16));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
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

bool parse(const std::string& line, Object& o, bool& isDelete) {
    std::stringstream in(line);
    std::string tag, kind, name;
    if (!(in >> tag >> kind >> name)) return false;
    int k = std::atoi(kind.c_str());
    if (k < 0 || k > static_cast<int>(Kind::kCFStruct)) return false;
    o.kind = static_cast<Kind>(k);
    o.name = unescape(name);
    isDelete = tag == "D";
    if (isDelete) return true;
    if (tag != "P") return false;
    std::string item;
    while (in >> item) {
        auto c1 = item.find(':');
        if (c1 == std::string::npos || item.size() < c1 + 3 || item[c1 + 2] != ':') return false;
        int id = std::atoi(item.substr(0, c1).c_str());
        char t = item[c1 + 1];
        std::string rest = item.substr(c1 + 3);
        Value v;
        if (t == 'i') {
            v = Value::ofInt(static_cast<int32_t>(std::atol(rest.c_str())));
        } else if (t == 's') {
            v = Value::ofString(unescape(rest));
        } else if (t == 'I') {
            v.type = Value::kIntList;
            for (auto& x : split(rest, ','))
                v.il.push_back(static_cast<int32_t>(std::atol(x.c_str())));
        } else if (t == 'S') {
            v.type = Value::kStringList;
            for (auto& x : split(rest, ',')) v.sl.push_back(unescape(x));
        } else {
            return false;
        }
        o.attrs[id] = std::move(v);
    }
    return true;
}

}  // namespace

const KindInfo& kindInfo(Kind k) {
    return kKinds[static_cast<int>(k)];
}

const KindInfo* kindByInquire(int command) {
    for (const auto& k : kKinds)
        if (k.inquire == command && command != 0) return &k;
    return nullptr;
}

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
    if (journal_ != nullptr) std::fclose(journal_);
}

bool ObjectStore::load(const std::string& path, bool& existed) {
    std::ifstream in(path);
    existed = in.good();
    std::string line;
    while (std::getline(in, line)) {
        Object o;
        bool isDelete = false;
        if (!parse(line, o, isDelete)) continue;  // a torn last line after a crash
        Key key{static_cast<int>(o.kind), o.name};
        if (isDelete)
            objects_.erase(key);
        else
            objects_[key] = std::move(o);
    }
    in.close();
    // Rewrite the file compacted, then keep appending to it.
    std::string tmp = path + ".tmp";
    FILE* out = std::fopen(tmp.c_str(), "w");
    if (out == nullptr) return false;
    for (const auto& [key, o] : objects_) {
        std::string l = serialize(o) + "\n";
        std::fwrite(l.data(), 1, l.size(), out);
    }
    if (std::fclose(out) != 0 || std::rename(tmp.c_str(), path.c_str()) != 0) return false;
    journal_ = std::fopen(path.c_str(), "a");
    return journal_ != nullptr;
}

Object* ObjectStore::find(Kind kind, const std::string& name) {
    auto it = objects_.find(Key{static_cast<int>(kind), name});
    return it == objects_.end() ? nullptr : &it->second;
}

void ObjectStore::put(const Object& obj) {
    objects_[Key{static_cast<int>(obj.kind), obj.name}] = obj;
    if (!obj.temporary) append(serialize(obj));
}

void ObjectStore::remove(Kind kind, const std::string& name) {
    auto it = objects_.find(Key{static_cast<int>(kind), name});
    if (it == objects_.end()) return;
    bool temporary = it->second.temporary;
    objects_.erase(it);
    if (!temporary) append("D " + std::to_string(static_cast<int>(kind)) + " " + escape(name));
}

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

void ObjectStore::append(const std::string& line) {
    if (journal_ == nullptr) return;
    std::string l = line + "\n";
    std::fwrite(l.data(), 1, l.size(), journal_);
    std::fflush(journal_);
}

}  // namespace zvsimd
