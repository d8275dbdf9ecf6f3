/*
 * Keeps the table name, with null taken as an empty name, and appends it to a fixed phrase
 * whenever the entry's type text is asked for.
 */
#include "CMAgentFrameworkComponentTraceEntry.h"

CMAgentFrameworkComponentTraceEntry::CMAgentFrameworkComponentTraceEntry(char const* tableName)
    : m_tableName(tableName != nullptr ? tableName : "") {}

CMAgentFrameworkComponentTraceEntry::~CMAgentFrameworkComponentTraceEntry() = default;

RWCString CMAgentFrameworkComponentTraceEntry::getTraceEntryType() const {
    RWCString text("Configuration agent framework processing request for table ");
    text += m_tableName;
    return text;
}
