// CMComponentTraceEntryArgument: one named binary argument of a component-trace entry (a
// filter column, a call parameter...): a title and an exact copy of the bytes, NUL bytes
// included. Printing dumps the bytes under the title. Values that may hold a secret are
// masked in the dump: the whole value when the title names a password, and the values of
// password attributes inside attribute-set text.
//
// Owned by the entry it is added to; used by one thread until the entry is inserted into a
// trace, then under that trace's mutex.
#pragma once

#include "CMCollectable.h"
#include "RWCString.h"

class CMComponentTraceEntryArgument : public CMCollectable {
  public:
    static constexpr RWClassID kClassId = 32713;  // 0x7FC9

    // The title up to its NUL, and exactly `length` bytes from `value`.
    CMComponentTraceEntryArgument(const char* title, const void* value, int length);
    CMComponentTraceEntryArgument(const CMComponentTraceEntryArgument& other);
    CMComponentTraceEntryArgument& operator=(const CMComponentTraceEntryArgument& other);
    ~CMComponentTraceEntryArgument() override;

    RWClassID isA() const override { return kClassId; }
    RWCollectable* newSpecies() const override;
    RWCollectable* copy() const override;

    // Writes the dump of the value (secrets masked) under the title into the trace.
    virtual void print() const;
    virtual RWCString getTitle() const { return m_title; }
    virtual RWCString getValue() const { return m_value; }

    // The bytes the dump shows: the value with secrets replaced by '*'.
    RWCString maskedValue() const;

  private:
    RWCString m_title;
    RWCString m_value;
};
