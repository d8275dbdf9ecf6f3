/*
 * Keeps an ordered list of pointers to collectable objects, with an iterator that can remove
 * entries while it walks. The list holds the pointers only: removal unlinks an entry and hands the
 * object back, and copies share the same objects. Searches by value go through matches(), which
 * asks the entry's isEqual(), while containsReference() compares addresses. The iterator works
 * directly on the list's items_, so a list must outlive its iterators. The iterator has to be
 * called once before key() or remove() has an entry to act on.
 */
#include "KitCollectableList.h"

#include <iterator>

#include "RWxmsg.h"

namespace rwkit {

namespace {

// Inserts refuse null, but the reference from the non-const at() lets a caller store one, so
// entries are checked here.
bool matches(const RWCollectable* entry, const RWCollectable* target) {
    return entry != nullptr && entry->isEqual(target);
}

}  // namespace

CollectableList::CollectableList(const CollectableList& other)
    : RWSequenceable(other), items_(rwkit::guardAlloc([&] { return other.items_; })) {}

CollectableList& CollectableList::operator=(const CollectableList& other) {
    if (this != &other) {
        // The copy is complete before the swap, so a failure while copying leaves this list
        // unchanged.
        std::list<RWCollectable*> copy = rwkit::guardAlloc([&] { return other.items_; });
        items_.swap(copy);
    }
    return *this;
}

// The callback must not remove the entry it is given, since the loop still needs that node to step
// on.
void CollectableList::apply(RWapplyCollectable f, void* context) {
    for (RWCollectable* item : items_) f(item, context);
}

RWCollectable* CollectableList::find(const RWCollectable* target) const {
    for (RWCollectable* item : items_) {
        if (matches(item, target)) return item;
    }
    return nullptr;
}

RWCollectable* CollectableList::remove(const RWCollectable* target) {
    for (auto it = items_.begin(); it != items_.end(); ++it) {
        if (matches(*it, target)) {
            // The pointer is saved first because erase() destroys the node that it refers to.
            RWCollectable* item = *it;
            items_.erase(it);
            return item;
        }
    }
    return nullptr;
}

RWCollectable* CollectableList::append(RWCollectable* item) {
    if (item == nullptr) return nullptr;
    rwkit::guardAlloc([&] { items_.push_back(item); });
    return item;
}

RWCollectable* CollectableList::prepend(RWCollectable* item) {
    if (item == nullptr) return nullptr;
    rwkit::guardAlloc([&] { items_.push_front(item); });
    return item;
}

// Returns the slot itself, so the caller can replace the entry. There is no slot to return for a
// bad index, hence the fatal error where the const version reports and returns null. Reaching
// entry i takes i steps.
RWCollectable*& CollectableList::at(std::size_t i) {
    if (i >= items_.size()) rwkit::fatalError("list: index out of range");
    return *std::next(items_.begin(), static_cast<std::ptrdiff_t>(i));
}

RWCollectable* CollectableList::at(std::size_t i) const {
    if (i >= items_.size()) {
        rwkit::reportError("list: index out of range");
        return nullptr;
    }
    return *std::next(items_.begin(), static_cast<std::ptrdiff_t>(i));
}

std::size_t CollectableList::index(const RWCollectable* target) const {
    std::size_t i = 0;
    for (RWCollectable* item : items_) {
        if (matches(item, target)) return i;
        ++i;
    }
    return RW_NPOS;
}

RWCollectable* CollectableList::insertAt(std::size_t i, RWCollectable* item) {
    // An index equal to the size is allowed and appends. The range is checked before the item, so
    // a bad index is reported even with a null item.
    if (i > items_.size()) {
        rwkit::reportError("list: index out of range");
        return nullptr;
    }
    if (item == nullptr) return nullptr;
    auto pos = std::next(items_.begin(), static_cast<std::ptrdiff_t>(i));
    rwkit::guardAlloc([&] { items_.insert(pos, item); });
    return item;
}

RWCollectable* CollectableList::insertAfter(std::size_t i, RWCollectable* item) {
    // Entry i must exist, so an empty list refuses every index, and i + 1 is at most the size that
    // insertAt() accepts.
    if (i >= items_.size()) {
        rwkit::reportError("list: index out of range");
        return nullptr;
    }
    return insertAt(i + 1, item);
}

RWCollectable* CollectableList::removeFirst() {
    if (items_.empty()) return nullptr;
    RWCollectable* item = items_.front();
    items_.pop_front();
    return item;
}

RWCollectable* CollectableList::removeLast() {
    if (items_.empty()) return nullptr;
    RWCollectable* item = items_.back();
    items_.pop_back();
    return item;
}

bool CollectableList::containsReference(const RWCollectable* item) const {
    for (RWCollectable* entry : items_) {
        if (entry == item) return true;
    }
    return false;
}

// Moves first, then returns the entry. In A, B, C, removing B leaves pos_ on C, and the next call
// must return C without stepping or C would be skipped. At the end it stays there and keeps
// returning null.
RWCollectable* CollectableListIterator::operator()() {
    auto& items = list_->items_;
    if (!started_) {
        started_ = true;
        pos_ = items.begin();
    } else if (removed_) {
        removed_ = false;  // pos_ already stands on the entry after the removed one
    } else if (pos_ != items.end()) {
        ++pos_;
    }
    return pos_ == items.end() ? nullptr : *pos_;
}

// Null right after a removal, so a second remove() without a move in between does nothing.
RWCollectable* CollectableListIterator::key() const {
    if (!started_ || removed_ || pos_ == list_->items_.end()) return nullptr;
    return *pos_;
}

// The search begins after the current entry, so repeated calls find successive matches.
RWCollectable* CollectableListIterator::findNext(const RWCollectable* target) {
    while (RWCollectable* item = (*this)()) {
        if (item->isEqual(target)) return item;
    }
    return nullptr;
}

RWCollectable* CollectableListIterator::remove() {
    RWCollectable* item = key();
    if (item == nullptr) return nullptr;
    // erase() invalidates the old position and returns the following one, which removed_ marks as
    // not yet visited.
    pos_ = list_->items_.erase(pos_);
    removed_ = true;
    return item;
}

void CollectableListIterator::reset() {
    started_ = false;
    removed_ = false;
    pos_ = list_->items_.end();
}

}  // namespace rwkit
