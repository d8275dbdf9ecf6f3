// RWHashTable: a hash table of RWCollectable pointers with a bucket count fixed at
// construction (never resized). An entry goes into bucket hash() % buckets, at the end of
// that bucket; insert does not look for an equal entry. find and remove take the first
// entry of the target's bucket that equals the target (entry->isEqual(target)).
// RWHashTableIterator walks bucket 0 to buckets-1 and each bucket in insertion order:
// text forms built from a walk depend on this order.
//
// Holds pointers only (see RWCollection for ownership). An iterator stays valid while
// entries are added or removed through it; other removals may make it skip or repeat an
// entry of the current bucket. One thread at a time per table and its iterators.
#pragma once

#include <cstddef>
#include <vector>

#include "RWCollection.h"

class RWHashTable : public RWCollection {
  public:
    static constexpr RWClassID kClassId = 0xC013;

    // A bucket count of 0 is taken as 1.
    explicit RWHashTable(std::size_t buckets = 64);
    RWHashTable(const RWHashTable& other);
    RWHashTable& operator=(const RWHashTable& other);
    ~RWHashTable() override = default;

    RWClassID isA() const override { return kClassId; }
    RWCollectable* newSpecies() const override { return new RWHashTable(buckets()); }
    RWCollectable* copy() const override { return new RWHashTable(*this); }

    void apply(RWapplyCollectable f, void* context) override;
    void clear() override;
    std::size_t entries() const override { return entries_; }
    RWCollectable* find(const RWCollectable* target) const override;
    RWCollectable* insert(RWCollectable* item) override;
    bool isEmpty() const override { return entries_ == 0; }
    std::size_t occurrencesOf(const RWCollectable* target) const override;
    RWCollectable* remove(const RWCollectable* target) override;

    std::size_t buckets() const { return table_.size(); }

  private:
    friend class RWHashTableIterator;
    using Bucket = std::vector<RWCollectable*>;
    std::size_t bucketOf(const RWCollectable* item) const { return item->hash() % table_.size(); }

    std::vector<Bucket> table_;
    std::size_t entries_ = 0;
};

class RWHashTableIterator {
  public:
    explicit RWHashTableIterator(RWHashTable& table) : table_(&table) {}
    RWHashTableIterator(const RWHashTableIterator&) = default;
    RWHashTableIterator& operator=(const RWHashTableIterator&) = default;
    virtual ~RWHashTableIterator() = default;

    // Advances to the next entry equal to target and returns it, or null.
    virtual RWCollectable* findNext(const RWCollectable* target);
    // The current entry, or null before the first and after the last.
    virtual RWCollectable* key() const;
    // Advances and returns the next entry, or null at the end (and stays at the end).
    virtual RWCollectable* operator()();
    // Back to before the first entry.
    virtual void reset();
    // Removes the current entry and returns it (the walk goes on after it); null if none.
    RWCollectable* remove();

  private:
    RWHashTable* table_;
    std::size_t bucket_ = 0;
    std::size_t slot_ = 0;
    bool started_ = false;
    bool removed_ = false;  // the current entry was removed; slot_ is the one after it
    bool atEnd_ = false;
};
