/*
 * Hands out the lines of one file as records and tells principal lines from the others.
 * getNextMessage opens the file when none is open and reset closes it, so a null m_file is what
 * marks a source standing at its start.
 */
#include "CMAgentAuthInfoSourceFile.h"

#include <cstring>
#include <string_view>

#include "ZynTrace.h"

ZYN_TRACE_UNIT("TPXCAGAS");

CMAgentAuthInfoSourceFile::CMAgentAuthInfoSourceFile(const char* fileName)
    : m_fileName(fileName != nullptr ? fileName : "") {}

CMAgentAuthInfoSourceFile::~CMAgentAuthInfoSourceFile() {
    // The qualified name states which reset runs, as a destructor does not reach an override in a
    // derived class.
    CMAgentAuthInfoSourceFile::reset();
}

void CMAgentAuthInfoSourceFile::reset() {
    if (m_file != nullptr) std::fclose(m_file);
    m_file = nullptr;
}

int CMAgentAuthInfoSourceFile::getNextMessage(RWCString& record) {
    ZYN_TRACE_FN("CMAgentAuthInfoSourceFile::getNextMessage");
    if (m_file == nullptr) {
        ZYN_TRACE_IF(VOK1_DETAIL, "File name %s is being opened", m_fileName.data());
        m_file = std::fopen(m_fileName.data(), "r");
        if (m_file == nullptr) {
            ZYN_TRACE_PRINTF("Unable to open authorization file %s", m_fileName.data());
            return ZYN_TRACE_RESULT(kCannotOpen);
        }
    }
    char line[kMaxRecord + 1];
    // The test for an empty first byte also protects line[length - 1] below, which needs a length
    // of at least 1.
    if (std::fgets(line, sizeof line, m_file) == nullptr || line[0] == '\0')
        return ZYN_TRACE_RESULT(kNoMoreRecords);
    std::size_t length = std::strlen(line);
    if (line[length - 1] == '\n') {
        line[--length] = '\0';
        if (length > 0 && line[length - 1] == '\r') line[--length] = '\0';
    } else {
        // The rest of an over-long line is no record of its own.
        int c = 0;
        // A line of exactly 999 bytes also comes here, since its line feed no longer fits the
        // buffer; the loop then takes just that line feed.
        while ((c = std::fgetc(m_file)) != EOF && c != '\n') {
        }
        if (length > 0 && line[length - 1] == '\r') line[--length] = '\0';
    }
    record = RWCString(line, length);
    ZYN_TRACE_IF(VOK1_DETAIL, "Next record read from authorization file is %s", record.data());
    return ZYN_TRACE_RESULT(0);
}

RWCString CMAgentAuthInfoSourceFile::getUserOrGroupName(const RWCString& record) {
    ZYN_TRACE_FN("CMAgentAuthInfoSourceFile::getUserOrGroupName");
    std::string_view r = record.view();
    if (r.empty() || r[0] == ' ') return RWCString();
    while (!r.empty() && r.back() == ' ') r.remove_suffix(1);
    if (r.empty() || r.back() != ':') return RWCString();
    r.remove_suffix(1);
    RWCString name(r.data(), r.size());
    ZYN_TRACE_IF(VOK1_DETAIL, "Found User or group %s", name.data());
    return name;
}
