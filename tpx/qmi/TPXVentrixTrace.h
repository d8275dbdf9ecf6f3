// TPXVentrixTrace: the bounded in-memory record of the latest queue-manager API calls (the
// agent's application keeps one, of 50 entries, unless the API trace is switched off). It
// drops the oldest entry beyond its capacity and prints its title, then every entry, oldest
// first. The trace owns its entries; any thread may insert while another prints (the
// component trace's mutex serialises them).
#pragma once

#include "CMComponentTrace.h"
#include "RWCString.h"

class TPXVentrixTrace : public CMComponentTrace {
  public:
    static constexpr int kDefaultCapacity = 50;

    explicit TPXVentrixTrace(int capacity = kDefaultCapacity);
    ~TPXVentrixTrace() override;

    // "Ventrix API Internal Trace Contents".
    RWCString getTraceTitle() const override;
};
