/*
 * Keeps collectable pointers in a fixed array of circular chains, one per bucket, whose nodes come
 * from a pool owned by the table. An item's hash picks the chain, and isEqual decides within it.
 * Removing, clearing and assigning raise changes_, which tells iterators that their cached nodes
 * may be stale; they then find their place again by bucket and slot number. Inserting leaves
 * changes_ alone, since appending moves no existing node.
 */
#include "RWHashTable.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "RWxmsg.h"

namespace {

// Nodes per block after the first: a block (with its header) stays a small request for
// the allocator, which keeps it in its per-thread cache.
constexpr std::size_t kBlockNodes = 62;

// The first block holds about one node per bucket.
std::size_t firstBlockFor(std::size_t buckets) {
    // 1 bucket gives a first block of 4 nodes, 20 buckets give 20, and 64 give 62.
    return std::clamp<std::size_t>(buckets, 4, kBlockNodes);
}

std::size_t bucketCount(std::size_t buckets) {
    // At least one bucket must exist, because bucketOf divides by the count.
    return buckets == 0 ? 1 : buckets;
}

}  // namespace

// ---- node pool -----------------------------------------------------------------------------

RWHashTable::NodePool::~NodePool() {
    while (first_ != nullptr) {
        Block* next = first_->next;
        ::operator delete(first_);
        first_ = next;
    }
}

RWHashTable::Node* RWHashTable::NodePool::take() {
    // Nodes are sought in order of cost: given back ones, the unused rest of the current block, a
    // block kept by recycle, and last a new allocation.
    if (free_ != nullptr) {
        Node* node = free_;
        free_ = node->next;
        return node;
    }
    if (current_ != nullptr && used_ == current_->capacity && current_->next != nullptr) {
        current_ = current_->next;  // a block kept from before a recycle
        used_ = 0;
    }
    if (current_ == nullptr || used_ == current_->capacity) {
        // Only the first block has the size chosen at construction; the copy constructor uses this
        // to fit all copied entries into one block.
        const std::size_t capacity = first_ == nullptr ? firstBlock_ : kBlockNodes;
        void* raw = ::operator new(sizeof(Block) + capacity * sizeof(Node));
        auto* block = new (raw) Block{nullptr, capacity};
        if (current_ == nullptr) {
            first_ = block;
        } else {
            // current_ is the last block here, since a following one would have been used above,
            // so no block is lost by this assignment.
            current_->next = block;
        }
        current_ = block;
        used_ = 0;
    }
    return new (current_->nodes() + used_++) Node{nullptr, nullptr};
}

void RWHashTable::NodePool::give(Node* node) noexcept {
    // Overwrites the chain link, so a caller must read node->next before giving the node back.
    node->next = free_;
    free_ = node;
}

void RWHashTable::NodePool::recycle() noexcept {
    // Every node handed out becomes free at once, so no chain may still refer to one.
    free_ = nullptr;
    current_ = first_;
    used_ = 0;
}

void RWHashTable::NodePool::swap(NodePool& other) noexcept {
    std::swap(firstBlock_, other.firstBlock_);
    std::swap(first_, other.first_);
    std::swap(current_, other.current_);
    std::swap(used_, other.used_);
    std::swap(free_, other.free_);
}

// ---- table ---------------------------------------------------------------------------------

RWHashTable::RWHashTable(std::size_t buckets)
    : buckets_(bucketCount(buckets)),
      last_(rwkit::guardAlloc([&] { return std::make_unique<Node*[]>(buckets_); })),
      pool_(firstBlockFor(buckets_)) {}

RWHashTable::RWHashTable(const RWHashTable& other)
    : RWCollection(other),
      buckets_(other.buckets_),
      last_(rwkit::guardAlloc([&] { return std::make_unique<Node*[]>(buckets_); })),
      pool_(std::max(firstBlockFor(buckets_), other.entries_)) {
    // A failure here frees what was taken: the members are complete.
    rwkit::guardAlloc([&] {
        for (std::size_t b = 0; b < buckets_; ++b) {
            Node* last = other.last_[b];
            if (last == nullptr) continue;
            // Starting at the last node and stepping first visits the chain from its head, and
            // link appends, so the copy keeps the order within each bucket.
            Node* node = last;
            do {
                node = node->next;
                Node* copy = pool_.take();
                copy->item = node->item;
                link(b, copy);
            } while (node != last);
        }
    });
    entries_ = other.entries_;
}

RWHashTable& RWHashTable::operator=(const RWHashTable& other) {
    if (this != &other) {
        RWHashTable copy(other);  // on failure this table is unchanged
        std::swap(buckets_, copy.buckets_);
        last_.swap(copy.last_);
        pool_.swap(copy.pool_);
        std::swap(entries_, copy.entries_);
        // The old nodes are freed with copy, so iterators on this table must look up their
        // position again.
        ++changes_;
    }
    return *this;
}

void RWHashTable::link(std::size_t bucket, Node* node) noexcept {
    Node*& last = last_[bucket];
    if (last == nullptr) {
        node->next = node;
    } else {
        // With A, B in the chain and C added, C points to A, B points to C, and C becomes the last
        // node.
        node->next = last->next;
        last->next = node;
    }
    last = node;
}

void RWHashTable::unlink(std::size_t bucket, Node* before, Node* node) noexcept {
    Node*& last = last_[bucket];
    before->next = node->next;
    // A node that is its own predecessor was alone, so the bucket becomes empty.
    if (node == last) last = before == node ? nullptr : before;
    pool_.give(node);
    --entries_;
    ++changes_;
}

void RWHashTable::apply(RWapplyCollectable f, void* context) {
    // Through an iterator, so that f may add or remove entries as it may during a walk.
    RWHashTableIterator next(*this);
    while (RWCollectable* item = next()) f(item, context);
}

void RWHashTable::clear() {
    std::fill_n(last_.get(), buckets_, nullptr);
    pool_.recycle();
    entries_ = 0;
    ++changes_;
}

void RWHashTable::clearAndDestroy() {
    // The same object may stand in the table more than once: the deleted ones are kept in a
    // small open-addressed set (on the stack for the usual sizes) so each is deleted once.
    constexpr std::size_t kInlineSlots = 256;
    // A power of two at least twice the entry count keeps the set no more than half full, so every
    // probe meets an empty slot. 100 entries give 256 slots on the stack, 129 give 512 on the
    // heap.
    std::size_t slots = 16;
    while (slots < 2 * entries_) slots *= 2;
    RWCollectable* inlineSet[kInlineSlots];
    std::vector<RWCollectable*> heapSet;
    RWCollectable** set = inlineSet;
    if (slots > kInlineSlots) {
        // May fail: the table is then as it was.
        rwkit::guardAlloc([&] { heapSet.assign(slots, nullptr); });
        set = heapSet.data();
    } else {
        std::fill_n(inlineSet, slots, nullptr);
    }
    const std::size_t mask = slots - 1;
    // Ends as 64 minus the base-2 logarithm of slots, so the hash below yields its top bits: for
    // 16 slots the shift is 60, leaving four bits.
    int shift = 64;
    for (std::size_t s = slots; s > 1; s >>= 1) --shift;

    // Take the chains out first, so the table is empty while the objects are deleted.
    Node* chain = nullptr;
    // Going backwards and putting each chain in front of the rest makes one straight list that
    // starts with bucket 0, the order of a normal walk.
    for (std::size_t b = buckets_; b-- > 0;) {
        Node* last = last_[b];
        if (last == nullptr) continue;
        Node* first = last->next;
        last->next = chain;
        chain = first;
        last_[b] = nullptr;
    }
    entries_ = 0;
    ++changes_;

    while (chain != nullptr) {
        Node* node = chain;
        chain = node->next;
        RWCollectable* item = node->item;
        // The node goes back before the delete, after its link and item have been read, so a
        // destructor that inserts into this table may reuse it.
        pool_.give(node);
        if (item == nullptr) continue;
        const auto bits = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(item));
        std::size_t i = static_cast<std::size_t>((bits * 0x9E3779B97F4A7C15ull) >> shift) & mask;
        bool seen = false;
        while (set[i] != nullptr) {
            if (set[i] == item) {
                seen = true;
                break;
            }
            i = (i + 1) & mask;
        }
        if (seen) continue;
        set[i] = item;
        delete item;
    }
    // If a destructor added entries, their nodes are in use and recycling would hand them out a
    // second time.
    if (entries_ == 0) pool_.recycle();
}

RWCollectable* RWHashTable::find(const RWCollectable* target) const {
    if (target == nullptr) return nullptr;
    // Only this bucket is searched, so equal objects must have equal hashes, and an item's hash
    // must not change while it is in the table.
    const std::size_t b = bucketOf(target);
    Node* last = last_[b];
    if (last == nullptr) return nullptr;
    Node* node = last;
    do {
        node = node->next;
        if (node->item->isEqual(target)) return node->item;
    } while (node != last);
    return nullptr;
}

RWCollectable* RWHashTable::insert(RWCollectable* item) {
    if (item == nullptr) return nullptr;
    const std::size_t b = bucketOf(item);
    // The node is obtained before anything else changes, so a failed allocation leaves chain and
    // count as they were.
    Node* node = rwkit::guardAlloc([&] { return pool_.take(); });
    node->item = item;
    link(b, node);
    ++entries_;
    return item;
}

std::size_t RWHashTable::occurrencesOf(const RWCollectable* target) const {
    if (target == nullptr) return 0;
    const std::size_t b = bucketOf(target);
    Node* last = last_[b];
    if (last == nullptr) return 0;
    std::size_t n = 0;
    Node* node = last;
    do {
        node = node->next;
        n += node->item->isEqual(target) ? 1 : 0;
    } while (node != last);
    return n;
}

RWCollectable* RWHashTable::remove(const RWCollectable* target) {
    if (target == nullptr) return nullptr;
    const std::size_t b = bucketOf(target);
    Node* last = last_[b];
    if (last == nullptr) return nullptr;
    // Starting from the last node makes the first one tested the head, with its predecessor
    // already at hand for unlink.
    Node* before = last;
    do {
        Node* node = before->next;
        if (node->item->isEqual(target)) {
            RWCollectable* item = node->item;
            unlink(b, before, node);
            return item;
        }
        before = node;
    } while (before != last);
    return nullptr;
}

// ---- iterator ------------------------------------------------------------------------------

void RWHashTableIterator::sync() const {
    seen_ = table_->changes_;
    before_ = nullptr;
    current_ = nullptr;
    if (bucket_ >= table_->buckets_) return;
    Node* last = table_->last_[bucket_];
    if (last == nullptr) return;
    Node* node = last;
    std::size_t i = 0;
    do {
        node = node->next;
        // When slot_ lies just past the end, as slot 2 of a chain A, B, before_ becomes B and
        // current_ stays null, so a later append can still be reached.
        if (i + 1 == slot_) before_ = node;
        if (i == slot_) {
            current_ = node;
            return;
        }
        ++i;
    } while (node != last);
}

RWCollectable* RWHashTableIterator::operator()() {
    if (atEnd_) return nullptr;
    // Must come before the step below, which copies current_ into before_ and follows its link.
    if (seen_ != table_->changes_) sync();
    if (!started_) {
        started_ = true;
        bucket_ = 0;
        slot_ = 0;
        before_ = nullptr;
    } else if (removed_) {
        removed_ = false;  // slot_ already stands on the entry after the removed one
    } else {
        ++slot_;
        before_ = current_;
    }
    const std::size_t buckets = table_->buckets_;
    Node* node = nullptr;
    while (bucket_ < buckets) {
        Node* last = table_->last_[bucket_];
        if (slot_ == 0) {
            node = last != nullptr ? last->next : nullptr;
        } else if (before_ != nullptr && before_ != last) {
            node = before_->next;
        }
        if (node != nullptr) break;
        ++bucket_;
        slot_ = 0;
        before_ = nullptr;
    }
    current_ = node;
    if (node == nullptr) {
        // The end is remembered, so entries added afterwards are not visited until reset.
        atEnd_ = true;
        return nullptr;
    }
    return node->item;
}

RWCollectable* RWHashTableIterator::key() const {
    if (!started_ || removed_ || atEnd_) return nullptr;
    // Another removal shifts the slots: standing on B of A, B, C when A is removed elsewhere, slot
    // 1 now yields C.
    if (seen_ != table_->changes_) sync();
    return current_ != nullptr ? current_->item : nullptr;
}

RWCollectable* RWHashTableIterator::findNext(const RWCollectable* target) {
    while (RWCollectable* item = (*this)()) {
        if (item->isEqual(target)) return item;
    }
    return nullptr;
}

RWCollectable* RWHashTableIterator::remove() {
    RWCollectable* item = key();
    if (item == nullptr) return nullptr;
    // The predecessor of the first node in the circular chain is the last one.
    Node* before = slot_ == 0 ? table_->last_[bucket_] : before_;
    table_->unlink(bucket_, before, current_);
    // Taking over the new count avoids a needless sync, as before_ is still in the chain. After
    // removing B from A, B, C, slot_ stays 1 and the next step follows A to C.
    seen_ = table_->changes_;
    current_ = nullptr;
    removed_ = true;
    return item;
}

void RWHashTableIterator::reset() {
    started_ = false;
    removed_ = false;
    atEnd_ = false;
    bucket_ = 0;
    slot_ = 0;
    before_ = nullptr;
    current_ = nullptr;
    seen_ = table_->changes_;
}
