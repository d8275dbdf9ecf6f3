/*
 * Supplies the title and passes the capacity on; the base class does the rest.
 */
#include "TPXVentrixTrace.h"

TPXVentrixTrace::TPXVentrixTrace(int capacity) : CMComponentTrace(capacity) {}

TPXVentrixTrace::~TPXVentrixTrace() = default;

RWCString TPXVentrixTrace::getTraceTitle() const {
    return RWCString("Ventrix API Internal Trace Contents");
}
