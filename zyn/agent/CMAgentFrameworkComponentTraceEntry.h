// CMAgentFrameworkComponentTraceEntry: the record a table sample leaves in the
// application's framework component trace: the table's trace name, and as arguments the
// filter values the sample took and every row it sent.
//
// The sample routine builds and fills it on its own thread and owns it until the
// application's trace takes it (saveComponentTraceEntry); from then on the trace owns it.
#pragma once

#include "CMComponentTraceEntry.h"
#include "RWCString.h"

class CMAgentFrameworkComponentTraceEntry : public CMComponentTraceEntry {
  public:
    // Now, on the calling thread, without arguments, for the table's trace name.
    explicit CMAgentFrameworkComponentTraceEntry(char const* tableName);
    ~CMAgentFrameworkComponentTraceEntry() override;

    // "Configuration agent framework processing request for table <name>".
    RWCString getTraceEntryType() const override;
    RWCString const& getTableName() const { return m_tableName; }

  private:
    RWCString m_tableName;
};
