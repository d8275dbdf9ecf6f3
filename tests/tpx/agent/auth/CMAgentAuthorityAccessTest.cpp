/*
 * Reads the authorities of queue manager objects through CMAgentAuthorityAccess, with the tools of
 * a simulated installation behind it. The capability mask picks the way: with channel authorities
 * one zevoamd run prints the authorities, while at the files level dspzvfls names the authority
 * files, which are then read. A name found by dspzvfls goes into the cache and saves the next run
 * of that program. The tests therefore check both the text returned and the recorded program runs,
 * which have to be cleared after the setup of a case has run tools of its own.
 */
#include "CMAgentAuthorityAccess.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "AuthFixture.h"
#include "CMAttributeSet.h"
#include "CMCollectableString.h"
#include "CMDirectConnectedQmgr.h"

namespace {

using namespace authtest;
using namespace ZVAuthority;
using Element = CMZVAuthorizationAttributeElement;
using taskstest::Words;

// One setzvaut call: kind is its option, -g for a group or -p for a user, and the keywords carry
// their plus sign.
struct Grant {
    const char* kind;
    const char* principal;
    std::vector<std::string> keywords;
};

// The same resource in two forms: word is the type as the tools spell it, type the number given to
// the access object. Type 0 is the queue manager itself.
struct ReadCase {
    const char* word;
    short type;
    const char* name;
    std::vector<Grant> grants;
    std::string want;
};

// The AUTH text read for a resource, or "rc=N" on a failure.
std::string readAuth(CMAgentAuthorityAccess& access, const char* name, short type) {
    // Failures come back as text such as "rc=735", so one string comparison covers both the code
    // and the value.
    CMAttribute out;
    int rc = access.getAuthorizationAttribute(out, name, zvType(type), nullptr);
    if (rc != 0) return "rc=" + std::to_string(rc);
    // The result must carry selector 2813 of application type 1. Any other key gives a text that
    // matches no expected value.
    if (out.getApplAttrKey() != 2813 || out.getAttrApplType() != 1) return "wrong key";
    RWCString value;
    out.getValue(value, 0);
    return value.data();
}

class AuthorityAccess : public AuthTest {
  protected:
    void prepare(const ReadCase& c) {
        // The queue manager exists since SetUp, so only other resources are created here. That
        // comes before the grants, which need the object to be known. For type 0 the grants go
        // without a name, and setzvaut then gets no -n option.
        if (c.type != 0) object(c.word, c.name);
        for (const Grant& g : c.grants)
            grant(c.word, c.type == 0 ? "" : c.name, g.kind, g.principal, g.keywords);
    }
};

TEST_F(AuthorityAccess, ReadsThroughTheDump) {
    // Each expected text ends with zvm holding every authority of the type, although no case
    // grants it anything. The entries are in order of their names, so alice comes before staff
    // whatever the order of the grants.
    const std::vector<ReadCase> cases = {
        {"queue",
         5,
         "Q1",
         {{"-g", "staff", {"+browse", "+get"}}, {"-p", "alice", {"+put"}}},
         entry("alice", "U", Put) + ";" + entry("staff", "G", Browse | Get) + ";" +
             entry("zvm", "G", Element::QueueAuthorities)},
        {"channel",
         9,
         "TO.QM2",
         {{"-g", "ops", {"+ctrl", "+dsp"}}},
         entry("ops", "G", Ctrl | Dsp) + ";" + entry("zvm", "G", Element::ChannelAuthorities)},
        {"clntconn",
         19,
         "CC1",
         {{"-p", "bob", {"+dsp"}}},
         entry("bob", "U", Dsp) + ";" + entry("zvm", "G", Element::ClntConnAuthorities)},
        {"process",
         3,
         "P1",
         {{"-g", "staff", {"+inq", "+chg"}}},
         entry("staff", "G", Inq | Chg) + ";" + entry("zvm", "G", Element::ProcessAuthorities)},
        {"namelist",
         4,
         "N1",
         {{"-g", "staff", {"+inq"}}},
         entry("staff", "G", Inq) + ";" + entry("zvm", "G", Element::NamelistAuthorities)},
        {"qmgr",
         0,
         "QM1",
         {{"-g", "staff", {"+connect", "+inq"}}},
         entry("staff", "G", Connect | Inq) + ";" +
             entry("zvm", "G", Element::QueueManagerAuthorities)},
    };
    CMCachedAuthorityTable cache;
    CMAgentAuthorityAccess access("QM1", kChannelLevel, &cache);
    for (const ReadCase& c : cases) {
        prepare(c);
        // The preparation ran setzvaut; clearing here leaves only the programs started by the
        // read.
        clearRuns();
        EXPECT_EQ(readAuth(access, c.name, c.type), c.want) << c.word;
        Words want = {"-m", "QM1", "-t", c.word, "-n", c.name, "-s"};
        // For the queue manager the name is already given by -m, so the dump is asked without -n.
        if (c.type == 0) want = {"-m", "QM1", "-t", "qmgr", "-s"};
        // Comparing the whole list also proves that one run was enough.
        EXPECT_EQ(runsOf("zevoamd"), std::vector<Words>{want}) << c.word;
        EXPECT_TRUE(runsOf("dspzvfls").empty());
    }
}

TEST_F(AuthorityAccess, ReadsThroughTheFilesAndCachesTheirNames) {
    // This has to come before any grant: it makes the grant to the user alice go to her group
    // staff, which is why the first case expects Get and Put together.
    groupsOnly();
    const std::vector<ReadCase> cases = {
        {"queue",
         1,
         "APP.Q1",
         {{"-g", "staff", {"+get"}}, {"-p", "alice", {"+put"}}},
         // alice's grant went to her primary group.
         entry("staff", "G", Get | Put) + ";" + entry("zvm", "G", Element::QueueAuthorities)},
        {"process",
         3,
         "P1",
         {{"-g", "ops", {"+set"}}},
         entry("ops", "G", Set) + ";" + entry("zvm", "G", Element::ProcessAuthorities)},
        {"namelist",
         4,
         "N1",
         {{"-g", "ops", {"+dsp"}}},
         entry("ops", "G", Dsp) + ";" + entry("zvm", "G", Element::NamelistAuthorities)},
        {"authinfo",
         20,
         "AI1",
         {{"-g", "ops", {"+inq"}}},
         entry("ops", "G", Inq) + ";" + entry("zvm", "G", Element::AuthInfoAuthorities)},
        {"qmgr",
         0,
         "QM1",
         {{"-g", "ops", {"+connect"}}},
         entry("ops", "G", Connect) + ";" + entry("zvm", "G", Element::QueueManagerAuthorities)},
    };
    CMCachedAuthorityTable cache;
    CMAgentAuthorityAccess access("QM1", kFilesLevel, &cache);
    for (const ReadCase& c : cases) {
        prepare(c);
        clearRuns();
        EXPECT_EQ(readAuth(access, c.name, c.type), c.want) << c.word;
        // dspzvfls takes the name as its last word with no option before it, and it gets one for
        // the queue manager too.
        EXPECT_EQ(runsOf("dspzvfls"), (std::vector<Words>{{"-m", "QM1", "-t", c.word, c.name}}));
        EXPECT_EQ(readAuth(access, c.name, c.type), c.want) << c.word;
        // The log was not cleared between the two reads, so a count of 1 means that the second
        // started no program. Only the file name comes from the cache.
        EXPECT_EQ(runsOf("dspzvfls").size(), 1u) << "second read from the cache: " << c.word;
        EXPECT_TRUE(runsOf("zevoamd").empty());
    }

    // The queue manager's authorities come from self, @class and the @aclass above them.
    RWSlistCollectables files;
    // Unlike the other resources here, the queue manager has several files that apply, so this
    // call returns a list of names.
    ASSERT_EQ(access.getNamesOfSecurityFiles(files, zvType(0), "QM1"), 0);
    std::vector<std::string> names = taskstest::take(files);
    const std::string dir = zvsim::qmgrDir("QM1");
    EXPECT_EQ(names,
              (std::vector<std::string>{dir + "/auth/qmanager/self", dir + "/auth/qmanager/@class",
                                        dir + "/auth/@aclass"}));
}

TEST_F(AuthorityAccess, ChannelsOfQueueManagersWithoutChannelAuthorities) {
    // The channel exists, so an empty-handed read can only come from the mask and not from an
    // unknown name.
    object("channel", "TO.QM2");
    // Both masks lack the bit 0x1000, by which kChannelLevel (0x1326) differs from kDumpLevel
    // (0x0326).
    for (std::uint32_t mask : {kFilesLevel, kDumpLevel}) {
        CMAgentAuthorityAccess access("QM1", mask, nullptr);
        for (short type : {2, 9, 10, 11, 12, 13, 15, 16, 19}) {
            // The attribute starts with another key and a known value. The call reports success
            // and leaves it alone, so a caller that needs a value cannot judge by the code 0.
            CMAttribute out(1, 1);
            out.setValue("untouched");
            EXPECT_EQ(access.getAuthorizationAttribute(out, "TO.QM2", zvType(type), nullptr), 0);
            RWCString value;
            out.getValue(value, 0);
            EXPECT_STREQ(value.data(), "untouched") << type;
        }
    }
    // Making the channel went through the store and SetUp cleared the log, so an empty log means
    // that no read started a program.
    EXPECT_TRUE(runs().empty());
}

TEST_F(AuthorityAccess, CacheEntriesGoWithTheirFileOrResource) {
    groupsOnly();
    object("queue", "Q1");
    CMCachedAuthorityTable cache;
    CMAgentAuthorityAccess access("QM1", kFilesLevel, &cache);
    const std::string file = zvsim::qmgrDir("QM1") + "/auth/queues/Q1";
    const std::string want = entry("zvm", "G", Element::QueueAuthorities);
    ASSERT_EQ(readAuth(access, "Q1", 1), want);
    // The first read has stored the full path of the authority file under name and type.
    EXPECT_EQ(std::string(cache.getCachedAuthFileName("Q1", zvType(1)).data()), file);

    // The file is gone: 735, and the next read asks dspzvfls again.
    ASSERT_EQ(std::remove(file.c_str()), 0);
    // The cached name is tried first, and the file behind it cannot be opened. The failed read
    // also removes the entry, which makes the next read start over.
    EXPECT_EQ(readAuth(access, "Q1", 1), "rc=735");
    EXPECT_TRUE(cache.getCachedAuthFileName("Q1", zvType(1)).isNull());
    // Now dspzvfls is asked and fails for the unknown queue, hence 732 and not 735.
    EXPECT_EQ(readAuth(access, "Q1", 1), "rc=732") << "the stopped queue manager lost Q1";
    object("queue", "Q1");
    EXPECT_EQ(readAuth(access, "Q1", 1), want);
    // Three runs for four reads: the first, the one that gave 732 and the one after Q1 was made
    // again. The read that gave 735 used the cache and started nothing.
    EXPECT_EQ(runsOf("dspzvfls").size(), 3u);

    // The resource was deleted.
    access.forgetResource("Q1", zvType(1));
    EXPECT_EQ(readAuth(access, "Q1", 1), want);
    EXPECT_EQ(runsOf("dspzvfls").size(), 4u);
}

TEST_F(AuthorityAccess, FileNamesFromTheListing) {
    struct Case {
        const char* name;
        short type;
        const char* listing;
        int exitStatus;
        int rc;
        // A line with the type word and the name must come first, and the path is taken from the
        // line after it. The directory auth is put in before the type directory: /d/QM1/queues/Q1
        // becomes /d/QM1/auth/queues/Q1. Blanks after the path are cut, those before it stay. The
        // name must match as a whole, so Q10 is not Q1, but a QMGR line counts even with another
        // name. No matching line gives 733, an unusable path 734, and a failing program 732
        // despite good output.
        const char* file;
    } cases[] = {
        {"Q1", 1, "QUEUE  Q1\n/d/QM1/queues/Q1\n", 0, 0, "/d/QM1/auth/queues/Q1"},
        {"Q1", 1, "other\nQUEUE Q1 x\n/d/QM1/queues/Q1   \n", 0, 0, "/d/QM1/auth/queues/Q1"},
        {"Q1", 1, "QUEUE Q1\n  /d/QM1/queues/Q1\n", 0, 0, "  /d/QM1/auth/queues/Q1"},
        {"Q1", 1, "QUEUE Q1\n/d/QM1/queues/@mangled/x\n", 0, 0, "/d/QM1/auth/queues/@mangled/x"},
        {"QM1", 0, "QMGR  QMX\n/d/QM1/qmanager/QMANAGER\n", 0, 0, "/d/QM1/auth/qmanager/QMANAGER"},
        {"Q1", 1, "QUEUE Q10\n/d/QM1/queues/Q10\n", 0, 733, nullptr},
        {"Q1", 1, "QMGR QM1\n/d/QM1/queues/Q10\n", 0, 733, nullptr},
        {"Q1", 1, "/d/QM1/queues/Q1\nQUEUE Q1\n", 0, 733, nullptr},
        {"Q1", 1, "QUEUE Q1\nQ1\n", 0, 734, nullptr},
        {"Q1", 1, "QUEUE Q1\n/Q1\n", 0, 734, nullptr},
        {"Q1", 1, "QUEUE Q1\nqueues/@MANGLED/x\n", 0, 734, nullptr},
        {"Q1", 1, "QUEUE Q1\n/d/QM1/queues/Q1\n", 1, 732, nullptr},
    };
    for (const Case& c : cases) {
        script("dspzvfls", c.listing, c.exitStatus);
        // A new cache for each case, because Q1 found in an earlier one would be answered without
        // reading the listing.
        CMCachedAuthorityTable cache;
        CMAgentAuthorityAccess access("QM1", kFilesLevel, &cache);
        RWCString file;
        EXPECT_EQ(access.getNameOfAuthFile(file, zvType(c.type), c.name), c.rc) << c.listing;
        EXPECT_EQ(std::string(file.data()), c.file != nullptr ? c.file : "") << c.listing;
        // The entry must be missing exactly when the call failed; a failure that was remembered
        // would hide the resource from later reads.
        EXPECT_EQ(cache.getCachedAuthFileName(c.name, zvType(c.type)).isNull(), c.rc != 0)
            << "only names found are remembered: " << c.listing;
    }
}

TEST_F(AuthorityAccess, HostileNamesRunNothing) {
    for (std::uint32_t mask : {kFilesLevel, kChannelLevel}) {
        CMCachedAuthorityTable cache;
        CMAgentAuthorityAccess access("QM1", mask, &cache);
        // The refusal has the code of the program that would have run: 732 for dspzvfls, 751 for
        // zevoamd.
        const std::string code = mask == kFilesLevel ? "rc=732" : "rc=751";
        // A blank or tab could split into further arguments, and a leading dash could pass for an
        // option, so these names are refused before a program is started.
        for (const char* name : {"Q1 -m QM2", "-n", "Q1\t-s"}) {
            EXPECT_EQ(readAuth(access, name, 1), code) << name;
            EXPECT_TRUE(cache.getCachedAuthFileName(name, zvType(1)).isNull());
        }
        // The queue manager name goes onto the same command line and is held to the same rule,
        // even with the harmless resource name Q1.
        CMAgentAuthorityAccess otherQmgr("QM1 -m QM2", mask, &cache);
        EXPECT_EQ(readAuth(otherQmgr, "Q1", 1), code);
    }
    EXPECT_TRUE(runs().empty());
}

TEST_F(AuthorityAccess, TypeWordsAndTypesWithoutAuthorities) {
    // The number is 4096 times the application type plus the resource type. 4096 * 2 + 3 still
    // gives process, so the word does not depend on application type 1 here.
    struct {
        int type;
        const char* word;
    } words[] = {
        {4096 * 1 + 0, "qmgr"},      {4096 * 1 + 8, "queue"},     {4096 * 1 + 13, "channel"},
        {4096 * 1 + 19, "clntconn"}, {4096 * 1 + 21, "cfstruct"}, {4096 * 1 + 23, "service"},
        {4096 * 2 + 3, "process"},   {4096 * 1 + 14, nullptr},    {4096 * 1 + 17, nullptr},
        {4096 * 1 + 18, nullptr},    {4096 * 1 + 24, nullptr}};
    for (const auto& w : words) {
        const char* got = CMAgentAuthorityAccess::getAuthResourceType(w.type);
        // EXPECT_STREQ takes two null pointers as equal, so the types without a word need no
        // branch of their own.
        EXPECT_STREQ(got, w.word) << w.type;
    }

    CMAgentAuthorityAccess access("QM1", kChannelLevel, nullptr);
    CMAttribute out;
    EXPECT_EQ(access.getPrincipleAttribute(out, zvType(1)), 754);
    // Type 14 has no type word, so there is nothing to ask a program for and the read ends with
    // 739.
    EXPECT_EQ(readAuth(access, "SC1", 14), "rc=739");
    // A type without its application id is refused with the same code, never thrown on.
    CMAttribute bare;
    EXPECT_EQ(access.getAuthorizationAttribute(bare, "Q1", CMResourceType(5), nullptr), 739);
    // No authority applies to a coupling-facility structure: the value is empty.
    script("zevoamd", "setzvaut -m QM1 -n CF1 -t cfstruct -g staff +dsp \n", 0);
    // The dump does list +dsp for staff, but the mask is cut to the authorities of the type. The
    // read succeeds with an empty text, unlike type 14 above.
    EXPECT_EQ(readAuth(access, "CF1", 21), "");
}

TEST_F(AuthorityAccess, TheDirectQueueManagerReadsWithItsMaskAndCache) {
    groupsOnly();
    object("queue", "Q1");
    CMAttributeSet attributes;
    // The queue manager object gets the mask as an int and has a cache of its own, so no access
    // object or table is set up here.
    CMDirectConnectedQmgr qmgr("QM1", static_cast<int>(kFilesLevel), attributes, 0);
    CMAttribute out;
    ASSERT_EQ(qmgr.getAuthorizationAttribute(out, "Q1", zvType(1), nullptr), 0);
    RWCString value;
    out.getValue(value, 0);
    EXPECT_EQ(std::string(value.data()), entry("zvm", "G", Element::QueueAuthorities));
    // The name found by the read is in the queue manager's own cache, where later reads through
    // the same object can use it.
    EXPECT_FALSE(qmgr.getAuthorityCache().getCachedAuthFileName("Q1", zvType(1)).isNull());
    EXPECT_EQ(qmgr.getPrincipleAttribute(out, zvType(1)), 754);
}

}  // namespace
