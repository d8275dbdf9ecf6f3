// CMAttributeSetIterator: walks the attributes of a CMAttributeSet in iteration order
// (bucket 0 to 52, insertion order within a bucket). It calls the set's okToUse with its
// lock type (and "wait") when built and the set's doneWith when destroyed.
//
// It owns nothing; the set must outlive it. Used by the thread that owns the set.
#pragma once

#include "CMAttribute.h"
#include "CMAttributeSet.h"
#include "CMLock.h"
#include "CMMemoryManager.h"
#include "RWHashTable.h"

class CMAttributeSetIterator : public RWHashTableIterator, public CMMemoryManager {
  public:
    CMAttributeSetIterator(CMAttributeSet& set, _LockRequestType type);
    ~CMAttributeSetIterator() override;
    CMAttributeSetIterator(const CMAttributeSetIterator&) = delete;
    CMAttributeSetIterator& operator=(const CMAttributeSetIterator&) = delete;

    // The next attribute, or null at the end.
    CMAttribute* getNext() { return static_cast<CMAttribute*>((*this)()); }

  private:
    CMAttributeSet* m_set;
    _LockRequestType m_lockType;
};
