/*
 * Keeps the values of one keyed attribute as a single run of text in which a tab ends each value
 * and a NUL follows the last tab. The run starts in a buffer inside the object and moves to a heap
 * block when it outgrows that. New values from setValue and parse pass through appendValue; reads
 * walk from tab to tab, mostly through CMAttributeIterator, and writeText turns the run back into
 * the text form. An iterator holds raw pointers into its attribute, so the attribute must outlive
 * it.
 */
#include "CMAttribute.h"

#include <array>
#include <climits>
#include <cstdio>
#include <cstring>

#include "CMConfigEnvironment.h"
#include "CMInternalTraceScope.h"
#include "ZynTrace.h"

ZYN_TRACE_UNIT("ZYNCCMAT");

namespace {

constexpr char kUnit[] = "ZYNCCMAT";
constexpr int kMinor = CMConfigEnvironment::kTraceMinor;
constexpr int kPublic = CMConfigEnvironment::kTracePublic;

constexpr char kTab = '\t';
constexpr int kNumberRead = 19;  // characters examined by a numeric read
constexpr int kHandleRead = 47;  // characters examined by a handle read

constexpr int kDescKeys[] = {6,    7,    13,   46,   96,   103,  6105, 6107, 6109, 6110, 6138,
                             6142, 6148, 6174, 7230, 7373, 7391, 7598, 7651, 8174, 8190};
constexpr int kDescKeyCount = static_cast<int>(sizeof kDescKeys / sizeof kDescKeys[0]);

// Decimal conversion as atoi: leading white space, an optional sign, digits up to the first
// other character; no digits give 0. Values beyond int are held at its limits.
int readDecimal(const char* p, const char* end) {
    while (p < end && (*p == ' ' || (*p >= '\t' && *p <= '\r'))) ++p;
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
    long long value = 0;
    for (; p < end && *p >= '0' && *p <= '9'; ++p) {
        // Digits past the int range are stepped over but no longer added, so value cannot
        // overflow: for 99999999999 it stops at 9999999999 and the result is INT_MAX.
        if (value <= INT_MAX) value = value * 10 + (*p - '0');
    }
    if (negative) value = -value;
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

int decimalLength(int value) {
    long long v = value;
    int n = 1;
    if (v < 0) {
        ++n;
        v = -v;
    }
    while (v >= 10) {
        v /= 10;
        ++n;
    }
    return n;
}

// Writes value in decimal to out (no NUL); the count written.
int writeDecimal(char* out, int value) {
    // Digits come out lowest first and are then copied backwards. The unsigned subtraction also
    // gives the magnitude of INT_MIN, which an int cannot hold.
    char digits[12];
    int n = 0;
    unsigned long long v =
        value < 0 ? 0ULL - static_cast<unsigned long long>(static_cast<long long>(value))
                  : static_cast<unsigned long long>(value);
    do {
        digits[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v != 0);
    int written = 0;
    if (value < 0) out[written++] = '-';
    while (n > 0) out[written++] = digits[--n];
    return written;
}

const char* findChar(const char* p, const char* end, char c) {
    const void* hit = p < end ? std::memchr(p, c, static_cast<std::size_t>(end - p)) : nullptr;
    return static_cast<const char*>(hit);
}

// The same for the short number fields of the text form.
const char* findShort(const char* p, const char* end, char c) {
    for (; p < end; ++p) {
        if (*p == c) return p;
    }
    return nullptr;
}

}  // namespace

// ---- construction and storage --------------------------------------------------------------

void CMAttribute::Init() {
    // Only sets fields: a heap block must go through releaseStorage first or it is lost. From here
    // on m_free + m_next is the capacity. m_storage points into the object itself, so a plain copy
    // of the fields would not do.
    m_count = 0;
    m_storage = m_inline;
    m_inline[0] = '\0';
    m_free = kInlineCapacity;
    m_next = 0;
    m_symbolic = 0;
    m_charSize = -1;
}

void CMAttribute::releaseStorage() {
    // m_allocated is the size the block was allocated with, so it must still describe the old
    // block when this runs; reserve therefore sets it only afterwards.
    if (m_storage != m_inline) {
        CMMemoryManager::operator delete(m_storage, static_cast<std::size_t>(m_allocated));
        m_storage = m_inline;
    }
}

CMAttribute::CMAttribute() {
    ZYN_INTERNAL_TRACE(kUnit, "Constructor0", kMinor);
    Init();
}

CMAttribute::CMAttribute(short applAttrKey, short applType) : m_key(applAttrKey, applType) {
    ZYN_INTERNAL_TRACE(kUnit, "Constructor", kMinor);
    Init();
}

CMAttribute::CMAttribute(const CMAttributeKey& key) : m_key(key) {
    ZYN_INTERNAL_TRACE(kUnit, "Constructor", kMinor);
    Init();
}

// Carries a full key and no values, which is enough for the key comparison in isEqual.
CMAttribute::CMAttribute(ProbeTag, int fullKey) : m_key(fullKey) {
    Init();
}

CMAttribute::CMAttribute(const char* text, int mode) {
    ZYN_INTERNAL_TRACE(kUnit, "ConstructorFromString", kMinor);
    Init();
    if (text != nullptr) parse(text, text + std::strlen(text), mode);
}

CMAttribute::CMAttribute(const CMAttribute& other) : CMCollectable(other) {
    ZYN_INTERNAL_TRACE(kUnit, "CopyConstructor", kMinor);
    // The assignment starts by calling releaseStorage, which compares m_storage with m_inline, so
    // the fields must be set up before it.
    Init();
    *this = other;
}

CMAttribute& CMAttribute::operator=(const CMAttribute& other) {
    ZYN_INTERNAL_TRACE(kUnit, "AssignmentOperator", kMinor);
    if (this == &other) return *this;
    // The old values are given up before the new block is asked for; if that fails, the attribute
    // is empty and keeps its old key.
    releaseStorage();
    Init();
    // Takes over the source's capacity, not just its used length. Heap blocks are always larger
    // than the inline buffer, so a capacity up to kInlineCapacity means the inline buffer.
    const int capacity = other.m_free + other.m_next;
    if (capacity > kInlineCapacity) {
        void* block = CMMemoryManager::operator new(static_cast<std::size_t>(capacity));
        if (block == nullptr) return *this;  // no storage: the copy stays empty
        m_storage = static_cast<char*>(block);
        m_allocated = capacity;
    }
    m_key = other.m_key;
    m_count = other.m_count;
    m_symbolic = other.m_symbolic;
    m_free = capacity - other.m_next;
    m_next = other.m_next;
    m_charSize = other.m_charSize;
    std::memcpy(m_storage, other.m_storage, static_cast<std::size_t>(m_next) + 1);
    return *this;
}

CMAttribute::~CMAttribute() {
    ZYN_INTERNAL_TRACE(kUnit, "Destructor", kMinor);
    releaseStorage();
}

// Looks at the key and not at the values, unlike operator==: two attributes with different values
// under one key are equal here.
bool CMAttribute::isEqual(const RWCollectable* other) const {
    return sameClassAs(other) &&
           static_cast<const CMAttribute*>(other)->m_key.getFullAttrKey() == m_key.getFullAttrKey();
}

void CMAttribute::setKey(const CMAttributeKey& key) {
    ZYN_INTERNAL_TRACE(kUnit, "setKey", kMinor);
    m_key = key;
    m_charSize = -1;
}

// ---- adding values -------------------------------------------------------------------------

bool CMAttribute::reserve(int len) {
    // A value needs len characters plus its tab and the final NUL, hence the 2. Otherwise the
    // block grows to twice the capacity or to m_next + 2 * len, whichever is larger: with capacity
    // 100 and 90 used, len 9 gives 200 and len 200 gives 490.
    if (len <= m_free - 2) return true;
    const long long capacity = static_cast<long long>(m_next) + m_free;
    long long size = 2 * capacity;
    if (static_cast<long long>(m_next) + 2LL * len > size) size = m_next + 2LL * len;
    if (size > INT_MAX) return false;
    void* block = CMMemoryManager::operator new(static_cast<std::size_t>(size));
    if (block == nullptr) return false;
    std::memcpy(block, m_storage, static_cast<std::size_t>(m_next) + 1);
    releaseStorage();
    m_storage = static_cast<char*>(block);
    m_allocated = static_cast<std::int32_t>(size);
    m_free = static_cast<std::int32_t>(size - m_next);
    return true;
}

// Adds one value at the end. len is its length after decoding, and flags tell which special
// characters the caller saw. src must not point into this attribute's own storage, because reserve
// may free that block before the copy. If reserve fails, nothing changes.
void CMAttribute::appendValue(const char* src, const char* srcEnd, int len, int mode,
                              unsigned flags) {
    if (!reserve(len)) return;
    if ((flags & kSymbolic) != 0) m_symbolic = 1;
    char* out = m_storage + m_next;
    char* const stop = out + len;
    if ((flags & kEscaped) == 0) {
        std::memcpy(out, src, static_cast<std::size_t>(len));
    } else {
        char* o = out;
        for (const char* p = src; o < stop && p < srcEnd; ++p) {
            char c = *p;
            *o++ = c;
            // A doubled ';', or a doubled '>' when mode is not 0, is taken as a pair. Mode 0 keeps
            // both characters, other modes keep one: a;;b stays as it is in mode 0 and becomes a;b
            // in mode 1.
            if ((c == ';' || (c == '>' && mode != 0)) && p + 1 < srcEnd && p[1] == c) {
                if (mode == 0 && o < stop) *o++ = c;
                ++p;
            }
        }
    }
    // A tab ends a value, so one inside the value would split it in two; it becomes a blank.
    if ((flags & kHasTab) != 0) {
        for (char* o = out; o < stop; ++o) {
            if (*o == kTab) *o = ' ';
        }
    }
    stop[0] = kTab;
    stop[1] = '\0';
    m_free -= len + 1;
    m_next += len + 1;
    ++m_count;
    m_charSize = -1;
}

void CMAttribute::setValue(const char* text) {
    ZYN_INTERNAL_TRACE(kUnit, "setValue", kMinor);
    if (text == nullptr) text = "";
    std::size_t n = std::strlen(text);
    // One value with an '&' marks the whole attribute as symbolic, not just that value.
    unsigned flags = std::memchr(text, '&', n) != nullptr ? unsigned{kSymbolic} : 0u;
    while (n > 0 && text[n - 1] == ' ') --n;
    if (n > static_cast<std::size_t>(INT_MAX / 4)) return;
    if (std::memchr(text, kTab, n) != nullptr) flags |= kHasTab;
    appendValue(text, text + n, static_cast<int>(n), 0, flags);
    if (ZYN_TRACE_ON(VOK1_DUMP)) print();
}

void CMAttribute::setValue(int value) {
    char text[12];
    zyn::_ltoa(value, text, 10);
    setValue(text);
}

void CMAttribute::setHandleValue(const CMConfigHandle& handle) {
    ZYN_INTERNAL_TRACE(kUnit, "setValue3", kMinor);
    char text[CMConfigHandle::kExternLength + 1];
    handle.getExternChar(text, sizeof text);
    setValue(text);
}

// ---- parsing -------------------------------------------------------------------------------

void CMAttribute::parse(const char* text, const char* end, int mode) {
    // Reads key;type;count; and then the values: 5;2;2;ab;c; gives key 5, type 2 and the values ab
    // and c, stored as ab, tab, c, tab. The key is set once two semicolons are found, even if the
    // count is missing.
    const char* first = findShort(text, end, ';');
    if (first == nullptr) return;
    const char* second = findShort(first + 1, end, ';');
    if (second == nullptr) return;
    m_key = CMAttributeKey(static_cast<short>(readDecimal(text, first)),
                           static_cast<short>(readDecimal(first + 1, second)));
    const char* third = findShort(second + 1, end, ';');
    if (third == nullptr) return;
    // A positive count limits the values read; a negative one never reaches 0, so values are read
    // until the text ends.
    int n = readDecimal(second + 1, third);

    // Character classes of the value scan: 0 plain, else what the character may start.
    enum : unsigned char { kPlain = 0, kSemicolon, kClose, kAmpersand, kTabChar };
    static const auto classes = [] {
        std::array<unsigned char, 256> t{};
        t[static_cast<unsigned char>(';')] = kSemicolon;
        t[static_cast<unsigned char>('>')] = kClose;
        t[static_cast<unsigned char>('&')] = kAmpersand;
        t[static_cast<unsigned char>(kTab)] = kTabChar;
        return t;
    }();

    const char* p = third + 1;
    while (n != 0) {
        // Find the single ';' that ends the value; count the pair characters read once.
        const char* q = p;
        long long skipped = 0;
        unsigned flags = 0;
        bool closed = false;
        while (q < end) {
            while (q < end && classes[static_cast<unsigned char>(*q)] == kPlain) ++q;
            if (q == end) break;
            switch (classes[static_cast<unsigned char>(*q)]) {
                case kSemicolon:
                    // A pair belongs to the value and the scan goes on after it. Only modes other
                    // than 0 shorten the pair, so only they count it in skipped.
                    if (q + 1 < end && q[1] == ';') {
                        flags |= kEscaped;
                        if (mode != 0) ++skipped;
                        q += 2;
                        continue;
                    }
                    // This break leaves just the switch; the one after the switch ends the scan
                    // with q on the closing ';'.
                    closed = true;
                    break;
                case kClose:
                    if (mode != 0 && q + 1 < end && q[1] == '>') {
                        flags |= kEscaped;
                        ++skipped;
                        q += 2;
                        continue;
                    }
                    ++q;
                    continue;
                case kAmpersand:
                    flags |= kSymbolic;
                    ++q;
                    continue;
                default:
                    flags |= kHasTab;
                    ++q;
                    continue;
            }
            break;
        }
        if (!closed) return;  // not closed by a single ';': dropped with the rest
        // Trailing blanks are never escaped, so the raw text ends in the same blanks.
        const char* last = q;
        while (last > p && last[-1] == ' ') --last;
        // The length after decoding: for a>>b and two trailing blanks in mode 1, four raw
        // characters less one skipped give 3, the value a>b.
        const long long length = (last - p) - skipped;
        // A value over the limit is left out but still counts against n, and the scan goes on
        // behind it.
        if (length <= INT_MAX / 4) {
            appendValue(p, last, static_cast<int>(length), mode, flags);
            if (ZYN_TRACE_ON(VOK1_DUMP)) print();
        }
        p = q + 1;
        if (n > 0) --n;
    }
}

// ---- reading values ------------------------------------------------------------------------

int CMAttribute::getValueLength(int i) const {
    ZYN_INTERNAL_TRACE(kUnit, "getValueLength", kMinor);
    CMAttributeIterator it(*this);
    // A negative i reads the first value and an i past the end reads as no value, as in the
    // getters below.
    it.set(i);
    return ZYN_INTERNAL_RESULT(it.getValueLength());
}

void CMAttribute::getValue(char* buf, int len, int i) const {
    ZYN_INTERNAL_TRACE(kUnit, "getValue2", kMinor);
    if (ZYN_TRACE_ON(VOK1_DUMP)) print();
    CMAttributeIterator it(*this);
    it.set(i);
    it.getValue(buf, len);
}

void CMAttribute::getValue(RWCString& out, int i) const {
    ZYN_INTERNAL_TRACE(kUnit, "CMAttribute::getValue3", kMinor);
    CMAttributeIterator it(*this);
    it.set(i);
    if (it.done()) {
        out = "";
    } else {
        out = RWCString(it.m_position, static_cast<std::size_t>(it.getValueLength() - 1));
    }
    if (ZYN_TRACE_ON(VOK1_DUMP)) ZYN_TRACE_PRINTF("Value='%s'", out.data());
}

// Finds the value without an iterator or a copy. The view points into m_storage and is ended by
// its length, not by a NUL; adding, removing or clearing values can make it stale. A missing value
// and an empty one both give an empty view.
std::string_view CMAttribute::viewValue(int i) const {
    if (i < 0) i = 0;  // as the iterator's set does
    if (i >= m_count) return {};
    const char* position = m_storage;
    const char* end = m_storage + m_next;
    for (int k = 0; k < i; ++k) {
        const char* tab = findChar(position, end, kTab);
        if (tab == nullptr) return {};
        position = tab + 1;
    }
    const char* tab = findChar(position, end, kTab);
    if (tab == nullptr) return {};
    return {position, static_cast<std::size_t>(tab - position)};
}

int CMAttribute::getValue(int& valid, int i) const {
    ZYN_INTERNAL_TRACE(kUnit, "getValue", kMinor);
    if (ZYN_TRACE_ON(VOK1_DUMP)) print();
    CMAttributeIterator it(*this);
    it.set(i);
    return ZYN_INTERNAL_RESULT(it.readNumber(valid));
}

void CMAttribute::getCharValue(char* buf, int len, int i) const {
    ZYN_INTERNAL_TRACE(kUnit, "getValue2", kMinor);
    if (ZYN_TRACE_ON(VOK1_DUMP)) print();
    CMAttributeIterator it(*this);
    it.set(i);
    it.escapeValue(buf, len);
}

CMConfigHandle CMAttribute::getHandleValue(int i) const {
    ZYN_INTERNAL_TRACE(kUnit, "getValue3", kMinor);
    if (ZYN_TRACE_ON(VOK1_DUMP)) print();
    CMAttributeIterator it(*this);
    it.set(i);
    return it.readHandle();
}

int CMAttribute::isNull() const {
    ZYN_INTERNAL_TRACE(kUnit, "isNull", kMinor);
    // Null means that no value holds a character: with no values, or only empty ones, the storage
    // has nothing but tabs.
    for (int i = 0; i < m_next; ++i) {
        if (m_storage[i] != kTab) return ZYN_INTERNAL_RESULT(0);
    }
    return ZYN_INTERNAL_RESULT(1);
}

int CMAttribute::doesValueExist(int n) const {
    ZYN_INTERNAL_TRACE(kUnit, "doesValueExist", kMinor);
    for (CMAttributeIterator it(*this); !it.done(); it.next()) {
        int valid = 0;
        int value = it.readNumber(valid);
        // Compares numbers, not text, so a stored 007 matches 7.
        if (valid && value == n) return ZYN_INTERNAL_RESULT(1);
    }
    return ZYN_INTERNAL_RESULT(0);
}

int CMAttribute::doesValueExist(const char* text) const {
    ZYN_INTERNAL_TRACE(kUnit, "doesValueExist2", kMinor);
    if (text == nullptr) return ZYN_INTERNAL_RESULT(0);
    const std::size_t n = std::strlen(text);
    for (CMAttributeIterator it(*this); !it.done(); it.next()) {
        // Comparing lengths first keeps a stored abc from matching ab. Trailing blanks are cut
        // when a value is stored, so a text ending in blanks does not match the value made from
        // it.
        if (static_cast<std::size_t>(it.getValueLength() - 1) == n &&
            std::memcmp(it.m_position, text, n) == 0) {
            return ZYN_INTERNAL_RESULT(1);
        }
    }
    return ZYN_INTERNAL_RESULT(0);
}

int CMAttribute::doesHandleExist(const CMConfigHandle& handle) const {
    ZYN_INTERNAL_TRACE(kUnit, "doesHandleExist", kMinor);
    for (CMAttributeIterator it(*this); !it.done(); it.next()) {
        if (it.readHandle() == handle) return ZYN_INTERNAL_RESULT(1);
    }
    return ZYN_INTERNAL_RESULT(0);
}

int CMAttribute::operator==(const CMAttribute& other) const {
    ZYN_INTERNAL_TRACE(kUnit, "EqualityOperator", kMinor);
    if (m_key.getFullAttrKey() != other.m_key.getFullAttrKey()) return ZYN_INTERNAL_RESULT(0);
    if (m_count != other.m_count) return ZYN_INTERNAL_RESULT(0);
    if (m_count == 0 || (isNull() && other.isNull())) return ZYN_INTERNAL_RESULT(1);
    // One comparison covers all the values and their ends; the same values in another order are
    // unequal.
    return ZYN_INTERNAL_RESULT(std::strcmp(m_storage, other.m_storage) == 0 ? 1 : 0);
}

// ---- removing values -----------------------------------------------------------------------

void CMAttribute::clearValues() {
    ZYN_INTERNAL_TRACE(kUnit, "clearValues", kMinor);
    // Keeps the key and the present block, so that new values can reuse the space; reset also
    // gives a heap block back.
    m_free += m_next;
    m_next = 0;
    m_count = 0;
    m_symbolic = 0;
    m_charSize = -1;
    m_storage[0] = '\0';
}

void CMAttribute::reset() {
    ZYN_INTERNAL_TRACE(kUnit, "reset", kMinor);
    releaseStorage();
    Init();
}

// position must be the start of a value in m_storage. The move takes the rest with its NUL: with
// a, b and c stored, removing b moves three bytes, c, tab and NUL, and m_next falls from 6 to 4.
void CMAttribute::removeAt(char* position) {
    char* tab = static_cast<char*>(
        std::memchr(position, kTab, static_cast<std::size_t>(m_storage + m_next - position)));
    if (tab == nullptr) return;
    const int removed = static_cast<int>(tab + 1 - position);
    std::memmove(position, tab + 1, static_cast<std::size_t>(m_storage + m_next - tab));
    --m_count;
    m_free += removed;
    m_next -= removed;
    m_charSize = -1;
}

void CMAttribute::removeValue(int i) {
    ZYN_INTERNAL_TRACE(kUnit, "CMAttribute::removeValue", kMinor);
    // Checked here because set would take a negative index as the first value, which would then be
    // removed.
    if (i < 0 || i >= m_count) return;
    CMAttributeIterator it(*this);
    it.set(i);
    it.remove();
}

// ---- text form -----------------------------------------------------------------------------

int CMAttribute::textLength() const {
    // Must agree with writeText character for character, as getCharAttributeSize relies on it. The
    // 3 is for the header's semicolons: key 5, type 2 and the value a>b give 5;2;1;a>>b; and so
    // 11.
    int length = decimalLength(getApplAttrKey()) + decimalLength(getAttrApplType()) +
                 decimalLength(m_count) + 3;
    for (int i = 0; i < m_next; ++i) {
        char c = m_storage[i];
        if (c == '>' || c == ';') {
            length += 2;
        } else if (c == kTab) {
            // Reading one past i stays in range, because a NUL follows the last tab.
            length += m_storage[i + 1] == kTab ? 2 : 1;
        } else {
            ++length;
        }
    }
    return length;
}

int CMAttribute::getCharAttributeSize() const {
    ZYN_INTERNAL_TRACE(kUnit, "getCharAttributeSize", kMinor);
    // Computed on demand and kept until a change to key or values puts -1 back. The result
    // includes the NUL, so it can serve as the buffer size for getCharAttribute.
    if (m_charSize == -1) {
        int specials = 0;
        for (int i = 0; i < m_next; ++i) {
            char c = m_storage[i];
            if (c == '>' || c == ';' || c == kTab) ++specials;
        }
        int size = m_next + specials + kSizeAllowance;
        // Long keys, types or counts can outgrow the allowance: never estimate too little.
        int needed = textLength() + 1;
        m_charSize = size >= needed ? size : needed;
    }
    return ZYN_INTERNAL_RESULT(m_charSize);
}

// Writes at most cap characters of the text form, without a NUL, and returns how many; what does
// not fit is cut off.
int CMAttribute::writeText(char* out, int cap) const {
    if (cap <= 0) return 0;
    int n = 0;
    // Three ints of up to 11 characters each and three semicolons need 36 places.
    char number[40];
    int k = writeDecimal(number, getApplAttrKey());
    number[k++] = ';';
    k += writeDecimal(number + k, getAttrApplType());
    number[k++] = ';';
    k += writeDecimal(number + k, m_count);
    number[k++] = ';';
    if (k > cap) k = cap;
    std::memcpy(out, number, static_cast<std::size_t>(k));
    n = k;
    const char* s = m_storage;
    const char* const end = m_storage + m_next;
    while (s < end && n < cap) {
        // Copy the plain run up to the next special character at once.
        const char* p = s;
        while (p < end && *p != kTab && *p != ';' && *p != '>') ++p;
        int run = static_cast<int>(p - s);
        if (run > cap - n) run = cap - n;
        std::memcpy(out + n, s, static_cast<std::size_t>(run));
        n += run;
        s += run;
        // s differs from p here only when the run was cut at cap.
        if (s >= end || n >= cap || s != p) break;
        char c = *s++;
        if (c == kTab) {
            out[n++] = ';';
            // An empty value next would put two semicolons side by side, which parse reads as a
            // pair. The blank keeps them apart and parse strips it again: a, an empty value and b
            // are written as a; ;b;
            if (s < end && *s == kTab && n < cap) out[n++] = ' ';
        } else {
            out[n++] = c;
            if (n < cap) out[n++] = c;
        }
    }
    return n;
}

void CMAttribute::getCharAttribute(char* buf, int len) const {
    ZYN_INTERNAL_TRACE(kUnit, "getCharAttribute", kMinor);
    if (buf == nullptr || len < 1) return;
    // The whole buffer is cleared and writeText gets len - 1, so the text ends in a NUL even when
    // it is cut.
    std::memset(buf, 0, static_cast<std::size_t>(len));
    writeText(buf, len - 1);
    if (ZYN_TRACE_ON(VOK1_DUMP)) print();
}

void CMAttribute::print() const {
    ZYN_INTERNAL_TRACE(kUnit, "print", kMinor);
    const int key = m_key.getFullAttrKey();
    ZYN_TRACE_PRINTF("----- Attribute @%p -----", static_cast<const void*>(this));
    if (key >= 4097) {
        ZYN_TRACE_PRINTF("Key           = %d (%d + 4096)", key, key - 4096);
    } else {
        ZYN_TRACE_PRINTF("Key           = %d", key);
    }
    ZYN_TRACE_PRINTF("Value         ='%s'", m_storage);
    // m_allocated has a meaning only while a heap block is in use, so the inline buffer is shown
    // as 0.
    ZYN_TRACE_PRINTF("Allocated     = %d", m_storage == m_inline ? 0 : m_allocated);
    ZYN_TRACE_PRINTF("AttrCount     = %d", m_count);
    ZYN_TRACE_PRINTF("StorageFree   = %d", m_free);
    ZYN_TRACE_PRINTF("NextAvail     = %d", m_next);
    ZYN_TRACE_PRINTF("SizeOfCharAttr= %d", m_charSize);
    ZYN_TRACE_PRINTF("SymbolicRefs  = %s", m_symbolic ? "Yes" : "No");
}

int CMAttribute::isUTF8DescAttr(int fullKey) {
    ZYN_INTERNAL_TRACE(kUnit, "isUTF8DescAttr", kPublic);
    for (int key : kDescKeys) {
        if (key == fullKey) return ZYN_INTERNAL_RESULT(1);
    }
    return ZYN_INTERNAL_RESULT(0);
}

// The array is static and shared by all callers: read count entries and do not free it.
const int* CMAttribute::getUTF8DescAttrID(int& count) {
    ZYN_INTERNAL_TRACE(kUnit, "getUTF8DescAttrID", kPublic);
    count = kDescKeyCount;
    return kDescKeys;
}

// ---- iterator ------------------------------------------------------------------------------

CMAttributeIterator::CMAttributeIterator(const CMAttribute& attribute)
    : m_attribute(&attribute), m_position(attribute.m_storage) {
    ZYN_INTERNAL_TRACE(kUnit, "CMAttributeIterator::constructor", kMinor);
}

CMAttributeIterator::CMAttributeIterator(const CMAttributeIterator& other)
    : CMMemoryManager(other),
      m_attribute(other.m_attribute),
      m_index(other.m_index),
      m_position(other.m_position) {
    ZYN_INTERNAL_TRACE(kUnit, "CMAttributeIterator::copyconstructor", kMinor);
}

CMAttributeIterator& CMAttributeIterator::operator=(const CMAttributeIterator& other) {
    ZYN_INTERNAL_TRACE(kUnit, "CMAttributeIterator::assignment", kMinor);
    m_attribute = other.m_attribute;
    m_index = other.m_index;
    m_position = other.m_position;
    return *this;
}

// Also makes an iterator usable again after the attribute's storage has moved, since m_position is
// a raw pointer into it.
void CMAttributeIterator::reset() {
    ZYN_INTERNAL_TRACE(kUnit, "CMAttributeIterator::reset", kMinor);
    m_index = 0;
    m_position = m_attribute->m_storage;
}

// Stepping off the last value still gives 1 and leaves the iterator done: with two values,
// successive calls give 1, 1 and 0.
int CMAttributeIterator::next() {
    ZYN_INTERNAL_TRACE(kUnit, "CMAttributeIterator::next", kMinor);
    if (m_index >= m_attribute->m_count) return ZYN_INTERNAL_RESULT(0);
    const char* end = m_attribute->m_storage + m_attribute->m_next;
    const char* tab = findChar(m_position, end, kTab);
    if (tab == nullptr) {
        m_index = m_attribute->m_count;
        return ZYN_INTERNAL_RESULT(0);
    }
    m_position = tab + 1;
    ++m_index;
    return ZYN_INTERNAL_RESULT(1);
}

int CMAttributeIterator::set(int n) {
    ZYN_INTERNAL_TRACE(kUnit, "CMAttributeIterator::set", kMinor);
    // next only goes forward, so a smaller index starts again from the first value. For n equal to
    // the count the result is still 1 though no value is there; done tells the difference.
    if (n < m_index) reset();
    int result = 1;
    while (m_index < n) {
        result = next();
        if (result == 0) break;
    }
    return ZYN_INTERNAL_RESULT(result);
}

int CMAttributeIterator::done() const {
    ZYN_INTERNAL_TRACE(kUnit, "CMAttributeIterator::done", kMinor);
    return ZYN_INTERNAL_RESULT(m_index >= m_attribute->m_count ? 1 : 0);
}

int CMAttributeIterator::getValueLength() const {
    ZYN_INTERNAL_TRACE(kUnit, "CMAttributeIteratorgetValueLength", kMinor);
    // The length counts one place for a NUL, so 1 stands for an empty value as well as for a
    // missing one.
    if (m_index >= m_attribute->m_count) return ZYN_INTERNAL_RESULT(1);
    const char* end = m_attribute->m_storage + m_attribute->m_next;
    const char* tab = findChar(m_position, end, kTab);
    if (tab == nullptr) return ZYN_INTERNAL_RESULT(1);
    return ZYN_INTERNAL_RESULT(static_cast<int>(tab - m_position) + 1);
}

void CMAttributeIterator::copyValue(char* buf, int len) const {
    if (buf == nullptr || len < 1) return;
    buf[0] = '\0';
    if (m_index >= m_attribute->m_count) return;
    int n = getValueLength() - 1;
    if (n > len - 1) n = len - 1;
    std::memcpy(buf, m_position, static_cast<std::size_t>(n));
    buf[n] = '\0';
}

void CMAttributeIterator::getValue(char* buf, int len) const {
    ZYN_INTERNAL_TRACE(kUnit, "CMAttributeIterator::getValue", kMinor);
    copyValue(buf, len);
    if (buf != nullptr && len >= 1 && ZYN_TRACE_ON(VOK1_DUMP)) ZYN_TRACE_PRINTF("Value='%s'", buf);
}

void CMAttributeIterator::escapeValue(char* buf, int len) const {
    if (buf == nullptr || len < 1) return;
    buf[0] = '\0';
    if (m_index >= m_attribute->m_count) return;
    const int n = getValueLength() - 1;
    int o = 0;
    for (int i = 0; i < n; ++i) {
        char c = m_position[i];
        bool twice = c == '>' || c == ';';
        // Stops before a character whose pair would not fit, so no pair is split: a;b gives a;;b
        // at len 5, a;; at len 4 and a at len 3.
        if (o + (twice ? 2 : 1) > len - 1) break;
        buf[o++] = c;
        if (twice) buf[o++] = c;
    }
    buf[o] = '\0';
}

void CMAttributeIterator::getCharValue(char* buf, int len) const {
    ZYN_INTERNAL_TRACE(kUnit, "CMAttributeIterator::getCharValue", kMinor);
    escapeValue(buf, len);
    if (buf != nullptr && len >= 1 && ZYN_TRACE_ON(VOK1_DUMP)) ZYN_TRACE_PRINTF("Value='%s'", buf);
}

// Only the first 19 characters are examined, and valid becomes 1 if they are all digits or minus
// signs. An empty value passes and reads as 0; a plus sign or a blank leaves valid at 0.
int CMAttributeIterator::readNumber(int& valid) const {
    valid = 0;
    if (m_index >= m_attribute->m_count) return 0;
    char text[kNumberRead + 1];
    copyValue(text, sizeof text);
    for (const char* p = text; *p != '\0'; ++p) {
        if (std::strchr("-0123456789", *p) == nullptr) return 0;
    }
    valid = 1;
    return readDecimal(text, text + std::strlen(text));
}

int CMAttributeIterator::getValue(int& valid) const {
    ZYN_INTERNAL_TRACE(kUnit, "CMAttributeIterator::getValueInt", kMinor);
    return ZYN_INTERNAL_RESULT(readNumber(valid));
}

CMConfigHandle CMAttributeIterator::readHandle() const {
    CMConfigHandle handle;
    if (m_index >= m_attribute->m_count) return handle;
    char text[kHandleRead + 1];
    copyValue(text, sizeof text);
    // The stored text may have either of two forms, and this check picks the matching reader. A
    // missing value has already returned a default handle.
    if (CMConfigHandle::isExportedFormat(text)) {
        handle.importChr(text);
    } else {
        handle.setFromExternChar(text);
    }
    return handle;
}

CMConfigHandle CMAttributeIterator::getHandleValue() const {
    ZYN_INTERNAL_TRACE(kUnit, "CMAttributeIterator::getValueHandle", kMinor);
    return readHandle();
}

void CMAttributeIterator::remove() {
    ZYN_INTERNAL_TRACE(kUnit, "CMAttributeIterator::remove", kMinor);
    // The iterator does not move: afterwards it stands on the value that followed the removed one,
    // so a removing loop calls next only for values it keeps. Other iterators positioned further
    // on become stale.
    if (m_index >= m_attribute->m_count) return;
    // The iterator reads a const attribute; removal is the one change it makes.
    const_cast<CMAttribute*>(m_attribute)->removeAt(const_cast<char*>(m_position));
}

int CMAttributeIterator::operator==(const CMAttributeIterator& other) const {
    ZYN_INTERNAL_TRACE(kUnit, "CMAttributeIterator::equality", kMinor);
    return ZYN_INTERNAL_RESULT(m_attribute == other.m_attribute && m_index == other.m_index ? 1
                                                                                            : 0);
}

// Leaves this iterator where it is. A target before the start gives the first value, one past the
// end a done iterator.
CMAttributeIterator CMAttributeIterator::operator+(int n) const {
    CMAttributeIterator moved(*this);
    moved.set(m_index + n);
    return moved;
}

// Advances this iterator but returns a copy, so moving the result does not move this one.
CMAttributeIterator CMAttributeIterator::operator++() {
    next();
    return *this;
}

// ---- integer to text -----------------------------------------------------------------------

namespace zyn {

// Returns the length without the NUL. buf needs 12 bytes for the longest case, -2147483648 and its
// NUL.
int citoa(char* buf, int value) {
    ZYN_INTERNAL_TRACE(kUnit, "citoa", kMinor);
    if (buf == nullptr) return 0;
    int n = writeDecimal(buf, value);
    buf[n] = '\0';
    return ZYN_INTERNAL_RESULT(n);
}

// The radix is not used: the text is decimal whatever is passed.
char* _ltoa(int value, char* buf, int /*radix*/) {
    ZYN_INTERNAL_TRACE(kUnit, "_ltoa", kMinor);
    citoa(buf, value);
    return buf;
}

char* itoa(int value, char* buf, int radix) {
    ZYN_INTERNAL_TRACE(kUnit, "itoa", kMinor);
    return _ltoa(value, buf, radix);
}

}  // namespace zyn
