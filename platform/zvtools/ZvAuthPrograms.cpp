// dspzvfls, setzvaut and zevoamd over the authority files of ZvAuthStore.
//
// An object other than the queue manager is known when its running queue manager shows it
// (a DISPLAY through the daemon) or, while the queue manager is stopped, when it has an
// authority file. Principals are the host's users and groups, the ones listed in the
// installation's file "principals" (lines "user NAME [PRIMARYGROUP]" or "group NAME"), and
// the group zvm. On a queue manager below command level 520 (qm.ini's CommandLevel) the files
// hold groups only, so setzvaut -p records the grant for the user's primary group.
#include <grp.h>
#include <pwd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "ZvAuthStore.h"
#include "ZvInstall.h"
#include "ZvProgramSupport.h"
#include "ZvPrograms.h"
#include "ZvSimControl.h"
#include "ZvSimPaths.h"
#include "ZvsIni.h"
#include "ZvsIniLock.h"

namespace zvtools {

namespace {

struct AuthArgs {
    std::string qm, type, object, principal;
    bool haveType = false, haveObject = false, group = false, havePrincipal = false, dump = false;
    std::vector<std::string> positional, changes;
};

// Parses the options of the three programs; false with the bad argument in bad.
bool parseAuthArgs(const ZvArgs& args, AuthArgs& a, std::string& bad) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& w = args[i];
        auto value = [&](std::string& v) {
            if (i + 1 >= args.size()) return false;
            v = args[++i];
            return true;
        };
        bool ok = true;
        if (w == "-m") {
            ok = value(a.qm);
        } else if (w == "-t") {
            ok = value(a.type);
            a.haveType = true;
        } else if (w == "-n") {
            ok = value(a.object);
            a.haveObject = true;
        } else if (w == "-p" || w == "-g") {
            ok = !a.havePrincipal && value(a.principal);
            a.group = w == "-g";
            a.havePrincipal = true;
        } else if (w == "-s") {
            a.dump = true;
        } else if (w.size() > 1 && (w[0] == '+' || w[0] == '-')) {
            a.changes.push_back(w);
        } else {
            a.positional.push_back(w);
        }
        if (!ok) {
            bad = w;
            return false;
        }
    }
    return true;
}

bool validPrincipal(const std::string& p) {
    if (p.empty() || p.size() > 64 || p[0] == '-') return false;
    for (char c : p) {
        bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                  c == '.' || c == '_' || c == '-' || c == '@';
        if (!ok) return false;
    }
    return true;
}

// Whether the user or group is known; for a user, primaryGroup gets its primary group (empty
// when it has none): "user NAME GROUP" in the principals file, else the host's databases.
bool principalKnown(const std::string& name, bool group, std::string* primaryGroup = nullptr) {
    if (group && name == kAdminGroup) return true;
    std::ifstream in(zvsim::dataRoot() + "/principals");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string kind, n, primary;
        if (words >> kind >> n && kind == (group ? "group" : "user") && n == name) {
            if (primaryGroup != nullptr && words >> primary) *primaryGroup = primary;
            return true;
        }
    }
    if (group) return ::getgrnam(name.c_str()) != nullptr;
    const passwd* pw = ::getpwnam(name.c_str());
    if (pw == nullptr) return false;
    if (primaryGroup != nullptr) {
        const struct group* g = ::getgrgid(pw->pw_gid);
        if (g != nullptr) *primaryGroup = g->gr_name;
    }
    return true;
}

// A queue manager below command level 520 keeps its authorities in files that name groups
// only: a grant to a user is recorded for the user's primary group.
bool groupsOnly(const std::string& qm) {
    auto settings = readKeyValueFile(zvsim::qmgrDir(qm) + "/qm.ini");
    auto level = settings.find("CommandLevel");
    return level != settings.end() && std::atoi(level->second.c_str()) < 520;
}

bool objectKnown(const std::string& qm, const ZvAuthType& t, const std::string& object,
                 const ZvAuthStore& store) {
    if (isQmgrType(t)) return true;
    if (qmgrRunState(qm) != QmgrRunState::kStopped) {
        std::string reply;
        std::string command = std::string("DISPLAY ") + t.displayKw + " ('" + object + "')";
        int rc = zvsim::control(qm, {"runsc", command}, reply);
        if (rc == 0)
            return reply.find(std::string(t.displayKw) + "(" + object + ")") != std::string::npos;
        if (reply != "not running") return false;
    }
    return store.hasFile(t, object);
}

// A file of the store could not be read or written; errno tells why.
int storeFailure(std::ostream& out, const std::string& err) {
    int e = errno;
    if (e == EACCES || e == EPERM || e == EROFS) {
        zvMessage(out, "ZEV8135", "Not authorized: " + err + ".");
        return kExitNotAuthorized;
    }
    zvMessage(out, "ZEV8023", "An unexpected error occurred: " + err + ".");
    return kExitFailed;
}

int usage(std::ostream& out, const std::string& bad, const char* form) {
    if (!bad.empty()) zvMessage(out, "ZEV7077", "Argument '" + bad + "' not valid.");
    zvMessage(out, "ZEV7077", std::string("Usage: ") + form);
    return kExitUsage;
}

// The queue manager, the type and (unless the type is the queue manager) the object. Prints
// the message and returns the exit status when one of them is not valid.
int checkTarget(const AuthArgs& a, bool needObject, std::string& qm, const ZvAuthType*& type,
                std::ostream& out) {
    if (a.qm.empty()) {
        zvMessage(out, "ZEV7077", "No queue manager given (-m).");
        return kExitUsage;
    }
    if (int rc = checkQmgr(a.qm, qm, out); rc != 0) return rc;
    type = a.haveType ? findAuthType(a.type) : nullptr;
    if (a.haveType && type == nullptr) {
        zvMessage(out, "ZEV7065", "Object type '" + a.type + "' not valid.");
        return kExitUsage;
    }
    if (type != nullptr && isQmgrType(*type)) return kExitOk;
    if (needObject && a.object.empty()) {
        zvMessage(out, "ZEV7077", "No object name given.");
        return kExitUsage;
    }
    if (!a.object.empty() && !validObjectName(a.object)) {
        zvMessage(out, "ZEV7047", "ZV object '" + a.object + "' not found.");
        return kExitFailed;
    }
    return kExitOk;
}

void printRecords(const std::string& qm, const ZvAuthType& t, const std::string& object,
                  const std::vector<ZvAuthEntry>& entries, std::ostream& out) {
    for (const ZvAuthEntry& e : entries) {
        uint32_t mask = e.mask & t.applicable;
        if (mask == 0) continue;
        out << "setzvaut -m " << qm;
        if (!isQmgrType(t)) out << " -n " << object;
        out << " -t " << t.word << (e.group ? " -g " : " -p ") << e.name << ' ';
        for (const ZvAuthKeyword& k : authKeywords())
            if ((mask & k.bit) != 0) out << '+' << k.keyword << ' ';
        out << '\n';
    }
}

}  // namespace

int dspzvfls(const ZvArgs& args, std::ostream& out) {
    const char* form = "dspzvfls -m QMNAME -t TYPE OBJECT";
    AuthArgs a;
    std::string bad;
    if (!parseAuthArgs(args, a, bad) || a.positional.size() > 1 || !a.changes.empty() ||
        a.havePrincipal || a.dump || a.haveObject)
        return usage(out, bad, form);
    if (!a.haveType) return usage(out, "", form);
    a.object = a.positional.empty() ? "" : a.positional[0];
    std::string qm;
    const ZvAuthType* t = nullptr;
    if (int rc = checkTarget(a, true, qm, t, out); rc != 0) return rc;
    ZvAuthStore store(zvsim::qmgrDir(qm));
    ZvsIniLock lock(zvsim::dataRoot());
    if (!objectKnown(qm, *t, a.object, store)) {
        zvMessage(out, "ZEV7047",
                  "ZV object '" + a.object + "' of type " + t->word + " not found.");
        return kExitFailed;
    }
    // The listing names the file whether or not it exists: nothing is created for it.
    out << t->listWord << "  " << (isQmgrType(*t) ? qm : a.object) << '\n';
    out << store.dataPath(*t, a.object) << '\n';
    return kExitOk;
}

int zevoamd(const ZvArgs& args, std::ostream& out) {
    const char* form = "zevoamd -m QMNAME [-t TYPE] [-n OBJECT] -s";
    AuthArgs a;
    std::string bad;
    if (!parseAuthArgs(args, a, bad) || !a.positional.empty() || !a.changes.empty() ||
        a.havePrincipal || !a.dump)
        return usage(out, bad, form);
    std::string qm;
    const ZvAuthType* t = nullptr;
    if (int rc = checkTarget(a, false, qm, t, out); rc != 0) return rc;
    // Output scripted for this queue manager (the simulator's "script zevoamd" request).
    std::string scripted;
    if (readWholeFile(zvsim::qmgrDir(qm) + "/zevoamd.out", scripted)) {
        out << scripted;
        return kExitOk;
    }
    ZvAuthStore store(zvsim::qmgrDir(qm));
    ZvsIniLock lock(zvsim::dataRoot());
    std::string err;
    std::vector<ZvAuthEntry> entries;
    if (t != nullptr && (isQmgrType(*t) || !a.object.empty())) {
        if (!objectKnown(qm, *t, a.object, store)) {
            zvMessage(out, "ZEV7047",
                      "ZV object '" + a.object + "' of type " + t->word + " not found.");
            return kExitFailed;
        }
        if (!store.read(*t, a.object, entries, err)) return storeFailure(out, err);
        printRecords(qm, *t, a.object, entries, out);
        return kExitOk;
    }
    for (const ZvAuthType& each : authTypes()) {
        if (t != nullptr && &each != t) continue;
        std::vector<std::string> names =
            isQmgrType(each) ? std::vector<std::string>{""} : store.objects(each);
        for (const std::string& name : names) {
            if (!store.read(each, name, entries, err)) {
                return storeFailure(out, err);
            }
            printRecords(qm, each, name, entries, out);
        }
    }
    return kExitOk;
}

int setzvaut(const ZvArgs& args, std::ostream& out) {
    const char* form =
        "setzvaut -m QMNAME -t TYPE [-n OBJECT] -p USER|-g GROUP +KEYWORD|-KEYWORD ...";
    AuthArgs a;
    std::string bad;
    if (!parseAuthArgs(args, a, bad) || !a.positional.empty() || a.dump)
        return usage(out, bad.empty() && !a.positional.empty() ? a.positional[0] : bad, form);
    if (!a.haveType) return usage(out, "", form);
    if (!a.havePrincipal) {
        zvMessage(out, "ZEV7077", "No user (-p) or group (-g) given.");
        return kExitUsage;
    }
    std::string qm;
    const ZvAuthType* t = nullptr;
    if (int rc = checkTarget(a, true, qm, t, out); rc != 0) return rc;
    if (!validPrincipal(a.principal)) {
        zvMessage(out, "ZEV7097", "Principal name '" + a.principal + "' not valid.");
        return kExitUsage;
    }
    std::vector<std::pair<uint32_t, bool>> steps;
    for (const std::string& c : a.changes) {
        const ZvAuthKeyword* k = findAuthKeyword(std::string_view(c).substr(1));
        if (k == nullptr) {
            zvMessage(out, "ZEV7026", "Authority '" + c.substr(1) + "' not valid.");
            return kExitUsage;
        }
        if ((k->bit & t->applicable) == 0) {
            zvMessage(out, "ZEV7068",
                      "Authority '" + c.substr(1) + "' does not apply to objects of type " +
                          t->word + ".");
            return kExitUsage;
        }
        steps.emplace_back(k->bit, c[0] == '+');
    }
    std::string primary;
    if (!principalKnown(a.principal, a.group, &primary)) {
        zvMessage(out, "ZEV7027",
                  std::string(a.group ? "Group '" : "User '") + a.principal + "' not known.");
        return kExitFailed;
    }
    if (!a.group && groupsOnly(qm)) {
        if (primary.empty()) {
            zvMessage(out, "ZEV7027", "User '" + a.principal + "' has no primary group.");
            return kExitFailed;
        }
        a.principal = primary;
        a.group = true;
    }
    ZvAuthStore store(zvsim::qmgrDir(qm));
    ZvsIniLock lock(zvsim::dataRoot());
    if (!objectKnown(qm, *t, a.object, store)) {
        zvMessage(out, "ZEV7047",
                  "ZV object '" + a.object + "' of type " + t->word + " not found.");
        return kExitFailed;
    }
    std::vector<ZvAuthEntry> entries;
    std::string err;
    if (!store.read(*t, a.object, entries, err)) {
        return storeFailure(out, err);
    }
    ZvAuthEntry* e = nullptr;
    for (ZvAuthEntry& each : entries)
        if (each.name == a.principal && each.group == a.group) e = &each;
    if (e == nullptr) {
        entries.push_back({a.principal, a.group, 0});
        e = &entries.back();
    }
    for (const auto& [bit, on] : steps) e->mask = on ? (e->mask | bit) : (e->mask & ~bit);
    if (!store.write(*t, a.object, entries, err)) {
        return storeFailure(out, err);
    }
    zvMessage(out, "ZEV7000", "The setzvaut command completed successfully.");
    return kExitOk;
}

}  // namespace zvtools
