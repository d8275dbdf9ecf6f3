// Where the simulated queue-manager product keeps its files.
//
// The installation is described by zvs.ini; the folder holding it is the data root, and each
// queue manager has its own data directory below it. All functions are pure lookups of the
// environment and may be called from any thread.
#pragma once

#include <cstdlib>
#include <string>

namespace zvsim {

// Path of zvs.ini: ZEV_ZVS_INI_LOCATION when set and not empty, else /var/zvm/zvs.ini.
inline std::string iniPath() {
    const char* env = std::getenv("ZEV_ZVS_INI_LOCATION");
    if (env != nullptr && *env != '\0') return env;
    return "/var/zvm/zvs.ini";
}

// The folder that holds zvs.ini.
inline std::string dataRoot() {
    std::string ini = iniPath();
    auto slash = ini.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return ini.substr(0, slash);
}

// Directory name of a queue manager: '.' becomes '!', '/' becomes '&'.
inline std::string qmgrDirName(const std::string& name) {
    std::string out = name;
    for (char& c : out) {
        if (c == '.')
            c = '!';
        else if (c == '/')
            c = '&';
    }
    return out;
}

inline std::string qmgrDir(const std::string& name) {
    std::string root = dataRoot();
    if (root.empty() || root.back() != '/') root += '/';
    return root + "qmgrs/" + qmgrDirName(name);
}

inline std::string socketPath(const std::string& name) {
    return qmgrDir(name) + "/zvsim.sock";
}

inline std::string pidPath(const std::string& name) {
    return qmgrDir(name) + "/zvsimd.pid";
}

// Name= of zvs.ini's DefaultQueueManager stanza: the default queue manager of the installation
// for the API library and the control programs alike. Empty when there is none.
std::string defaultQueueManager();

// Installation directory of the product: ZEV_INSTALL_DIR when set, else /opt/zvm.
inline std::string installDir() {
    const char* env = std::getenv("ZEV_INSTALL_DIR");
    if (env != nullptr && *env != '\0') return env;
    return "/opt/zvm";
}

}  // namespace zvsim
