// RWFactory: the process-wide register of creator functions for collectable classes, by
// class id and by string id. Static registration objects add their class at program start
// and remove it at the end, so the factory (getRWFactory) is built on first use and lives
// to the end of the process. All operations are thread-safe.
#pragma once

#include <map>
#include <mutex>
#include <string>

#include "RWCollectable.h"

using RWuserCreator = RWCollectable* (*)();

class RWFactory {
  public:
    RWFactory() = default;
    RWFactory(const RWFactory&) = delete;
    RWFactory& operator=(const RWFactory&) = delete;

    // Registers the creator under both ids; an id already present gets the new creator.
    void addFunction(RWuserCreator creator, RWClassID id, const char* stringId);
    // Remove the entry with that class id or string id (both of its keys go).
    void removeFunction(RWClassID id);
    void removeFunction(const char* stringId);
    // The creator registered under the id, or null.
    RWuserCreator getFunction(RWClassID id) const;
    RWuserCreator getFunction(const char* stringId) const;
    // A new object from the creator under the id, or null when there is none.
    RWCollectable* create(RWClassID id) const;

  private:
    struct Entry {
        RWuserCreator creator;
        std::string stringId;
    };
    mutable std::mutex mutex_;
    std::map<RWClassID, Entry> byId_;
    std::map<std::string, RWClassID, std::less<>> byName_;
};

// The process-wide factory.
RWFactory* getRWFactory();
