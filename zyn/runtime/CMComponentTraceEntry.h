// CMComponentTraceEntry: one record of a component trace: the moment it was built, the
// platform id of the thread that built it, and its named binary arguments in the order
// added. A derived entry adds its own fields and describes itself in getTraceEntryType.
//
// The entry owns its arguments. It is built and filled by one thread, then handed to
// CMComponentTrace::insert, which takes ownership.
#pragma once

#include "CMCollectable.h"
#include "CMTime.h"
#include "RWCString.h"
#include "RWSlistCollectables.h"

class CMComponentTraceEntryArgument;

class CMComponentTraceEntry : public CMCollectable {
  public:
    static constexpr RWClassID kClassId = 32714;  // 0x7FCA

    // Now, on the calling thread, without arguments.
    CMComponentTraceEntry();
    CMComponentTraceEntry(const CMComponentTraceEntry& other);
    // Takes the other's time and thread id and replaces the arguments by copies of its own.
    CMComponentTraceEntry& operator=(const CMComponentTraceEntry& other);
    ~CMComponentTraceEntry() override;

    RWClassID isA() const override { return kClassId; }
    RWCollectable* newSpecies() const override;
    RWCollectable* copy() const override;

    // The creation time as "YYYY-MM-DD HH:MM:SS" local time.
    virtual RWCString getTimeString() const;
    // The thread id in lower-case hexadecimal without leading zeros.
    virtual RWCString getThreadIdString() const;
    // The entry's own text; "" in the base.
    virtual RWCString getTraceEntryType() const;
    // Writes "<time> <type> Thread <id>" and then each argument's dump into the trace.
    virtual void print() const;
    // Adds an argument of `length` bytes from `value` under the title.
    virtual void newArgument(const char* title, const void* value, int length);
    // Adds the argument and takes ownership of it.
    virtual void newArgument(CMComponentTraceEntryArgument* argument);
    virtual const unsigned long* getThreadId() const { return &m_threadId; }

    const CMTime& getTime() const { return m_time; }
    std::size_t argumentCount() const { return m_arguments.entries(); }

  private:
    void copyArgumentsOf(const CMComponentTraceEntry& other);

    CMTime m_time;
    RWSlistCollectables m_arguments;
    unsigned long m_threadId;
};
