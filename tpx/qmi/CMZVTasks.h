// CMZVTasks: runs the product's control programs for the agent and reads zvs.ini for the
// names of the host's queue managers.
//
// Each program gets an argument vector built directly from checked values: a queue-manager,
// object or principal name that is not valid for its place, or a value that is not what the
// program takes, is refused with the operation's failure code before anything runs (last
// status EINVAL). Foreground programs are run to their end with both outputs read together;
// the trigger monitor and the channel initiator are started in the background and reported
// started only once the program runs.
//
// The installation directory is the setting ZEV_INSTALL_DIR (default "/opt/zvm"), the data
// directory ZEV_DATA_DIR (default "/var/zvm"); zvs.ini is ZEV_ZVS_INI_LOCATION or zvs.ini in
// the data directory.
//
// An object is owned by its creator and used by one thread at a time; it owns its name list.
// Objects of their own may run programs on several threads at once.
#pragma once

#include <string>
#include <vector>

#include "CMMemoryManager.h"
#include "RWCString.h"
#include "RWCollection.h"
#include "RWSlistCollectables.h"

class CMZVTasks : public CMMemoryManager {
  public:
    // ZVLOG_DEFAULT passes no log-type option: the program's own default.
    enum _ZVLogType { ZVLOG_CIRCULAR = 0, ZVLOG_LINEAR = 1, ZVLOG_DEFAULT = 2 };

    // Return codes of the operations (0 is success).
    enum : int {
        kCreateFailed = 100,
        kStartFailed = 200,
        kCommandServerFailed = 400,
        kDefaultObjectsFailed = 401,
        kChannelInitiatorFailed = 705,
        kNoQmgr = 722,
        kNotAuthorized = 723,
        kDeleteFailed = 724,
        kQmgrNotActive = 727,
        kEndFailed = 728,
        kNotProductMessage = 729,
        kFilesFailed = 732,
        kSetAuthorityFailed = 740,
        kTriggerMonitorFailed = 750,
        kDumpAuthorityFailed = 751,
    };

    static constexpr int kNameLength = 48;
    static constexpr int kArgumentTextLength = 1023;
    static constexpr int kPathLength = 255;
    static constexpr int kMaxWords = 49;  // the program name included

    CMZVTasks();
    ~CMZVTasks() override;
    CMZVTasks(const CMZVTasks&) = delete;
    CMZVTasks& operator=(const CMZVTasks&) = delete;

    // Outcome of the latest run: 0, the raw wait status of a program that failed, or the
    // error number of a run that could not be made or was refused.
    int getErrorCode() const { return m_lastStatus; }

    // The queue managers of zvs.ini in file order, read on the first call; empty when the
    // file could not be read. Owned by this object.
    RWSlistCollectables& getQmgrNames();
    int CheckZVInstallation();
    int locateQueueManagerNames(const char* path);
    void processQMSitem(const char* line);
    // Stores the name for the next operation; 1 when one was given and fits its field, else
    // 0 and the field empty (a longer name is never cut).
    int parseQmgrName(const char* name);

    // Runs the program with the arguments the operation built; 1 for success, 0 for failure.
    // wait 0 starts it in the background; the third argument is not used.
    int my_spawn(const char* program, int wait, int unused, RWCollection* lines, int onlyOnFailure);
    // Reads the descriptor to its end and inserts its non-empty lines (a CR or LF ends one;
    // text after the last line end is dropped) into lines; with trace, traces each.
    static void GetMessages(int fd, int trace, RWCollection* lines);
    // 722, 723, 727 or 729 for a line that explains a failure, else 0.
    static int interpretVentrixMessage(const RWCString& line);

    int crtzvm(const char* name, int makeDefault, const char* transmissionQueue,
               const char* deadLetterQueue, _ZVLogType logType, const char* logDirectory,
               const char* logFilePages, const char* primaryLogFiles,
               const char* secondaryLogFiles);
    int strzvm(const char* name);
    // Mode text "c ", "w ", "i " or "p " (blanks after the letter ignored); none gives the
    // program's own default mode.
    int endzvm(const char* name, const char* mode);
    int dltzvm(const char* name);
    int runzvsc(const char* name);
    int strzvcsv(const char* name);
    int runzvtrm(const char* name, const char* initiationQueue);
    int runzvchi(const char* name, const char* initiationQueue);
    int zvver(RWCollection& lines, int capabilities);
    int dspzvfls(const char* name, const char* objectType, const char* objectName,
                 RWCollection& lines);
    // kind "p" for a user, "g" for a group; the authority list is words such as "+inq -set".
    int setzvaut(const char* name, const char* objectName, const char* objectType,
                 const char* principal, const char* kind, const char* authorities,
                 RWCollection& lines);
    int zevoamd(const char* name, const char* objectType, const char* objectName,
                RWCollection& lines);
    int runzvlsr(const char* name, const char* protocol, int port, const char* text);
    int endzvlsr(const char* name);

    const char* queueManagerName() const { return m_qmgrName; }
    const char* argumentText() const { return m_argumentText; }
    const char* installationDirectory() const { return m_installDir; }
    const char* dataDirectory() const { return m_dataDir; }

  private:
    // Makes args the argument vector of the next run; false (nothing stored, last status
    // EINVAL) when it holds too many words or its text would not fit.
    bool setArguments(std::vector<std::string> args);
    // Refuses an operation: traces why, sets last status EINVAL and returns code.
    int refuse(const char* operation, const char* what, const char* value, int code);
    // Checks the queue-manager name of an operation, stores it and appends it to args; an
    // empty name is no word at all unless required. False (refused) when it is not valid.
    bool takeQmgrName(const char* operation, const char* name, bool required,
                      std::vector<std::string>& args);
    // "-m" and the name, "-t" and the object type of the authority programs.
    bool takeTarget(const char* operation, const char* name, const char* objectType,
                    std::vector<std::string>& args);
    // An object name when one is given, after the option (none: as a word of its own).
    bool takeObjectName(const char* operation, const char* objectName, const char* option,
                        std::vector<std::string>& args);
    // Runs an authority program with its output into lines; 0 or failureCode.
    int runIntoLines(const char* program, RWCollection& lines, int failureCode);
    // A life-cycle program that takes the queue-manager name as its last word.
    struct QmgrProgram {
        const char* program;
        bool nameRequired;
        bool interpreted;   // the output explains a failure (runInterpreted)
        int onlyOnFailure;  // read the output only when the program failed
        int failureCode;
        int message;  // agent message logged on success
    };
    int runQmgrProgram(const QmgrProgram& p, const char* name, std::vector<std::string> args);
    // Runs a program whose output explains its failure: the first line that does gives the
    // code, else failureCode.
    int runInterpreted(const char* program, int onlyOnFailure, int failureCode);
    int startMonitor(const char* program, const char* name, const char* initiationQueue,
                     int failureCode);

    int m_lastStatus = 0;
    bool m_installationFound = false;
    bool m_installationChecked = false;
    char m_qmgrName[kNameLength + 1] = {};
    RWSlistCollectables m_qmgrNames;
    char m_argumentText[kArgumentTextLength + 1] = {};
    char m_installDir[kPathLength + 1] = {};
    char m_dataDir[kPathLength + 1] = {};
    bool bSawAQueueManager = false;

    std::vector<std::string> m_args;  // the words after the program name
    int m_stdinFd = -1;               // handed to the next run as 0 and 1 when set
    int m_stdoutFd = -1;
};
