// CMAgentAuthInfoSourceFile: an authority information source over one authority file. The
// file is opened on the first record and kept open until reset or destruction; a line longer
// than kMaxRecord bytes is read as its first kMaxRecord bytes, the rest of it skipped.
//
// Owned by its creator; one thread.
#pragma once

#include <cstdio>

#include "CMAgentAuthInfoSource.h"
#include "RWCString.h"

class CMAgentAuthInfoSourceFile : public CMAgentAuthInfoSource {
  public:
    static constexpr int kMaxRecord = 999;

    explicit CMAgentAuthInfoSourceFile(const char* fileName);
    ~CMAgentAuthInfoSourceFile() override;

    // Closes the file; the next record is the file's first line.
    void reset() override;
    // The next line without its line end; kCannotOpen when the file cannot be opened (the
    // next call tries again), kNoMoreRecords at its end.
    int getNextMessage(RWCString& record) override;
    // "name:" (trailing blanks ignored) names the group name; a line beginning with a blank
    // names nobody.
    RWCString getUserOrGroupName(const RWCString& record) override;

    const RWCString& fileName() const { return m_fileName; }

  private:
    RWCString m_fileName;
    std::FILE* m_file = nullptr;
};
