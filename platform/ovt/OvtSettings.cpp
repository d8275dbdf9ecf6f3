/*
 * Builds the agent's settings from environment variables and keeps one process-wide copy behind a
 * mutex. current() fills that copy through fromEnvironment() when it is still empty, while
 * install() overwrites it, so an install before the first read keeps the environment from being
 * consulted. Preparing the socket folder is a separate step: fromEnvironment() computes the path
 * and creates nothing.
 */
#include "OvtSettings.h"

#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>

#include "WUN1.h"

namespace ovt {

namespace {

std::mutex settingsMutex;
std::optional<Settings> installed;

const char* env(const char* name) {
    return WUN1_GetEnv(name, nullptr);
}

int number(const char* name, int fallback, int low, int high) {
    const char* v = env(name);
    if (v == nullptr || *v == '\0') return fallback;
    char* end = nullptr;
    errno = 0;
    long n = std::strtol(v, &end, 10);
    // The whole text must be one number: "8x" leaves end at 'x' and gives the fallback, as does
    // "0" where low is 1. Values are not clamped to the range.
    if (errno != 0 || end == v || *end != '\0' || n < low || n > high) return fallback;
    return static_cast<int>(n);
}

// Unlike number(), keeps an empty value; the fallback serves a null result alone.
std::string text(const char* name, const std::string& fallback) {
    const char* v = env(name);
    return v != nullptr ? std::string(v) : fallback;
}

}  // namespace

std::string defaultSocketPath() {
    const char* xdg = WUN1_GetEnv("XDG_RUNTIME_DIR", nullptr);
    if (xdg != nullptr && xdg[0] == '/') return std::string(xdg) + "/tpxrca/ovt.sock";
    return "/tmp/tpxrca-" + std::to_string(static_cast<unsigned long>(::getuid())) + "/ovt.sock";
}

std::string prepareDefaultSocketFolder(const std::string& socketPath) {
    std::string::size_type slash = socketPath.rfind('/');
    if (slash == std::string::npos || slash == 0) return "bad socket path";
    std::string folder = socketPath.substr(0, slash);
    // An existing folder is accepted here and judged by the checks below. One level is created, so
    // the parent must exist.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        return "cannot create " + folder + ": " + std::strerror(errno);
    }
    struct stat st;
    // lstat does not follow a symbolic link, so a link in the folder's place fails the next check
    // even if it leads to a folder.
    if (::lstat(folder.c_str(), &st) != 0) return "cannot examine " + folder;
    if (!S_ISDIR(st.st_mode)) return folder + " is not a folder";
    if (st.st_uid != ::getuid()) return folder + " belongs to another user";
    // Any group or other bit refuses the folder: 0750 & 077 is 050.
    if ((st.st_mode & 077) != 0) return folder + " may be entered by other users";
    return {};
}

Settings Settings::fromEnvironment() {
    Settings s;
    const char* sock = env("OVT_SOCKET");
    if (sock != nullptr && *sock != '\0') {
        s.socketPath = sock;
    } else {
        s.socketPath = defaultSocketPath();
        s.socketIsDefault = true;
    }
    s.sampleThreads = number("OVT_SAMPLE_THREADS", 4, 1, 64);
    std::string intl = text("OVT_INTERNATIONALIZED", "NO");
    s.internationalized = intl == "YES" || intl == "yes" || intl == "1";
    s.serverName = text("OVT_SERVER_NAME", "");
    struct utsname names;
    std::string node = "localhost";
    std::string sys = "Linux";
    if (::uname(&names) == 0) {
        node = names.nodename;
        sys = names.sysname;
    }
    s.hostName = text("OVT_HOSTNAME", node);
    s.nodeInfo = text("OVT_NODE_INFO", sys);
    s.nodeLocation = text("OVT_NODE_LOCATION", "");
    s.maxRows = number("OVT_MAX_ROWS", 10000, 1, 1000000);
    s.idleTimeout = number("OVT_IDLE_TIMEOUT", 60, 1, 86400);
    return s;
}

Settings Settings::current() {
    std::lock_guard<std::mutex> g(settingsMutex);
    if (!installed) installed = fromEnvironment();
    // Returns a copy made under the lock, so a later install() does not change what a caller
    // holds.
    return *installed;
}

void Settings::install(const Settings& settings) {
    std::lock_guard<std::mutex> g(settingsMutex);
    installed = settings;
}

}  // namespace ovt
