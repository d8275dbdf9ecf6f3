// TPXVentrixTraceSink: where the API wrappers record their API-trace entries. The agent's
// application object is the sink; the wrappers find it as the process's configuration
// environment. Any thread that makes an API call records through it; the sink serialises
// its insertions itself.
#pragma once

class TPXVentrixTraceEntry;

class TPXVentrixTraceSink {
  public:
    virtual ~TPXVentrixTraceSink() = default;

    // Stores the entry: 1 when stored (the sink owns it then), 0 when the API trace is off
    // (the caller keeps and deletes it).
    virtual int saveVentrixTraceEntry(TPXVentrixTraceEntry* entry) = 0;
    // 1 when the API trace exists.
    virtual int isVentrixTraceActive() const = 0;

    // The process's sink: its configuration environment, when that is one; else null.
    static TPXVentrixTraceSink* current();
    // True when the process's sink has an active API trace.
    static bool active();
    // Hands the entry to the process's sink; deletes it when nothing stored it.
    static void record(TPXVentrixTraceEntry* entry);
};
