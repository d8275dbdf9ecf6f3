// CM_AuditLog: base of the audit log that records every configuration change the agent
// makes. All audit-log objects of the process share one audit file, opened for appending
// only and created with mode 0600 (a symbolic link is refused); the file stays open while at
// least one object holds it. Each record is one line: the local time "%m/%d/%y %H:%M:%S", a
// blank, the record text with each run of blanks reduced to one blank, and a newline; it is
// flushed and synced to disk at once.
//
// Records are never dropped silently: a file that cannot be opened is logged with framework
// message 59 and opened again on the next record, a failed write or flush with message 60,
// and the first record written after such a failure is preceded by message 61 with the
// number of records missed. A record longer than the usual 2047 characters is written whole.
//
// Any thread may write records through any object at any time; one process-wide mutex
// guards the shared file, its buffers and counters. A derived class composes the record in
// AuditLogUpdate and writes it through AuditLogMessage.
#pragma once

#include <string>

#include "CMObjectType.h"
#include "CMResourceType.h"

class CMAttributeSet;

class CM_AuditLog {
  public:
    enum AuditUpdateType {
        AUDIT_UPDATE_CHANGED = 0,
        AUDIT_UPDATE_DELETED = 1,
        AUDIT_UPDATE_CREATED = 2,
    };

    // The file is the value of the environment variable `envVariable` when it is set, else
    // `defaultFileName` (relative names from the working directory).
    CM_AuditLog(const char* defaultFileName, const char* envVariable);
    CM_AuditLog(const CM_AuditLog&) = delete;
    CM_AuditLog& operator=(const CM_AuditLog&) = delete;
    virtual ~CM_AuditLog();

    // Composes and writes one record for a change; does nothing in the base.
    virtual void AuditLogUpdate(AuditUpdateType type, const char* systemName,
                                const char* resourceName, const CMObjectType& objectType,
                                const CMResourceType& resourceType,
                                const CMAttributeSet& attributes);

    // Writes one record line. The format must be fixed text of the caller, never data.
    void AuditLogMessage(const char* format, ...) __attribute__((format(printf, 2, 3)));

  private:
    // Opens the shared file when it is closed and makes this object a holder; returns
    // whether it is open. Called with the process-wide mutex held.
    bool openShared(bool logFailure);

    std::string m_path;
    bool m_holding = false;
};
