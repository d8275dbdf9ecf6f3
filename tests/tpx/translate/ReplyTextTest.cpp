// Reply text read into attribute sets: every reader, the special rules, unknown keywords,
// empty parentheses and text that ends too soon.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AttributeLines.h"
#include "CMAttributeSet.h"
#include "CMZVTranslate.h"
#include "TextReply.h"

namespace {

using replytest::lines;
using replytest::sorted;
using zvreply::TextReply;

// Feeds reply text through the translator's text reader and compares result and attributes with a
// table. The reader goes from keyword to keyword, and the keyword together with the record's
// resource type decides the key and how the parenthesised value is read. Attributes are added to
// the set as they are read, so those found before a failure remain. The later tests cover what a
// table of strings cannot: text without a terminator, a null pointer and a record cut out of a
// built message.
struct TextCase {
    const char* what;
    // Decides which key a shared keyword gets, and whether it is allowed at all. DESCR becomes
    // 2013 for type 5, 2014 for type 0, 3502 for type 2 and 4094 for type 4, and it fails for type
    // 17.
    int type;  // resource type of the record
    // An unknown keyword is dropped together with its value, nested pairs included, so
    // FOO(a(TRIGGER)b) NOSHARE gives just 23=0. If the value does not close, as in FOO(x(y)
    // MAXDEPTH(5), the reader still picks up the next item and gives 15=5.
    std::string text;
    // Unknown keywords do not spoil the result; it stays 1. It turns 0 when a rule refuses a value
    // or a type, or when the text ends where a value is still needed, and reading stops there:
    // DEFPSIST(YES) STATQ(BOGUS) MAXDEPTH(5) keeps 5=1 and does not reach MAXDEPTH.
    int result;
    // Values are shown after conversion. MAXDEPTH(X) gives 15=0 but MAXDEPTH() gives "15=", so a
    // value without digits and an empty one stay distinct. Strings lose trailing blanks and keep
    // leading ones: TRIGDATA( a (b) c ) gives "2023= a (b) c".
    std::vector<std::string> attributes;  // "key=value", application type 1
};

// Fills s with blanks up to n characters and returns a longer s unchanged. The comparison comes
// first because the sizes are unsigned and n - s.size() would wrap to a huge count. "a (b) c" has
// 7 characters, so padding to 64 adds 57 blanks.
std::string pad(const std::string& s, std::size_t n) {
    return s + std::string(n > s.size() ? n - s.size() : 0, ' ');
}

// Descriptions are the least regular rows. One padded to 64 characters may hold parentheses of its
// own and keeps "a (b) c" whole, a short one such as abc ends at its parenthesis, and one of 70
// characters is still read to its end. At the end of the text the closing parenthesis may be
// absent.
const std::vector<TextCase>& textCases() {
    // Numbers outside their range are treated in three ways, which the rows keep apart. Plain
    // integers are held at the 32-bit limits, so 99999999999 becomes 2147483647. Cluster priority
    // and rank fall back to 0, so CLWLPRTY(12) gives 96=0. Other special keywords fail: MAXPROPL
    // takes 104857600 but not 104857601, and APPLTYPE takes 65536 but not 65535. A known value
    // word that does not belong to the attribute is no failure; STATQ(HIGH) gives -1 with result
    // 1.
    static const std::vector<TextCase> cases = {
        // The loop.
        {"empty text", 5, "", 1, {}},
        {"delimiters only", 5, " \t\n() ", 1, {}},
        {"items across lines", 5, "MAXDEPTH(5)\nNOSHARE\tGET(ENABLED)", 1, {"15=5", "23=0", "9=0"}},
        {"lower case is no keyword", 5, "maxdepth(5) MAXDEPTH(6)", 1, {"15=6"}},
        {"a keyword twice gives two attributes", 5, "MAXDEPTH(1) MAXDEPTH(2)", 1, {"15=1", "15=2"}},
        {"PARENT is read as PUBPARENT", 0, "PARENT(X)", 1, {"2102=X"}},
        // Unknown keywords: skipped with their value, which is never read as a keyword.
        {"unknown keyword and its value", 5, "FOO(BAR) MAXDEPTH(5)", 1, {"15=5"}},
        {"unknown keyword whose value is a keyword",
         5,
         "FOO(TRIGGER) BAR(QUEUE) NOSHARE",
         1,
         {"23=0"}},
        {"unknown keyword with nested value", 5, "FOO(a(TRIGGER)b) NOSHARE", 1, {"23=0"}},
        {"unknown keyword whose value never closes", 5, "FOO(x(y) MAXDEPTH(5)", 1, {"15=5"}},
        {"unknown bare words", 5, "WYDM401I JUNK NOSHARE", 1, {"23=0"}},
        // Flags.
        {"flags",
         5,
         "NOHARDENBO NOSHARE TRIGGER HARDENBO SHARE NOTRIGGER",
         1,
         {"23=0", "23=1", "24=0", "24=1", "8=0", "8=1"}},
        {"current and saved", 9, "CURRENT SAVED", 1, {"1523=1011", "1523=1012"}},
        // Integers.
        {"integers",
         5,
         "MAXDEPTH(5000) DEFPRTY( 3 ) CURMSGS(-2)",
         1,
         {"15=5000", "1531=-2", "6=3"}},
        {"integer beyond 32 bits saturates",
         5,
         "MAXDEPTH(99999999999) QDEPTHHI(-99999999999)",
         1,
         {"15=2147483647", "40=-2147483648"}},
        {"integer without digits reads 0", 5, "MAXDEPTH(X)", 1, {"15=0"}},
        // Strings.
        {"string keeps blanks and inner parentheses",
         5,
         "TRIGDATA( a (b) c ) MAXDEPTH(5)",
         1,
         {"15=5", "2023= a (b) c"}},
        {"inner pair closing at the end", 5, "TRIGDATA(a(b)) NOSHARE", 1, {"2023=a(b)", "23=0"}},
        {"nested pairs", 5, "TRIGDATA(a(b(c))) NOSHARE", 1, {"2023=a(b(c))", "23=0"}},
        {"string without its closing parenthesis", 5, "TRIGDATA(a(b", 1, {"2023=a(b"}},
        {"inner pair without the outer close", 5, "TRIGDATA(a(b)c", 1, {"2023=a(b)c"}},
        {"compression lists lose their blanks",
         9,
         "COMPHDR(NONE, SYSTEM) COMPMSG( RLE )",
         1,
         {"1575=NONE,SYSTEM", "1576=RLE"}},
        {"names keep their blanks", 4, "NAMES(A, B)", 1, {"4093=A, B"}},
        {"blanks before a string's parenthesis",
         9,
         "COMPHDR (NONE,SYSTEM) COMPMSG  (RLE)",
         1,
         {"1575=NONE,SYSTEM", "1576=RLE"}},
        // Value keywords.
        {"kind 0 and kind 1 values",
         5,
         "DEFTYPE(PERMDYN) DEFPSIST(YES) GET(DISABLED) STATQ(ON)",
         1,
         {"128=1", "5=1", "7=2", "9=1"}},
        {"kind 1 value the attribute does not name", 5, "STATQ(HIGH)", 1, {"128=-1"}},
        {"STARTONLY is read through its kind 0 row",
         22,
         "TRPTYPE(TCP) INDOUBT(STARTONLY)",
         1,
         {"1501=2", "1528=1"}},
        {"channel initiator values", 0, "SCHINIT(MANUAL) SCMDSERV(QMGR)", 1, {"119=2", "120=0"}},
        {"unknown value keyword ends the text",
         5,
         "DEFPSIST(YES) STATQ(BOGUS) MAXDEPTH(5)",
         0,
         {"5=1"}},
        // Special keywords.
        {"cluster priority and rank by type", 5, "CLWLPRTY(12) CLWLRANK(7)", 1, {"95=7", "96=0"}},
        {"cluster priority and rank of channels",
         9,
         "CLWLPRTY(3) CLWLRANK(12)",
         1,
         {"1577=0", "1578=3"}},
        {"cluster channel", 16, "CLWLPRTY(9) CLWLRANK(0)", 1, {"1577=0", "1578=9"}},
        {"expiry interval", 0, "EXPRYINT(OFF) EXPRYINT(99999999)", 1, {"39=0", "39=99999999"}},
        {"expiry interval 0 fails", 0, "EXPRYINT(0)", 0, {}},
        {"expiry interval of a word fails", 0, "EXPRYINT(X)", 0, {}},
        {"keywords of the intervals",
         9,
         "KAINT(AUTO) MARKINT(NOLIMIT) MAXPROPL(NOLIMIT)",
         1,
         {"1566=-1", "192=-1", "68=-1"}},
        {"intervals of a word read 0",
         9,
         "KAINT(X) MARKINT(Y) MAXPROPL(Z)",
         1,
         {"1566=0", "192=0", "68=0"}},
        {"interval out of range", 9, "KAINT(100000)", 0, {}},
        {"message property length limit", 0, "MAXPROPL(104857600)", 1, {"192=104857600"}},
        {"message property length over the limit", 0, "MAXPROPL(104857601)", 0, {}},
        {"application type numbers and keywords",
         3,
         "APPLTYPE(65536) APPLTYPE(DEF) APPLTYPE(QMGR) APPLTYPE(UNIX)",
         1,
         {"1=0", "1=6", "1=65535", "1=65536"}},
        {"application type below the number range", 3, "APPLTYPE(65535)", 0, {}},
        {"MAXMSGL of a queue, a channel, a symbol",
         5,
         "MAXMSGL(4194304) MAXMSGL(&MAX)",
         1,
         {"13=&MAX", "13=4194304"}},
        {"MAXMSGL of a sender channel", 9, "MAXMSGL(1024)", 1, {"1510=1024"}},
        {"MAXMSGL of a process fails", 3, "MAXMSGL(1024)", 0, {}},
        {"XMITQ of a queue manager fails", 0, "DEADQ(D) XMITQ(X) MAXUMSGS(5)", 0, {"2006=D"}},
        {"XMITQ of queues and channels", 6, "XMITQ(T1)", 1, {"2024=T1"}},
        {"XMITQ of a sender channel", 9, "XMITQ(T1)", 1, {"3505=T1"}},
        {"AUTOSTART of a queue fails", 1, "AUTOSTART(YES)", 0, {}},
        {"AUTOSTART of a queue manager",
         0,
         "AUTOSTART(YES) AUTOSTART(NO)",
         1,
         {"3839=1", "3839=2"}},
        {"AUTOSTART of channels",
         11,
         "AUTOSTART(ENABLED) AUTOSTART(DISABLED)",
         1,
         {"1546=0", "1546=1"}},
        {"AUTOSTART is compared as read", 0, "AUTOSTART(YES )", 0, {}},
        {"CONTROL of a listener and a service",
         22,
         "CONTROL(STARTONLY) CONTROL(MANUAL)",
         1,
         {"1601=1", "1601=2"}},
        {"CONTROL of a service", 23, "CONTROL(QMGR)", 1, {"139=0"}},
        {"CONTROL of another word fails", 22, "CONTROL(AUTO)", 0, {}},
        {"CFSTRUCT of a queue and a structure", 5, "CFSTRUCT(S1)", 1, {"3569=S1"}},
        {"CFSTRUCT of a structure", 21, "CFSTRUCT(S1)", 1, {"2039=S1"}},
        {"CFSTRUCT of a queue manager fails", 0, "CFSTRUCT(S1)", 0, {}},
        {"storage class", 5, "STGCLASS(SYSTEM  )", 1, {"3583=SYSTEM"}},
        {"storage class of a storage class", 14, "STGCLASS(S)", 1, {"4079=S"}},
        {"empty storage class fails", 5, "STGCLASS(  ) MAXDEPTH(5)", 0, {}},
        {"target", 7, "TARGET(Q2)", 1, {"2002=Q2"}},
        // Connection names.
        {"connection name with port",
         9,
         "CONNAME(host(1414)) XMITQ(T)",
         1,
         {"3505=T", "3506=host(1414)"}},
        {"connection name padded, no port",
         9,
         "CONNAME(host    ) XMITQ(T)",
         1,
         {"3505=T", "3506=host"}},
        {"connection name without port takes no item",
         9,
         "CONNAME(host) XMITQ(T)",
         1,
         {"3505=T", "3506=host"}},
        {"connection name of authentication information",
         20,
         "CONNAME(ldap(389))",
         1,
         {"2053=ldap(389)"}},
        {"connection name of a queue fails", 5, "CONNAME(h)", 0, {}},
        // Descriptions.
        {"description of 64 characters then items",
         5,
         "DESCR(" + pad("a (b) c", 64) + ") MAXDEPTH(5)",
         1,
         {"15=5", "2013=a (b) c"}},
        {"description holding a parenthesis",
         5,
         TextReply::descr("x) y") + " NOSHARE",
         1,
         {"2013=x) y", "23=0"}},
        {"short description at the end", 5, "MAXDEPTH(5) DESCR(abc  )", 1, {"15=5", "2013=abc"}},
        {"short description then items", 5, "DESCR(abc) MAXDEPTH(5)", 1, {"15=5", "2013=abc"}},
        {"long description then items",
         5,
         "DESCR(" + std::string(70, 'x') + ") NOSHARE",
         1,
         {"2013=" + std::string(70, 'x'), "23=0"}},
        {"description of 64 characters at the end",
         0,
         "DESCR(" + std::string(64, 'y'),
         1,
         {"2014=" + std::string(64, 'y')}},
        {"description keyword at the end", 5, "MAXDEPTH(5) DESCR", 1, {"15=5", "2013="}},
        {"descriptions by type", 2, "DESCR(c)", 1, {"3502=c"}},
        {"description of a namelist", 4, "DESCR(n)", 1, {"4094=n"}},
        {"description of type 17 fails", 17, "DESCR(x)", 0, {}},
        // Empty parentheses: an empty value that never takes the next item.
        {"empty integer", 5, "MAXDEPTH() NOSHARE", 1, {"15=", "23=0"}},
        {"empty value keyword", 5, "DEFPSIST( ) NOSHARE", 1, {"23=0", "5="}},
        {"empty string", 5, "TRIGDATA() NOSHARE", 1, {"2023=", "23=0"}},
        {"empty special text", 5, "XMITQ() MAXDEPTH(5)", 1, {"15=5", "2024="}},
        {"empty connection name", 9, "CONNAME() XMITQ(T)", 1, {"3505=T", "3506="}},
        {"empty description", 5, "DESCR() NOSHARE", 1, {"2013=", "23=0"}},
        {"empty special refused by its rule", 22, "CONTROL() PORT(1414)", 0, {}},
        {"empty interval reads 0", 9, "KAINT() HBINT(5)", 1, {"1563=5", "1566=0"}},
        // Text that ends too soon.
        {"integer keyword at the end", 5, "NOSHARE MAXDEPTH", 0, {"23=0"}},
        {"integer after an open parenthesis", 5, "MAXDEPTH(", 0, {}},
        {"value keyword at the end", 5, "DEFPSIST", 0, {}},
        {"string keyword at the end", 5, "TRIGDATA", 0, {}},
        {"special keyword at the end", 22, "CONTROL(", 0, {}},
    };
    return cases;
}

class ReplyTextTest : public ::testing::Test {
  protected:
    // All rows of the table run through this one object, so a row that follows a failing one also
    // shows that nothing of the failure lingers.
    CMZVTranslate translator;
};

TEST_F(ReplyTextTest, ReadsEveryCase) {
    for (const TextCase& c : textCases()) {
        // The set starts empty for each row; otherwise attributes of the row before would show up
        // in the comparison.
        CMAttributeSet set;
        int result = translator.TextToCMAttributeSet(CMResourceType(1, c.type), set, c.text);
        EXPECT_EQ(result, c.result) << c.what;
        // The expected strings are sorted before comparing, so neither the order in the table nor
        // the order of reading is tested. Duplicates do count: MAXDEPTH(1) MAXDEPTH(2) must give
        // two entries.
        EXPECT_EQ(lines(set), sorted(c.attributes)) << c.what;
    }
}

TEST_F(ReplyTextTest, ReadsOnlyTheTextItIsGiven) {
    // The record of a reply has no terminator: a view of its first bytes ends the text.
    const std::string buffer = "DESCR(abc) NOSHARE MAXDEPTH(12345";
    // The copy into a vector leaves out the terminating null of the string, so a reader that looks
    // for one would run past the data.
    std::vector<char> exact(buffer.begin(), buffer.end());
    CMAttributeSet set;
    // Drops "345", so the text ends in "MAXDEPTH(12". The dropped digits still lie in memory right
    // behind the view, and a reader that ran on would return 12345 instead of 12. The missing
    // parenthesis is no failure, because digits were found.
    std::string_view view(exact.data(), exact.size() - 3);
    EXPECT_EQ(translator.TextToCMAttributeSet(CMResourceType(1, 5), set, view), 1);
    EXPECT_EQ(lines(set), sorted({"15=12", "2013=abc", "23=0"}));

    // The first 9 characters are "DESCR(abc", which puts the closing parenthesis just behind the
    // view. The description then ends with the text and the result is still 1.
    CMAttributeSet cut;
    EXPECT_EQ(translator.TextToCMAttributeSet(CMResourceType(1, 5), cut,
                                              std::string_view(exact.data(), 9)),
              1);
    EXPECT_EQ(lines(cut), sorted({"2013=abc"}));

    // A null pointer counts as empty text: result 1 and no attributes. The cast gives the argument
    // the type const char*, since a bare nullptr does not say which kind of text is meant.
    CMAttributeSet none;
    EXPECT_EQ(translator.TextToCMAttributeSet(CMResourceType(1, 5), none,
                                              static_cast<const char*>(nullptr)),
              1);
    EXPECT_EQ(none.entries(), 0u);
}

TEST_F(ReplyTextTest, ReadsADisplayRecordFromTheFixture) {
    // The messages must stay alive in this variable, because the view taken below points into them
    // and copies nothing.
    auto messages = TextReply()
                        .record("WYDM401I", "QUEUE(Q1) TYPE(QLOCAL) " + TextReply::descr("Orders") +
                                                " DEFPSIST(YES) MAXDEPTH(5000) NOSHARE" +
                                                " STGCLASS(SYSTEM) TRIGTYPE(FIRST) CLUSTER( )")
                        .messages();
    CMAttributeSet set;
    std::string_view record(messages[1]);
    // Skips what stands before the record's text. remove_prefix does not check its argument, so
    // the record has to be at least this long.
    record.remove_prefix(zvreply::kRecordTextOffset);
    EXPECT_EQ(translator.TextToCMAttributeSet(CMResourceType(1, 5), set, record), 1);
    // Each of the nine keywords gives one attribute, whichever reader handles it. CLUSTER( ) is
    // kept with an empty value, and TYPE(QLOCAL) becomes 20=1 although the caller already passes
    // the resource type.
    EXPECT_EQ(lines(set), sorted({"2016=Q1", "20=1", "2013=Orders", "5=1", "15=5000", "23=0",
                                  "3583=SYSTEM", "28=1", "2029="}));
}

}  // namespace
