/*
 * Carries a table's sample from its filters to its rows. The constructor clears the caller's row,
 * extract copies filter values into the caller's strings, run guards the table's work, and send
 * dumps, inserts and traces the row as it stands at that moment. The trace entry is optional, so
 * its users test it for null.
 */
#include "zyn_zynsample.h"

#include <cinttypes>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "CMAgentApplication.h"
#include "CMAgentFrameworkComponentTraceEntry.h"
#include "CMException.h"
#include "SnapHex.h"
#include "zyn_zyntable.h"

void ZYNTakeFilterRecord(WAP1_FILTERINFO const& record, _ZYNFilterTableDef const* table,
                         int entries, int dump, CMAgentFrameworkComponentTraceEntry* entry) {
    // A null value also counts as length 0, so an integer record without one stops at the 4-byte
    // test below.
    int length = record.valueLength < 0 || record.value == nullptr ? 0 : record.valueLength;
    char const* column = record.columnName != nullptr ? record.columnName : "";
    if (dump != 0) {
        std::string title = std::string("Contents of ") + column + " column follows";
        SnapHex(record.value, length, title.c_str());
    }
    // The dump above comes before this lookup, so it also shows columns the table does not want.
    // The match is case-sensitive.
    _ZYNFilterTableDef const* def = nullptr;
    for (int i = 0; i < entries && def == nullptr; ++i) {
        if (std::strcmp(table[i].columnName, column) == 0) def = &table[i];
    }
    if (def == nullptr) return;
    if (record.valueType == WAP1_TYPE_CHAR) {
        *def->target = RWCString(record.value != nullptr ? record.value : "",
                                 static_cast<std::size_t>(length));
        // A leading NUL means no value: 8 zero bytes become an empty string, not one of length 8.
        if (def->target->length() > 0 && def->target->data()[0] == '\0') *def->target = "";
        if (entry != nullptr) entry->newArgument(column, record.value, length);
    } else if (record.valueType == WAP1_TYPE_INT) {
        if (length < 4) return;
        std::int32_t n;
        // Copying the bytes avoids an aligned read through a char pointer; bytes after the fourth
        // are ignored.
        std::memcpy(&n, record.value, sizeof n);
        // The longest result, -2147483648, needs 11 characters and a NUL.
        char text[16];
        int written = std::snprintf(text, sizeof text, "%" PRIi32, n);
        *def->target = text;
        if (entry != nullptr) entry->newArgument(column, text, written);
    }
}

void ZYNExtractFilterInfo(gjovt& request, _ZYNFilterTableDef const* table, int entries, int dump,
                          CMAgentFrameworkComponentTraceEntry* entry) {
    WAP1_FILTERINFO* record = nullptr;
    // A nonzero result ends the loop, while a null record with result 0 is only skipped.
    while (request.GetFilterInfo(&record) == 0) {
        if (record != nullptr) ZYNTakeFilterRecord(*record, table, entries, dump, entry);
    }
}

std::int32_t ZYNFilterInteger(RWCString const& text) {
    // strtoll itself stops at the long long limits, so even longer digit strings clamp properly:
    // "3000000000" gives 2147483647 and "12ab" gives 12.
    long long n = std::strtoll(text.data(), nullptr, 10);
    if (n > INT32_MAX) return INT32_MAX;
    if (n < INT32_MIN) return INT32_MIN;
    return static_cast<std::int32_t>(n);
}

ZynSampleFrame::ZynSampleFrame(gjovt& request, CMAgentApplication* application,
                               VOK1_EntryBlock& block, char const* unit, char const* function,
                               char const* traceName, char* row, int rowSize,
                               std::function<int(char*)> addRow)
    : m_request(request),
      m_application(application),
      m_block(block),
      m_unit(unit),
      m_function(function),
      m_traceName(traceName),
      m_row(row),
      m_rowSize(rowSize),
      m_addRow(std::move(addRow)) {
    if (m_application != nullptr && m_application->isComponentTraceActive() == 1)
        m_entry = new CMAgentFrameworkComponentTraceEntry(traceName);
    std::memset(m_row, 0, static_cast<std::size_t>(m_rowSize));
}

ZynSampleFrame::~ZynSampleFrame() {
    if (m_entry == nullptr) return;
    // A nonzero result means the trace has taken the entry, so deleting it then would leave the
    // trace a dangling pointer.
    if (m_application == nullptr || m_application->saveComponentTraceEntry(m_entry) == 0)
        delete m_entry;
}

void ZynSampleFrame::extract(_ZYNFilterTableDef const* table, int entries) {
    int dump = 0;
    if ((VOK1_Sync(&m_block) & VOK1_TABLE) != 0) {
        VOK1_Printf(&m_block, __LINE__, "%s Table entered", m_traceName);
        dump = 1;
    }
    ZYNExtractFilterInfo(m_request, table, entries, dump, m_entry);
}

bool ZynSampleFrame::run(std::int32_t* rc, std::int32_t* reason, CMFrameBody work) {
    *rc = 0;
    *reason = 0;
    CMException caught;
    if (CMRecoveryFrame::closing(m_unit, m_function, work, &caught)) return true;
    *rc = ZYN_RC_SAMPLE_EXCEPTION;
    *reason = static_cast<std::int32_t>(static_cast<unsigned int>(caught));
    // Columns the work had already filled go out unchanged; rows sent before the exception are not
    // withdrawn.
    send();
    return false;
}

void ZynSampleFrame::send() {
    if ((VOK1_Sync(&m_block) & zyn_table::kTraceRows) != 0) {
        std::string title = std::string("Adding Data for table ") + m_traceName;
        SnapHex(m_row, m_rowSize, title.c_str());
    }
    // The dump above precedes the insertion, so it also shows rows that the request's conditions
    // then keep out.
    m_addRow(m_row);
    if (m_entry != nullptr) m_entry->newArgument("Add data value", m_row, m_rowSize);
}
