// Attribute sets to command text: verbs, names, writers, the special cases and refusals.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CMZVTranslate.h"
#include "TranslateFixture.h"

namespace {

// Rows hold small type numbers; the translator gets them with 4096 added, so type 5 is passed as
// 4101.
constexpr int kApp = 4096;
using T = CMZVTranslate;

// One call and its whole outcome. The update numbers match the verbs in the expected text: 1
// DEFINE, 2 ALTER, 3 DELETE. A row with text expects TranslateOK and a row with a null text names
// the reason, so the two last fields have to be changed together.
struct SetCase {
    const char* what;
    int type;  // resource type number
    const char* name;
    int update;
    // An attribute may carry no value, one or several. On a local queue delete, attribute 1007
    // picks the ending: 0 gives NOPURGE, while leaving it out or giving "x" gives PURGE. A value
    // that isn't a number is thus tolerated there, though it is refused for attribute 15.
    std::vector<TestAttr> attrs;
    const char* text;  // null: refused
    // TranslateNoCommand stands for a type and update without a verb, such as a queue manager
    // define or type 17. TranslateNoName is what the generic queue, type 1, gets here, although
    // the PCF form accepts that type for a delete.
    T::_TranslateRefusal refusal;
};

// Texts are compared character by character, so blanks are part of the expected result. Queue rows
// pad the verb to seven columns, as in "ALTER  QLOCAL" beside "DELETE QLOCAL", while channel rows
// write "ALTER CHANNEL" with one blank. A change of spacing in a shared writer therefore breaks
// many rows at once.
TEST(CMAttributeSetToText, Cases) {
    // Output order comes from the translator: 15 then 5 is written as DEFPSIST before MAXDEPTH.
    // Quotes in a string value are doubled, so x') MAXDEPTH(1 stays one value, TRIGDATA('x'')
    // MAXDEPTH(1'), and adds no second attribute. Names are not escaped but refused: a quote, a
    // leading blank, an empty name or the 21-character channel name gives TranslateBadName, while
    // trailing blanks are just dropped. For integers -5 passes, but an empty string, a lone minus
    // or "1) PURGE(" gives TranslateBadValue.
    const std::vector<SetCase> cases = {
        // Verbs, names and suffixes.
        {"local queue alter, list order",
         5,
         "Q1",
         2,
         {{15, {"5000"}}, {5, {"1"}}},
         "ALTER  QLOCAL  ('Q1') DEFPSIST( YES ) MAXDEPTH( 5000 ) ",
         T::TranslateOK},
        {"trailing blanks of the name",
         5,
         "Q1   ",
         1,
         {},
         "DEFINE QLOCAL  ('Q1') ",
         T::TranslateOK},
        {"local queue delete purges",
         5,
         "Q1",
         3,
         {},
         "DELETE QLOCAL  ('Q1') PURGE ",
         T::TranslateOK},
        {"local queue delete, 1007 = 0",
         5,
         "Q1",
         3,
         {{1007, {"0"}}},
         "DELETE QLOCAL  ('Q1') NOPURGE ",
         T::TranslateOK},
        {"local queue delete, 1007 not a number",
         5,
         "Q1",
         3,
         {{1007, {"x"}}},
         "DELETE QLOCAL  ('Q1') PURGE ",
         T::TranslateOK},
        {"remote queue define",
         6,
         "R1",
         1,
         {{2024, {"XQ"}}, {2018, {"RQ"}}},
         "DEFINE QREMOTE  ('R1') RNAME('RQ') XMITQ('XQ') ",
         T::TranslateOK},
        {"alias and model verbs", 7, "A1", 3, {}, "DELETE QALIAS  ('A1') ", T::TranslateOK},
        {"model alter",
         8,
         "M1",
         2,
         {{7, {"2"}}},
         "ALTER  QMODEL  ('M1') DEFTYPE( PERMDYN ) ",
         T::TranslateOK},
        {"sender define",
         9,
         "C1",
         1,
         {{3506, {"host(1414)"}}},
         "DEFINE CHANNEL ('C1') CHLTYPE(SDR) CONNAME('host(1414)') ",
         T::TranslateOK},
        {"generic channel",
         2,
         "C1",
         2,
         {},
         "ALTER CHANNEL ('C1') CHLTYPE(UNKNOWN_TYPE) ",
         T::TranslateOK},
        {"server-connection",
         13,
         "C1",
         1,
         {},
         "DEFINE CHANNEL ('C1') CHLTYPE(SVRCONN) ",
         T::TranslateOK},
        {"client-connection delete",
         19,
         "C1",
         3,
         {},
         "DELETE CHANNEL ('C1') CHLTABLE(CLNTTBL) ",
         T::TranslateOK},
        {"sender delete", 9, "C1", 3, {}, "DELETE CHANNEL ('C1') ", T::TranslateOK},
        {"cluster receiver",
         16,
         "C1",
         2,
         {},
         "ALTER CHANNEL ('C1') CHLTYPE(CLUSRCVR) ",
         T::TranslateOK},
        {"listener without transport",
         22,
         "L1",
         1,
         {{1522, {"1414"}}},
         "DEFINE LISTENER ('L1') TRPTYPE( TCP ) PORT( 1414 ) ",
         T::TranslateOK},
        {"listener transport once",
         22,
         "L1",
         2,
         {{1501, {"3"}}},
         "ALTER LISTENER  ('L1') TRPTYPE( NETBIOS ) ",
         T::TranslateOK},
        {"queue manager alter forces with DEFXMITQ",
         0,
         "",
         2,
         {{2025, {"XQ"}}},
         "ALTER QMGR DEFXMITQ('XQ')  FORCE ",
         T::TranslateOK},
        {"process, quote in the description",
         3,
         "P1",
         1,
         {{2011, {"it's"}}},
         "DEFINE PROCESS ('P1') DESCR('it''s') ",
         T::TranslateOK},
        {"empty description",
         3,
         "P1",
         2,
         {{2011, {""}}},
         "ALTER  PROCESS ('P1') DESCR('') ",
         T::TranslateOK},
        {"namelist with blank names",
         4,
         "N1",
         1,
         {{4093, {"   "}}},
         "DEFINE NAMELIST ('N1') NAMES() ",
         T::TranslateOK},
        {"namelist names quoted one by one",
         4,
         "N1",
         2,
         {{4093, {"A,B"}}, {72, {"1"}}},
         "ALTER NAMELIST  ('N1') NAMES('A','B') NLTYPE( QUEUE ) ",
         T::TranslateOK},
        {"authinfo name not repeated",
         20,
         "AI1",
         1,
         {{2045, {"AI1"}}, {66, {"2"}}},
         "DEFINE AUTHINFO ('AI1') AUTHTYPE( OCSP ) ",
         T::TranslateOK},
        {"cfstruct name not repeated",
         21,
         "CF1",
         2,
         {{2039, {"CF1"}}, {71, {"2"}}},
         "ALTER CFSTRUCT  ('CF1') RECOVER( YES ) ",
         T::TranslateOK},
        {"storage class", 14, "S1", 3, {}, "DELETE STGCLASS  ('S1') ", T::TranslateOK},
        {"service",
         23,
         "SV1",
         1,
         {{2079, {"/bin/x"}}},
         "DEFINE SERVICE ('SV1') STARTCMD('/bin/x') ",
         T::TranslateOK},

        // Writers.
        {"PUBPARENT is PARENT",
         0,
         "",
         2,
         {{2102, {"PQ"}}},
         "ALTER QMGR PARENT('PQ') ",
         T::TranslateOK},
        {"three empty values: one blank",
         5,
         "Q1",
         2,
         {{2023, {"", "", ""}}},
         "ALTER  QLOCAL  ('Q1') TRIGDATA(' ') ",
         T::TranslateOK},
        {"two values",
         5,
         "Q1",
         2,
         {{2030, {"a", "b"}}},
         "ALTER  QLOCAL  ('Q1') CLUSNL('a' , 'b') ",
         T::TranslateOK},
        {"enum value without keyword",
         0,
         "",
         2,
         {{119, {"1"}}},
         "ALTER QMGR SCHINIT(  ) ",
         T::TranslateOK},
        {"APPLTYPE as number, default, keyword",
         3,
         "P1",
         2,
         {{1, {"65536"}}},
         "ALTER  PROCESS ('P1') APPLTYPE( 65536 ) ",
         T::TranslateOK},
        {"APPLTYPE default",
         3,
         "P1",
         2,
         {{1, {"7"}}},
         "ALTER  PROCESS ('P1') APPLTYPE( DEF ) ",
         T::TranslateOK},
        {"APPLTYPE keyword",
         3,
         "P1",
         2,
         {{1, {"2"}}},
         "ALTER  PROCESS ('P1') APPLTYPE( DARNEX ) ",
         T::TranslateOK},
        {"boolean pairs",
         5,
         "Q1",
         2,
         {{8, {"1"}}, {23, {"0"}}, {24, {"1"}}},
         "ALTER  QLOCAL  ('Q1')  HARDENBO  NOSHARE  TRIGGER ",
         T::TranslateOK},
        {"value-less attributes keep their blank",
         5,
         "Q1",
         2,
         {{6, {}}, {15, {"5"}}, {9, {}}},
         "ALTER  QLOCAL  ('Q1') DEFPRTY GET MAXDEPTH( 5 ) ",
         T::TranslateOK},
        {"exit lists quoted item by item",
         9,
         "C1",
         2,
         {{3509, {"a,b"}}},
         "ALTER CHANNEL ('C1') CHLTYPE(SDR) MSGEXIT('a','b') ",
         T::TranslateOK},
        {"compression keywords",
         9,
         "C1",
         2,
         {{1575, {"NONE, SYSTEM"}}},
         "ALTER CHANNEL ('C1') CHLTYPE(SDR) COMPHDR (NONE, SYSTEM) ",
         T::TranslateOK},
        {"KAINT and SSLCAUTH",
         9,
         "C1",
         2,
         {{1566, {"-1"}}, {1568, {"5"}}},
         "ALTER CHANNEL ('C1') CHLTYPE(SDR) KAINT( AUTO ) SSLCAUTH( REQUIRED ) ",
         T::TranslateOK},
        {"storage class name",
         5,
         "Q1",
         2,
         {{3583, {"SYSTEM"}}},
         "ALTER  QLOCAL  ('Q1') STGCLASS( SYSTEM) ",
         T::TranslateOK},
        {"negative number",
         5,
         "Q1",
         2,
         {{40, {"-5"}}},
         "ALTER  QLOCAL  ('Q1') QDEPTHHI( -5 ) ",
         T::TranslateOK},
        {"quotes in a string value are doubled",
         5,
         "Q1",
         2,
         {{2023, {"x') MAXDEPTH(1"}}},
         "ALTER  QLOCAL  ('Q1') TRIGDATA('x'') MAXDEPTH(1') ",
         T::TranslateOK},

        // Refusals: nothing to send.
        {"queue manager define", 0, "", 1, {{2025, {"XQ"}}}, nullptr, T::TranslateNoCommand},
        {"queue manager delete", 0, "", 3, {}, nullptr, T::TranslateNoCommand},
        {"unknown update type", 5, "Q1", 4, {}, nullptr, T::TranslateNoCommand},
        {"type 17", 17, "X", 1, {}, nullptr, T::TranslateNoCommand},
        {"type 18", 18, "X", 2, {}, nullptr, T::TranslateNoCommand},
        {"generic queue has no name", 1, "Q1", 1, {{47, {"1"}}}, nullptr, T::TranslateNoName},
        {"quote in a name", 5, "Q1') PURGE", 3, {}, nullptr, T::TranslateBadName},
        {"leading blank in a name", 5, " Q1", 1, {}, nullptr, T::TranslateBadName},
        {"empty name", 5, "", 1, {}, nullptr, T::TranslateBadName},
        {"channel name too long", 9, "C23456789012345678901", 1, {}, nullptr, T::TranslateBadName},
        {"integer value not a number",
         5,
         "Q1",
         2,
         {{15, {"1) PURGE("}}},
         nullptr,
         T::TranslateBadValue},
        {"empty integer value", 5, "Q1", 2, {{15, {""}}}, nullptr, T::TranslateBadValue},
        {"lone minus", 5, "Q1", 2, {{15, {"-"}}}, nullptr, T::TranslateBadValue},
        {"compression prefix", 9, "C1", 2, {{1575, {"S"}}}, nullptr, T::TranslateBadValue},
        {"compression list with words",
         9,
         "C1",
         2,
         {{1576, {"NONE) X("}}},
         nullptr,
         T::TranslateBadValue},
        {"storage class not a name",
         5,
         "Q1",
         2,
         {{3583, {"S') X('"}}},
         nullptr,
         T::TranslateBadValue},
    };
    // The translator is shared by the rows, and refused rows with different reasons follow one
    // another, so a call has to set its own reason instead of keeping the previous one.
    CMZVTranslate translator;
    for (const SetCase& c : cases) {
        SCOPED_TRACE(c.what);
        CMAttributeSet set;
        fillSet(set, c.attrs);
        // The returned pointer is used within this row and is not freed here; the refusal is read
        // straight after the call it belongs to.
        const char* text = translator.CMAttributeSetToText(kApp + c.type, c.name, c.update, set);
        EXPECT_EQ(translator.getRefusal(), c.refusal);
        if (c.text == nullptr) {
            // A refused set yields a null pointer, not the part of the command written before the
            // bad value was met.
            EXPECT_EQ(text, nullptr);
        } else {
            ASSERT_NE(text, nullptr);
            EXPECT_STREQ(text, c.text);
        }
    }
}

// Checks three forms of one attribute: the command text with second argument 0, the plain text
// with 1, and the plain text split into keyword and value.
TEST(CMAttributeSetToText, OneAttributeAndItsPlainForm) {
    struct Case {
        TestAttr attr;
        const char* text;
        const char* plain;
        // The split drops the blank before the keyword or value and the closing parenthesis with
        // what follows it, but keeps a blank before that parenthesis: "MAXDEPTH( 7 ) " gives "7 ".
        // Quotes around a value go as well, so DESCR('d') gives d.
        const char* keyword;  // of the split plain form
        const char* value;
    };
    // The plain form replaces the NO prefix with a word, so " NOSHARE " style output becomes SHARE
    // FALSE. Trailing blanks differ by keyword: HARDENBO ends in one, SHARE and TRIGGER don't.
    // String values differ too, since TRIGDATA loses its quotes and the doubling in the plain form
    // while DESCR keeps its quotes. For 39, 0 is written as OFF and 30 as a number; for 1523, 1011
    // gives CURRENT and 5 gives SAVED.
    const Case cases[] = {
        {{8, {"1"}}, " HARDENBO ", " HARDENBO TRUE ", "HARDENBO", "TRUE "},
        {{8, {"0"}}, " NOHARDENBO ", " HARDENBO FALSE ", "HARDENBO", "FALSE "},
        {{23, {"1"}}, " SHARE ", " SHARE TRUE", "SHARE", "TRUE"},
        {{24, {"0"}}, " NOTRIGGER ", " TRIGGER FALSE", "TRIGGER", "FALSE"},
        {{1523, {"1011"}}, " CURRENT ", " CURRENT ", "CURRENT", ""},
        {{1523, {"5"}}, " SAVED ", " SAVED ", "SAVED", ""},
        {{2023, {"it's"}}, "TRIGDATA('it''s') ", "TRIGDATA(it's) ", "TRIGDATA", "it's"},
        {{15, {"7"}}, "MAXDEPTH( 7 ) ", "MAXDEPTH( 7 ) ", "MAXDEPTH", "7 "},
        {{1527, {"1"}}, "STATUS ", "STATUS ", "STATUS", ""},  // enum without a writer table
        {{3566, {"x"}}, "", "", "", ""},                      // TARGET writes nothing
        {{2013, {"d"}}, "DESCR('d') ", "DESCR('d') ", "DESCR", "d"},
        {{39, {"0"}}, "EXPRYINT( OFF ) ", "EXPRYINT( OFF ) ", "EXPRYINT", "OFF "},
        {{39, {"30"}}, "EXPRYINT( 30 ) ", "EXPRYINT( 30 ) ", "EXPRYINT", "30 "},
        {{32, {"996"}}, "PLATFORM( Win95 ) ", "PLATFORM( Win95 ) ", "PLATFORM", "Win95 "},
        {{3570, {"6"}},
         "QSGDISP( ALL-INVALID ) ",
         "QSGDISP( ALL-INVALID ) ",
         "QSGDISP",
         "ALL-INVALID "},
    };
    CMZVTranslate translator;
    for (const Case& c : cases) {
        // The trace shows the key alone, so two rows with the same key, such as the pair for 8,
        // have to be told apart by the texts in the failure message.
        SCOPED_TRACE(c.attr.key);
        const CMAttribute attribute = makeAttribute(c.attr);
        ASSERT_NE(translator.CMAttributeToTextPCF(attribute, 0), nullptr);
        EXPECT_STREQ(translator.CMAttributeToTextPCF(attribute, 0), c.text);
        EXPECT_STREQ(translator.CMAttributeToTextPCF(attribute, 1), c.plain);
        // Both start as null so that an output the translator fails to set is caught: EXPECT_STREQ
        // treats null and "" as different, and rows without a value expect "".
        const char* keyword = nullptr;
        const char* value = nullptr;
        translator.CMAttributeToText(attribute, keyword, value);
        EXPECT_STREQ(keyword, c.keyword);
        EXPECT_STREQ(value, c.value);
    }
}

TEST(CMAttributeSetToText, Utilities) {
    // Three keys at the top of the range stand for other PCF numbers, while a key such as 15
    // passes through unchanged. The last check shows that a key built with a second argument of 1
    // maps the same way.
    EXPECT_EQ(T::translateToPCFKey(CMAttributeKey(4095)), 2010);
    EXPECT_EQ(T::translateToPCFKey(CMAttributeKey(4094)), 2009);
    EXPECT_EQ(T::translateToPCFKey(CMAttributeKey(4093)), 2020);
    EXPECT_EQ(T::translateToPCFKey(CMAttributeKey(15)), 15);
    EXPECT_EQ(T::translateToPCFKey(CMAttributeKey(static_cast<short>(4093), 1)), 2020);

    // Empty items become one blank, so ",A,,B," turns into " ,A, ,B, ". A trailing comma alone
    // changes nothing, as "A,B," shows, but once an earlier item is empty the last one is filled
    // too: "A,," gives "A, , ".
    const std::pair<const char*, const char*> lists[] = {
        {"", " "},    {"A,B", "A,B"},   {"A,B,", "A,B,"}, {",A,,B,", " ,A, ,B, "},
        {",", " , "}, {"A,,", "A, , "},
    };
    for (const auto& [in, out] : lists) EXPECT_EQ(T::replaceNullsWithBlanks(in), out) << in;

    // The argument is an array, not a pointer to a literal, so it can be written to. Hyphen,
    // blank, digit and underscore must come through unchanged.
    char text[] = "ab-Cd 9z_";
    EXPECT_STREQ(T::TranslateToUpper(text), "AB-CD 9Z_");
    struct Blanks {
        const char* text;
        std::size_t start;
        std::size_t end;
        int any;
    };
    // The end position is exclusive: x stands at index 4, so the range 0 to 4 finds nothing while
    // 0 to 7 finds it. A tab counts as blank. An end past the text is accepted, an empty range
    // gives 0, and npos as either bound gives 0 even for "ab".
    const Blanks blanks[] = {
        {"  \t x ", 0, 7, 1},
        {"  \t x ", 0, 4, 0},
        {"  \t x ", 5, 99, 0},
        {"ab", 1, 1, 0},
        {"ab", std::string::npos, 2, 0},
        {"ab", 0, std::string::npos, 0},
        {"", 0, 5, 0},
    };
    for (const Blanks& b : blanks)
        EXPECT_EQ(T::AnyNonBlanks(b.text, b.start, b.end), b.any) << b.text << b.start << b.end;

    // The function appends to what is already there and writes just the quotes around each comma.
    // The outermost pair is left to the caller, which is how A,B ends up as NAMES('A','B').
    std::string out("x");
    T::ScanAddQuotesforCommas(out, "a,b,");
    EXPECT_EQ(out, "xa','b','");
}

}  // namespace
