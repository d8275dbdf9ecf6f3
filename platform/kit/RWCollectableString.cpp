/*
 * Orders and matches collectable strings by their bytes, with identity as the fallback for
 * ordering against other objects.
 */
#include "RWCollectableString.h"

RWspace RWCollectableString::binaryStoreSize() const {
    return RWCollectable::binaryStoreSize() + sizeof(std::uint32_t) + length();
}

int RWCollectableString::compareTo(const RWCollectable* other) const {
    auto const* text = dynamic_cast<const RWCollectableString*>(other);
    // Null or another type lands here and is ordered by address.
    if (text == nullptr) return RWCollectable::compareTo(other);
    return RWCString::compareTo(static_cast<const RWCString&>(*text));
}

bool RWCollectableString::isEqual(const RWCollectable* other) const {
    auto const* text = dynamic_cast<const RWCollectableString*>(other);
    return text != nullptr && view() == text->view();
}
