// The authority-file cache: hits, misses, the limit and its eviction order, switching off,
// and which resource types share an entry.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "CMCachedAuthorityTable.h"

namespace {

constexpr int kApp = 4096;

// Sets the process-wide limit for one test and puts the previous one back.
class LimitScope {
  public:
    // Set the limit before building a table, whose constructor would otherwise take it from the
    // environment while it is still -1. The destructor also restores it when a test returns early.
    explicit LimitScope(int limit) : m_saved(CMCachedAuthorityTable::MaxSizeOfAuthorityCache) {
        CMCachedAuthorityTable::MaxSizeOfAuthorityCache = limit;
    }
    ~LimitScope() { CMCachedAuthorityTable::MaxSizeOfAuthorityCache = m_saved; }

  private:
    int m_saved;
};

// One step: 'r' remembers name as type with file, 'g' looks it up and expects file ("" a miss),
// 'f' forgets it.
struct Step {
    char op;
    const char* name;
    int type;
    const char* file;
};

// A 'g' step is more than a check: a hit makes the entry the most recent one, so adding a lookup
// can change which entry a later 'r' drops.
void run(CMCachedAuthorityTable& table, const std::vector<Step>& steps) {
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const Step& s = steps[i];
        SCOPED_TRACE("step " + std::to_string(i) + " " + s.op + " " + s.name);
        if (s.op == 'r') table.rememberAuthorityFile(s.name, s.type, s.file);
        if (s.op == 'f') table.forgetAuthorityFile(s.name, s.type);
        if (s.op == 'g') {
            EXPECT_STREQ(table.getCachedAuthFileName(s.name, s.type).data(), s.file);
        }
    }
}

TEST(CMCachedAuthorityTable, Cases) {
    struct Case {
        const char* what;
        int limit;
        std::vector<Step> steps;
        std::size_t entries;
    };
    // The numbers matter for sharing: 1, 5, 6 and 8 count as one queue type, and 2, 9 and 13 as
    // one channel type, while 19 and 3 stay apart from these.
    const int q = kApp + 1, ql = kApp + 5, sdr = kApp + 9, svrconn = kApp + 13, clnt = kApp + 19,
              proc = kApp + 3;
    // With limit 2, R3 pushes out R1, and remembering R1 again pushes out R2. In "a hit keeps an
    // entry" R2 is looked up first, which leaves R3 as the oldest, so R3 goes instead. Remembering
    // a known key keeps its first file; a new path is taken after a forget.
    const std::vector<Case> cases = {
        {"hit and miss",
         10,
         {{'r', "Q1", ql, "/a/Q1"},
          {'g', "Q1", ql, "/a/Q1"},
          {'g', "Q2", ql, ""},
          {'g', "Q1", proc, ""},
          {'g', "q1", ql, ""}},
         1},
        {"queue types share one entry",
         10,
         {{'r', "Q1", ql, "/a/Q1"},
          {'g', "Q1", q, "/a/Q1"},
          {'g', "Q1", kApp + 8, "/a/Q1"},
          {'r', "Q1", kApp + 6, "/other"},
          {'g', "Q1", ql, "/a/Q1"}},  // the first file stays
         1},
        {"channel kinds: sender and server-connection share, client-connection apart",
         10,
         {{'r', "CH", sdr, "/a/channel/CH"},
          {'g', "CH", svrconn, "/a/channel/CH"},
          {'g', "CH", kApp + 2, "/a/channel/CH"},
          {'g', "CH", clnt, ""},
          {'r', "CH", clnt, "/a/clntconn/CH"},
          {'g', "CH", clnt, "/a/clntconn/CH"},
          {'g', "CH", sdr, "/a/channel/CH"}},
         2},
        {"limit 2 drops the oldest",
         2,
         {{'r', "R1", q, "1"},
          {'r', "R2", q, "2"},
          {'r', "R3", q, "3"},
          {'g', "R1", q, ""},
          {'r', "R1", q, "1"},
          {'g', "R2", q, ""},
          {'g', "R3", q, "3"},
          {'g', "R1", q, "1"}},
         2},
        {"a hit keeps an entry",
         2,
         {{'r', "R1", q, "1"},
          {'r', "R2", q, "2"},
          {'r', "R3", q, "3"},
          {'g', "R2", q, "2"},
          {'r', "R1", q, "1"},
          {'g', "R3", q, ""},
          {'g', "R2", q, "2"}},
         2},
        {"limit 1",
         1,
         {{'r', "A", q, "a"}, {'r', "B", q, "b"}, {'g', "A", q, ""}, {'g', "B", q, "b"}},
         1},
        {"switched off", 0, {{'r', "Q1", ql, "/a/Q1"}, {'g', "Q1", ql, ""}}, 0},
        {"forgotten after a delete",
         10,
         {{'r', "Q1", ql, "/a/Q1"},
          {'f', "Q1", q, ""},
          {'g', "Q1", ql, ""},
          {'f', "Q9", q, ""},
          {'r', "Q1", ql, "/b/Q1"},
          {'g', "Q1", ql, "/b/Q1"}},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LimitScope limit(c.limit);
        CMCachedAuthorityTable table;
        run(table, c.steps);
        EXPECT_EQ(table.entries(), c.entries);
    }
}

TEST(CMCachedAuthorityTable, PurgeAndInsert) {
    // The limit lies far above the four entries, so nothing but the explicit purges removes any.
    LimitScope limit(100);
    CMCachedAuthorityTable table;
    for (const char* name : {"A", "B", "C", "D"}) table.rememberAuthorityFile(name, kApp + 1, name);
    table.getCachedAuthFileName("A", kApp + 1);  // A is now the most recent
    // The order from oldest to newest is now B, C, D, A, so B and C go. The argument is the number
    // to remove, not the number to keep: the later purge of 10 empties the table.
    table.purgeOldEntries(2);
    EXPECT_STREQ(table.getCachedAuthFileName("A", kApp + 1).data(), "A");
    EXPECT_STREQ(table.getCachedAuthFileName("B", kApp + 1).data(), "");
    EXPECT_STREQ(table.getCachedAuthFileName("C", kApp + 1).data(), "");
    EXPECT_STREQ(table.getCachedAuthFileName("D", kApp + 1).data(), "D");
    table.purgeOldEntries(10);  // more than there are
    EXPECT_EQ(table.entries(), 0u);

    auto* first = new CMCachedAuthorityFile("X", kApp + 5, "x", 1);
    EXPECT_EQ(table.insert(first), first);
    // The key exists already, since types 5 and 1 share it, so the older entry is returned. A
    // caller must go on with the returned pointer, not with the one it passed in.
    EXPECT_EQ(table.insert(new CMCachedAuthorityFile("X", kApp + 1, "other", 2)), first);
    EXPECT_EQ(table.entries(), 1u);
}

TEST(CMCachedAuthorityFile, HashAndEquality) {
    // Four bytes or fewer: the bytes zero-padded, little-endian; longer: first XOR last four.
    EXPECT_EQ(CMCachedAuthorityFile("AB", kApp + 1, "", 0).hash(), 0x4241u);
    EXPECT_EQ(CMCachedAuthorityFile("ABCD", kApp + 1, "", 0).hash(), 0x44434241u);
    // The two halves may overlap: ABCD gives 0x44434241, CDEF gives 0x46454443, and their XOR is
    // 0x02060602.
    EXPECT_EQ(CMCachedAuthorityFile("ABCDEF", kApp + 1, "", 0).hash(), 0x44434241u ^ 0x46454443u);
    EXPECT_EQ(CMCachedAuthorityFile("", kApp + 1, "", 0).hash(), 0u);
    // The two differ in type, file and last number, yet are equal: type 7 is reduced to 1, and
    // neither the file nor the number is part of the key.
    const CMCachedAuthorityFile a("Q", kApp + 7, "f", 3), b("Q", kApp + 1, "g", 9);
    EXPECT_TRUE(a == b);
    EXPECT_TRUE(a.isEqual(&b));
    EXPECT_FALSE(a == CMCachedAuthorityFile("Q", kApp + 2, "f", 3));
    EXPECT_EQ(a.getResourceType().getType(), kApp + 1);
    EXPECT_EQ(CMCachedAuthorityFile("C", kApp + 19, "", 0).getResourceType().getType(), kApp + 19);
}

TEST(CMCachedAuthorityTable, LimitFromTheEnvironment) {
    struct Case {
        const char* value;  // null: unset
        int limit;
    };
    // Text that is no number gives 0, which switches the cache off, while a negative or too large
    // value ends at 100000. So "-1" in the environment does not leave the limit at the -1 that
    // stands for not yet read.
    const Case cases[] = {
        {nullptr, 1000}, {"5", 5}, {"0", 0}, {"abc", 0}, {"-1", 100000}, {"99999999999", 100000},
    };
    const int saved = CMCachedAuthorityTable::MaxSizeOfAuthorityCache;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value != nullptr ? c.value : "(unset)");
        if (c.value != nullptr)
            setenv("TPX_ZV_MAXAUTHCACHE", c.value, 1);
        else
            unsetenv("TPX_ZV_MAXAUTHCACHE");
        // -1 makes the next constructor read the variable; without this reset, each case after the
        // first would see the limit of the one before.
        CMCachedAuthorityTable::MaxSizeOfAuthorityCache = -1;
        CMCachedAuthorityTable first;
        EXPECT_EQ(CMCachedAuthorityTable::MaxSizeOfAuthorityCache, c.limit);
        // 7 is the limit of no case, so a second read would show up below.
        setenv("TPX_ZV_MAXAUTHCACHE", "7", 1);
        CMCachedAuthorityTable second;  // read once: the second table does not read again
        EXPECT_EQ(CMCachedAuthorityTable::MaxSizeOfAuthorityCache, c.limit);
    }
    unsetenv("TPX_ZV_MAXAUTHCACHE");
    // Later tests in this process share the static limit, so it must not keep the value of the
    // last case.
    CMCachedAuthorityTable::MaxSizeOfAuthorityCache = saved;
}

}  // namespace
