/*
 * Checks names, finds out whether a queue manager exists and runs, and reads and writes small
 * settings files. State is looked up afresh on each call, from the file system or by a control
 * request to the daemon, and nothing is cached. makeDirs reports failure through errno, which its
 * callers turn into their messages.
 */
#include "ZvInstall.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include "ZvSimControl.h"
#include "ZvSimPaths.h"
#include "ZvsIni.h"

namespace zvtools {

namespace {

bool validName(std::string_view name) {
    if (name.empty() || name.size() > 48) return false;
    for (char c : name) {
        bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                  c == '.' || c == '_' || c == '%' || c == '/';
        if (!ok) return false;
    }
    return true;
}

}  // namespace

bool validQmgrName(std::string_view name) {
    return validName(name);
}
bool validObjectName(std::string_view name) {
    return validName(name);
}

bool qmgrDefined(const std::string& name) {
    struct stat st {};
    // Either sign is enough: a directory without a zvs.ini entry counts as defined, and so does an
    // entry whose directory is missing.
    if (::stat(zvsim::qmgrDir(name).c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return true;
    ZvsIni ini;
    std::string err;
    return ZvsIni::load(zvsim::iniPath(), ini, err) && ini.find(name).has_value();
}

QmgrRunState qmgrRunState(const std::string& name) {
    std::string reply;
    // A failed request for whatever reason is taken as stopped.
    if (zvsim::control(name, {"status"}, reply) != 0) return QmgrRunState::kStopped;
    return reply.rfind("quiescing", 0) == 0 ? QmgrRunState::kQuiescing : QmgrRunState::kRunning;
}

std::map<std::string, std::string> readKeyValueFile(const std::string& path) {
    std::map<std::string, std::string> kv;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line[start] == '#') continue;
        size_t eq = line.find('=', start);
        if (eq == std::string::npos) continue;
        // Trims blanks before the '='; the value is trimmed likewise below. " LogType = LINEAR "
        // gives LogType and LINEAR. When a key occurs twice, the later line wins.
        size_t keyEnd = line.find_last_not_of(" \t", eq == 0 ? 0 : eq - 1);
        std::string key = line.substr(start, keyEnd + 1 - start);
        size_t vStart = line.find_first_not_of(" \t", eq + 1);
        size_t vEnd = line.find_last_not_of(" \t");
        kv[key] = vStart == std::string::npos || vStart > vEnd
                      ? ""
                      : line.substr(vStart, vEnd + 1 - vStart);
    }
    return kv;
}

bool writeKeyValueFile(const std::string& path, const std::map<std::string, std::string>& kv,
                       std::string& err) {
    std::string text;
    for (const auto& [k, v] : kv) text += k + '=' + v + '\n';
    return writeFileAtomic(path, text, err);
}

bool makeDirs(const std::string& dir) {
    if (dir.empty()) return true;
    struct stat st {};
    if (::stat(dir.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return true;
        errno = ENOTDIR;
        return false;
    }
    size_t slash = dir.find_last_of('/');
    // Parents come first, by recursion; the test for slash > 0 ends it below the root directory.
    if (slash != std::string::npos && slash > 0 && !makeDirs(dir.substr(0, slash))) return false;
    // Another process may create the directory between the stat and this call, so EEXIST is no
    // failure.
    if (::mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) return false;
    return true;
}

}  // namespace zvtools
