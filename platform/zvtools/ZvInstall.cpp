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
    if (::stat(zvsim::qmgrDir(name).c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return true;
    ZvsIni ini;
    std::string err;
    return ZvsIni::load(zvsim::iniPath(), ini, err) && ini.find(name).has_value();
}

QmgrRunState qmgrRunState(const std::string& name) {
    std::string reply;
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
    if (slash != std::string::npos && slash > 0 && !makeDirs(dir.substr(0, slash))) return false;
    if (::mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) return false;
    return true;
}

bool readWholeFile(const std::string& path, std::string& data) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    data.clear();
    char buf[4096];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            int e = errno;
            ::close(fd);
            errno = e;
            return false;
        }
        if (n == 0) break;
        data.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    return true;
}

bool writeFileAtomic(const std::string& path, const std::string& data, std::string& err) {
    // '#' is in no object name, so a temporary file is never taken for an object's file.
    std::string tmp = path + "#tmp" + std::to_string(::getpid());
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        err = "cannot write " + tmp + ": " + std::strerror(errno);
        return false;
    }
    size_t done = 0;
    bool ok = true;
    while (done < data.size()) {
        ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        done += static_cast<size_t>(n);
    }
    if (ok && ::fsync(fd) != 0) ok = false;
    if (::close(fd) != 0) ok = false;
    if (!ok || ::rename(tmp.c_str(), path.c_str()) != 0) {
        int e = errno;
        err = "cannot write " + path + ": " + std::strerror(e);
        ::unlink(tmp.c_str());
        errno = e;
        return false;
    }
    return true;
}

}  // namespace zvtools
