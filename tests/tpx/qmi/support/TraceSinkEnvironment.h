// A configuration environment of the tests that is also the API-trace sink, as the agent's
// application is: with the trace on it stores entries in a TPXVentrixTrace of 50, with it off
// it refuses them. Installs the agent message log while it lives. One per test.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "CMAgentZVLog.h"
#include "CMConfigEnvironment.h"
#include "TPXVentrixTrace.h"
#include "TPXVentrixTraceEntry.h"
#include "TPXVentrixTraceSink.h"

class TraceSinkEnvironment : public CMConfigEnvironment, public TPXVentrixTraceSink {
  public:
    explicit TraceSinkEnvironment(bool traceOn = true)
        : trace_(traceOn ? new TPXVentrixTrace(TPXVentrixTrace::kDefaultCapacity) : nullptr) {
        Logger = &log_;
    }
    ~TraceSinkEnvironment() override {
        Logger = nullptr;
        delete trace_;
    }
    int saveVentrixTraceEntry(TPXVentrixTraceEntry* entry) override {
        std::lock_guard<std::mutex> hold(mutex_);
        if (trace_ == nullptr) return 0;
        operations_.push_back(entry->getTraceEntryType().data());
        trace_->insert(entry);
        return 1;
    }
    int isVentrixTraceActive() const override { return trace_ != nullptr; }

    // The text of every entry stored so far, oldest first.
    std::vector<std::string> entries() const {
        std::lock_guard<std::mutex> hold(mutex_);
        return operations_;
    }
    TPXVentrixTrace* trace() const { return trace_; }

  private:
    CMAgentZVLog log_;
    TPXVentrixTrace* trace_;
    mutable std::mutex mutex_;
    std::vector<std::string> operations_;
};
