// CMAttribute: the unit of configuration data, a key (CMAttributeKey) and an ordered list of
// text values, with its text form: application attribute key, application type, value count
// and each value, every one followed by ";"; ";" and ">" are doubled inside values and an
// empty value other than the first is written as one blank. Example: key 13 of type 0 with
// the values ab, x;y and the empty value is "13;0;3;ab;x;;y; ;".
//
// The values live in one storage, each followed by a TAB and the last TAB by a NUL: a
// 12-byte inline buffer until the values need more room, then a block from the memory
// manager that at least doubles on growth. Values never hold a TAB (added TABs become
// blanks) and lose their trailing blanks when added.
//
// CMAttributeIterator is a read cursor over the values of one attribute; it owns nothing,
// and any change of the values other than through its own remove() invalidates it.
//
// Text forms are always cut to the buffer given, never overrun. An attribute belongs to one
// owner (usually a CMAttributeSet) and is used by one thread at a time; neither class locks.
#pragma once

#include <concepts>
#include <cstdint>
#include <string_view>

#include "CMAttributeKey.h"
#include "CMCollectable.h"
#include "CMConfigHandle.h"
#include "CMMemoryManager.h"
#include "RWCString.h"

class CMAttributeSet;
class CMAttributeIterator;

class CMAttribute : public CMCollectable {
  public:
    static constexpr RWClassID kClassId = 0x7FFF;
    static constexpr int kInlineSize = 12;
    static constexpr int kInlineCapacity = 10;
    // Allowance of the size estimate for the three numbers, their ";" and the NUL.
    static constexpr int kSizeAllowance = 14;

    CMAttribute();
    CMAttribute(short applAttrKey, short applType);
    // Any other pair of integers is a key pair too (so that CMAttribute(0, 5) is never read
    // as a null text).
    template <std::integral K, std::integral T>
    CMAttribute(K applAttrKey, T applType)
        : CMAttribute(static_cast<short>(applAttrKey), static_cast<short>(applType)) {}
    explicit CMAttribute(const CMAttributeKey& key);
    // Parsed from the text form. Mode 0 keeps doubled characters doubled; any other mode
    // (every caller uses 1) reads ";;" as ";" and ">>" as ">". Malformed text never fails.
    CMAttribute(const char* text, int mode);
    CMAttribute(const CMAttribute& other);
    CMAttribute& operator=(const CMAttribute& other);
    ~CMAttribute() override;

    RWClassID isA() const override { return kClassId; }
    unsigned hash() const override { return static_cast<unsigned>(m_key.getFullAttrKey()); }
    // True for another attribute with the same full key; values are not compared.
    bool isEqual(const RWCollectable* other) const override;

    // Key.
    void setKey(const CMAttributeKey& key);
    CMAttributeKey getAttrKey() const { return m_key; }
    CMAttributeKey getFullAttrKey() const { return m_key; }
    short getApplAttrKey() const { return m_key.getApplAttrKey(); }
    short getAttrApplType() const { return m_key.getAttrApplType(); }
    int getCount() const { return m_count; }

    // Appending values. A null text appends the empty value. The value is not added when
    // no storage can be had.
    void setValue(const char* text);
    void setValue(int value);
    void setHandleValue(const CMConfigHandle& handle);

    // Reading value i (from 0); an index at or past the count reads as an absent value:
    // the empty text, length 1, no number, the default handle.
    int getValueLength(int i) const;
    // At most len - 1 characters and a NUL (nothing is written when len < 1).
    void getValue(char* buf, int len, int i) const;
    void getValue(RWCString& out, int i) const;
    // Value i in place, without copying: valid until the values change.
    std::string_view viewValue(int i) const;
    // The value as a decimal number (characters "-0123456789" only; the first 19 read);
    // valid is set to 1 or 0, the result is 0 when not valid.
    int getValue(int& valid, int i) const;
    // The value with ">" and ";" doubled, cut to len - 1 characters (never inside a pair).
    void getCharValue(char* buf, int len, int i) const;
    // The value read as a handle, in the exported form or else the external hex form.
    CMConfigHandle getHandleValue(int i) const;

    int isNull() const;
    int doesValueExist(int n) const;
    int doesValueExist(const char* text) const;
    int doesHandleExist(const CMConfigHandle& handle) const;
    // Same full key, same count, and the same values (or no non-empty value on both sides).
    int operator==(const CMAttribute& other) const;

    void clearValues();
    void reset();
    void removeValue(int i);

    // Size in bytes to hold the text form and its NUL: the storage, one more for each
    // '>', ';' and TAB, and 14 for the numbers; more when long numbers need it.
    int getCharAttributeSize() const;
    // Writes the text form, cut to len - 1 characters; the len bytes of buf are cleared first.
    void getCharAttribute(char* buf, int len) const;
    // Dumps the attribute to the trace.
    void print() const;

    static int isUTF8DescAttr(int fullKey);
    static const int* getUTF8DescAttrID(int& count);

  private:
    friend class CMAttributeIterator;
    friend class CMAttributeSet;

    struct ProbeTag {};
    // An untraced attribute with a key and no values, for look-ups by key.
    CMAttribute(ProbeTag, int fullKey);

    void Init();
    void releaseStorage();
    // Makes room for a value of len characters; false when no block could be had.
    bool reserve(int len);
    // What appendValue must do beyond copying.
    enum : unsigned { kSymbolic = 1, kEscaped = 2, kHasTab = 4 };
    // Appends the value of len characters read from src..srcEnd: copied as it stands, or
    // with kEscaped each doubled pair read as by mode (";;" once in modes other than 0,
    // ">>" once in modes other than 0). TABs become blanks.
    void appendValue(const char* src, const char* srcEnd, int len, int mode, unsigned flags);
    // Parses the text form held in text..end.
    void parse(const char* text, const char* end, int mode);
    // Writes the text form into out (at most cap characters, no NUL); the count written.
    int writeText(char* out, int cap) const;
    // Length of the full text form without its NUL.
    int textLength() const;
    void removeAt(char* position);

    char m_inline[kInlineSize];
    char* m_storage;
    std::int32_t m_allocated = 0;
    CMAttributeKey m_key;
    std::int32_t m_count;
    std::int32_t m_free;
    std::int32_t m_next;
    mutable std::int32_t m_charSize;
    std::int32_t m_symbolic;
};

class CMAttributeIterator : public CMMemoryManager {
  public:
    // Positioned at value 0.
    explicit CMAttributeIterator(const CMAttribute& attribute);
    CMAttributeIterator(const CMAttributeIterator& other);
    CMAttributeIterator& operator=(const CMAttributeIterator& other);
    ~CMAttributeIterator() override = default;

    void reset();
    // To the next value; 0 when there is none.
    int next();
    // To value n; the result of the last step (1 when no step was needed).
    int set(int n);
    int done() const;
    int getValueLength() const;
    void getValue(char* buf, int len) const;
    void getCharValue(char* buf, int len) const;
    int getValue(int& valid) const;
    CMConfigHandle getHandleValue() const;
    // Removes the current value; the iterator then stands at the value that followed.
    void remove();

    int operator==(const CMAttributeIterator& other) const;
    CMAttributeIterator operator+(int n) const;
    CMAttributeIterator operator++();

  private:
    friend class CMAttribute;
    void copyValue(char* buf, int len) const;
    void escapeValue(char* buf, int len) const;
    int readNumber(int& valid) const;
    CMConfigHandle readHandle() const;

    const CMAttribute* m_attribute;
    std::int32_t m_index = 0;
    const char* m_position;
};

// Integer to decimal text with a leading '-' for negative numbers. buf must hold 12
// characters; the radix is not used (decimal always).
namespace zyn {
char* itoa(int value, char* buf, int radix);
char* _ltoa(int value, char* buf, int radix);
// The count of characters written.
int citoa(char* buf, int value);
}  // namespace zyn
