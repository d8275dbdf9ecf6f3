#include "RWCollection.h"

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

#include "RWxmsg.h"

namespace {

void collect(RWCollectable* item, void* context) {
    static_cast<std::vector<RWCollectable*>*>(context)->push_back(item);
}

void count(RWCollectable* item, void* context) {
    auto* state = static_cast<std::pair<const RWCollectable*, std::size_t>*>(context);
    if (item != nullptr && item->isEqual(state->first)) ++state->second;
}

}  // namespace

void RWCollection::clearAndDestroy() {
    // Gather first (this may fail and leaves the collection as it was), then delete each
    // distinct object once: the same object may stand in the collection more than once.
    std::vector<RWCollectable*> items;
    rwkit::guardAlloc([&] {
        items.reserve(entries());
        apply(collect, &items);
    });
    clear();
    std::sort(items.begin(), items.end(), std::less<RWCollectable*>());
    items.erase(std::unique(items.begin(), items.end()), items.end());
    for (RWCollectable* item : items) delete item;
}

std::size_t RWCollection::occurrencesOf(const RWCollectable* target) const {
    std::pair<const RWCollectable*, std::size_t> state(target, 0);
    const_cast<RWCollection*>(this)->apply(count, &state);
    return state.second;
}

void RWCollection::removeAndDestroy(const RWCollectable* target) {
    delete remove(target);
}
