// TdmZVEnv: the environment of one queue-manager installation prefix, read from its
// environment file: the four settings ZVNSKVARPATH, ZVNSKOPTPATH, _RLD_LIB_PATH and PATH.
// It owns its items. Used by one thread at a time; putEnv may be called from any thread.
#pragma once

#include <cstddef>

#include "TdmZVEnvItem.h"

class TdmZVEnv {
  public:
    static constexpr std::size_t kPrefixLength = 46;
    enum { kVarPath, kOptPath, kLibPath, kPath, kItems };

    // The prefix is cut to at most kPrefixLength characters of the length given.
    TdmZVEnv(const char* prefix, std::size_t length);

    // Reads the environment file; 1 when it was opened and the environment is complete.
    int parseFile(const char* path);
    // Puts the four settings into the process environment, the two path variables after
    // their current values; returns 1.
    int putEnv();

    const char* Prefix() const { return prefix_; }
    bool matchPrefix(const char* text) const;
    // The name begins with the prefix and a period.
    bool matchQmgrName(const char* name) const;
    // True when any of the four settings is missing.
    bool isEmpty() const;
    const TdmZVEnvItem& item(int which) const { return items_[which]; }
    void dumpInfo() const;

    static const char* const kSymbols[kItems];

  private:
    char prefix_[kPrefixLength + 1];
    TdmZVEnvItem items_[kItems];
};
