#include "RWHashTable.h"

#include <cstdint>

#include "RWxmsg.h"

RWHashTable::RWHashTable(std::size_t buckets)
    : table_(rwkit::guardAlloc([&] { return std::vector<Bucket>(buckets == 0 ? 1 : buckets); })) {}

RWHashTable::RWHashTable(const RWHashTable& other)
    : RWCollection(other),
      table_(rwkit::guardAlloc([&] { return other.table_; })),
      entries_(other.entries_) {}

RWHashTable& RWHashTable::operator=(const RWHashTable& other) {
    if (this != &other) {
        std::vector<Bucket> copy = rwkit::guardAlloc([&] { return other.table_; });
        table_.swap(copy);
        entries_ = other.entries_;
    }
    return *this;
}

void RWHashTable::apply(RWapplyCollectable f, void* context) {
    for (Bucket& bucket : table_) {
        for (std::size_t i = 0; i < bucket.size(); ++i) f(bucket[i], context);
    }
}

void RWHashTable::clear() {
    for (Bucket& bucket : table_) bucket.clear();
    entries_ = 0;
}

RWCollectable* RWHashTable::find(const RWCollectable* target) const {
    if (target == nullptr) return nullptr;
    for (RWCollectable* item : table_[bucketOf(target)]) {
        if (item->isEqual(target)) return item;
    }
    return nullptr;
}

RWCollectable* RWHashTable::insert(RWCollectable* item) {
    if (item == nullptr) return nullptr;
    Bucket& bucket = table_[bucketOf(item)];
    rwkit::guardAlloc([&] { bucket.push_back(item); });
    ++entries_;
    return item;
}

std::size_t RWHashTable::occurrencesOf(const RWCollectable* target) const {
    if (target == nullptr) return 0;
    std::size_t n = 0;
    for (RWCollectable* item : table_[bucketOf(target)]) n += item->isEqual(target) ? 1 : 0;
    return n;
}

RWCollectable* RWHashTable::remove(const RWCollectable* target) {
    if (target == nullptr) return nullptr;
    Bucket& bucket = table_[bucketOf(target)];
    for (auto it = bucket.begin(); it != bucket.end(); ++it) {
        if ((*it)->isEqual(target)) {
            RWCollectable* item = *it;
            bucket.erase(it);
            --entries_;
            return item;
        }
    }
    return nullptr;
}

RWCollectable* RWHashTableIterator::operator()() {
    auto& table = table_->table_;
    if (atEnd_) return nullptr;
    if (!started_) {
        started_ = true;
        bucket_ = 0;
        slot_ = 0;
    } else if (removed_) {
        removed_ = false;  // slot_ already stands on the entry after the removed one
    } else {
        ++slot_;
    }
    while (bucket_ < table.size() && slot_ >= table[bucket_].size()) {
        ++bucket_;
        slot_ = 0;
    }
    if (bucket_ >= table.size()) {
        atEnd_ = true;
        return nullptr;
    }
    return table[bucket_][slot_];
}

RWCollectable* RWHashTableIterator::key() const {
    if (!started_ || removed_ || atEnd_) return nullptr;
    const auto& table = table_->table_;
    if (bucket_ >= table.size() || slot_ >= table[bucket_].size()) return nullptr;
    return table[bucket_][slot_];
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
    auto& bucket = table_->table_[bucket_];
    bucket.erase(bucket.begin() + static_cast<std::ptrdiff_t>(slot_));
    --table_->entries_;
    removed_ = true;
    return item;
}

void RWHashTableIterator::reset() {
    started_ = false;
    removed_ = false;
    atEnd_ = false;
    bucket_ = 0;
    slot_ = 0;
}
