// TPXVentrixTraceEntry: one API call in the API trace: the operation's text ("ZVCONN" and so
// on), its completion and reason codes, and (from the component-trace entry) the time, the
// calling thread and the call's arguments. Built and filled by the calling thread, then
// handed to the trace sink, which owns it once stored.
#pragma once

#include "CMComponentTraceEntry.h"
#include "RWCString.h"

class TPXVentrixTraceEntry : public CMComponentTraceEntry {
  public:
    TPXVentrixTraceEntry(const char* operation, long completionCode, long reasonCode);
    ~TPXVentrixTraceEntry() override;

    // "Ventrix <op> issued - RC = <cc>(<hex>), Reason = <rc>(<hex>)", or "error" in place of
    // "issued" when either code is not 0.
    RWCString getTraceEntryType() const override;

    const RWCString& getOperation() const { return m_operation; }
    long getCompletionCode() const { return m_completionCode; }
    long getReasonCode() const { return m_reasonCode; }

  private:
    RWCString m_operation;
    long m_completionCode;
    long m_reasonCode;
};
