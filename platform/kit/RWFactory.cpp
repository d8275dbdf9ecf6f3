#include "RWFactory.h"

#include <utility>

#include "RWxmsg.h"

void RWFactory::addFunction(RWuserCreator creator, RWClassID id, const char* stringId) {
    // Allocate the new nodes first, so that a failure leaves the register as it was.
    std::map<RWClassID, Entry> idNode;
    std::map<std::string, RWClassID, std::less<>> nameNode;
    rwkit::guardAlloc([&] {
        std::string name(stringId != nullptr ? stringId : "");
        if (!name.empty()) nameNode.emplace(name, id);
        idNode.emplace(id, Entry{creator, std::move(name)});
    });
    std::lock_guard<std::mutex> lock(mutex_);
    // Drop whatever either id stood for before, so the two maps stay paired.
    auto old = byId_.find(id);
    if (old != byId_.end()) {
        byName_.erase(old->second.stringId);
        byId_.erase(old);
    }
    if (!nameNode.empty()) {
        auto named = byName_.find(nameNode.begin()->first);
        if (named != byName_.end()) {
            byId_.erase(named->second);
            byName_.erase(named);
        }
        byName_.insert(nameNode.extract(nameNode.begin()));
    }
    byId_.insert(idNode.extract(idNode.begin()));
}

void RWFactory::removeFunction(RWClassID id) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = byId_.find(id);
    if (it == byId_.end()) return;
    byName_.erase(it->second.stringId);
    byId_.erase(it);
}

void RWFactory::removeFunction(const char* stringId) {
    if (stringId == nullptr) return;
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = byName_.find(std::string_view(stringId));
    if (it == byName_.end()) return;
    byId_.erase(it->second);
    byName_.erase(it);
}

RWuserCreator RWFactory::getFunction(RWClassID id) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = byId_.find(id);
    return it == byId_.end() ? nullptr : it->second.creator;
}

RWuserCreator RWFactory::getFunction(const char* stringId) const {
    if (stringId == nullptr) return nullptr;
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = byName_.find(std::string_view(stringId));
    if (it == byName_.end()) return nullptr;
    auto entry = byId_.find(it->second);
    return entry == byId_.end() ? nullptr : entry->second.creator;
}

RWCollectable* RWFactory::create(RWClassID id) const {
    RWuserCreator creator = getFunction(id);
    return creator != nullptr ? creator() : nullptr;
}

RWFactory* getRWFactory() {
    // Never destroyed: registration objects of other units remove their entries at exit,
    // possibly after this unit's statics are gone.
    static RWFactory* factory = new RWFactory;
    return factory;
}
