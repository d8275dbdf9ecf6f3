/*
 * Builds the process's single list of installation environments from a configuration file and
 * looks entries up by prefix or by qualified queue-manager name. GetZVEnv creates the list on
 * first use; parseFile passes each line to parseCmdLine, which reads the environment file named
 * there and returns an entry only if that file is complete. The mutex guards creating and freeing
 * the list, not the lookups made through the returned pointer.
 */
#include "TdmZVEnvList.h"

#include <cstdio>
#include <cstring>
#include <mutex>

#include "WUN1.h"
#include "ZynTrace.h"

ZYN_TRACE_UNIT("TPXCZVEN");

TdmZVEnvList* TdmZVEnvList::pgTdmZVEnvList = nullptr;

namespace {

constexpr char kListSeparators[] = " \t\n\r:";
constexpr int kLinePiece = 1022;

std::mutex& listMutex() {
    static std::mutex m;
    return m;
}

bool isAsciiAlnum(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

}  // namespace

// A failure is not remembered: while there is no list, the next call tries again.
TdmZVEnvList* TdmZVEnvList::GetZVEnv() {
    std::lock_guard<std::mutex> guard(listMutex());
    if (pgTdmZVEnvList != nullptr) return pgTdmZVEnvList;
    const char* home = WUN1_GetEnv("VARNELHOME", nullptr);
    if (home == nullptr) return nullptr;
    std::string path = std::string(home) + "/config/tdm_zv.cfg";
    ZYN_TRACE_IF(VOK1_DUMP, "Current Tandem Orvane config file is [%s]", path.c_str());
    auto* list = new TdmZVEnvList;
    if (list->parseFile(path.c_str()) == 0) {
        delete list;
        return nullptr;
    }
    pgTdmZVEnvList = list;
    return list;
}

// Pointers handed out by GetZVEnv are dangling after this; a later GetZVEnv reads the file afresh.
void TdmZVEnvList::FreeZVEnv() {
    std::lock_guard<std::mutex> guard(listMutex());
    delete pgTdmZVEnvList;
    pgTdmZVEnvList = nullptr;
}

int TdmZVEnvList::parseFile(const char* path) {
    std::FILE* file = std::fopen(path, "re");
    if (file == nullptr) return 0;
    // Done only once the file is open, so a failed open keeps the old entries.
    clearAndDestroy();
    char line[kLinePiece + 1];
    while (std::fgets(line, sizeof line, file) != nullptr) {
        if (TdmZVEnv* env = parseCmdLine(line)) append(env);
    }
    std::fclose(file);
    // Success means the file was opened; the list may still be empty.
    return 1;
}

// Expects a prefix and a path: "AB1: /opt/ab1/env" gives "AB1" and "/opt/ab1/env". Colons and
// blanks both separate, so neither can be part of the path. The caller receives ownership of the
// new entry.
TdmZVEnv* TdmZVEnvList::parseCmdLine(const char* line) {
    const char* prefix = nullptr;
    std::size_t prefixLength = 0;
    const char* next = TdmZVEnvItem::mytoken(line, &prefix, &prefixLength, kListSeparators);
    if (next == nullptr || *prefix == '#') return nullptr;
    // Rejected here because the constructor would silently cut the prefix.
    if (prefixLength > TdmZVEnv::kPrefixLength) return nullptr;
    // This also bars a period, which ends the prefix in a qualified name.
    for (std::size_t i = 0; i < prefixLength; ++i)
        if (!isAsciiAlnum(prefix[i])) return nullptr;
    const char* path = nullptr;
    std::size_t pathLength = 0;
    if (TdmZVEnvItem::mytoken(next, &path, &pathLength, kListSeparators) == nullptr) return nullptr;
    auto* env = new TdmZVEnv(prefix, prefixLength);
    // The first usable line for a prefix wins. One whose environment file failed was not added, so
    // a later line may still supply that prefix.
    if (findZvEnv(env->Prefix()) != nullptr ||
        env->parseFile(std::string(path, pathLength).c_str()) == 0) {
        delete env;
        return nullptr;
    }
    return env;
}

TdmZVEnv* TdmZVEnvList::findZvEnv(const char* prefix) const {
    for (std::size_t i = 0; i < entries(); ++i)
        if (at(i)->matchPrefix(prefix)) return at(i);
    return nullptr;
}

TdmZVEnv* TdmZVEnvList::findZvEnvbyQmgrName(const char* name) const {
    for (std::size_t i = 0; i < entries(); ++i)
        if (at(i)->matchQmgrName(name)) return at(i);
    return nullptr;
}

// Splits at the first period: "AB1.QM.X" gives "AB1" and "QM.X". Without a period both outputs
// stay as they were.
int TdmZVEnvList::parseQmgrName(const char* name, std::string& prefix, std::string& qmgr) {
    const char* dot = name != nullptr ? std::strchr(name, '.') : nullptr;
    if (dot == nullptr) return 0;
    prefix.assign(name, static_cast<std::size_t>(dot - name));
    qmgr.assign(dot + 1);
    return 1;
}

void TdmZVEnvList::dumpInfo() const {
    for (std::size_t i = 0; i < entries(); ++i) at(i)->dumpInfo();
}
