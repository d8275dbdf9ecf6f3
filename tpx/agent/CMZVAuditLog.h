// CMZVAuditLog: the audit log of the configuration changes the agent makes: one record in the
// audit file (TPX_ZV_LOG_NAME, default "RTPXZVLG" in the working directory) for every create,
// alter or delete, written before the command is sent. A record reads
//   COMMAND=<...> CONFIG_SYSTEM_NAME=<...> RESOURCE_NAME=<...> ATTRIBUTES=<...>
// after the time stamp, the attribute text being the command the translator makes of the
// change (ALTER for a change, DELETE for a delete, DEFINE for a create). Channel and authentication
// passwords (PASSWORD, LDAPPWD) are written as "********", never in clear; every record is written
// whole, flushed and synced.
//
// The application embeds the one audit log of the agent. Any thread may write records; one
// mutex of the log serialises them (and guards the log's working texts).
#pragma once

#include <mutex>
#include <string>

#include "CMZVTranslate.h"
#include "CM_AuditLog.h"

class CMZVAuditLog : public CM_AuditLog {
  public:
    static constexpr const char* kDefaultFileName = "RTPXZVLG";
    static constexpr const char* kFileVariable = "TPX_ZV_LOG_NAME";
    static constexpr const char* kRedacted = "********";

    CMZVAuditLog();
    ~CMZVAuditLog() override;

    // One record of a change: the command word and the command text of the change, made of
    // the attributes keyed by their plain selectors. A change the translator refuses is
    // recorded with an empty attribute text; an unknown update type as "UPDATE TYPE n".
    void AuditLogUpdate(AuditUpdateType type, const char* systemName, const char* resourceName,
                        const CMObjectType& objectType, const CMResourceType& resourceType,
                        const CMAttributeSet& attributes) override;
    // One record holding the text as it stands (not a format), passwords redacted.
    void AuditLogUpdate(const char* text);

    // The command word of an update type: "CHANGE RESOURCE", "DELETE RESOURCE" or
    // "CREATE RESOURCE"; null for any other value.
    static const char* commandWord(AuditUpdateType type);
    // The text with the value of every PASSWORD(...) and LDAPPWD(...) clause replaced by
    // "********" (kept in quotes when it was quoted).
    static std::string redactPasswords(const char* text);

    // The translator's update type of an audit update type: 2 alter, 3 delete, 1 define;
    // 0 for any other value.
    static int translatorUpdateType(AuditUpdateType type);

  private:
    std::mutex m_mutex;  // the records and the translator's working texts
    CMZVTranslate m_translator;
};
