/*
 * Holds attributes by key and converts the whole set to and from its text form. Construction from
 * a source runs through the matching assignment, which empties the set and refills it, by parse()
 * for text or copyInto() for another set. Look-ups build a probe that has only a key and leave the
 * search to the hash table. Walks go through CMAttributeSetIterator, which calls okToUse() before
 * and doneWith() after; operator== makes these calls itself for the set it only searches. A buffer
 * sized with getCharAttributeSize() fits getCharAttribute() as long as the set does not change in
 * between.
 */
#include "CMAttributeSet.h"

#include <cstring>

#include "CMAttributeSetIterator.h"
#include "CMConfigEnvironment.h"
#include "CMInternalTraceScope.h"
#include "ZynTrace.h"

ZYN_TRACE_UNIT("ZYNCCMAS");

namespace {

constexpr char kUnit[] = "ZYNCCMAS";
constexpr int kMinor = CMConfigEnvironment::kTraceMinor;
constexpr int kPublic = CMConfigEnvironment::kTracePublic;

}  // namespace

// ---- construction --------------------------------------------------------------------------

CMAttributeSet::CMAttributeSet() : RWHashTable(kBuckets) {}

// The mode is stored by the initialiser because the assignment in the body already parses with
// m_parseMode.
CMAttributeSet::CMAttributeSet(const char* text, int mode)
    : RWHashTable(kBuckets), m_parseMode(mode) {
    ZYN_INTERNAL_TRACE(kUnit, "Constructor", kPublic);
    *this = text;
}

// The table base starts empty instead of being copied, so the two sets never hold the same
// attribute pointers; the assignment then fills it with copies.
CMAttributeSet::CMAttributeSet(const CMAttributeSet& other)
    : RWHashTable(kBuckets), CMMemoryManager(other), m_parseMode(1) {
    ZYN_INTERNAL_TRACE(kUnit, "CopyConstructor", kMinor);
    *this = other;
}

CMAttributeSet::~CMAttributeSet() {
    ZYN_INTERNAL_TRACE(kUnit, "Destructor", kMinor);
    clearAndDestroy();
}

CMAttributeSet& CMAttributeSet::operator=(const CMAttributeSet& other) {
    ZYN_INTERNAL_TRACE(kUnit, "operator=", kMinor);
    // Without this test a self-assignment would delete the attributes it is about to copy.
    if (this == &other) return *this;
    clearAndDestroy();
    // Only attributes are taken over; m_parseMode keeps the value this set already had.
    copyInto(other);
    return *this;
}

CMAttributeSet& CMAttributeSet::operator=(const char* text) {
    ZYN_INTERNAL_TRACE(kUnit, "CMAttributeSet assignment operator", kPublic);
    // The old attributes go first, so text must not point into a value held by this set.
    clearAndDestroy();
    if (text != nullptr) parse(text);
    return *this;
}

void CMAttributeSet::parse(const char* text) {
    const char* const end = text + std::strlen(text);
    const char* p = text;
    while (p < end && *p == '<') {
        const char* item = p + 1;
        const char* q = item;
        const char* close = nullptr;
        while (q < end) {
            const char* hit =
                static_cast<const char*>(std::memchr(q, '>', static_cast<std::size_t>(end - q)));
            if (hit == nullptr) break;
            // A doubled ">" belongs to a value and is skipped as a pair: in
            // "<1;0;1;a>>b;><2;0;0;>" the search passes the ">>" after a and stops at the ">"
            // after "b;". In written text a closing ">" is followed by "<" or the end, so it is
            // never taken for half of a pair.
            if (hit + 1 < end && hit[1] == '>') {
                q = hit + 2;  // an escaped '>'
                continue;
            }
            close = hit;
            break;
        }
        if (close == nullptr) return;  // unclosed item: dropped
        // The class's operator new gives null instead of throwing, hence the test. Items read
        // before a failure stay in the set.
        auto* attribute = new CMAttribute(CMAttribute::ProbeTag{}, 0);
        if (attribute == nullptr) return;
        attribute->parse(item, close, m_parseMode);
        // Uses insert() and not insertIfUnique(), so a key that occurs twice in the text is kept
        // twice. After a failed insert the object still belongs to this method.
        if (insert(attribute) == nullptr) {
            delete attribute;
            return;
        }
        p = close + 1;
    }
}

void CMAttributeSet::copyInto(const CMAttributeSet& other) {
    ZYN_INTERNAL_TRACE(kUnit, "copyInto", kPublic);
    CMAttributeSetIterator it(const_cast<CMAttributeSet&>(other), ZYN_LOCK_SHARED);
    while (const CMAttribute* a = it.getNext()) {
        auto* copy = new CMAttribute(*a);
        // Running out of memory ends the copy early, with the attributes copied so far left in the
        // set.
        if (copy == nullptr) return;
        // A result of 0 means a key already present or a failed insert; in both cases the copy was
        // not taken over and must be freed here.
        if (!insertIfUnique(copy)) delete copy;
    }
}

int CMAttributeSet::insertIfUnique(CMAttribute* a) {
    ZYN_INTERNAL_TRACE(kUnit, "insertIfUnique", kMinor);
    if (a == nullptr || find(a) != nullptr) return ZYN_INTERNAL_RESULT(0);
    return ZYN_INTERNAL_RESULT(insert(a) != nullptr ? 1 : 0);
}

// ---- look-ups ------------------------------------------------------------------------------

const CMAttribute* CMAttributeSet::findAttrKey(const CMAttributeKey& key) const {
    ZYN_INTERNAL_TRACE(kUnit, "findAttrKey1", kMinor);
    // The table finds by hash() and isEqual(), which look at the full key and not at the values,
    // so a probe without values is enough.
    const CMAttribute probe(CMAttribute::ProbeTag{}, key.getFullAttrKey());
    return static_cast<const CMAttribute*>(find(&probe));
}

CMAttribute* CMAttributeSet::findAttrKey(const CMAttributeKey& key) {
    ZYN_INTERNAL_TRACE(kUnit, "findAttrKey2", kMinor);
    const CMAttribute probe(CMAttribute::ProbeTag{}, key.getFullAttrKey());
    return static_cast<CMAttribute*>(find(&probe));
}

const CMAttribute* CMAttributeSet::findAttrKey(short applAttrKey, short applType) const {
    ZYN_INTERNAL_TRACE(kUnit, "findAttrKey3", kMinor);
    return findAttrKey(CMAttributeKey(applAttrKey, applType));
}

CMAttribute* CMAttributeSet::findAttrKey(short applAttrKey, short applType) {
    ZYN_INTERNAL_TRACE(kUnit, "findAttrKey4", kMinor);
    return findAttrKey(CMAttributeKey(applAttrKey, applType));
}

CMAttribute* CMAttributeSet::getFirst() {
    ZYN_INTERNAL_TRACE(kUnit, "getFirst1", kMinor);
    CMAttributeSetIterator it(*this, ZYN_LOCK_SHARED);
    // The iterator ends with this method, but the attribute belongs to the set, so the pointer
    // outlives the walk.
    return it.getNext();
}

const CMAttribute* CMAttributeSet::getFirst() const {
    ZYN_INTERNAL_TRACE(kUnit, "getFirst2", kMinor);
    CMAttributeSetIterator it(const_cast<CMAttributeSet&>(*this), ZYN_LOCK_SHARED);
    return it.getNext();
}

RWCString CMAttributeSet::getAttributeValue(const CMAttributeKey& key) const {
    ZYN_INTERNAL_TRACE(kUnit, "CMAttributeSet::getAttributeValue", kMinor);
    RWCString value;
    if (const CMAttribute* a = findAttrKey(key)) a->getValue(value, 0);
    return value;
}

int CMAttributeSet::getNumericAttributeValue(const CMAttributeKey& key) const {
    ZYN_INTERNAL_TRACE(kUnit, "CMAttributeSet::getNumericAttributeValue", kMinor);
    const CMAttribute* a = findAttrKey(key);
    // A result of 0 can also be a stored 0; a caller that must tell the cases apart needs
    // findAttrKey().
    if (a == nullptr) return ZYN_INTERNAL_RESULT(0);
    int valid = 0;
    int value = a->getValue(valid, 0);
    return ZYN_INTERNAL_RESULT(valid ? value : 0);
}

// ---- hooks ---------------------------------------------------------------------------------

int CMAttributeSet::okToUse(_LockRequestType, _WaitRequestType) {
    // Both callers here ignore the result. The iterator holds a non-const set and calls the
    // non-const pair even for a const walk, while operator== calls the const pair, so a derived
    // class that wants to see every use must override both.
    return 0;
}

void CMAttributeSet::doneWith(_LockRequestType) {}

int CMAttributeSet::okToUse(_LockRequestType, _WaitRequestType) const {
    return 0;
}

void CMAttributeSet::doneWith(_LockRequestType) const {}

// ---- text form -----------------------------------------------------------------------------

int CMAttributeSet::getCharAttributeSize() const {
    ZYN_INTERNAL_TRACE(kUnit, "getCharAttributeSize", kMinor);
    // Starts at 1 for the final NUL. Each attribute's size already counts a NUL of its own, which
    // pays for one bracket, and the added 1 pays for the other: "2;0;1;a;" needs 9 with its NUL,
    // and 9 + 1 covers the 10 characters of "<2;0;1;a;>".
    long long size = 1;
    CMAttributeSetIterator it(const_cast<CMAttributeSet&>(*this), ZYN_LOCK_SHARED);
    while (const CMAttribute* a = it.getNext()) size += a->getCharAttributeSize() + 1;
    if (size > INT32_MAX) size = INT32_MAX;
    return ZYN_INTERNAL_RESULT(static_cast<int>(size));
}

void CMAttributeSet::getCharAttribute(char* buf, int len) const {
    ZYN_INTERNAL_TRACE(kUnit, "getCharAttribute", kPublic);
    if (buf == nullptr || len < 1) return;
    std::memset(buf, 0, static_cast<std::size_t>(len));
    // The last byte is never written and stays 0 from the memset, which ends the text even when it
    // is cut. With len 6, cap is 5: "<" takes one and writeText() may add at most 4.
    const int cap = len - 1;
    int n = 0;
    CMAttributeSetIterator it(const_cast<CMAttributeSet&>(*this), ZYN_LOCK_SHARED);
    while (const CMAttribute* a = it.getNext()) {
        if (n >= cap) break;
        buf[n++] = '<';
        n += a->writeText(buf + n, cap - n);
        if (n >= cap) break;
        buf[n++] = '>';
    }
}

int CMAttributeSet::operator==(const CMAttributeSet& other) const {
    ZYN_INTERNAL_TRACE(kUnit, "CMAttributeSet equality operator", kMinor);
    other.okToUse(ZYN_LOCK_SHARED, ZYN_LOCK_WAIT);
    // With equal counts and unique keys, looking up this set's attributes in other is enough; no
    // second pass the other way is needed.
    int equal = entries() == other.entries() ? 1 : 0;
    if (equal) {
        CMAttributeSetIterator it(const_cast<CMAttributeSet&>(*this), ZYN_LOCK_SHARED);
        while (const CMAttribute* a = it.getNext()) {
            const CMAttribute* b = other.findAttrKey(a->getAttrKey());
            if (b == nullptr || !(*a == *b)) {
                equal = 0;
                // Leaves the loop instead of returning, so that doneWith() below still matches the
                // okToUse() above.
                break;
            }
        }
    }
    other.doneWith(ZYN_LOCK_SHARED);
    return ZYN_INTERNAL_RESULT(equal);
}

void CMAttributeSet::print() const {
    ZYN_INTERNAL_TRACE(kUnit, "print", kMinor);
    ZYN_TRACE_PRINTF("----- Print of %d Attributes for Attribute Set @%p -----",
                     static_cast<int>(entries()), static_cast<const void*>(this));
    CMAttributeSetIterator it(const_cast<CMAttributeSet&>(*this), ZYN_LOCK_SHARED);
    while (const CMAttribute* a = it.getNext()) a->print();
    ZYN_TRACE_PRINTF("----- End of Attributes -----");
}
