// CMAgentAuthInfoSourceMessages: an authority information source over the output lines of
// zevoamd, a list of CMCollectableString. Reads the records of zevoamd -s, and the older
// output in which a resource-type word starts an object, the next line names it and the
// unindented lines after it name groups.
//
// The caller owns the list and keeps it alive and unchanged while the source lives; the
// source never destroys its lines. One thread.
#pragma once

#include <cstddef>

#include "CMAgentAuthInfoSource.h"
#include "RWCString.h"
#include "RWSlistCollectables.h"

class CMAgentAuthInfoSourceMessages : public CMAgentAuthInfoSource {
  public:
    explicit CMAgentAuthInfoSourceMessages(RWSlistCollectables* lines);
    ~CMAgentAuthInfoSourceMessages() override = default;

    // Back to the first line, both flags cleared.
    void reset() override;
    // The next line, kNoMoreRecords after the last.
    int getNextMessage(RWCString& record) override;
    RWCString getUserOrGroupName(const RWCString& record) override;

  private:
    RWSlistCollectables* m_lines;
    std::size_t m_next = 0;
    int m_expectObject = 0;  // 1 after a resource-type line
    int m_inObject = 0;      // 1 after an object-name line
};
