/*
 * Keeps the outcome of one API call and formats it as a line of text on request.
 */
#include "TPXVentrixTraceEntry.h"

#include <cstdio>

// A null operation is stored as an empty text.
TPXVentrixTraceEntry::TPXVentrixTraceEntry(const char* operation, long completionCode,
                                           long reasonCode)
    : m_operation(operation != nullptr ? operation : ""),
      m_completionCode(completionCode),
      m_reasonCode(reasonCode) {}

TPXVentrixTraceEntry::~TPXVentrixTraceEntry() = default;

RWCString TPXVentrixTraceEntry::getTraceEntryType() const {
    // The codes are narrowed to int to match %i, and made unsigned to match %x.
    int cc = static_cast<int>(m_completionCode);
    int rc = static_cast<int>(m_reasonCode);
    auto ucc = static_cast<unsigned>(cc);
    auto urc = static_cast<unsigned>(rc);
    char text[256];
    // Operation "ZVCONN" with codes 2 and 2059 gives "Ventrix ZVCONN error - RC = 2(2), Reason =
    // 2059(80b)".
    if (cc != 0 || rc != 0)
        std::snprintf(text, sizeof text, "Ventrix %s error - RC = %i(%x), Reason = %i(%x)",
                      m_operation.data(), cc, ucc, rc, urc);
    else
        std::snprintf(text, sizeof text, "Ventrix %s issued - RC = %i(%x), Reason = %i(%x)",
                      m_operation.data(), cc, ucc, rc, urc);
    return RWCString(text);
}
