// CMAttributeSet: the container in which attributes travel, a kit hash table of 53 buckets
// (never resized) keyed by the attributes' full keys, with its text form: each attribute's
// text form between "<" and ">", in iteration order (ascending full key modulo 53, insertion
// order within a bucket). Example: the attributes 2 = a and then 53 = b are written
// "<53;0;1;b;><2;0;1;a;>".
//
// The set owns the CMAttribute objects it holds: its destructor and both assignments
// delete them. insert() adds without looking for an equal key; insertIfUnique() refuses a
// key already present; look-ups give the first attribute inserted with the key.
//
// The set takes no locks of its own: its owner serialises access. okToUse() and doneWith()
// bracket every walk (CMAttributeSetIterator); the set's own versions do nothing.
#pragma once

#include "CMAttribute.h"
#include "CMAttributeKey.h"
#include "CMLock.h"
#include "CMMemoryManager.h"
#include "RWCString.h"
#include "RWHashTable.h"

class CMAttributeSet : public RWHashTable, public CMMemoryManager {
  public:
    static constexpr RWClassID kClassId = 0x7FD8;
    static constexpr int kBuckets = 53;
    // Parse mode of a set built empty.
    static constexpr int kDefaultParseMode = 1;

    CMAttributeSet();
    // Parses the text form with the given attribute parse mode (every caller uses 1).
    CMAttributeSet(const char* text, int mode);
    // A copy of every attribute of other (the first of each key only); parse mode 1.
    CMAttributeSet(const CMAttributeSet& other);
    ~CMAttributeSet() override;

    RWClassID isA() const override { return kClassId; }

    virtual const CMAttribute* findAttrKey(const CMAttributeKey& key) const;
    virtual CMAttribute* findAttrKey(const CMAttributeKey& key);
    virtual const CMAttribute* findAttrKey(short applAttrKey, short applType) const;
    virtual CMAttribute* findAttrKey(short applAttrKey, short applType);
    // 1 + the sum of (each attribute's size + 1): enough for the text form and its NUL.
    virtual int getCharAttributeSize() const;
    // Writes the text form, cut to len - 1 characters; the len bytes are cleared first.
    virtual void getCharAttribute(char* buf, int len) const;
    // Inserts a and returns 1 (the set now owns a), or returns 0 when the key is present
    // (a stays with the caller).
    virtual int insertIfUnique(CMAttribute* a);
    virtual CMAttributeSet& operator=(const CMAttributeSet& other);
    // Deletes every attribute, then parses the text form (null leaves the set empty).
    // Items are read while the text holds "<"; an unclosed item and the rest are dropped.
    virtual CMAttributeSet& operator=(const char* text);
    // Same count, and every attribute of this set equal to the one of other with its key.
    virtual int operator==(const CMAttributeSet& other) const;
    // Adds a copy of each attribute of other whose key is not present yet.
    virtual void copyInto(const CMAttributeSet& other);
    virtual CMAttribute* getFirst();
    virtual const CMAttribute* getFirst() const;
    virtual int okToUse(_LockRequestType type, _WaitRequestType wait);
    virtual void doneWith(_LockRequestType type);
    virtual int okToUse(_LockRequestType type, _WaitRequestType wait) const;
    virtual void doneWith(_LockRequestType type) const;
    // Value 0 of the attribute with the key; empty when absent or without values.
    virtual RWCString getAttributeValue(const CMAttributeKey& key) const;
    // Value 0 of the attribute with the key as a number; 0 when absent or not a number.
    virtual int getNumericAttributeValue(const CMAttributeKey& key) const;

    // Dumps the set to the trace.
    void print() const;
    int getParseMode() const { return m_parseMode; }

  private:
    void parse(const char* text);

    int m_parseMode = kDefaultParseMode;
};
