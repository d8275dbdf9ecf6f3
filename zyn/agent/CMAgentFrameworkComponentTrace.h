// CMAgentFrameworkComponentTrace: the framework's bounded trace of table requests (50
// entries), printed whenever the application displays an exception. Owned by the
// application; thread rules as CMComponentTrace.
#pragma once

#include "CMComponentTrace.h"

class CMAgentFrameworkComponentTrace : public CMComponentTrace {
  public:
    static constexpr int kCapacity = 50;

    CMAgentFrameworkComponentTrace() : CMComponentTrace(kCapacity) {}
    RWCString getTraceTitle() const override {
        return "Configuration Agent Framework Internal Trace Table Contents";
    }
};
