#include "RWOrdered.h"

#include "RWxmsg.h"

RWOrdered::RWOrdered(std::size_t capacity) {
    rwkit::guardAlloc([&] { items_.reserve(capacity); });
}

RWOrdered::RWOrdered(const RWOrdered& other)
    : RWSequenceable(other), items_(rwkit::guardAlloc([&] { return other.items_; })) {}

RWOrdered& RWOrdered::operator=(const RWOrdered& other) {
    if (this != &other) rwkit::guardAlloc([&] { items_ = other.items_; });
    return *this;
}

void RWOrdered::apply(RWapplyCollectable f, void* context) {
    for (std::size_t i = 0; i < items_.size(); ++i) f(items_[i], context);
}

RWCollectable* RWOrdered::find(const RWCollectable* target) const {
    std::size_t i = index(target);
    return i == RW_NPOS ? nullptr : items_[i];
}

RWCollectable* RWOrdered::remove(const RWCollectable* target) {
    std::size_t i = index(target);
    if (i == RW_NPOS) return nullptr;
    RWCollectable* item = items_[i];
    items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(i));
    return item;
}

RWCollectable* RWOrdered::append(RWCollectable* item) {
    if (item == nullptr) return nullptr;
    rwkit::guardAlloc([&] { items_.push_back(item); });
    return item;
}

RWCollectable*& RWOrdered::at(std::size_t i) {
    if (i >= items_.size()) rwkit::fatalError("RWOrdered: index out of range");
    return items_[i];
}

RWCollectable* RWOrdered::at(std::size_t i) const {
    if (i >= items_.size()) {
        rwkit::reportError("RWOrdered: index out of range");
        return nullptr;
    }
    return items_[i];
}

RWCollectable* RWOrdered::first() const {
    return items_.empty() ? nullptr : items_.front();
}

RWCollectable* RWOrdered::last() const {
    return items_.empty() ? nullptr : items_.back();
}

std::size_t RWOrdered::index(const RWCollectable* target) const {
    for (std::size_t i = 0; i < items_.size(); ++i) {
        if (items_[i] != nullptr && items_[i]->isEqual(target)) return i;
    }
    return RW_NPOS;
}

RWCollectable* RWOrdered::insertAt(std::size_t i, RWCollectable* item) {
    if (i > items_.size()) {
        rwkit::reportError("RWOrdered: index out of range");
        return nullptr;
    }
    if (item == nullptr) return nullptr;
    rwkit::guardAlloc(
        [&] { items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(i), item); });
    return item;
}

RWCollectable* RWOrdered::removeAt(std::size_t i) {
    if (i >= items_.size()) {
        rwkit::reportError("RWOrdered: index out of range");
        return nullptr;
    }
    RWCollectable* item = items_[i];
    items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(i));
    return item;
}

RWCollectable* RWOrdered::removeFirst() {
    return items_.empty() ? nullptr : removeAt(0);
}

RWCollectable* RWOrdered::removeLast() {
    if (items_.empty()) return nullptr;
    RWCollectable* item = items_.back();
    items_.pop_back();
    return item;
}
