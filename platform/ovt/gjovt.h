// One open table request of the remote-agent framework (our own stand-in): the base of
// every table's agent class. The table's manager creates it in CreateCtira; the framework
// owns it, samples it (TakeSample) and destroys it through the virtual destructor when the
// request ends.
//
// Rows: the table hands rows to InsertRow (usually through its AddData); they are held in
// the instance's row store until the framework sends them at the end of the sample, or
// until Dispatch sends them at once. Row pointers from Data(i) stay valid until the
// instance is destroyed. The row store is guarded by a mutex of the instance, so a sample
// thread and another thread (the shutdown hook's Dispatch) may both use it.
//
// Handles: each instance has a unique non-zero handle. UseHandle gives the live instance of
// a handle and holds it until Drop; the framework destroys an instance only after every
// use has been dropped, so a holder never sees it freed.
//
// Samples of one instance run one at a time on framework threads.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "OvtTypes.h"
#include "RequestDetail.h"

class TableManager;

class gjovt {
  public:
    gjovt(RequestDetail* detail, ContextInfo* context, TableManager* manager);
    gjovt(const gjovt&) = delete;
    gjovt& operator=(const gjovt&) = delete;

    // Virtual operations, in slot order.
    virtual void PrintSelf();
    virtual void TakeSample() = 0;
    virtual int NumColumns();
    virtual int GetColumnInfo(ColumnInfo* info, int index);
    virtual int ExecuteCommand(char* command, int length, char* reply);
    virtual ~gjovt();
    // Appends a copy of RowSize() bytes; 0, or non-zero when the row store is full (the
    // limit is the framework's OVT_MAX_ROWS setting) or the row size is not set.
    virtual int InsertRow(char* row);
    // 1 when the row meets every predicate of the request (through ColumnIsException).
    virtual int CheckForException(char* row);
    // The table's test of one column; the framework's default knows no column (0).
    virtual int ColumnIsException(char* row, char* column, _IntfOper op, char* value);
    virtual int CommandCompleted(GjovtAutomationCapsule* capsule);

    // Row store.
    void SetRowSize(int bytes);
    int RowSize() const { return rowSize_; }
    void SetAllocationDefault(int rows);
    int AllocationDefault() const { return allocationDefault_; }
    // Row i of the store, or null outside the rows allocated.
    char* Data(int i);
    int NumDataItems() const;
    int NumRowsAllocated() const;
    void ClearCount();

    // One comparison: the column's length bytes against the value, blank-padded.
    int IsException(_IntfOper op, char* column, char* value, int length);
    // One comparison of a number with the decimal value text; a text that is not a number
    // never compares true.
    int IsException(_IntfOper op, long number, char* value);
    int IsException(_IntfOper op, int number, char* value);
    int IsException(_IntfOper op, unsigned long number, char* value);
    int IsException(_IntfOper op, unsigned int number, char* value);

    // 0 with the next filter record of the sample, non-zero when none is left.
    int GetFilterInfo(WAP1_FILTERINFO** info);

    unsigned long Handle() const { return handle_; }
    // The live instance of the handle, held until its Drop(); null when the request ended.
    static gjovt* UseHandle(unsigned long handle);
    // Sends the rows inserted and not yet sent at once; 0 on success, non-zero when the
    // request has no client or the client is gone. Does not clear the row store.
    int Dispatch();
    // Gives back one use taken with UseHandle.
    void Drop();

    // Sampling interval of a standing request: seconds, and milliseconds.
    int Interval() const { return interval_.load(); }
    void _set_interval(int seconds);
    int _get_interval() const { return Interval() * 1000; }
    int _get_sampletype() const { return sampleType_; }
    // One trace line; the stand-in keeps no thresholds.
    void DumpThresholds();

    const char* ApplicationName() const;
    const char* TableName() const;
    TableManager* Manager() const { return manager_; }
    // The framework's number of the table request (0 for an instance made outside one).
    unsigned long Identifier() const;

  private:
    friend class ovt::Runtime;

    // Takes the rows not yet sent and marks them sent; with clear, also empties the store in
    // the same step, so a row another thread inserts meanwhile is never cleared unsent.
    std::vector<std::string> takeUnsent(bool clear = false);

    RequestDetail* detail_;
    ContextInfo* context_;
    TableManager* manager_;
    unsigned long handle_;
    std::atomic<int> interval_;
    int sampleType_;

    mutable std::recursive_mutex rowMutex_;
    int rowSize_ = 0;
    int allocationDefault_ = 1;
    std::vector<std::unique_ptr<char[]>> chunks_;  // AllocationDefault rows each
    std::vector<char*> rowIndex_;                  // address of every allocated row
    int count_ = 0;
    int sent_ = 0;
};
