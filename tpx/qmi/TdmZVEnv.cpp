/*
 * Reads one installation's environment file into four items and later puts them into the process
 * environment. Each line is parsed into a temporary item, which is copied to the slot whose symbol
 * it matches; other symbols are ignored. parseFile has to succeed before putEnv can set all four
 * variables.
 */
#include "TdmZVEnv.h"

#include <cstdio>
#include <cstring>

#include "ZynTrace.h"

ZYN_TRACE_UNIT("TPXCZVEN");

// In the order of the enum kVarPath to kPath, which indexes both this array and items_.
const char* const TdmZVEnv::kSymbols[kItems] = {"ZVNSKVARPATH", "ZVNSKOPTPATH", "_RLD_LIB_PATH",
                                                "PATH"};

namespace {
// A line is read in pieces of at most this many characters.
constexpr int kLinePiece = 1022;
}  // namespace

TdmZVEnv::TdmZVEnv(const char* prefix, std::size_t length) {
    std::size_t n = length < kPrefixLength ? length : kPrefixLength;
    if (prefix == nullptr) n = 0;
    if (n > 0) std::memcpy(prefix_, prefix, n);
    prefix_[n] = '\0';
}

int TdmZVEnv::parseFile(const char* path) {
    std::FILE* file = std::fopen(path, "re");
    if (file == nullptr) return 0;
    char line[kLinePiece + 1];
    // A line longer than one piece arrives in several reads, and each piece is parsed as a line of
    // its own.
    while (std::fgets(line, sizeof line, file) != nullptr) {
        TdmZVEnvItem setting;
        if (setting.parseEnv(line) == 0) continue;
        for (int i = 0; i < kItems; ++i) {
            if (std::strcmp(setting.Symbol(), kSymbols[i]) != 0) continue;
            // A later line for the same symbol replaces the earlier one.
            items_[i] = setting;
            // putEnv itself appends these two to the current value, so a reference such as "$PATH"
            // in the file is taken out first.
            if (i == kLibPath || i == kPath) items_[i].stripSymbol();
        }
    }
    std::fclose(file);
    return isEmpty() ? 0 : 1;
}

int TdmZVEnv::putEnv() {
    items_[kVarPath].putEnv(0);
    items_[kOptPath].putEnv(0);
    items_[kLibPath].putEnv(1);
    items_[kPath].putEnv(1);
    return 1;
}

bool TdmZVEnv::matchPrefix(const char* text) const {
    return text != nullptr && std::strcmp(prefix_, text) == 0;
}

bool TdmZVEnv::matchQmgrName(const char* name) const {
    std::size_t n = std::strlen(prefix_);
    // The period must follow at once: prefix "AB1" matches "AB1.QM" but not "AB12.QM".
    return name != nullptr && std::strncmp(name, prefix_, n) == 0 && name[n] == '.';
}

bool TdmZVEnv::isEmpty() const {
    for (const TdmZVEnvItem& item : items_)
        if (item.isEmpty()) return true;
    return false;
}

void TdmZVEnv::dumpInfo() const {
    ZYN_TRACE_IF(VOK1_DUMP, "Prefix is [%s]", prefix_);
    for (const TdmZVEnvItem& item : items_) item.dumpInfo();
}
