/*
 * Scans the ini file line by line for the name of the default queue manager, giving an empty
 * string when the file cannot be read or holds no such entry.
 */
#include "ZvSimPaths.h"

#include <sstream>

#include "ZvFiles.h"

namespace zvsim {

std::string defaultQueueManager() {
    std::string data;
    if (!readWholeFile(iniPath(), data)) return {};  // also one that is not a regular file
    std::istringstream in(data);
    std::string line;
    bool inStanza = false;
    while (std::getline(in, line)) {
        size_t b = line.find_first_not_of(" \t");
        size_t e = line.find_last_not_of(" \t\r");
        std::string t = b == std::string::npos ? "" : line.substr(b, e - b + 1);
        if (t.empty() || t[0] == '#') continue;
        // Any other heading ends the stanza, so a Name= below it is not taken.
        if (t.back() == ':' && t.find_first_of(" \t=") == std::string::npos) {
            inStanza = t == "DefaultQueueManager:";
            continue;
        }
        if (inStanza && t.rfind("Name=", 0) == 0) return t.substr(5);
    }
    return {};
}

}  // namespace zvsim
