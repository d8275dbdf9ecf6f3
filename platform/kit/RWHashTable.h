// RWHashTable: a hash table of RWCollectable pointers with a bucket count fixed at
// construction (never resized). An entry goes into bucket hash() % buckets, at the end of
// that bucket; insert does not look for an equal entry. find and remove take the first
// entry of the target's bucket that equals the target (entry->isEqual(target)).
// RWHashTableIterator walks bucket 0 to buckets-1 and each bucket in insertion order:
// text forms built from a walk depend on this order.
//
// Each bucket is a circular chain of nodes reached through its last node. The nodes come
// from the table's own pool, allocated in blocks and kept (for reuse) until the table is
// destroyed, so filling a table costs a few allocations rather than one per entry.
//
// Holds pointers only (see RWCollection for ownership). An iterator stays valid while
// entries are added or removed through it; other removals may make it skip or repeat an
// entry of the current bucket. One thread at a time per table and its iterators.
#pragma once

#include <cstddef>
#include <memory>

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
    // Deletes each distinct object once, whether or not it stands in the table twice.
    void clearAndDestroy() override;
    std::size_t entries() const override { return entries_; }
    RWCollectable* find(const RWCollectable* target) const override;
    RWCollectable* insert(RWCollectable* item) override;
    bool isEmpty() const override { return entries_ == 0; }
    std::size_t occurrencesOf(const RWCollectable* target) const override;
    RWCollectable* remove(const RWCollectable* target) override;

    std::size_t buckets() const { return buckets_; }

  private:
    friend class RWHashTableIterator;

    struct Node {
        RWCollectable* item;
        Node* next;
    };

    // Hands out nodes from blocks it owns; a node given back is reused first.
    class NodePool {
      public:
        explicit NodePool(std::size_t firstBlock) : firstBlock_(firstBlock) {}
        NodePool(const NodePool&) = delete;
        NodePool& operator=(const NodePool&) = delete;
        ~NodePool();

        // Throws std::bad_alloc when a new block cannot be had.
        Node* take();
        void give(Node* node) noexcept;
        // Takes every node back; the blocks stay for reuse.
        void recycle() noexcept;
        void swap(NodePool& other) noexcept;

      private:
        struct Block {
            Block* next;
            std::size_t capacity;
            Node* nodes() { return reinterpret_cast<Node*>(this + 1); }
        };

        std::size_t firstBlock_;
        Block* first_ = nullptr;
        Block* current_ = nullptr;
        std::size_t used_ = 0;  // nodes handed out from current_
        Node* free_ = nullptr;
    };

    std::size_t bucketOf(const RWCollectable* item) const { return item->hash() % buckets_; }
    Node* head(std::size_t bucket) const {
        Node* last = last_[bucket];
        return last != nullptr ? last->next : nullptr;
    }
    // Appends a node to the bucket's chain (no allocation once the node is had).
    void link(std::size_t bucket, Node* node) noexcept;
    // Unlinks node, whose predecessor in the circular chain is before.
    void unlink(std::size_t bucket, Node* before, Node* node) noexcept;

    std::size_t buckets_;
    std::unique_ptr<Node*[]> last_;  // each bucket's last node (its next is the first)
    NodePool pool_;
    std::size_t entries_ = 0;
    std::size_t changes_ = 0;  // counts removals, so iterators know their nodes may be gone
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
    using Node = RWHashTable::Node;
    // Finds the nodes at slot_ - 1 and slot_ again after a removal not made through us.
    void sync() const;

    RWHashTable* table_;
    std::size_t bucket_ = 0;
    std::size_t slot_ = 0;
    // The position (bucket_, slot_) decides; these cache its nodes while table_->changes_
    // equals seen_: before_ stands at slot_ - 1 (null when slot_ is 0 or past the bucket's
    // end) and current_ at slot_ (null when there is none).
    mutable Node* before_ = nullptr;
    mutable Node* current_ = nullptr;
    mutable std::size_t seen_ = 0;
    bool started_ = false;
    bool removed_ = false;  // the current entry was removed; slot_ is the one after it
    bool atEnd_ = false;
};
