// Helpers shared by the kit tests: a keyed collectable and a handler fixture.
#pragma once

#include <gtest/gtest.h>

#include "RWCollectable.h"
#include "RWxmsg.h"

// A collectable equal to any other Item with the same key, hashed by its key; counts live
// instances so tests can see what clearAndDestroy deleted.
class Item : public RWCollectable {
  public:
    explicit Item(int key, int tag = 0) : key_(key), tag_(tag) { ++live; }
    Item(const Item& other) : RWCollectable(other), key_(other.key_), tag_(other.tag_) { ++live; }
    ~Item() override { --live; }

    unsigned hash() const override { return static_cast<unsigned>(key_); }
    bool isEqual(const RWCollectable* other) const override {
        auto const* item = dynamic_cast<const Item*>(other);
        return item != nullptr && item->key_ == key_;
    }
    int key() const { return key_; }
    int tag() const { return tag_; }

    static inline int live = 0;

  private:
    int key_;
    int tag_;
};

// What a raising handler throws, as the runtime's recovery frames do: not an RWxmsg.
struct Raised {
    std::string message;
};

inline void raisingHandler(const RWxmsg& error) {
    throw Raised{error.why()};
}

inline int returnedCount = 0;
inline void returningHandler(const RWxmsg&) {
    ++returnedCount;
}

// Restores "no handler" around each test.
class KitHandlerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        rwSetErrHandler(nullptr);
        returnedCount = 0;
        Item::live = 0;
    }
    void TearDown() override { rwSetErrHandler(nullptr); }
};
