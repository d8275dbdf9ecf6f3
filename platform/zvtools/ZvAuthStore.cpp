/*
 * Keeps authority lists as text files, one per object, and translates between object names, paths,
 * bit masks and file text. The tables give each kind of object its folder and the mask of
 * authorities that apply to it, and these drive the store's paths and default entries. Reading
 * goes from the object name through authPath to parseAuthFile; writing takes the same path with
 * formatAuthFile. The store remembers only the queue manager's directory, so its calls go to the
 * disk each time.
 */
#include "ZvAuthStore.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "ZvInstall.h"

namespace zvtools {

namespace {

constexpr uint32_t kCddc = 0x10000 | 0x20000 | 0x40000 | 0x80000;  // crt dlt dsp chg
constexpr const char* kMangled = "@MANGLED";

std::string_view trimRight(std::string_view s) {
    size_t i = s.find_last_not_of(" \t\r");
    return i == std::string_view::npos ? std::string_view() : s.substr(0, i + 1);
}

// Makes the parent folders first, because the first file of a kind, or the first under @MANGLED,
// may come before its folder exists.
bool writeFileAtomicIn(const std::string& path, const std::string& data, std::string& err) {
    size_t slash = path.find_last_of('/');
    if (slash != std::string::npos && !makeDirs(path.substr(0, slash))) {
        err = "cannot create " + path.substr(0, slash) + ": " + std::strerror(errno);
        return false;
    }
    return writeFileAtomic(path, data, err);
}

void listFiles(const std::string& dir, const std::string& prefix, std::vector<std::string>& out) {
    DIR* d = ::opendir(dir.c_str());
    // A folder that cannot be opened counts as empty.
    if (d == nullptr) return;
    while (struct dirent* e = ::readdir(d)) {
        std::string n = e->d_name;
        // validObjectName admits no '#', so skipping these files hides no object with a valid
        // name.
        if (n == "." || n == ".." || n.find('#') != std::string::npos) continue;
        // Only the top level, marked by the empty prefix, descends into @MANGLED. Files found
        // there keep the folder in their name, such as @MANGLED/A&B, so that objectName can tell
        // them from plain names.
        if (n == kMangled && prefix.empty()) {
            listFiles(dir + "/" + n, n + "/", out);
            continue;
        }
        struct stat st {};
        if (::stat((dir + "/" + n).c_str(), &st) == 0 && S_ISREG(st.st_mode))
            out.push_back(prefix + n);
    }
    ::closedir(d);
}

}  // namespace

const std::vector<ZvAuthKeyword>& authKeywords() {
    static const std::vector<ZvAuthKeyword> k = {
        {"connect", 0x1},   {"browse", 0x2},     {"get", 0x4},      {"put", 0x8},
        {"inq", 0x10},      {"set", 0x20},       {"passid", 0x40},  {"passall", 0x80},
        {"setid", 0x100},   {"setall", 0x200},   {"altusr", 0x400}, {"crt", 0x10000},
        {"dlt", 0x20000},   {"dsp", 0x40000},    {"chg", 0x80000},  {"clr", 0x100000},
        {"ctrl", 0x200000}, {"ctrlx", 0x400000},
    };
    return k;
}

const ZvAuthKeyword* findAuthKeyword(std::string_view keyword) {
    for (const ZvAuthKeyword& k : authKeywords())
        if (keyword == k.keyword) return &k;
    return nullptr;
}

const std::vector<ZvAuthType>& authTypes() {
    // Each mask joins the keyword bits that apply to the kind: a queue has 0x3FE (browse to
    // setall), the four bits of kCddc and clr, together 0x1F03FE. The null displayKw is what
    // isQmgrType tests, so no other row may have one.
    static const std::vector<ZvAuthType> t = {
        {"qmgr", "qmanager", "QMGR", nullptr, 0x1 | 0x10 | 0x20 | 0x100 | 0x200 | 0x400 | kCddc},
        {"queue", "queues", "QUEUE", "QUEUE", 0x3FE | kCddc | 0x100000},
        {"channel", "channels", "CHANNEL", "CHANNEL", kCddc | 0x200000 | 0x400000},
        {"clntconn", "clntconn", "CLNTCONN", "CHANNEL", kCddc},
        {"process", "procdef", "PROCESS", "PROCESS", 0x10 | 0x20 | kCddc},
        {"namelist", "namelist", "NAMELIST", "NAMELIST", 0x10 | kCddc},
        {"authinfo", "authinfo", "AUTHINFO", "AUTHINFO", 0x10 | kCddc},
        {"listener", "listener", "LISTENER", "LISTENER", kCddc | 0x200000},
        {"service", "services", "SERVICE", "SERVICE", kCddc | 0x200000},
        {"cfstruct", "cfstruct", "CFSTRUCT", "CFSTRUCT", 0},
    };
    return t;
}

const ZvAuthType* findAuthType(std::string_view word) {
    for (const ZvAuthType& t : authTypes())
        if (word == t.word) return &t;
    return nullptr;
}

bool isQmgrType(const ZvAuthType& t) {
    return t.displayKw == nullptr;
}

ZvAuthStore::ZvAuthStore(std::string qmgrDir) : qmgrDir_(std::move(qmgrDir)) {}

// A.B stays as it is, while A.B/C becomes @MANGLED/A!B&C. The mapping can be undone by objectName
// because a valid object name contains neither '&' nor '!'.
std::string ZvAuthStore::fileName(const std::string& object) {
    bool dots = object.find_first_not_of('.') == std::string::npos;
    if (!dots && object.find('/') == std::string::npos) return object;
    std::string f = object;
    for (char& c : f) {
        if (c == '/') c = '&';
        if (c == '.') c = '!';
    }
    return std::string(kMangled) + "/" + f;
}

std::string ZvAuthStore::objectName(const std::string& fileName) {
    std::string prefix = std::string(kMangled) + "/";
    if (fileName.rfind(prefix, 0) != 0) return fileName;
    std::string o = fileName.substr(prefix.size());
    for (char& c : o) {
        if (c == '&') c = '/';
        if (c == '!') c = '.';
    }
    return o;
}

std::string ZvAuthStore::dataPath(const ZvAuthType& t, const std::string& object) const {
    if (isQmgrType(t)) return qmgrDir_ + "/qmanager/QMANAGER";
    return qmgrDir_ + "/" + t.dir + "/" + fileName(object);
}

std::string ZvAuthStore::authPath(const ZvAuthType& t, const std::string& object) const {
    if (isQmgrType(t)) return qmgrDir_ + "/auth/qmanager/self";
    return qmgrDir_ + "/auth/" + t.dir + "/" + fileName(object);
}

bool ZvAuthStore::hasFile(const ZvAuthType& t, const std::string& object) const {
    struct stat st {};
    return ::stat(authPath(t, object).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool ZvAuthStore::read(const ZvAuthType& t, const std::string& object,
                       std::vector<ZvAuthEntry>& out, std::string& err) const {
    std::string data;
    std::string path = authPath(t, object);
    if (!readWholeFile(path, data)) {
        // errno must be looked at before another call changes it. Only a file that does not exist
        // may yield the default entry; other failures are reported.
        if (errno != ENOENT) {
            err = "cannot read " + path + ": " + std::strerror(errno);
            return false;
        }
        out.clear();
        // A kind with no applicable authorities, such as cfstruct, gets no entry at all.
        if (t.applicable != 0) out.push_back({kAdminGroup, true, t.applicable});
        return true;
    }
    out = parseAuthFile(data);
    return true;
}

bool ZvAuthStore::write(const ZvAuthType& t, const std::string& object,
                        const std::vector<ZvAuthEntry>& entries, std::string& err) const {
    return writeFileAtomicIn(authPath(t, object), formatAuthFile(entries), err);
}

bool ZvAuthStore::ensure(const ZvAuthType& t, const std::string& object, std::string& err) const {
    if (hasFile(t, object)) return true;
    std::vector<ZvAuthEntry> entries;
    return read(t, object, entries, err) && write(t, object, entries, err);
}

bool ZvAuthStore::createQmgrFiles(std::string& err) const {
    const ZvAuthType& qm = *findAuthType("qmgr");
    std::string text = formatAuthFile({{kAdminGroup, true, qm.applicable}});
    // Stops at the first file that fails and leaves those already written; crtzvm then removes the
    // whole directory.
    return writeFileAtomicIn(qmgrDir_ + "/auth/qmanager/self", text, err) &&
           writeFileAtomicIn(qmgrDir_ + "/auth/qmanager/@class", text, err) &&
           writeFileAtomicIn(qmgrDir_ + "/auth/@aclass", text, err);
}

std::vector<std::string> ZvAuthStore::objects(const ZvAuthType& t) const {
    std::vector<std::string> files;
    if (isQmgrType(t)) return files;
    listFiles(qmgrDir_ + "/auth/" + t.dir, "", files);
    std::vector<std::string> names;
    for (const std::string& f : files) names.push_back(objectName(f));
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<ZvAuthEntry> parseAuthFile(std::string_view text) {
    std::vector<ZvAuthEntry> out;
    ZvAuthEntry cur;
    bool open = false;
    // Closes the current block. It runs at each new header and once more after the loop, because
    // the last block has no header behind it. A block without an Authority line still has mask 0
    // and is dropped.
    auto flush = [&] {
        if (open && cur.mask != 0) out.push_back(cur);
        open = false;
    };
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        std::string_view line =
            text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
        pos = end == std::string_view::npos ? text.size() : end + 1;
        std::string_view t = trimRight(line);
        if (t.empty()) continue;
        // Only an unindented line ending in ':' is a header; the indentation is what keeps
        // attribute lines apart from principals. A new entry starts as a group until an EntityType
        // line says otherwise.
        if (t.front() != ' ' && t.front() != '\t' && t.back() == ':') {
            flush();
            cur = ZvAuthEntry{std::string(trimRight(t.substr(0, t.size() - 1))), true, 0};
            open = true;
            continue;
        }
        size_t s = t.find_first_not_of(" \t");
        std::string_view body = t.substr(s);
        // Attribute lines before the first header belong to nobody and are ignored.
        if (!open) continue;
        if (body == "EntityType=user") {
            cur.group = false;
        } else if (body.rfind("Authority=", 0) == 0) {
            // Skips the 10 characters of "Authority="; base 16 accepts the 0x prefix. 0x00040010
            // gives dsp (0x40000) and inq (0x10).
            std::string v(body.substr(10));
            cur.mask = static_cast<uint32_t>(std::strtoul(v.c_str(), nullptr, 16));
        }
    }
    flush();
    return out;
}

std::string formatAuthFile(const std::vector<ZvAuthEntry>& entries) {
    std::string out;
    for (const ZvAuthEntry& e : entries) {
        // Leaving out mask 0 matches parseAuthFile, which would drop such a block anyway.
        if (e.mask == 0) continue;
        char hex[16];
        std::snprintf(hex, sizeof hex, "0x%08x", e.mask);
        out += e.name + ":\n";
        if (!e.group) out += "  EntityType=user\n";
        out += std::string("  Authority=") + hex + "\n";
    }
    return out;
}

}  // namespace zvtools
