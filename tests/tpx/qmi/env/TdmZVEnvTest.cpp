// The list file of installation prefixes and their environment files, and putting an
// environment into the process, with a small fixture of files in a temporary folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "TdmZVEnvList.h"

namespace {

// Each test runs against the real process environment, so the fixture keeps the old PATH and gives
// the test a folder of its own for list and environment files.
class TdmZVEnvTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X characters, so this has to be a writable array
        // and not a pointer to a literal.
        char tmpl[] = "/tmp/tdmzvenv-test-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        // write() creates no folders, so config must exist before a test writes config/tdm_zv.cfg.
        std::filesystem::create_directories(dir_ + "/config");
        // Copied into a string because the pointer from getenv may stop being valid once a test
        // changes PATH.
        const char* path = std::getenv("PATH");
        oldPath_ = path != nullptr ? path : "";
    }
    void TearDown() override {
        // The process-wide list outlives a test; if kept, GetZVEnv in a later test would hand back
        // entries read from a folder that is gone.
        TdmZVEnvList::FreeZVEnv();
        ::setenv("PATH", oldPath_.c_str(), 1);
        // A leftover _RLD_LIB_PATH would be extended by the next test, which expects exactly its
        // own value there.
        for (const char* v : {"VARNELHOME", "ZVNSKVARPATH", "ZVNSKOPTPATH", "_RLD_LIB_PATH"})
            ::unsetenv(v);
        std::filesystem::remove_all(dir_);
    }
    // Binary mode keeps "\r\n" as given. The temporary stream closes at the end of its statement,
    // so the text is complete on disk when the path is returned.
    std::string write(const std::string& name, const std::string& text) {
        std::string path = dir_ + "/" + name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    // An environment file that sets all four variables.
    std::string fullEnv(const std::string& name, const std::string& tag) {
        // Both path lines end in a reference to their own variable, which reading must take out:
        // with tag p1 the PATH value becomes /bin/p1.
        return write(name, "ZVNSKVARPATH=/var/" + tag + "\nZVNSKOPTPATH=/opt/" + tag +
                               "\n_RLD_LIB_PATH=/lib/" + tag +
                               ":$_RLD_LIB_PATH\nexport PATH=/bin/" + tag + ":$PATH\n");
    }
    std::string dir_;
    std::string oldPath_;
};

}  // namespace

// The result is 1 for a setting and 0 for a line to skip, and a skipped line leaves symbol and
// value as empty strings, not null.
TEST(TdmZVEnvItem, ParseEnvLines) {
    struct Case {
        const char* line;
        int result;
        const char* symbol;
        const char* value;
    };
    // The split is at the first '=', so "A=b=c" gives b=c. Blanks, tabs and line ends around
    // symbol and value are dropped, and a value that is blank after that makes the line no
    // setting.
    const Case cases[] = {
        {"PATH=/bin\n", 1, "PATH", "/bin"},
        {"export PATH=/bin", 1, "PATH", "/bin"},
        {"  \tadd_define  ZVNSKOPTPATH \t=  /opt/zv \r\n", 1, "ZVNSKOPTPATH", "/opt/zv"},
        {"export\tPATH=/bin", 1, "export\tPATH", "/bin"},  // the prefix needs its blank
        {"A=b=c", 1, "A", "b=c"},
        {"# PATH=/bin", 0, "", ""},
        {"   ", 0, "", ""},
        {"PATH", 0, "", ""},
        {" = /bin", 0, "", ""},
        {"PATH = \r\n", 0, "", ""},
    };
    for (const Case& c : cases) {
        TdmZVEnvItem item;
        EXPECT_EQ(item.parseEnv(c.line), c.result) << c.line;
        EXPECT_STREQ(item.Symbol(), c.symbol) << c.line;
        EXPECT_STREQ(item.Value(), c.value) << c.line;
        if (c.result == 1) {
            EXPECT_EQ(std::string(item.Pair()), std::string(c.symbol) + "=" + c.value);
        }
    }
}

// An element is the text between colons. Only an element equal to $ plus the symbol is removed,
// together with one colon, so /a:$PATH:/b becomes /a:/b. A value that is nothing but the reference
// stays as it is and counts as not stripped.
TEST(TdmZVEnvItem, StripSymbolTakesWholeElementsOnly) {
    struct Case {
        const char* line;
        int stripped;
        const char* value;
    };
    const Case cases[] = {
        {"PATH=/opt/zv/bin:$PATH", 1, "/opt/zv/bin"},
        {"PATH=$PATH:/opt/zv/bin", 1, "/opt/zv/bin"},
        {"PATH=/a:$PATH:/b", 1, "/a:/b"},
        {"PATH=/a:$PATHX", 0, "/a:$PATHX"},
        {"PATH=$PATHX:/a", 0, "$PATHX:/a"},
        {"PATH=/a$PATH:/b", 0, "/a$PATH:/b"},
        {"PATH=$PATH", 0, "$PATH"},
        {"PATH=/usr/bin", 0, "/usr/bin"},
    };
    for (const Case& c : cases) {
        TdmZVEnvItem item;
        ASSERT_EQ(item.parseEnv(c.line), 1);
        EXPECT_EQ(item.stripSymbol(), c.stripped) << c.line;
        EXPECT_STREQ(item.Value(), c.value) << c.line;
        // The flag records that a reference was removed, which is what tells a variable to extend
        // from one to replace.
        EXPECT_EQ(item.appendFlag(), c.stripped == 1) << c.line;
        // The pair has to follow the shortened value, not the line as it was parsed.
        EXPECT_EQ(std::string(item.Pair()), std::string("PATH=") + c.value);
    }
}

// mytoken hands out tokens as a pointer and a length into the caller's text and returns where to
// go on, or null when only separators are left. A run such as "::" yields no empty token.
TEST(TdmZVEnvItem, TextHelpers) {
    const char* text = "  ab::cd ";
    const char* start = nullptr;
    std::size_t length = 0;
    const char* next = TdmZVEnvItem::mytoken(text, &start, &length, " :");
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(std::string(start, length), "ab");
    next = TdmZVEnvItem::mytoken(next, &start, &length, " :");
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(std::string(start, length), "cd");
    EXPECT_EQ(TdmZVEnvItem::mytoken(next, &start, &length, " :"), nullptr);
    // The backward search gives the address of the last character that is no separator, here the
    // 'd' at index 7, and null if there is none.
    EXPECT_EQ(TdmZVEnvItem::skipSept_r(text, text + 8, " "), text + 7);
    EXPECT_EQ(TdmZVEnvItem::skipSept_r(text, text + 1, " "), nullptr);
    // A strchr lookup would find the terminator of the separator string, so the zero character
    // needs its own answer.
    EXPECT_FALSE(TdmZVEnvItem::isSeparator(" ", '\0'));
}

TEST_F(TdmZVEnvTest, PathIsExtendedOnceAfterItsValue) {
    ::setenv("PATH", "/usr/bin:/bin", 1);
    TdmZVEnv env("P1", 2);
    ASSERT_EQ(env.parseFile(fullEnv("p1.env", "p1").c_str()), 1);
    // The item holds the value without $PATH; the present PATH is joined in only by putEnv.
    EXPECT_STREQ(env.item(TdmZVEnv::kPath).Value(), "/bin/p1");
    EXPECT_EQ(env.putEnv(), 1);
    EXPECT_STREQ(std::getenv("PATH"), "/usr/bin:/bin:/bin/p1");
    // The variable was not set before, so the value stands alone, without a leading colon.
    EXPECT_STREQ(std::getenv("_RLD_LIB_PATH"), "/lib/p1");
    EXPECT_STREQ(std::getenv("ZVNSKVARPATH"), "/var/p1");
    // Putting it again, also from a fresh read, does not grow the path variables.
    TdmZVEnv again("P1", 2);
    // A second object has no memory of the first put, so the repeat must be recognised from the
    // environment itself.
    ASSERT_EQ(again.parseFile((dir_ + "/p1.env").c_str()), 1);
    again.putEnv();
    env.putEnv();
    EXPECT_STREQ(std::getenv("PATH"), "/usr/bin:/bin:/bin/p1");
    EXPECT_STREQ(std::getenv("_RLD_LIB_PATH"), "/lib/p1");
    // The plain variables are replaced.
    ::setenv("ZVNSKOPTPATH", "/old", 1);
    env.putEnv();
    EXPECT_STREQ(std::getenv("ZVNSKOPTPATH"), "/opt/p1");
}

TEST_F(TdmZVEnvTest, EnvironmentFileRules) {
    // A later line for a symbol replaces an earlier one; other symbols do not count.
    std::string path = write("e.env",
                             "ZVNSKVARPATH=/first\nZVNSKVARPATH=/second\nOTHER=/x\npath=/low\n"
                             "ZVNSKOPTPATH=/o\n_RLD_LIB_PATH=/l\nPATH=/b\n");
    // The second argument is the length of the prefix. Symbols match by case: path=/low must not
    // stand in for PATH.
    TdmZVEnv env("E", 1);
    EXPECT_EQ(env.parseFile(path.c_str()), 1);
    EXPECT_STREQ(env.item(TdmZVEnv::kVarPath).Value(), "/second");
    EXPECT_STREQ(env.item(TdmZVEnv::kPath).Value(), "/b");
    // Three of four settings: not complete.
    TdmZVEnv three("T", 1);
    EXPECT_EQ(
        three.parseFile(write("t.env", "ZVNSKVARPATH=/v\nZVNSKOPTPATH=/o\nPATH=/b\n").c_str()), 0);
    // An incomplete file leaves nothing half set: the three values that were read do not count
    // either.
    EXPECT_TRUE(three.isEmpty());
    EXPECT_EQ(TdmZVEnv("N", 1).parseFile((dir_ + "/none.env").c_str()), 0);
    // The prefix is cut to 46 characters.
    std::string longPrefix(50, 'A');
    EXPECT_EQ(std::string(TdmZVEnv(longPrefix.c_str(), longPrefix.size()).Prefix()),
              std::string(46, 'A'));
}

TEST_F(TdmZVEnvTest, ListFileEntries) {
    fullEnv("a.env", "a");
    fullEnv("b.env", "b");
    write("three.env", "ZVNSKVARPATH=/v\nZVNSKOPTPATH=/o\nPATH=/b\n");
    std::string prefix46(46, 'P'), prefix47(47, 'P');
    // Three lines survive: the first A1, B2 and the prefix of 46 characters. The others fail on a
    // repeated prefix, a hyphen, a prefix one character too long, an incomplete or missing
    // environment file, or no path.
    std::string list = "# comment\n\n  A1 " + dir_ + "/a.env trailing words\n" + "A1:" + dir_ +
                       "/b.env\n" +                               // duplicate prefix
                       "B2\t::" + dir_ + "/b.env\r\n" +           // any separators
                       "C-3 " + dir_ + "/a.env\n" +               // hyphen
                       prefix47 + " " + dir_ + "/a.env\n" +       // 47 characters
                       prefix46 + " " + dir_ + "/a.env\n" +       // 46 characters
                       "D4 " + dir_ + "/three.env\n" +            // incomplete
                       "E5 " + dir_ + "/missing.env\n" + "F6\n";  // no path
    TdmZVEnvList envs;
    // Rejected lines do not make the whole file fail.
    EXPECT_EQ(envs.parseFile(write("config/tdm_zv.cfg", list).c_str()), 1);
    ASSERT_EQ(envs.entries(), 3u);
    EXPECT_STREQ(envs.at(0)->Prefix(), "A1");
    // /var/a and not /var/b shows that the first of two equal prefixes wins.
    EXPECT_STREQ(envs.at(0)->item(TdmZVEnv::kVarPath).Value(), "/var/a");
    EXPECT_STREQ(envs.at(1)->Prefix(), "B2");
    EXPECT_STREQ(envs.at(2)->Prefix(), prefix46.c_str());

    EXPECT_EQ(envs.findZvEnv("B2"), envs.at(1));
    EXPECT_EQ(envs.findZvEnv("B"), nullptr);
    // The name must have the form prefix, period, queue manager; a bare prefix is not enough.
    EXPECT_EQ(envs.findZvEnvbyQmgrName("B2.QM1"), envs.at(1));
    EXPECT_EQ(envs.findZvEnvbyQmgrName("B2"), nullptr);
    EXPECT_EQ(envs.findZvEnvbyQmgrName("B2QM1"), nullptr);

    std::string prefix = "keep", qmgr = "keep";
    // Without a period both output strings keep what the caller had in them.
    EXPECT_EQ(TdmZVEnvList::parseQmgrName("NOPERIOD", prefix, qmgr), 0);
    EXPECT_EQ(prefix + qmgr, "keepkeep");
    // The split is at the first period, so later ones belong to the queue manager name.
    EXPECT_EQ(TdmZVEnvList::parseQmgrName("B2.QM.1", prefix, qmgr), 1);
    EXPECT_EQ(prefix, "B2");
    EXPECT_EQ(qmgr, "QM.1");

    EXPECT_EQ(envs.parseFile((dir_ + "/none.cfg").c_str()), 0);
    EXPECT_EQ(envs.entries(), 3u);  // a file that cannot be opened changes nothing
}

// The list is read on the first request that succeeds and then kept. A failed request is not
// remembered, so a later one can still succeed.
TEST_F(TdmZVEnvTest, ProcessWideList) {
    ::unsetenv("VARNELHOME");
    EXPECT_EQ(TdmZVEnvList::GetZVEnv(), nullptr);
    ::setenv("VARNELHOME", dir_.c_str(), 1);
    EXPECT_EQ(TdmZVEnvList::GetZVEnv(), nullptr);  // no list file yet

    fullEnv("a.env", "a");
    write("config/tdm_zv.cfg", "A1 " + dir_ + "/a.env\n");
    TdmZVEnvList* list = TdmZVEnvList::GetZVEnv();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->entries(), 1u);
    // Changing the file now has no effect: the same list with one entry comes back until FreeZVEnv
    // is called.
    write("config/tdm_zv.cfg", "A1 " + dir_ + "/a.env\nA2 " + dir_ + "/a.env\n");
    EXPECT_EQ(TdmZVEnvList::GetZVEnv(), list);
    EXPECT_EQ(list->entries(), 1u);
    TdmZVEnvList::FreeZVEnv();
    // The list is requested anew because the old pointer must not be used after FreeZVEnv. Two
    // entries prove that the file was read again.
    ASSERT_NE(TdmZVEnvList::GetZVEnv(), nullptr);
    EXPECT_EQ(TdmZVEnvList::GetZVEnv()->entries(), 2u);
}
