/*
 * Keeps untyped pointers in a std::list, adding and removing at either end. Null is refused on
 * entry, so a null result from get or removeLast can only mean an empty list.
 */
#include "RWDlist.h"

#include <iterator>

#include "RWxmsg.h"

RWDlist::RWDlist(const RWDlist& other) : items_(rwkit::guardAlloc([&] { return other.items_; })) {}

RWDlist& RWDlist::operator=(const RWDlist& other) {
    if (this != &other) {
        // The copy is complete before the swap, so a failed allocation leaves this list as it was.
        std::list<void*> copy = rwkit::guardAlloc([&] { return other.items_; });
        items_.swap(copy);
    }
    return *this;
}

void* RWDlist::append(void* item) {
    if (item == nullptr) return nullptr;
    rwkit::guardAlloc([&] { items_.push_back(item); });
    return item;
}

void* RWDlist::prepend(void* item) {
    if (item == nullptr) return nullptr;
    rwkit::guardAlloc([&] { items_.push_front(item); });
    return item;
}

void* RWDlist::at(std::size_t i) const {
    if (i >= items_.size()) {
        rwkit::reportError("RWDlist: index out of range");
        return nullptr;
    }
    // Walks node by node from the head, so the cost grows with i.
    return *std::next(items_.begin(), static_cast<std::ptrdiff_t>(i));
}

void* RWDlist::get() {
    if (items_.empty()) return nullptr;
    void* item = items_.front();
    items_.pop_front();
    return item;
}

void* RWDlist::removeLast() {
    if (items_.empty()) return nullptr;
    void* item = items_.back();
    items_.pop_back();
    return item;
}
