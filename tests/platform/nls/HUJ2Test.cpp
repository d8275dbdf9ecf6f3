/*
 * Short texts are turned from UTF-8 into a code page and back by HUJ2_TranslateString, and the
 * bytes, lengths and error ids that come out are compared with fixed values. The target page,
 * buffer and size come first in the call, then the source page, text and byte length. A result of
 * 0 means success, and the same id is returned and stored through the last pointer when that is
 * not null. The locale test goes another way: it sets LC_ALL, asks for a locale object and reads
 * its code page, so it must put the variable back for the rest of the process.
 */
#include "HUJ2.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

struct RoundTrip {
    int ccsid;
    // Ends with NUL and holds none inside, because the tests take its length with strlen.
    const char* utf8;
};

// One text per page that the page can hold.
const RoundTrip kRoundTrips[] = {
    {1208, "Qmgr \xE2\x82\xAC \xE4\xB8\xAD"},
    {367, "QM.1 <ab;cd> 09"},
    {819, "Caf\xC3\xA9 \xC3\xBC\xC3\x9F"},
    {912, "\xC4\x8D\xC3\xA9\xC5\xBE"},
    {923, "\xE2\x82\xAC \xC3\xA9"},
    {437, "Caf\xC3\xA9 \xC3\xBC"},
    {850, "Caf\xC3\xA9 \xC3\xBC\xC3\x9F"},
    {858, "\xE2\x82\xAC \xC3\xA9"},
    {1250, "\xC4\x8D\xC3\xA9"},
    {1251, "\xD0\x9F\xD1\x80\xD0\xB8"},
    {1252, "\xE2\x82\xAC Caf\xC3\xA9"},
    {37, "QM1 <ab;cd> Caf\xC3\xA9 [x]"},
    {273, "Gr\xC3\xBC\xC3\x9F"},
    {285, "\xC2\xA3 5"},
    {500, "QM1 <ab;cd> [x]"},
    {1047, "QM1 <ab;cd> [x] {y}"},
    {1140, "\xE2\x82\xAC QM"},
    {1141, "\xE2\x82\xAC Gr\xC3\xBC"},
    {1146, "\xE2\x82\xAC \xC2\xA3"},
    {1148, "\xE2\x82\xAC QM"},
    {1392, "\xE4\xB8\xAD\xE6\x96\x87 QM1"},
    {5488, "\xE4\xB8\xAD\xE6\x96\x87 QM1"},
};

TEST(HUJ2Test, EveryPageOfTheTableRoundTrips) {
    for (const RoundTrip& c : kRoundTrips) {
        SCOPED_TRACE(c.ccsid);
        ASSERT_NE(HUJ2_CharsetName(c.ccsid), nullptr);
        // The zeroed buffer lets strlen check the length reported for the page, which works as
        // long as the encoded text has no zero byte.
        char page[128] = {};
        int len = -1, err = -1;
        int rc = HUJ2_TranslateString(c.ccsid, page, sizeof page, 1208, c.utf8,
                                      static_cast<int>(std::strlen(c.utf8)), &len, 0, &err);
        ASSERT_EQ(rc, 0);
        EXPECT_EQ(err, 0);
        EXPECT_EQ(len, static_cast<int>(std::strlen(page)));
        char back[128] = {};
        // The way back passes the reported len, so a wrong length would show up as a changed text
        // here.
        ASSERT_EQ(
            HUJ2_TranslateString(1208, back, sizeof back, c.ccsid, page, len, nullptr, 0, &err), 0);
        EXPECT_STREQ(back, c.utf8);
    }
}

// Pins real bytes, since a round trip would also pass with a table that is wrong the same way in
// both directions. The bracket tells the two pages apart: AD in 1047, BA in 37.
TEST(HUJ2Test, EbcdicBytesAreThoseOfThePage) {
    char out[8] = {};
    ASSERT_EQ(HUJ2_TranslateString(1047, out, sizeof out, 1208, "A1[", 3, nullptr, 0, nullptr), 0);
    EXPECT_EQ(std::string(out), "\xC1\xF1\xAD");
    ASSERT_EQ(HUJ2_TranslateString(37, out, sizeof out, 1208, "A1[", 3, nullptr, 0, nullptr), 0);
    EXPECT_EQ(std::string(out), "\xC1\xF1\xBA");
}

TEST(HUJ2Test, FailuresCarryAnErrorId) {
    struct Case {
        const char* name;
        int targetCcsid;
        int targetSize;
        int sourceCcsid;
        const char* source;
        int expected;
    };
    // The target size counts the terminator: abc needs 4 bytes, so 4 passes and 3 fails. The
    // single byte E9 of page 819 becomes C3 A9 in UTF-8, which with the terminator needs 3 bytes
    // and fails at 2.
    const Case cases[] = {
        {"fits with terminator", 819, 4, 1208, "abc", 0},
        {"no room for terminator", 819, 3, 1208, "abc", HUJ2_ERR_TARGET_TOO_SMALL},
        {"far too small", 1208, 2, 819, "abcdef", HUJ2_ERR_TARGET_TOO_SMALL},
        {"multi-byte result too small", 1208, 2, 819, "\xE9", HUJ2_ERR_TARGET_TOO_SMALL},
        {"malformed UTF-8", 819, 16, 1208, "a\xC0\x80", HUJ2_ERR_INVALID_SEQUENCE},
        {"character not in page", 819, 16, 1208, "\xE4\xB8\xAD", HUJ2_ERR_INVALID_SEQUENCE},
        {"UTF-8 cut inside a character", 819, 16, 1208, "a\xE2\x82", HUJ2_ERR_INCOMPLETE},
        {"unknown target CCSID", 4711, 16, 1208, "a", HUJ2_ERR_UNKNOWN_CCSID},
        {"CCSID 0 is not a page", 1208, 16, 0, "a", HUJ2_ERR_UNKNOWN_CCSID},
        {"size 0", 1208, 0, 819, "a", HUJ2_ERR_BAD_ARGUMENT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        char out[16] = {};
        int err = -1;
        int rc = HUJ2_TranslateString(c.targetCcsid, out, c.targetSize, c.sourceCcsid, c.source,
                                      static_cast<int>(std::strlen(c.source)), nullptr, 0, &err);
        EXPECT_EQ(rc, c.expected);
        EXPECT_EQ(err, c.expected);
    }
}

TEST(HUJ2Test, EmptySourceGivesEmptyResult) {
    char out[4] = {'x', 'x', 'x', 'x'};
    // Starts at -1 so that a 0 afterwards must have been written by the call.
    int len = -1;
    EXPECT_EQ(HUJ2_TranslateString(37, out, sizeof out, 1208, "", 0, &len, 0, nullptr), 0);
    EXPECT_EQ(len, 0);
}

TEST(HUJ2Test, LocaleGivesTheCodePageOfItsCodeSet) {
    const char* saved = std::getenv("LC_ALL");
    // A copy is needed because setenv may invalidate the pointer that getenv returned; later that
    // pointer is only tested for null.
    std::string keep = saved != nullptr ? saved : "";
    setenv("LC_ALL", "C.UTF-8", 1);
    int status = -1;
    HUJ2_Locale* loc = HUJ2_GetLocale(0, 0, 0, &status);
    ASSERT_NE(loc, nullptr);
    EXPECT_EQ(status, 0);
    // The code page sits in the object's second 32-bit word.
    std::int32_t words[2];
    std::memcpy(words, loc, sizeof words);
    EXPECT_EQ(words[1], 1208);
    HUJ2_ReleaseLocale(loc);

    setenv("LC_ALL", "C", 1);
    loc = HUJ2_GetLocale(0, 0, 0, &status);
    ASSERT_NE(loc, nullptr);
    EXPECT_EQ(loc->codePage, 367);
    HUJ2_ReleaseLocale(loc);

    // A locale that is not installed is read from its name.
    setenv("LC_ALL", "xx_YY.ISO-8859-1@euro", 1);
    // The code set is the part between the dot and the at sign, here ISO-8859-1, which gives 819.
    loc = HUJ2_GetLocale(0, 0, 0, &status);
    ASSERT_NE(loc, nullptr);
    EXPECT_EQ(loc->codePage, 819);
    HUJ2_ReleaseLocale(loc);
    setenv("LC_ALL", "xx_YY.NO-SUCH-SET", 1);
    EXPECT_EQ(HUJ2_GetLocale(0, 0, 0, &status), nullptr);
    EXPECT_NE(status, 0);

    EXPECT_EQ(HUJ2_GetLocale(1, 0, 0, &status), nullptr);
    EXPECT_NE(status, 0);
    if (saved != nullptr)
        setenv("LC_ALL", keep.c_str(), 1);
    else
        unsetenv("LC_ALL");
}

}  // namespace
