/*
 * Finds the process's trace sink by a run-time cast of the configuration environment and passes
 * entries to it.
 */
#include "TPXVentrixTraceSink.h"

#include "CMConfigEnvironment.h"
#include "TPXVentrixTraceEntry.h"

TPXVentrixTraceSink* TPXVentrixTraceSink::current() {
    return dynamic_cast<TPXVentrixTraceSink*>(CMConfigEnvironment::getConfigEnvironment());
}

bool TPXVentrixTraceSink::active() {
    TPXVentrixTraceSink* sink = current();
    return sink != nullptr && sink->isVentrixTraceActive() != 0;
}

// Takes ownership in every case, so the caller must not touch the entry afterwards.
void TPXVentrixTraceSink::record(TPXVentrixTraceEntry* entry) {
    if (entry == nullptr) return;
    TPXVentrixTraceSink* sink = current();
    if (sink == nullptr || sink->saveVentrixTraceEntry(entry) == 0) delete entry;
}
