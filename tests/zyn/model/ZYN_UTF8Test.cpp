/*
 * Checks UTF-8 validation, conversion between UTF-8 and numbered code pages, and the description
 * column, a text of the form "key;value" that is padded with blanks. createUTF8Desc writes that
 * column from an attribute and getUTF8Desc reads it back, optionally converting the value; both
 * shorten long values at a character boundary. The remaining tests cover the lookup of description
 * attributes, a shared list of code pages by name, escape sequences and the fixed-width copy
 * helpers. On failure, the conversions of strings and attributes checked here leave the old
 * contents in place.
 */
#include "ZYN_UTF8.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "CMAttribute.h"
#include "CMAttributeKey.h"
#include "CMAttributeSet.h"

namespace {

std::string valueOf(CMAttribute& a, int i = 0) {
    char buf[600];
    a.getValue(buf, sizeof buf, i);
    return buf;
}

std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// Both characters take three bytes in UTF-8; the tests that cut text count on it.
const std::string kEuro = "\xE2\x82\xAC";
const std::string kZhong = "\xE4\xB8\xAD";

TEST(ZYN_UTF8Test, WellFormedness) {
    struct Case {
        const char* bytes;
        int valid;
    };
    // The rows sit on both sides of each limit. E0 80 and F0 8F are overlong forms, ED A0 begins a
    // surrogate, and F4 90 lies beyond the last code point, while E0 A0, ED 9F and F4 8F are the
    // nearest valid neighbours. Truncated sequences and stray continuation bytes fail too.
    const Case cases[] = {
        {"", 1},
        {"plain ASCII", 1},
        {"\xC0\x80", 0},
        {"\xC1\xBF", 0},
        {"\xC2\x80", 1},
        {"\xE0\x80\x80", 0},
        {"\xE0\xA0\x80", 1},
        {"\xED\xA0\x80", 0},
        {"\xED\x9F\xBF", 1},
        {"\xF4\x90\x80\x80", 0},
        {"\xF4\x8F\xBF\xBF", 1},
        {"\xF0\x8F\xBF\xBF", 0},
        {"\xF5\x80\x80\x80", 0},
        {"\xE2\x82\xAC", 1},
        {"\xE2\x82", 0},
        {"a\x80", 0},
        {"\xE2\x82\xACx\xE2", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
        EXPECT_EQ(isValidUTF8String(c.bytes), c.valid);
    }
}

TEST(ZYN_UTF8Test, CharacterStartAtOrBeforeAnIndex) {
    // The letter is at index 0 and the three-byte character at 1 to 3, so index 3 leads back to 1.
    // Text with nothing but continuation bytes up to the index gives -1, and a null text gives 0.
    const char text[] = "\x41\xE2\x82\xAC";
    EXPECT_EQ(myfindUTF8Len(text, 3), 1);
    EXPECT_EQ(myfindUTF8Len(text, 1), 1);
    EXPECT_EQ(myfindUTF8Len(text, 0), 0);
    EXPECT_EQ(myfindUTF8Len("\x82\xAC", 1), -1);
    EXPECT_EQ(myfindUTF8Len(nullptr, 5), 0);
}

TEST(ZYN_UTF8Test, ConversionsRoundTripAndReportFailure) {
    struct Case {
        int codePage;
        std::string utf8;
    };
    const Case cases[] = {
        {819, "Caf\xC3\xA9"},  {850, "Caf\xC3\xA9"},  {1252, kEuro + "5"},
        {37, "QM<1>;[x]"},     {500, "QM<1>;[x]"},    {1047, "QM<1>;[x]"},
        {1392, kZhong + "QM"}, {5488, kZhong + "QM"}, {1208, kEuro},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.codePage);
        char page[64];
        ASSERT_EQ(ConvertStringFromUTF8(page, sizeof page, c.utf8.data(),
                                        static_cast<int>(c.utf8.size()), c.codePage),
                  1);
        char back[64];
        ASSERT_EQ(ConvertStringToUTF8(back, sizeof back, page, static_cast<int>(strlen(page)),
                                      c.codePage),
                  1);
        EXPECT_EQ(back, c.utf8);
    }
    // 5488 converts as 1392.
    char a[16], b[16];
    ConvertStringFromUTF8(a, sizeof a, kZhong.data(), 3, 5488);
    ConvertStringFromUTF8(b, sizeof b, kZhong.data(), 3, 1392);
    EXPECT_STREQ(a, b);

    char out[16];
    EXPECT_EQ(ConvertStringFromUTF8(out, sizeof out, kZhong.data(), 3, 819), 0);
    // The form with a leading number reports the other way round from the calls above: 0 is
    // success and anything else an error. The number is the direction, 0 for page to UTF-8 and 1
    // for UTF-8 to page, so here a lone lead byte fails as input.
    EXPECT_NE(ConvertStringToUTF8(1, out, sizeof out, "\xC3", 1, 819), 0);
    // Three characters and their terminator need four bytes, one more than the size given.
    EXPECT_EQ(ConvertStringToUTF8(1, out, 3, "abc", 3, 819), 15);
}

TEST(ZYN_UTF8Test, CodePageZeroIsTheLocaleDefault) {
    int page = UTF8GetLocaleDefaultCodePageID();
    ASSERT_NE(page, 0);
    EXPECT_EQ(UTF8GetLocaleDefaultCodePageID(), page);
    char viaZero[32], viaPage[32];
    // Page 0 must behave exactly like the page number that the locale lookup returned.
    ASSERT_EQ(ConvertStringToUTF8(0, viaZero, sizeof viaZero, "6105;", 5, 0), 0);
    ASSERT_EQ(ConvertStringToUTF8(0, viaPage, sizeof viaPage, "6105;", 5, page), 0);
    EXPECT_STREQ(viaZero, viaPage);
}

TEST(ZYN_UTF8Test, InPlaceConversionGrowsPastItsFirstBuffer) {
    std::string latin(700, '\xE9');  // 700 bytes in 819, 1400 in UTF-8
    RWCString text(latin.c_str());
    ASSERT_EQ(ConvertStringToUTF8(0, text, 819), 0);
    EXPECT_EQ(std::string(text.data(), text.length()), repeat("\xC3\xA9", 700));
    ASSERT_EQ(ConvertStringToUTF8(1, text, 819), 0);
    EXPECT_EQ(std::string(text.data(), text.length()), latin);

    // These bytes are not UTF-8, so the conversion fails and the string must keep its contents.
    RWCString bad("\xFF\xFE");
    EXPECT_NE(ConvertStringToUTF8(1, bad, 819), 0);
    EXPECT_EQ(std::string(bad.data(), bad.length()), "\xFF\xFE");
    RWCString empty("");
    EXPECT_EQ(ConvertStringToUTF8(0, empty, 819), 0);
}

TEST(ZYN_UTF8Test, DescriptionColumnKeepsWholeCharacters) {
    struct Case {
        const char* name;
        std::string value;
        int result;
        std::string text;  // column contents before the blank padding
    };
    const std::string cut =
        std::string("a").append(repeat(kEuro, 41));  // 124 bytes; 122 fit after "6105;"
    // The key and semicolon take 5 bytes of the column. After one leading letter, 40 euro signs
    // end at byte 121 of the value and the next would need byte 124, so it is dropped whole. With
    // two letters, 40 signs end exactly at byte 122.
    const Case cases[] = {
        {"fits", "Payroll queue", 1, "6105;Payroll queue"},
        {"cut inside a character", cut, 1, "6105;a" + repeat(kEuro, 40)},
        {"cut on a boundary", repeat("b", 2) + repeat(kEuro, 40), 1, "6105;bb" + repeat(kEuro, 40)},
        {"malformed in the middle", "ab\xFFz", 0, ""},
        {"no value", "", 1, "6105;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CMAttribute attr{CMAttributeKey(6105)};
        if (!c.value.empty()) attr.setValue(c.value.c_str());
        char column[128];
        ASSERT_EQ(createUTF8Desc(attr, column, sizeof column), c.result);
        // A malformed value returns 0 but still leaves the whole column blank. The column has no
        // terminator in either case, hence the comparison by length.
        std::string expected =
            c.result ? c.text + std::string(128 - c.text.size(), ' ') : std::string(128, ' ');
        EXPECT_EQ(std::string(column, sizeof column), expected);
    }

    CMAttribute attr{CMAttributeKey(6105)};
    attr.setValue("x");
    // Five bytes cannot hold the prefix and a terminator; such a column is filled with zero bytes,
    // not blanks.
    char small[5];
    EXPECT_EQ(createUTF8Desc(attr, small, sizeof small), 0);
    EXPECT_EQ(std::string(small, sizeof small), std::string(5, '\0'));
}

TEST(ZYN_UTF8Test, ParsingTheDescriptionColumn) {
    struct Case {
        const char* text;
        int result;
        int key;
        const char* value;
    };
    // Everything before the semicolon must be a decimal number that fits, so a letter, a sign, an
    // empty key and an overflow are all refused. An empty value is accepted.
    const Case cases[] = {
        {"6105;abc", 1, 6105, "abc"}, {"6105;", 1, 6105, ""},  {"12a;x", 0, 0, nullptr},
        {"6105", 0, 0, nullptr},      {";abc", 0, 0, nullptr}, {"99999999999;x", 0, 0, nullptr},
        {"-5;x", 0, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CMAttribute attr{CMAttributeKey(77)};
        attr.setValue("old");
        ASSERT_EQ(getUTF8Desc(c.text, attr, 0, 0), c.result);
        if (c.result) {
            // Success replaces both the key and the old value, rather than adding a second value.
            EXPECT_EQ(static_cast<int>(attr.getFullAttrKey()), c.key);
            EXPECT_EQ(attr.getCount(), 1);
            EXPECT_EQ(valueOf(attr), c.value);
        } else {
            EXPECT_EQ(static_cast<int>(attr.getFullAttrKey()), 77);
            EXPECT_EQ(valueOf(attr), "old");
        }
    }
    CMAttribute attr;
    EXPECT_EQ(getUTF8Desc(nullptr, attr, 0, 0), 0);
}

TEST(ZYN_UTF8Test, ParsedDescriptionsAreConvertedAndCutOnCharacters) {
    struct Case {
        const char* name;
        int codePage;
        std::string utf8;
        std::string expectedUtf8;  // the stored value read back as UTF-8
    };
    // The stored value may take 64 bytes in the target page. On page 1392 the Chinese character
    // takes two bytes: one letter and 31 characters make 63, and another would reach 65. In UTF-8,
    // two letters and 20 euro signs make 62, and another would again reach 65.
    const Case cases[] = {
        {"single-byte page", 819, std::string(70, 'x'), std::string(64, 'x')},
        {"double-byte page", 1392, std::string("a").append(repeat(kZhong, 40)),
         std::string("a").append(repeat(kZhong, 31))},
        {"UTF-8 queue manager", 1208, std::string("bb").append(repeat(kEuro, 30)),
         std::string("bb").append(repeat(kEuro, 20))},
        {"short", 1392, kZhong, kZhong},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CMAttribute attr;
        std::string text = "6105;" + c.utf8;
        ASSERT_EQ(getUTF8Desc(text.c_str(), attr, 1, c.codePage), 1);
        std::string stored = valueOf(attr);
        EXPECT_LE(stored.size(), 64u);
        char back[256];
        ASSERT_EQ(ConvertStringToUTF8(back, sizeof back, stored.data(),
                                      static_cast<int>(stored.size()), c.codePage),
                  1);
        EXPECT_EQ(back, c.expectedUtf8);
    }

    // A value the queue manager's page cannot hold is a failure, not a success.
    CMAttribute attr{CMAttributeKey(77)};
    attr.setValue("old");
    std::string text = "6105;" + kZhong;
    EXPECT_EQ(getUTF8Desc(text.c_str(), attr, 1, 819), 0);
    EXPECT_EQ(static_cast<int>(attr.getFullAttrKey()), 77);
    EXPECT_EQ(valueOf(attr), "old");
}

TEST(ZYN_UTF8Test, TranslatingAttributeValues) {
    EXPECT_EQ(translateAttrValue(nullptr, 1, 819, 0), 0);

    CMAttribute none{CMAttributeKey(6105)};
    EXPECT_EQ(translateAttrValue(&none, 1, 819, 0), 1);
    EXPECT_EQ(none.getCount(), 0);

    // The direction number has the opposite sense to the one in ConvertStringToUTF8: 1 turns page
    // text into UTF-8 here and 0 goes back. Just the first value is translated, and it becomes the
    // only one.
    CMAttribute two{CMAttributeKey(6105)};
    two.setValue("Caf\xE9");
    two.setValue("second");
    ASSERT_EQ(translateAttrValue(&two, 1, 819, 0), 1);
    EXPECT_EQ(two.getCount(), 1);
    EXPECT_EQ(valueOf(two), "Caf\xC3\xA9");

    // When the first value cannot be converted, the attribute keeps all its values, the second
    // included.
    CMAttribute bad{CMAttributeKey(6105)};
    bad.setValue(kZhong.c_str());
    bad.setValue("second");
    EXPECT_EQ(translateAttrValue(&bad, 0, 819, 0), 0);
    EXPECT_EQ(bad.getCount(), 2);
    EXPECT_EQ(valueOf(bad), kZhong);
}

TEST(ZYN_UTF8Test, FindsTheDescriptionAttribute) {
    int count = 0;
    const int* keys = CMAttribute::getUTF8DescAttrID(count);
    ASSERT_EQ(count, 21);
    EXPECT_EQ(findDescAttr(nullptr, 0), nullptr);

    CMAttributeSet set;
    set.insert(new CMAttribute(CMAttributeKey(1)));
    EXPECT_EQ(findDescAttr(&set, 0), nullptr);
    // Using the last key of the list shows that the search covers the list to its end.
    auto* desc = new CMAttribute(CMAttributeKey(keys[count - 1]));
    set.insert(desc);
    EXPECT_EQ(findDescAttr(&set, 0), desc);
    EXPECT_EQ(set.entries(), 2u);
    // With 1 as second argument the attribute is also taken out of the set, and the caller then
    // owns it. That is why desc is deleted by hand while clearAndDestroy deals with what remains.
    EXPECT_EQ(findDescAttr(&set, 1), desc);
    EXPECT_EQ(set.entries(), 1u);
    delete desc;
    set.clearAndDestroy();
}

TEST(ZYN_UTF8Test, CcsidListKeepsTheFirstValuePerName) {
    RWCString a("UTF8TEST.QM.A");
    RWCString lower("utf8test.qm.a");
    RWCString unknown("UTF8TEST.NOWHERE");
    // A second insert under the same name changes nothing. Names are compared with case, and 0
    // means not found.
    insertCodedCharSetId(&a, 819);
    insertCodedCharSetId(&a, 1208);
    EXPECT_EQ(findCodedCharSetId(&a), 819);
    EXPECT_EQ(findCodedCharSetId(&lower), 0);
    EXPECT_EQ(findCodedCharSetId(&unknown), 0);

    // Worker threads record while sample threads look up.
    std::vector<std::thread> threads;
    // All four threads insert the same 50 names with the same values, so whichever comes first,
    // each lookup has one right answer.
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < 50; ++i) {
                RWCString name(("UTF8TEST.T" + std::to_string(i)).c_str());
                insertCodedCharSetId(&name, 1000 + i);
                EXPECT_EQ(findCodedCharSetId(&name), 1000 + i) << t;
            }
        });
    }
    for (std::thread& th : threads) th.join();
}

TEST(ZYN_UTF8Test, EscapeSequences) {
    // The sequences are six bytes long and share the first four; the last two select the
    // character.
    const std::string lt = "\xFE\xFD\xFC\xFB\xFA\xF0";
    const std::string gt = "\xFE\xFD\xFC\xFB\xF0\xFA";
    const std::string semi = "\xFE\xFD\xFC\xFB\xFA\xF1";
    struct Case {
        std::string text;
        const char* replaced;  // null: no replacement
        int row;
    };
    // The row number belongs to the sequence that comes first in the text, not to the lowest row
    // present: the text starting with semi gives 2 although lt and gt follow. A sequence cut to
    // five bytes does not match.
    const Case cases[] = {
        {"plain", nullptr, -1},     {"", nullptr, -1},
        {lt + "x", "<x", 0},        {"a" + gt + "b" + semi, "a>b;", 1},
        {semi + lt + gt, ";<>", 2}, {std::string("x").append(lt, 0, 5), nullptr, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text));
        // Starting from 9 shows that -1 is really written when nothing is found.
        int row = 9;
        searchSpecString(c.text.c_str(), row);
        EXPECT_EQ(row, c.row);
        char* out = replaceSpecString(c.text.c_str());
        if (c.replaced == nullptr) {
            EXPECT_EQ(out, nullptr);
        } else {
            ASSERT_NE(out, nullptr);
            EXPECT_STREQ(out, c.replaced);
        }
        // The replacement is a new array owned by the caller; it is null when there was nothing to
        // replace.
        delete[] out;
    }
}

TEST(ZYN_UTF8Test, CopyAndPadding) {
    char out[8];
    // A doubled '}' is copied as one, and the result points at the terminator in the target.
    EXPECT_EQ(StrCopySpecString(out, "a}}b", sizeof out, 0), out + 3);
    EXPECT_STREQ(out, "a}b");
    // A closing '}' ends the copy instead of skipping the terminator.
    char tail[8];
    std::memcpy(tail, "ab}\0XYZ", 8);
    StrCopySpecString(out, tail, sizeof out, 0);
    EXPECT_STREQ(out, "ab}");
    // The size includes the terminator, so 4 leaves room for three characters.
    StrCopySpecString(out, "abcdefghij", 4, 0);
    EXPECT_STREQ(out, "abc");

    char column[6];
    // This copy pads with blanks and writes no terminator, even when the text is shorter than the
    // column.
    UTF8StrNCopy(column, "ab", sizeof column);
    EXPECT_EQ(std::string(column, 6), "ab    ");
    UTF8StrNCopy(column, "abcdefgh", sizeof column);
    EXPECT_EQ(std::string(column, 6), "abcdef");

    // The terminator and everything behind it become blanks, so the array is no longer a C string
    // afterwards.
    char text[6] = "ab";
    UTF8FillTail(text, sizeof text);
    EXPECT_EQ(std::string(text, 6), "ab    ");
}

TEST(ZYN_UTF8Test, EbcdicEnglishText) {
    EXPECT_EQ(isValidEBCDICEnglishString(""), 1);
    EXPECT_EQ(isValidEBCDICEnglishString("\xC1\xC2\xF1\x40\x4B"), 1);  // "AB1 ." in 1047
    // One byte outside the accepted set is enough to refuse the text; 0x41 is rejected although
    // the blank, 0x40, beside it is allowed.
    EXPECT_EQ(isValidEBCDICEnglishString("\xC1\x41"), 0);
}

}  // namespace
