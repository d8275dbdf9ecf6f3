/*
 * Checks a set of attributes as a container and as text. Sets are built from text or from single
 * attributes, then read back through lookups, the written text form, the trace output and
 * comparison. Written order follows the hash buckets (full key modulo 53) and then insertion, so
 * expected texts often differ from the input order. The set owns what is inserted, which the
 * allocation test confirms by comparing the memory manager's total before and after.
 */
#include "CMAttributeSet.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "CMMemoryManager.h"
#include "ZynTrace.h"

namespace {

// The buffer has exactly the size the set reports, so a size that is too small shows up as cut
// text. An empty set reports 1, which leaves room for the terminator.
std::string textOf(const CMAttributeSet& s) {
    std::vector<char> buf(static_cast<std::size_t>(s.getCharAttributeSize()));
    s.getCharAttribute(buf.data(), static_cast<int>(buf.size()));
    return buf.data();
}

// An absent key and an attribute without values both read as "", so a caller that must tell them
// apart needs findAttrKey.
std::string value(const CMAttributeSet& s, int fullKey) {
    return s.getAttributeValue(CMAttributeKey(fullKey)).data();
}

// The caller owns the result until a set accepts it through insert or a successful insertIfUnique.
CMAttribute* attr(int fullKey, const char* v) {
    auto* a = new CMAttribute(CMAttributeKey(fullKey));
    a->setValue(v);
    return a;
}

struct SetTextCase {
    const char* name;
    const char* text;
    int mode;
    std::size_t entries;
    const char* written;  // the text form of the parsed set
};

// Parsing stops at the first character between items that is not '<', and an unclosed last item is
// dropped. A closed item without readable numbers still counts, as key 0 without values. Mode 0
// keeps ">>" as two characters, and writing doubles each of them, hence the four in
// EscapedCloseMode0.
const SetTextCase kSetTexts[] = {
    {"Empty", "", 1, 0, ""},
    {"NotAnItem", "abc<1;0;1;a;>", 1, 0, ""},
    {"BucketOrder", "<2;0;1;a;><53;0;1;b;>", 1, 2, "<53;0;1;b;><2;0;1;a;>"},
    {"RoundTrip", "<53;0;1;b;><2;0;2;a; ;><1;1;0;>", 1, 3, "<53;0;1;b;><2;0;2;a; ;><1;1;0;>"},
    {"UnclosedLastItem", "<2;0;1;a;><3;0;1;b;", 1, 1, "<2;0;1;a;>"},
    {"TrailingText", "<1;0;1;a;>junk<2;0;1;b;>", 1, 1, "<1;0;1;a;>"},
    {"EscapedCloseMode1", "<1;0;1;a>>b;>", 1, 1, "<1;0;1;a>>b;>"},
    {"EscapedCloseMode0", "<1;0;1;a>>b;>", 0, 1, "<1;0;1;a>>>>b;>"},
    {"ValueEndingInClose", "<1;0;1;x>>;>", 1, 1, "<1;0;1;x>>;>"},
    {"DuplicateKeys", "<1;0;1;a;><1;0;1;b;>", 1, 2, "<1;0;1;a;><1;0;1;b;>"},
    {"MalformedItem", "<junk><7;0;1;v;>", 1, 2, "<0;0;0;><7;0;1;v;>"},
};

class AttributeSetTextTest : public testing::TestWithParam<SetTextCase> {};

TEST_P(AttributeSetTextTest, ParsesAndWrites) {
    const SetTextCase& c = GetParam();
    CMAttributeSet s(c.text, c.mode);
    EXPECT_EQ(s.entries(), c.entries);
    EXPECT_EQ(textOf(s), c.written);
    // In mode 1, parsing what was written gives the same text again.
    if (c.mode != 0) {
        // Mode 0 is left out because its text grows with each pass: ">>" is written as ">>>>".
        CMAttributeSet back(textOf(s).c_str(), c.mode);
        EXPECT_EQ(textOf(back), c.written);
    }
}

INSTANTIATE_TEST_SUITE_P(Texts, AttributeSetTextTest, testing::ValuesIn(kSetTexts),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CMAttributeSetTest, EscapedValuesDependOnTheParseMode) {
    EXPECT_EQ(value(CMAttributeSet("<1;0;1;a>>b;;c;>", 1), 1), "a>b;c");
    EXPECT_EQ(value(CMAttributeSet("<1;0;1;a>>b;;c;>", 0), 1), "a>>b;;c");
    EXPECT_EQ(value(CMAttributeSet("<1;0;1;x>>;>", 1), 1), "x>");
    // A set built empty parses in mode 1.
    CMAttributeSet empty;
    EXPECT_EQ(empty.getParseMode(), 1);
    empty = "<1;0;1;a>>b;>";
    EXPECT_EQ(value(empty, 1), "a>b");
    // Null text empties the set instead of leaving the earlier contents in place.
    empty = static_cast<const char*>(nullptr);
    EXPECT_EQ(empty.entries(), 0u);
}

TEST(CMAttributeSetTest, SizeAndTextFormCutToTheBuffer) {
    CMAttributeSet s;
    s.insert(attr(2, "a"));
    s.insert(attr(53, "b"));
    const std::string full = "<53;0;1;b;><2;0;1;a;>";
    // Each attribute: 2 storage bytes + 1 TAB + 14, and one more for its brackets.
    EXPECT_EQ(s.getCharAttributeSize(), 1 + (17 + 1) * 2);
    EXPECT_EQ(CMAttributeSet().getCharAttributeSize(), 1);
    // The full text has 21 characters, so 22 is the first length that holds it all. 11 and 12 lie
    // on either side of the first item's closing '>', which shows that the cut may fall inside an
    // item.
    for (int len : {1, 2, 3, 11, 12, 21, 22}) {
        SCOPED_TRACE(len);
        char buf[40];
        std::memset(buf, 'x', sizeof buf);
        s.getCharAttribute(buf, len);
        EXPECT_EQ(std::string(buf), full.substr(0, static_cast<std::size_t>(len - 1)));
        for (int i = static_cast<int>(std::strlen(buf)); i < len; ++i) EXPECT_EQ(buf[i], '\0');
        EXPECT_EQ(buf[len], 'x');
    }
    // Keys too long for the estimate's allowance still fit the size given.
    CMAttributeSet wide("<-4095;-32767;1;v;><-4095;-32766;0;>", 1);
    // As unsigned values modulo 53, the key of type -32766 falls in bucket 7 and the one of type
    // -32767 in bucket 45, so they are written in reverse.
    EXPECT_EQ(textOf(wide), "<-4095;-32766;0;><-4095;-32767;1;v;>");
}

TEST(CMAttributeSetTest, LookupsSeeTheFirstOfAKey) {
    CMAttributeSet s("<1;0;1;a;><1;0;1;b;><4096;0;1;12;><4;1;1;x1;><5;0;0;>", 1);
    EXPECT_EQ(s.findAttrKey(CMAttributeKey(1))->getCount(), 1);
    EXPECT_EQ(value(s, 1), "a");
    EXPECT_EQ(s.getNumericAttributeValue(CMAttributeKey(4096)), 12);
    EXPECT_EQ(s.getNumericAttributeValue(CMAttributeKey(4100)), 0);  // not a number
    EXPECT_EQ(value(s, 4100), "x1");
    EXPECT_NE(s.findAttrKey(4, 1), nullptr);
    EXPECT_EQ(s.findAttrKey(CMAttributeKey(9)), nullptr);
    EXPECT_EQ(value(s, 9), "");
    EXPECT_EQ(value(s, 5), "");  // present without values
    EXPECT_EQ(s.getNumericAttributeValue(CMAttributeKey(9)), 0);
    const CMAttributeSet& cs = s;
    EXPECT_EQ(cs.findAttrKey(CMAttributeKey(4096)), s.findAttrKey(CMAttributeKey(4096)));
    EXPECT_EQ(static_cast<int>(cs.getFirst()->getFullAttrKey()), 1);

    auto* dup = attr(1, "c");
    EXPECT_EQ(s.insertIfUnique(dup), 0);
    // A refused attribute stays with the caller; the set takes ownership only when the result is
    // 1.
    delete dup;
    EXPECT_EQ(s.insertIfUnique(attr(2, "c")), 1);
    EXPECT_EQ(value(s, 2), "c");

    // Copies keep the first of each key only.
    CMAttributeSet copy(s);
    EXPECT_EQ(copy.entries(), s.entries() - 1);
    EXPECT_EQ(copy.getParseMode(), 1);
    EXPECT_EQ(CMAttributeSet().getFirst(), nullptr);
}

TEST(CMAttributeSetTest, CopyIntoKeepsPresentAttributes) {
    CMAttributeSet target("<1;0;1;mine;>", 1);
    CMAttributeSet source("<1;0;1;theirs;><2;0;1;new;>", 1);
    // The argument is the source and the object is the target: key 1 keeps "mine" and only key 2
    // is added. Assignment, further down, replaces the contents instead.
    target.copyInto(source);
    EXPECT_EQ(value(target, 1), "mine");
    EXPECT_EQ(value(target, 2), "new");
    CMAttributeSet& same = target;
    target = same;
    EXPECT_EQ(target.entries(), 2u);
    target = source;
    EXPECT_EQ(value(target, 1), "theirs");
    EXPECT_EQ(target.entries(), 2u);
}

TEST(CMAttributeSetTest, Equality) {
    CMAttributeSet a("<1;0;1;a;><54;0;1;b;><2;0;2;c;d;>", 1);
    CMAttributeSet b;
    b.insert(attr(2, "c"));
    b.findAttrKey(CMAttributeKey(2))->setValue("d");
    // 54 and 1 share bucket 1 and go in here in the opposite order to the text of a, so equality
    // can't depend on the order within a bucket.
    b.insert(attr(54, "b"));
    b.insert(attr(1, "a"));
    EXPECT_EQ(a == b, 1);
    EXPECT_EQ(b == a, 1);
    b.insert(attr(3, "e"));
    EXPECT_EQ(a == b, 0);
    CMAttributeSet c("<1;0;1;a;><54;0;1;b;><2;0;2;c;x;>", 1);
    EXPECT_EQ(a == c, 0);
    // Same number of entries as a, but key 3 in place of 2, so comparing counts alone would not be
    // enough.
    CMAttributeSet d("<1;0;1;a;><54;0;1;b;><3;0;2;c;d;>", 1);
    EXPECT_EQ(a == d, 0);
    EXPECT_EQ(CMAttributeSet() == CMAttributeSet(), 1);
}

TEST(CMAttributeSetTest, OwnsItsAttributes) {
    const std::uint64_t before = CMMemoryManager::getCurrentAllocation();
    {
        // The inner scope destroys both sets before the second reading; the long value makes sure
        // that a separate storage block is involved.
        CMAttributeSet s("<1;0;1;a value long enough for a block;><2;0;1;b;>", 1);
        s = "<3;0;1;c;>";
        CMAttributeSet copy(s);
        copy.insert(attr(4, "d"));
        s = copy;
    }
    EXPECT_EQ(CMMemoryManager::getCurrentAllocation(), before);
}

TEST(CMAttributeSetTest, PrintLines) {
    CMAttributeSet s("<1;0;1;a;><2;0;1;b;>", 1);
    ovtsvc::TraceCapture capture;
    s.print();
    std::vector<std::string> lines = capture.texts();
    // One header, nine lines for each attribute and one trailer make 20. The keys are thus at
    // index 1 + 1 = 2 and 1 + 9 + 1 = 11.
    ASSERT_EQ(lines.size(), 2u + 2 * 9);
    EXPECT_EQ(lines.front().rfind("----- Print of 2 Attributes for Attribute Set @0x", 0), 0u);
    EXPECT_EQ(lines[2], "Key           = 1");
    EXPECT_EQ(lines[11], "Key           = 2");
    EXPECT_EQ(lines.back(), "----- End of Attributes -----");
    EXPECT_EQ(s.isA(), 0x7FD8);
}

}  // namespace
