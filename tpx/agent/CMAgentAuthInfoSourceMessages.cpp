/*
 * Walks a list of output lines by index and, for the older output, finds group names with two
 * flags that carry state from one line to the next. For "Queue", "Q1", "staff" the first line sets
 * m_expectObject, the second sets m_inObject and the third is returned as a name. Lines must
 * therefore be passed to getUserOrGroupName in order and once each.
 */
#include "CMAgentAuthInfoSourceMessages.h"

#include <string_view>

#include "CMCollectableString.h"
#include "ZynTrace.h"

ZYN_TRACE_UNIT("TPXCAGAS");

CMAgentAuthInfoSourceMessages::CMAgentAuthInfoSourceMessages(RWSlistCollectables* lines)
    : m_lines(lines) {}

void CMAgentAuthInfoSourceMessages::reset() {
    m_next = 0;
    m_expectObject = 0;
    m_inObject = 0;
}

int CMAgentAuthInfoSourceMessages::getNextMessage(RWCString& record) {
    if (m_lines == nullptr || m_next >= m_lines->entries()) return kNoMoreRecords;
    const auto* line = static_cast<const CMCollectableString*>(m_lines->at(m_next++));
    // A null entry becomes an empty record, so it does not end the parse.
    record = line != nullptr ? RWCString(line->data()) : RWCString();
    return 0;
}

RWCString CMAgentAuthInfoSourceMessages::getUserOrGroupName(const RWCString& record) {
    ZYN_TRACE_FN("CMAgentAuthInfoSourceMessages::getUserOrGroupName");
    if (record.isNull()) return RWCString();
    if (isResourceTypeWord(record)) {
        ZYN_TRACE_IF(VOK1_DETAIL, "Found Resource Type %s", record.data());
        m_expectObject = 1;
        return RWCString();
    }
    if (m_expectObject != 0) {
        m_expectObject = 0;
        m_inObject = 1;
        return RWCString();
    }
    if (m_inObject == 0 || record[0] == ' ') return RWCString();
    std::string_view r = record.view();
    while (!r.empty() && r.back() == ' ') r.remove_suffix(1);
    RWCString name(r.data(), r.size());
    ZYN_TRACE_IF(VOK1_DETAIL, "Found User or group %s", name.data());
    return name;
}
