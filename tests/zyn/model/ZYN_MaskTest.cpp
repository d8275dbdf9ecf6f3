/*
 * Checks wildcard masks against names, and comma-separated lists of such masks used to authorise a
 * name. A mask is compared with a text by ==, which matches wildcards, or with another mask, which
 * compares the two texts. Matching works on segments cached from the mask text, so several tests
 * compare twice or change the text between comparisons. A list splits its text into masks and
 * accepts a name as soon as one of them matches.
 */
#include "ZYN_Mask.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "RWFactory.h"

namespace {

TEST(ZYN_MaskTest, WildcardMatching) {
    struct Case {
        const char* mask;
        const char* name;
        int match;
    };
    // A star stands for any number of characters, including none, and a question mark for exactly
    // one. So "?*?" needs at least two characters, and "QM.X" fails "QM*.?X" because nothing is
    // left for the question mark before X. An empty mask matches nothing, not even an empty name.
    const Case cases[] = {
        {"", "", 0},
        {"", "A", 0},
        {"*", "", 1},
        {"*", "ANY.NAME", 1},
        {"**", "", 1},
        {"A*", "A", 1},
        {"A*", "AB", 1},
        {"A*", "BA", 0},
        {"*A", "A", 1},
        {"*A", "BA", 1},
        {"*A", "", 0},
        {"*A", "AB", 0},
        {"?", "X", 1},
        {"?", "", 0},
        {"?", "XY", 0},
        {"A?", "A", 0},
        {"*?", "", 0},
        {"*?", "Z", 1},
        {"A*B", "AB", 1},
        {"A*B", "AXYB", 1},
        {"A*B", "A", 0},
        {"A*B", "ABX", 0},
        {"QM*.?X", "QM1.AX", 1},
        {"QM*.?X", "QM.X", 0},
        {"a*b*c", "aXbYbZc", 1},
        {"a*b*c", "aXbYbZ", 0},
        {"?*?", "ab", 1},
        {"?*?", "a", 0},
        {"qm1", "QM1", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mask) + " / " + c.name);
        ZYN_Mask mask(c.mask, ZYN_Mask::caseInsensitive);
        EXPECT_EQ(mask == c.name, c.match);
        EXPECT_EQ(mask == c.name, c.match);  // the cached segments give the same answer
    }
}

TEST(ZYN_MaskTest, CaseRules) {
    ZYN_Mask exact("QM*", ZYN_Mask::caseSensitive);
    EXPECT_EQ(exact == "QM1", 1);
    EXPECT_EQ(exact == "qm1", 0);
    ZYN_Mask folded("QM*", ZYN_Mask::caseInsensitive);
    EXPECT_EQ(folded == "qm1", 1);
    // Only ASCII letters fold.
    ZYN_Mask latin("\xC9*", ZYN_Mask::caseInsensitive);
    // The two bytes are the upper and lower case of one letter in Latin-1, yet they stay
    // different.
    EXPECT_EQ(latin == "\xE9x", 0);

    // Mask equality compares the texts exactly and ignores the sensitivity.
    EXPECT_EQ(
        ZYN_Mask("QM*", ZYN_Mask::caseSensitive) == ZYN_Mask("QM*", ZYN_Mask::caseInsensitive), 1);
    // Both masks accept the same names, but their texts differ in case, so they are unequal.
    EXPECT_EQ(
        ZYN_Mask("QM*", ZYN_Mask::caseInsensitive) == ZYN_Mask("qm*", ZYN_Mask::caseInsensitive),
        0);
}

TEST(ZYN_MaskTest, ChangingTheTextRebuildsTheSegments) {
    ZYN_Mask mask("A*", ZYN_Mask::caseSensitive);
    // This first comparison builds the segments for "A*"; the assignment after it must drop them,
    // or "AB" would still match.
    EXPECT_EQ(mask == "AB", 1);
    mask = "B?";
    EXPECT_EQ(mask == "AB", 0);
    EXPECT_EQ(mask == "BC", 1);
    EXPECT_EQ(mask == "bc", 0);  // the sensitivity is kept
    ZYN_Mask other("*C", ZYN_Mask::caseInsensitive);
    // Assigning a mask takes over its sensitivity as well as its text, unlike assigning plain
    // text: "bc" now matches "*C".
    mask = other;
    EXPECT_EQ(mask == "bc", 1);
    ZYN_Mask copy(mask);
    EXPECT_STREQ(copy.getMask(), "*C");
    EXPECT_EQ(copy == "xc", 1);
    EXPECT_EQ(ZYN_Mask().isA(), 0x7FC4);

    // The factory makes a default mask for the class id.
    std::unique_ptr<RWCollectable> made(getRWFactory()->create(ZYN_Mask::kClassId));
    ASSERT_NE(made, nullptr);
    // The checked id makes the cast on the next line valid, so a mismatch has to end the test
    // here.
    ASSERT_EQ(made->isA(), 0x7FC4);
    EXPECT_STREQ(static_cast<ZYN_Mask*>(made.get())->getMask(), "");
    // The copy comes back as a base pointer that the caller owns.
    std::unique_ptr<RWCollectable> dup(copy.copy());
    EXPECT_STREQ(static_cast<ZYN_Mask*>(dup.get())->getMask(), "*C");
}

TEST(ZYN_MaskTest, GenericCharacters) {
    EXPECT_EQ(ZYN_Mask::containsGenericMaskChars("QM1"), 0);
    EXPECT_EQ(ZYN_Mask::containsGenericMaskChars("QM*"), 1);
    EXPECT_EQ(ZYN_Mask::containsGenericMaskChars("Q?1"), 1);
    EXPECT_EQ(ZYN_Mask::containsGenericMaskChars(""), 0);
}

TEST(ZYN_MaskTest, ManyStarsStayFast) {
    std::string mask;
    // Thirty "*a" pieces and a final "*b" against 400 times 'a' cannot match. A matcher that tried
    // every way to place the stars would practically never finish, so the test passes only if the
    // search avoids that.
    for (int i = 0; i < 30; ++i) mask += "*a";
    mask += "*b";
    std::string name(400, 'a');
    EXPECT_EQ(ZYN_Mask(mask.c_str(), ZYN_Mask::caseSensitive) == name.c_str(), 0);
    // One 'b' at the end is enough for the same mask to match.
    name += 'b';
    EXPECT_EQ(ZYN_Mask(mask.c_str(), ZYN_Mask::caseSensitive) == name.c_str(), 1);
}

TEST(ZYN_MaskListTest, SetupSplitsAtEveryComma) {
    struct Case {
        const char* text;
        std::vector<std::string> masks;
    };
    // Each comma separates two masks, even if one is empty: "QM1,QM2," has two commas and gives
    // three masks. Spaces are kept as part of the mask. Null and empty text give an empty list and
    // setup still returns 1.
    const Case cases[] = {
        {nullptr, {}},
        {"", {}},
        {"QM1", {"QM1"}},
        {"QM1,QM2", {"QM1", "QM2"}},
        {"QM1,QM2,", {"QM1", "QM2", ""}},
        {"QM1,,QM2", {"QM1", "", "QM2"}},
        {",QM1", {"", "QM1"}},
        {"QM1, QM2", {"QM1", " QM2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text != nullptr ? c.text : "(null)");
        ZYN_MaskList list;
        ASSERT_EQ(list.setup(c.text), 1);
        // Checked with ASSERT because the loop below reads the list by index.
        ASSERT_EQ(list.entries(), c.masks.size());
        EXPECT_EQ(list.isEmpty(), c.masks.empty() ? 1 : 0);
        for (std::size_t i = 0; i < c.masks.size(); ++i)
            EXPECT_EQ(list.at(i)->getMask(), c.masks[i]);
    }
}

TEST(ZYN_MaskListTest, Authorisation) {
    struct Case {
        const char* text;
        const char* name;
        int authorized;
    };
    // Case is ignored in lists. The empty mask left by a trailing comma does not authorise an
    // empty name, and an empty list authorises nobody. The space in "QM1, QM2" belongs to the
    // mask, so " QM2" passes and "QM2" does not.
    const Case cases[] = {
        {"QM*", "qm1", 1},      {"QM*", "QM1", 1},       {"QM*", "XQM", 0},
        {"QM1,QM2,", "QM2", 1}, {"QM1,QM2,", "", 0},     {"QM1,,QM2", "QM2", 1},
        {"QM1, QM2", "QM2", 0}, {"QM1, QM2", " QM2", 1}, {"", "QM1", 0},
        {nullptr, "", 0},       {"A?,*B", "XB", 1},      {"A?,*B", "AXY", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text != nullptr ? c.text : "(null)") + " / " + c.name);
        ZYN_MaskList list;
        list.setup(c.text);
        EXPECT_EQ(list.isAuthorized(c.name), c.authorized);
    }
}

TEST(ZYN_MaskListTest, CopiesAndSetupAgainReplaceTheList) {
    ZYN_MaskList list;
    list.setup("QM1,QM2");
    ZYN_MaskList copy(list);
    // A second setup replaces the masks and does not add to them; the copy made before keeps its
    // own two.
    list.setup("OTHER");
    EXPECT_EQ(list.entries(), 1u);
    EXPECT_EQ(list.isAuthorized("QM1"), 0);
    EXPECT_EQ(copy.entries(), 2u);
    EXPECT_EQ(copy.isAuthorized("qm2"), 1);

    // Assigning a list to itself must keep its masks, so they may not be destroyed before they are
    // copied.
    copy = copy;
    EXPECT_EQ(copy.entries(), 2u);
    list = copy;
    EXPECT_EQ(list.entries(), 2u);
    // The assignment keeps the order of the masks.
    EXPECT_STREQ(list.at(1)->getMask(), "QM2");
    list.clearAndDestroy();
    EXPECT_EQ(list.isEmpty(), 1);
}

}  // namespace
