// TdmZVEnvList: the environments named by the list file $VARNELHOME/config/tdm_zv.cfg, one
// per installation prefix, in file order; the list owns them. GetZVEnv keeps one process-wide
// list, made and freed under a mutex; a list of one's own is used by one thread at a time.
// Nothing in the agent calls GetZVEnv: queue managers are not found through prefixes.
#pragma once

#include <string>

#include "HEZTPlist.h"
#include "TdmZVEnv.h"

class TdmZVEnvList : public HEZTPlist<TdmZVEnv> {
  public:
    TdmZVEnvList() = default;
    ~TdmZVEnvList() { clearAndDestroy(); }

    // The process-wide list, read on the first successful call; null when VARNELHOME is not
    // set or the list file cannot be opened.
    static TdmZVEnvList* GetZVEnv();
    // Deletes the process-wide list; the next GetZVEnv reads the files again.
    static void FreeZVEnv();

    // Replaces the content by the entries of a list file; 1 when it could be opened.
    int parseFile(const char* path);
    // One list-file line to a new environment read from its file, or null when the line
    // holds no valid entry, its prefix is listed already or the environment is incomplete.
    TdmZVEnv* parseCmdLine(const char* line);
    TdmZVEnv* findZvEnv(const char* prefix) const;
    // The first environment whose prefix and a period begin the name.
    TdmZVEnv* findZvEnvbyQmgrName(const char* name) const;
    // Splits a name at its first period; 1 when it had one, 0 (outputs untouched) when not.
    static int parseQmgrName(const char* name, std::string& prefix, std::string& qmgr);
    void dumpInfo() const;

    static TdmZVEnvList* pgTdmZVEnvList;
};
