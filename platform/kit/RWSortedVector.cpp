#include "RWSortedVector.h"

#include <algorithm>

#include "RWxmsg.h"

RWSortedVector::RWSortedVector(std::size_t capacity) {
    rwkit::guardAlloc([&] { items_.reserve(capacity); });
}

RWSortedVector::RWSortedVector(const RWSortedVector& other)
    : RWCollection(other), items_(rwkit::guardAlloc([&] { return other.items_; })) {}

RWSortedVector& RWSortedVector::operator=(const RWSortedVector& other) {
    if (this != &other) rwkit::guardAlloc([&] { items_ = other.items_; });
    return *this;
}

void RWSortedVector::apply(RWapplyCollectable f, void* context) {
    for (std::size_t i = 0; i < items_.size(); ++i) f(items_[i], context);
}

RWCollectable* RWSortedVector::find(const RWCollectable* target) const {
    std::size_t i = index(target);
    return i == RW_NPOS ? nullptr : items_[i];
}

RWCollectable* RWSortedVector::insert(RWCollectable* item) {
    if (item == nullptr) return nullptr;
    auto pos = std::upper_bound(
        items_.begin(), items_.end(), item,
        [](const RWCollectable* a, const RWCollectable* b) { return a->compareTo(b) < 0; });
    rwkit::guardAlloc([&] { items_.insert(pos, item); });
    return item;
}

RWCollectable* RWSortedVector::remove(const RWCollectable* target) {
    std::size_t i = index(target);
    return i == RW_NPOS ? nullptr : removeAt(i);
}

RWCollectable* RWSortedVector::at(std::size_t i) const {
    if (i >= items_.size()) {
        rwkit::reportError("RWSortedVector: index out of range");
        return nullptr;
    }
    return items_[i];
}

std::size_t RWSortedVector::index(const RWCollectable* target) const {
    for (std::size_t i = 0; i < items_.size(); ++i) {
        if (items_[i]->isEqual(target)) return i;
    }
    return RW_NPOS;
}

RWCollectable* RWSortedVector::removeAt(std::size_t i) {
    if (i >= items_.size()) {
        rwkit::reportError("RWSortedVector: index out of range");
        return nullptr;
    }
    RWCollectable* item = items_[i];
    items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(i));
    return item;
}
