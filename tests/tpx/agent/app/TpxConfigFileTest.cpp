// The configuration file: comments, continuations, separators, case, limits, masks and
// malformed lines, each as a small file read by parseFile; and the string class under it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AgentAppTestSupport.h"
#include "TpxConfigFile.h"
#include "TpxString.h"
#include "VOK1.h"

namespace {

using agenttest::TempDir;

// Collects the masks in the order they are handed out. Argument 1 starts at the first mask, 0 goes
// on to the next, and null marks the end. The position is kept between the calls, so two such
// walks must not be interleaved.
std::vector<std::string> masks() {
    std::vector<std::string> out;
    for (const char* m = getNextQueueManager(1); m != nullptr; m = getNextQueueManager(0)) {
        out.emplace_back(m);
    }
    return out;
}

class ConfigFile : public testing::Test {
  protected:
    // The cluster name and the masks are global, so they are dropped before and after each test;
    // otherwise one test would see the settings of another.
    void SetUp() override { agenttest::forgetConfiguration(); }
    void TearDown() override { agenttest::forgetConfiguration(); }
    int read(const std::string& text) { return parseFile(dir_.write("tpx.cfg", text).c_str()); }
    TempDir dir_;
};

TEST_F(ConfigFile, Cases) {
    // These are 1006 blanks, despite the name. "TPX_CLUSTERNAME=C" has 17 characters, which gives
    // a line of 1023, still read; with one more blank after the C the line reaches 1024, and
    // reading stops there.
    const std::string c1007(1006, ' ');
    struct Case {
        const char* what;
        std::string text;
        std::string cluster;  // empty: none set
        std::vector<std::string> masks;
    };
    // A list value loses its first character whether or not that is the bracket, so QM1 without
    // one becomes M1. A closing bracket separates like a comma: [a]b,c gives a, b and c. A single
    // backslash at the end of a line, even with blanks around it, continues the line, while a
    // doubled one is plain text. Comment lines inside a continuation are skipped, but a blank line
    // ends it.
    const Case cases[] = {
        {"key case and blanks", "tpx_clustername = MYCLU\n", "MYCLU", {}},
        {"continued list", "TPX_QUEUEMGRS : [QM1, QM2,\\\nQM*]\n", "", {"QM1", "QM2", "QM*"}},
        {"line without separator ignored", "TPX_QUEUEMGRS=[A,\nB]\n", "", {"A"}},
        {"missing bracket drops a character", "TPX_QUEUEMGRS=QM1\n", "", {"M1"}},
        {"empty mask kept", "TPX_QUEUEMGRS=[a,,b]", "", {"a", "", "b"}},
        {"text after the bracket", "TPX_QUEUEMGRS=[a]b,c\n", "", {"a", "b", "c"}},
        {"empty list", "TPX_QUEUEMGRS=[]\n", "", {}},
        {"inner backslash stays", "TPX_QUEUEMGRS=[a\\b]\n", "", {"a\\b"}},
        {"doubled final backslash stays", "TPX_QUEUEMGRS=[a\\\\\n", "", {"a\\\\"}},
        {"backslash between blanks continues", "TPX_QUEUEMGRS=[A, \\ \nB]\n", "", {"A", "B"}},
        {"two lists in file order",
         "TPX_QUEUEMGRS=[A]\nTPX_QUEUEMGRS=[B,C]\n",
         "",
         {"A", "B", "C"}},
        {"later cluster name wins", "TPX_CLUSTERNAME=ONE\nTPX_CLUSTERNAME=TWO\n", "TWO", {}},
        {"empty value leaves the name", "TPX_CLUSTERNAME=ONE\nTPX_CLUSTERNAME=\n", "ONE", {}},
        {"empty value sets nothing", "TPX_CLUSTERNAME=\n", "", {}},
        {"first separator counts", "TPX_CLUSTERNAME:A=B\n", "A=B", {}},
        {"unknown key ignored", "FOO=bar\nTPX_CLUSTERNAMEX=1\nTPX_CLUSTER=2\n", "", {}},
        {"comments",
         "# TPX_CLUSTERNAME=A\n  ! TPX_QUEUEMGRS=[B]\n\tTPX_CLUSTERNAME\t=\tT1\n",
         "T1",
         {}},
        {"comment inside a continuation", "TPX_QUEUEMGRS=[A,\\\n# note\nB]\n", "", {"A", "B"}},
        {"empty line ends a continuation", "TPX_QUEUEMGRS=[A,\\\n   \nB]\n", "", {"A"}},
        {"continuation pending at the end", "TPX_CLUSTERNAME=X\nTPX_QUEUEMGRS=[A,\\", "X", {"A"}},
        {"CR before the line feed", "TPX_CLUSTERNAME=C1\r\nTPX_QUEUEMGRS=[Q]\r\n", "C1", {"Q"}},
        {"line of 1023 characters read", "TPX_CLUSTERNAME=C" + c1007 + "\n", "C", {}},
        {"line of 1024 characters ends the reading",
         "TPX_QUEUEMGRS=[A]\nTPX_CLUSTERNAME=C " + c1007 + "\nTPX_QUEUEMGRS=[B]\n",
         "",
         {"A"}},
        {"setting without separator", "B]\njusttext\n=\n", "", {}},
        {"over-long key refused", std::string(70, 'K') + "=v\n", "", {}},
        {"key continued past the buffers refused",
         "TPX_" + std::string(1000, 'K') + "\\\n" + std::string(1000, 'K') + "=v\n",
         "",
         {}},
        {"cluster name of 255 kept",
         "TPX_CLUSTERNAME=" + std::string(255, 'n') + "\n",
         std::string(255, 'n'),
         {}},
        {"cluster name of 256 refused",
         "TPX_CLUSTERNAME=keep\nTPX_CLUSTERNAME=" + std::string(256, 'n') + "\n",
         "keep",
         {}},
        {"mask of 47 kept, of 48 refused",
         "TPX_QUEUEMGRS=[" + std::string(47, 'q') + "," + std::string(48, 'r') + ",S]\n",
         "",
         {std::string(47, 'q'), "S"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Masks of successive lists add up, as the case with two lists shows, so each case has to
        // start from nothing.
        agenttest::forgetConfiguration();
        // A line that is ignored, refused or too long does not make the reading fail: the result
        // is 1 as soon as the file could be read.
        EXPECT_EQ(read(c.text), 1);
        const std::string& cluster = c.cluster;
        if (cluster.empty()) {
            // The streamed text is evaluated only when the comparison fails, that is when the
            // pointer is not null, so the dereference is never reached with null.
            EXPECT_EQ(g_clusterName, nullptr) << g_clusterName->data();
        } else {
            // ASSERT and not EXPECT, because the next line dereferences the pointer.
            ASSERT_NE(g_clusterName, nullptr);
            EXPECT_EQ(std::string(g_clusterName->data()), cluster);
        }
        EXPECT_EQ(masks(), c.masks);
    }
}

TEST_F(ConfigFile, NoFileOrUnreadableFileReadsNothing) {
    ovtsvc::TraceCapture capture;
    EXPECT_EQ(parseFile(nullptr), 0);
    EXPECT_EQ(parseFile(""), 0);
    std::string missing = dir_.file("missing.cfg");
    EXPECT_EQ(parseFile(missing.c_str()), 0);
    EXPECT_EQ(g_clusterName, nullptr);
    // With no masks stored, both starting a walk and continuing one give null.
    EXPECT_EQ(getNextQueueManager(1), nullptr);
    EXPECT_EQ(getNextQueueManager(0), nullptr);
    std::vector<std::string> t = capture.texts();
    // Three failed calls leave one trace text: a null or empty name returns 0 silently, and only a
    // name that cannot be opened is reported.
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0], "Open file [" + missing + "] failed");
}

TEST_F(ConfigFile, TracesWhatItIgnoresAndTheConfiguration) {
    // The setting must be in force before the file is read, and it is reset with null afterwards
    // so that later tests run without it.
    ovtsvc::setTraceSettings("TPXRCA=0x81");
    ovtsvc::TraceCapture capture;
    read("FOO=bar\nTPX_QUEUEMGRS=QM1\nTPX_CLUSTERNAME=DOM\nTPX_QUEUEMGRS=[QA]\n");
    ovtsvc::setTraceSettings(nullptr);
    std::string all;
    // Joining the texts with line feeds lets the last check find several of them as one string,
    // which proves their order and that nothing stands between them.
    for (const std::string& t : capture.texts()) all += t + "\n";
    EXPECT_NE(all.find("Unknown cfg file properties [FOO]"), std::string::npos) << all;
    EXPECT_NE(all.find("TPX_QUEUEMGRS value without its opening bracket"), std::string::npos)
        << all;
    // M1 comes from the list without a bracket and is reported ahead of QA, so the summary follows
    // the order of the file.
    EXPECT_NE(all.find("Domain [DOM]\nQueue Manager [M1]\nQueue Manager [QA]\n"), std::string::npos)
        << all;
}

TEST(TpxString, Operations) {
    TpxString s("abc");
    EXPECT_FALSE(s.empty());
    // A string built from "" has length 0 and yet is not empty(); that answer is left for a string
    // that was cleared. Code that means "no characters" has to ask for the length.
    EXPECT_TRUE(TpxString("").length() == 0 && !TpxString("").empty());
    TpxString cleared("x");
    cleared.clear();
    EXPECT_TRUE(cleared.empty());
    EXPECT_EQ(s[1], 'b');
    EXPECT_EQ(s[3], '\0');
    // An index at or past the end reads as a NUL character, so a scan may look one position ahead
    // without a length check.
    EXPECT_EQ(s[100], '\0');

    TpxString t("a=b=c");
    EXPECT_EQ(t.find("="), 1u);
    EXPECT_EQ(t.find("=", 2), 3u);
    EXPECT_EQ(t.find("=", 4), TpxString::npos);
    // A start position beyond the end is allowed and finds nothing.
    EXPECT_EQ(t.find("=", 9), TpxString::npos);

    TpxString r("hello");
    // Position 1, count 3: "ell" is overwritten by the first three characters of the text and the
    // W is left over. The length therefore stays 5.
    r.replace(1, 3, "XYZW");
    EXPECT_TRUE(r == "hXYZo");
    r.replace(3, 3, "123");  // passes the end: nothing changes
    r.replace(0, 2, "1");    // text too short: nothing changes
    EXPECT_TRUE(r == "hXYZo");
    EXPECT_EQ(r.length(), 5u);

    EXPECT_TRUE(r.substr(1, 2) == "XY");
    // A range that passes the end gives an empty string and not the part that exists: 4 + 2 is
    // beyond 5, so the "o" is not returned.
    EXPECT_TRUE(r.substr(4, 2) == "");
    r.erase(1, 3);
    EXPECT_TRUE(r == "ho");
    TpxString joined = TpxString("a") + "b" + TpxString("c");
    // Appending a string to itself has to work although source and target are the same buffer.
    joined += joined;
    EXPECT_TRUE(joined == "abcabc");
    TpxString spaced(" a b  c ");
    spaced.removeAllSpace();
    EXPECT_TRUE(spaced == "abc");
}

TEST(TpxString, StrincmpComparesWholeKeys) {
    struct Case {
        const char* a;
        const char* b;
        int n;
        bool equal;
    };
    // The comparison ignores case and includes position n, one more than strncasecmp would look
    // at. With n = 11, TPX_CLUSTER ends where the longer key has an N, so a mere prefix is no
    // match. Two strings that end together before n are equal, as "ab" and "AB" are with n = 5.
    const Case cases[] = {
        {"tpx_clustername", "TPX_CLUSTERNAME", 15, true},
        {"TPX_CLUSTER", "TPX_CLUSTERNAME", 11, false},
        {"TPX_CLUSTERNAMEX", "TPX_CLUSTERNAME", 16, false},
        {"abc", "ABD", 2, false},  // position n differs
        {"", "TPX", 0, false},
        {"ab", "AB", 5, true},
        {"x", "y", -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        // Only zero or not zero is checked; the sign of the result is left open.
        EXPECT_EQ(TpxString::strincmp(c.a, c.b, c.n) == 0, c.equal);
    }
}

TEST(RemoveSpace, BlanksAndTabs) {
    struct Case {
        const char* in;
        const char* out;
    };
    // Leading blanks and tabs go away completely, while each later run of them shrinks to a single
    // blank. That includes a run at the end, so "value  " keeps one blank and a caller cannot
    // count on a trimmed end.
    const Case cases[] = {
        {"  \tKEY = \t value  ", "KEY = value "}, {"", ""}, {"\t", ""}, {"a\t\tb", "a b"}};
    for (const Case& c : cases) {
        TpxString s(c.in);
        removeSpace(s);
        EXPECT_TRUE(s == c.out) << "[" << c.in << "] gave [" << s.c_str() << "]";
    }
}

}  // namespace
