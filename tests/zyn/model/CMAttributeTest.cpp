/*
 * Checks one attribute: a key with an ordered list of text values. The values sit in one storage
 * area, each ended by a TAB, which starts as a small buffer inside the object and moves to an
 * allocated block as it grows. The tests follow values from setValue or parsed text through that
 * storage and out again as copies, views, numbers, handles or the escaped text form. Others cover
 * removal, iterators, equality, and copies that must not share storage.
 */
#include "CMAttribute.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "CMMemoryManager.h"
#include "ZynTrace.h"

namespace {

using Values = std::vector<std::string>;

CMAttribute make(short key, short type, const Values& values) {
    CMAttribute a(key, type);
    for (const std::string& v : values) a.setValue(v.c_str());
    return a;
}

// Copies by length and not up to a terminator, so the comparison sees exactly what getValue
// delivered.
Values valuesOf(const CMAttribute& a) {
    Values out;
    for (int i = 0; i < a.getCount(); ++i) {
        RWCString v;
        a.getValue(v, i);
        out.emplace_back(v.data(), v.length());
    }
    return out;
}

// getCharAttribute cuts to the buffer, so sizing it by getCharAttributeSize makes an estimate that
// is too small fail the text comparison.
std::string textOf(const CMAttribute& a) {
    std::vector<char> buf(static_cast<std::size_t>(a.getCharAttributeSize()));
    a.getCharAttribute(buf.data(), static_cast<int>(buf.size()));
    return buf.data();
}

// Text written for the values, and the values that parsing that text in mode 1 gives back.
struct TextCase {
    const char* name;
    short key, type;
    Values values;
    const char* text;
    Values parsed;
};

// An empty value after the first is written as " ;", because a bare ';' would follow the previous
// value's ';' and read back as one escaped ';'. The first value needs no blank, since the ';'
// before it belongs to the count. Only a lone blank means empty: " b" keeps its blank.
const TextCase kTextCases[] = {
    {"NoValues", 13, 0, {}, "13;0;0;", {}},
    {"ThreeValues", 13, 0, {"ab", "x;y", ""}, "13;0;3;ab;x;;y; ;", {"ab", "x;y", ""}},
    {"EmptyFirstValue", 13, 0, {"", "a"}, "13;0;2;;a;", {"", "a"}},
    {"TwoEmptyValues", 13, 0, {"", ""}, "13;0;2;; ;", {"", ""}},
    {"EscapedCharacters", 5, 1, {"a>b", "c;", ">"}, "5;1;3;a>>b;c;;;>>;", {"a>b", "c;", ">"}},
    {"NegativeParts", -4095, -32767, {"v"}, "-4095;-32767;1;v;", {"v"}},
    {"BlankValue", 1, 0, {"a", " b"}, "1;0;2;a; b;", {"a", " b"}},
    // Does not round-trip: the empty value's ';' and the doubled ';' read as one ';'.
    {"EmptyBeforeSemicolon", 13, 0, {"", ";x"}, "13;0;2;;;;x;", {";", "x"}},
};

class AttributeTextTest : public testing::TestWithParam<TextCase> {};

TEST_P(AttributeTextTest, WritesAndParses) {
    const TextCase& c = GetParam();
    CMAttribute a = make(c.key, c.type, c.values);
    EXPECT_EQ(textOf(a), c.text);
    EXPECT_GE(a.getCharAttributeSize(), static_cast<int>(std::strlen(c.text)) + 1);

    CMAttribute back(c.text, 1);
    EXPECT_EQ(back.getApplAttrKey(), c.key);
    EXPECT_EQ(back.getAttrApplType(), c.type);
    EXPECT_EQ(valuesOf(back), c.parsed);
    // Whole attributes are compared only where the text form loses nothing; EmptyBeforeSemicolon
    // comes back with other values.
    if (c.parsed == c.values) {
        EXPECT_EQ(back, a);
    }
}

// The name becomes part of the test's name, so it must be unique in the table and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Texts, AttributeTextTest, testing::ValuesIn(kTextCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CMAttributeTest, ParsesMalformedAndModeDependentText) {
    struct Case {
        const char* text;
        int mode;
        int fullKey;
        Values values;
    };
    // The key is taken only once the ';' after the type has been seen, so "13;0" gives key 0 and
    // "13;0;" gives 13. A negative count sets no limit, and text that is not a number reads as 0,
    // so "x;y;z;a;" has count 0 and drops its value. 70000 - 65536 = 4464 is what remains of a
    // part in 16 bits. In mode 0 a doubled ';' doesn't end the value, but both characters stay.
    const Case cases[] = {
        {"13", 1, 0, {}},
        {"13;0", 1, 0, {}},
        {"13;0;", 1, 13, {}},
        {"13;0;2", 1, 13, {}},
        {"13;0;5;a;b;", 1, 13, {"a", "b"}},  // count larger than the values present
        {"13;0;1;a;b;", 1, 13, {"a"}},       // count smaller: the rest ignored
        {"13;0;2;a;b", 1, 13, {"a"}},        // unclosed value dropped
        {"13;0;-1;a;b;c", 1, 13, {"a", "b"}},
        {"x;y;z;a;", 1, 0, {}},
        {"70000;0;0;", 1, 4464, {}},  // parts are 16-bit
        {" 7;1;1;ab  ;", 1, 4103, {"ab"}},
        {"1;0;1;a;;b>>c;", 0, 1, {"a;;b>>c"}},
        {"1;0;1;a;;b>>c;", 1, 1, {"a;b>c"}},
        {"1;0;1;a>b;", 1, 1, {"a>b"}},
        {"1;0;1;a\tb;", 1, 1, {"a b"}},
        {nullptr, 1, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text != nullptr ? c.text : "(null)");
        CMAttribute a(c.text, c.mode);
        EXPECT_EQ(static_cast<int>(a.getFullAttrKey()), c.fullKey);
        EXPECT_EQ(valuesOf(a), c.values);
    }
}

TEST(CMAttributeTest, AddedValuesLoseTrailingBlanksAndTabs) {
    CMAttribute a(1, 0);
    a.setValue("ab  ");
    a.setValue("a\tb");
    a.setValue("a\t");
    a.setValue(static_cast<const char*>(nullptr));
    a.setValue(-42);
    // Blanks are trimmed before a TAB turns into a blank, so "a\t" ends up as "a " with the blank
    // kept. A TAB can't be stored as it is, because it ends a value in the storage. A null pointer
    // still adds a value, the empty one.
    EXPECT_EQ(valuesOf(a), (Values{"ab", "a b", "a ", "", "-42"}));
    EXPECT_EQ(a.getCount(), 5);
}

// The in-place view reads what the copying reads give, in the inline buffer and a block,
// and an absent value (negative index, at or past the count) as the empty text.
TEST(CMAttributeTest, ViewsMatchCopiedValues) {
    for (const Values& values : {Values{}, Values{"ab"}, Values{"", "x"},
                                 Values{"QUEUE.ONE", "", "a;b>c", "PAYROLL.REQUESTS"}}) {
        // The last list takes 10 + 1 + 6 + 17 = 34 bytes with its TABs, so it lies in a block,
        // while the others fit the inline buffer.
        const CMAttribute a = make(7, 0, values);
        for (int i = -1; i <= a.getCount(); ++i) {
            RWCString copied;
            a.getValue(copied, i);
            EXPECT_EQ(a.viewValue(i), std::string_view(copied.data(), copied.length()))
                << "value " << i << " of " << values.size();
        }
    }
}

TEST(CMAttributeTest, StorageGrowsFromTheInlineBuffer) {
    ovtsvc::TraceCapture capture;
    // Reads the allocated size from the printed lines. Clearing first keeps the line of an earlier
    // print from being found.
    auto allocated = [&](const CMAttribute& a) {
        capture.clear();
        a.print();
        for (const std::string& line : capture.texts()) {
            if (line.rfind("Allocated", 0) == 0) return line;
        }
        return std::string();
    };
    CMAttribute small(1, 0);
    small.setValue("12345678");
    EXPECT_EQ(allocated(small), "Allocated     = 0");

    CMAttribute a(1, 0);
    a.setValue("123456789");
    // The inline buffer has 10 bytes. Nine characters and a TAB would fill it exactly, and that
    // already moves the values to a block of 20. The second value would fill those 20 bytes in the
    // same way, so the block grows to 40.
    EXPECT_EQ(allocated(a), "Allocated     = 20");
    a.setValue("abcdefghi");
    EXPECT_EQ(allocated(a), "Allocated     = 40");
    EXPECT_EQ(valuesOf(a), (Values{"123456789", "abcdefghi"}));
}

TEST(CMAttributeTest, PrintLines) {
    CMAttribute a(1, 1);
    a.setValue("x&y");
    a.setValue("z");
    ovtsvc::TraceCapture capture;
    a.print();
    std::vector<std::string> lines = capture.texts();
    ASSERT_EQ(lines.size(), 9u);
    EXPECT_EQ(lines[0].rfind("----- Attribute @0x", 0), 0u);
    // The header holds the object's address, which changes from run to run, so it is checked by
    // its prefix and then removed.
    lines.erase(lines.begin());
    const std::vector<std::string> expected = {
        "Key           = 4097 (1 + 4096)",
        "Value         ='x&y\tz\t'",
        "Allocated     = 0",
        "AttrCount     = 2",
        "StorageFree   = 4",
        "NextAvail     = 6",
        "SizeOfCharAttr= -1",
        "SymbolicRefs  = Yes",
    };
    EXPECT_EQ(lines, expected);

    capture.clear();
    CMAttribute(0, 1).print();
    ASSERT_EQ(capture.texts().size(), 9u);
    // With a key part of 0 the sum in brackets is left out, unlike 4097 above.
    EXPECT_EQ(capture.texts()[1], "Key           = 4096");
    EXPECT_EQ(capture.texts()[8], "SymbolicRefs  = No");
}

TEST(CMAttributeTest, NumericReads) {
    struct Case {
        const char* value;
        int number;
        int valid;
    };
    // Digits and '-' are the accepted characters, and conversion stops at a '-' that is out of
    // place: "1-2" gives 1 and "--5" gives 0, both valid. Any other character within the part that
    // is read makes the value invalid.
    const Case cases[] = {
        {"123", 123, 1},
        {"-45", -45, 1},
        {"-", 0, 1},
        {"", 0, 1},
        {"1-2", 1, 1},
        {"12a", 0, 0},
        {"1 2", 0, 0},
        {"+5", 0, 0},
        {"--5", 0, 1},
        {"12345678901234567890123", 2147483647, 1},  // 19 characters read, held at int
        {"-12345678901234567890", -2147483647 - 1, 1},
        {"0000000000000000000x", 0, 1},  // the 20th character is not read
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        CMAttribute a(1, 0);
        // This value is not a number, so it can't satisfy the search for 0 by mistake; it also
        // puts the tested value at index 1.
        a.setValue("first");
        a.setValue(c.value);
        int valid = -1;
        EXPECT_EQ(a.getValue(valid, 1), c.number);
        EXPECT_EQ(valid, c.valid);
        // For an invalid row this looks for 0 and must not find it: "12a" does not count as 0.
        EXPECT_EQ(a.doesValueExist(c.number), c.valid);
    }
    CMAttribute empty(1, 0);
    int valid = -1;
    EXPECT_EQ(empty.getValue(valid, 0), 0);
    // An absent value is invalid, whereas a present but empty one reads as a valid 0.
    EXPECT_EQ(valid, 0);
}

TEST(CMAttributeTest, BoundedReadsOnTinyBuffers) {
    CMAttribute a = make(1, 0, {"abcdef", "a;b>"});
    char buf[16];
    auto fill = [&] { std::memset(buf, 'x', sizeof buf); };

    fill();
    a.getValue(buf, 1, 0);
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(buf[1], 'x');
    fill();
    a.getValue(buf, 3, 0);
    EXPECT_STREQ(buf, "ab");
    EXPECT_EQ(buf[3], 'x');
    fill();
    a.getValue(buf, sizeof buf, 7);
    EXPECT_STREQ(buf, "");
    // Lengths include the terminator, so an absent value has length 1 and "abcdef" has 7.
    EXPECT_EQ(a.getValueLength(7), 1);
    EXPECT_EQ(a.getValueLength(0), 7);

    // The escaped form is cut to the buffer, never inside a doubled pair.
    fill();
    a.getCharValue(buf, sizeof buf, 1);
    EXPECT_STREQ(buf, "a;;b>>");
    fill();
    a.getCharValue(buf, 4, 1);
    EXPECT_STREQ(buf, "a;;");
    EXPECT_EQ(buf[4], 'x');
    fill();
    // Two characters would fit before the terminator, but the second would be half of ";;", so
    // only "a" is written.
    a.getCharValue(buf, 3, 1);
    EXPECT_STREQ(buf, "a");
    EXPECT_EQ(buf[3], 'x');
}

TEST(CMAttributeTest, TextFormIsCutToTheBuffer) {
    CMAttribute a = make(13, 0, {"ab", "x;y", ""});  // "13;0;3;ab;x;;y; ;"
    // The text has 17 characters, so 17 loses the last ';' and 18 holds everything. 12 stops just
    // before the doubled ';'. What is left of the given length is filled with zeros.
    for (int len : {1, 2, 5, 12, 17, 18}) {
        SCOPED_TRACE(len);
        char buf[32];
        std::memset(buf, 'x', sizeof buf);
        a.getCharAttribute(buf, len);
        EXPECT_EQ(std::string(buf), std::string("13;0;3;ab;x;;y; ;").substr(0, len - 1));
        for (int i = static_cast<int>(std::strlen(buf)); i < len; ++i) EXPECT_EQ(buf[i], '\0');
        EXPECT_EQ(buf[len], 'x');
    }
}

TEST(CMAttributeTest, SizeEstimate) {
    // Storage plus one per '>', ';' and TAB, plus 14.
    EXPECT_EQ(CMAttribute(13, 0).getCharAttributeSize(), 14);
    // Storage is 3 + 4 + 1 = 8 bytes; one ';' and three TABs add 4.
    EXPECT_EQ(make(13, 0, {"ab", "x;y", ""}).getCharAttributeSize(), 8 + 4 + 14);
    // Long numbers outgrow the allowance: the size still holds the whole text.
    CMAttribute wide = make(-4095, -32767, {"v"});
    EXPECT_EQ(textOf(wide), "-4095;-32767;1;v;");
    // The plain estimate would be 2 + 1 + 14 = 17, one short of the 17 characters plus terminator.
    EXPECT_EQ(wide.getCharAttributeSize(), 18);
    CMAttribute keyOnly(-4095, -32767);
    EXPECT_EQ(textOf(keyOnly), "-4095;-32767;0;");
    EXPECT_EQ(keyOnly.getCharAttributeSize(), 16);
}

TEST(CMAttributeTest, HandleValues) {
    CMConfigHandle h(CMObjectType(4), 5);
    CMAttribute a(7, 0);
    a.setHandleValue(h);
    a.setValue("<1;1;2;0;0;0;9;>");
    a.setValue("xyz");
    // A handle is stored as text like other values. Reading accepts this form as well as the
    // bracketed one set next.
    EXPECT_EQ(valuesOf(a)[0], "0500000000000401");
    EXPECT_EQ(a.getHandleValue(0), h);
    EXPECT_EQ(a.getHandleValue(1), CMConfigHandle(CMObjectType(2), 9));
    // An index past the last value gives a null handle, not an error.
    EXPECT_EQ(a.getHandleValue(9).isNull(), 1);
    // Found although it was stored in the bracketed form, so handles are compared and not their
    // texts.
    EXPECT_EQ(a.doesHandleExist(CMConfigHandle(CMObjectType(2), 9)), 1);
    EXPECT_EQ(a.doesHandleExist(CMConfigHandle(CMObjectType(2), 8)), 0);
}

TEST(CMAttributeTest, LookupsAndEquality) {
    CMAttribute a = make(1, 0, {"one", "", "three"});
    EXPECT_EQ(a.doesValueExist("three"), 1);
    EXPECT_EQ(a.doesValueExist("thre"), 0);
    // The second value is empty, so "" is found, whereas a null pointer on the next line matches
    // nothing.
    EXPECT_EQ(a.doesValueExist(""), 1);
    EXPECT_EQ(a.doesValueExist(static_cast<const char*>(nullptr)), 0);
    EXPECT_EQ(a.isNull(), 0);
    // An attribute is null when it has no values or when its values are all empty.
    EXPECT_EQ(make(1, 0, {"", ""}).isNull(), 1);
    EXPECT_EQ(CMAttribute(1, 0).isNull(), 1);

    EXPECT_EQ(a == make(1, 0, {"one", "", "three"}), 1);
    // Equality needs the same key, the same number of values and the same text in each of them.
    EXPECT_EQ(a == make(1, 0, {"one", "", "thre"}), 0);
    EXPECT_EQ(a == make(2, 0, {"one", "", "three"}), 0);
    EXPECT_EQ(make(1, 0, {"", ""}) == make(1, 0, {"", ""}), 1);
    EXPECT_EQ(make(1, 0, {""}) == make(1, 0, {"", ""}), 0);

    // The collection's equality looks at the key only.
    CMAttribute other = make(1, 0, {"different"});
    EXPECT_TRUE(a.isEqual(&other));
    EXPECT_EQ(a.hash(), 1u);
    EXPECT_EQ(CMAttribute(-1, 0).hash(), 0xFFFFFFFFu);
    // A pair of integer literals is always a key pair.
    EXPECT_EQ(static_cast<int>(CMAttribute(0, 5).getFullAttrKey()), 5 * 4096);
}

TEST(CMAttributeTest, RemovingValues) {
    CMAttribute a = make(1, 0, {"a", "bbbbbbbbbbbb", "c", "d"});
    a.removeValue(1);
    EXPECT_EQ(valuesOf(a), (Values{"a", "c", "d"}));
    // Only 0 to 2 are valid by now; an index outside the range leaves the values alone.
    a.removeValue(3);
    a.removeValue(-1);
    EXPECT_EQ(a.getCount(), 3);
    EXPECT_EQ(textOf(a), "1;0;3;a;c;d;");

    CMAttributeIterator it(a);
    it.set(1);
    // Removing closes the gap and the iterator keeps its position, so it must not be stepped
    // afterwards or a value would be skipped.
    it.remove();  // now at "d"
    char buf[8];
    it.getValue(buf, sizeof buf);
    EXPECT_STREQ(buf, "d");
    it.remove();
    EXPECT_EQ(it.done(), 1);
    // At the end there is nothing to remove, so "a" stays.
    it.remove();
    EXPECT_EQ(valuesOf(a), (Values{"a"}));

    a.clearValues();
    EXPECT_EQ(a.getCount(), 0);
    EXPECT_EQ(textOf(a), "1;0;0;");
    a.setValue("again");
    EXPECT_EQ(valuesOf(a), (Values{"again"}));
    a.reset();
    EXPECT_EQ(a.getCount(), 0);
    // Both clearValues and reset drop the values but keep the key.
    EXPECT_EQ(static_cast<int>(a.getFullAttrKey()), 1);
}

TEST(CMAttributeTest, IteratorSteps) {
    CMAttribute a = make(1, 0, {"a", "bb", "ccc"});
    CMAttributeIterator it(a);
    EXPECT_EQ(it.getValueLength(), 2);
    EXPECT_EQ(it.set(2), 1);
    EXPECT_EQ(it.getValueLength(), 4);
    // next returns 1 for the step onto the end too, so a loop has to test done() before it reads a
    // value.
    EXPECT_EQ(it.next(), 1);  // onto the end
    EXPECT_EQ(it.done(), 1);
    EXPECT_EQ(it.next(), 0);
    EXPECT_EQ(it.set(1), 1);  // back through reset
    // Adding gives a new iterator and leaves it at index 1, as the comparison below shows.
    CMAttributeIterator second = it + 1;
    EXPECT_EQ(second.getValueLength(), 4);
    EXPECT_EQ(it == second, 0);
    CMAttributeIterator advanced = ++it;
    EXPECT_EQ(advanced == second, 1);
    // An index that is too large returns 0 and leaves the iterator at the end, not where it was.
    EXPECT_EQ(it.set(9), 0);
    EXPECT_EQ(it.done(), 1);
}

TEST(CMAttributeTest, CopiesOwnTheirStorage) {
    const std::uint64_t before = CMMemoryManager::getCurrentAllocation();
    {
        CMAttribute a = make(3, 0, {"a long value that needs a block", "x"});
        CMAttribute copy(a);
        CMAttribute assigned(9, 9);
        assigned.setValue("something else that is long");
        // The target already has a key and a block of its own; both must give way, and the old
        // block must be released.
        assigned = a;
        CMAttribute& same = assigned;
        // Assigning to itself must not free the storage that is about to be copied.
        assigned = same;
        a.setValue("more");
        // Changing the source after the copies were made would show up in them if they shared its
        // block.
        a.reset();
        EXPECT_EQ(valuesOf(copy), (Values{"a long value that needs a block", "x"}));
        EXPECT_EQ(valuesOf(assigned), valuesOf(copy));
        EXPECT_EQ(copy, assigned);
        CMAttribute small = make(3, 0, {"ab"});
        CMAttribute smallCopy(small);
        EXPECT_EQ(smallCopy, small);
    }
    EXPECT_EQ(CMMemoryManager::getCurrentAllocation(), before);
}

TEST(CMAttributeTest, DescriptionKeysAndIntegerText) {
    int count = 0;
    const int* keys = CMAttribute::getUTF8DescAttrID(count);
    ASSERT_EQ(count, 21);
    EXPECT_EQ(keys[0], 6);
    // These are full keys: 8190 is key part 4094 with type 1.
    EXPECT_EQ(keys[20], 8190);
    EXPECT_EQ(CMAttribute::isUTF8DescAttr(6142), 1);
    EXPECT_EQ(CMAttribute::isUTF8DescAttr(8), 0);

    char buf[12];
    // The third argument does not select the base: 16 still gives decimal text. Twelve bytes just
    // hold the longest result, 11 characters and the terminator.
    EXPECT_STREQ(zyn::itoa(-2147483647 - 1, buf, 16), "-2147483648");
    EXPECT_STREQ(zyn::_ltoa(0, buf, 10), "0");
    // citoa takes the buffer first and returns the number of characters written, without the
    // terminator.
    EXPECT_EQ(zyn::citoa(buf, 2147483647), 10);
    EXPECT_STREQ(buf, "2147483647");
}

}  // namespace
