// The frame every request table's sample routine runs in: the filter values of the
// sample taken into strings (ZYNExtractFilterInfo), the framework component trace entry of
// the sample, one row buffer started as zero bytes, the recovery frame around the table's
// own work, and the row with RC 445 that answers an exception ending that work, so the
// management server always gets an answer.
//
// A ZynSampleFrame lives on the stack of one TakeSample call on a framework thread; it
// owns the trace entry until the application's trace takes it. The row buffer and the
// filter strings belong to the caller.
#pragma once

#include <cstdint>
#include <functional>

#include "CMRecoveryFrame.h"
#include "RWCString.h"
#include "VOK1.h"
#include "gjovt.h"

class CMAgentApplication;
class CMAgentFrameworkComponentTraceEntry;

// RC of the row that reports an exception during a table's work; REASON holds its code.
inline constexpr std::int32_t ZYN_RC_SAMPLE_EXCEPTION = 445;

// Where one wanted filter column goes.
struct _ZYNFilterTableDef {
    RWCString* target;
    char const* columnName;  // upper case
};

// Fills the targets from every filter record of the request's sample (the last record of
// a column wins; a column without a record leaves its target as it is). With dump set each
// value is hex-dumped into the trace; with an entry each value taken becomes one of its
// arguments.
void ZYNExtractFilterInfo(gjovt& request, _ZYNFilterTableDef const* table, int entries, int dump,
                          CMAgentFrameworkComponentTraceEntry* entry);

// One filter record of ZYNExtractFilterInfo. The length is not trusted: a negative one
// reads nothing, and an integer value shorter than 4 bytes is skipped.
void ZYNTakeFilterRecord(WAP1_FILTERINFO const& record, _ZYNFilterTableDef const* table,
                         int entries, int dump, CMAgentFrameworkComponentTraceEntry* entry);

// The value of an integer filter taken from its extracted text: the leading decimal
// number, 0 for no number, clamped to 32 bits.
std::int32_t ZYNFilterInteger(RWCString const& text);

class ZynSampleFrame {
  public:
    // addRow hands one row to the table's AddData. block is the sample routine's trace
    // entry point; unit and function name the routine in the recovery frame.
    ZynSampleFrame(gjovt& request, CMAgentApplication* application, VOK1_EntryBlock& block,
                   char const* unit, char const* function, char const* traceName, char* row,
                   int rowSize, std::function<int(char*)> addRow);
    // Saves the trace entry in the application's trace (or deletes it).
    ~ZynSampleFrame();
    ZynSampleFrame(ZynSampleFrame const&) = delete;
    ZynSampleFrame& operator=(ZynSampleFrame const&) = delete;

    // Takes the filter values (dumped with the table trace bit 0x08).
    void extract(_ZYNFilterTableDef const* table, int entries);

    // Runs the table's work in a recovery frame with rc and reason (fields of the row)
    // set to 0. When an exception ends the work the row is sent once more with RC 445 and
    // the exception's code; false then.
    bool run(std::int32_t* rc, std::int32_t* reason, CMFrameBody work);

    // Sends the row: trace dump (bit 0x04), AddData, and an argument of the trace entry.
    void send();

    CMAgentFrameworkComponentTraceEntry* entry() const { return m_entry; }

  private:
    gjovt& m_request;
    CMAgentApplication* m_application;
    VOK1_EntryBlock& m_block;
    char const* m_unit;
    char const* m_function;
    char const* m_traceName;
    char* m_row;
    int m_rowSize;
    std::function<int(char*)> m_addRow;
    CMAgentFrameworkComponentTraceEntry* m_entry = nullptr;
};
