/*
 * Applies a wanted authority text to an object and checks the setzvaut runs, return codes and
 * trace messages that follow. A test prepares objects and grants through the fixture, update()
 * hands the wanted value to the code under test through a new access object, and current() reads
 * the result back without the cache. Where runs are counted after grants, clearRuns() comes in
 * between, so that the count covers the update alone. The last test needs no fixture and checks
 * the authority words by themselves.
 */
#include "CMAgentAuthorityUpdate.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AuthFixture.h"
#include "CMAgentZVLog.h"
#include "CMCollectableString.h"
#include "VOK1.h"

namespace {

using namespace authtest;
using namespace ZVAuthority;
using Element = CMZVAuthorizationAttributeElement;
using taskstest::Words;

// Wanted values carry this entry so that zvm needs no change; without it the update adds a run for
// zvm, which would upset the expected runs.
const std::string kQueueZvm = entry("zvm", "G", Element::QueueAuthorities);

CMAttribute authAttribute(const std::string& text) {
    CMAttribute a(2813, 1);
    a.setValue(text.c_str());
    return a;
}

class AuthorityUpdate : public AuthTest {
  protected:
    void SetUp() override {
        AuthTest::SetUp();
        // Logger is a global that points into this fixture, so TearDown clears it before log_ is
        // destroyed.
        Logger = &log_;
    }
    void TearDown() override {
        Logger = nullptr;
        AuthTest::TearDown();
    }

    // Each call gets its own access object, but the calls of one test share cache_, so a later
    // call can meet what an earlier one cached.
    int update(const std::string& wanted, const char* name, short type,
               std::uint32_t mask = kChannelLevel) {
        CMAgentAuthorityAccess access("QM1", mask, &cache_);
        return CMAgentAuthorityUpdate::processAuthorizationAttribute(
            authAttribute(wanted), &access, name, zvType(type), nullptr, "opsadmin");
    }
    std::string current(const char* name, short type) {
        // The null cache keeps this check independent of what update() left in cache_.
        CMAgentAuthorityAccess access("QM1", kChannelLevel, nullptr);
        CMAttribute out;
        // A failed read comes back as text such as "rc=751", so the comparison in the test fails
        // and shows the code.
        if (int rc = access.getAuthorizationAttribute(out, name, zvType(type), nullptr); rc != 0)
            return "rc=" + std::to_string(rc);
        RWCString value;
        out.getValue(value, 0);
        return value.data();
    }
    // The principals of the setzvaut runs, in order ("-p alice").
    std::vector<std::string> principalsSet() const {
        std::vector<std::string> out;
        // The bound i + 1 keeps w[i + 1] inside the run when a flag is its last word. The flag
        // stays in the result because a user and a group may have the same name.
        for (const Words& w : runsOf("setzvaut"))
            for (std::size_t i = 0; i + 1 < w.size(); ++i)
                if (w[i] == "-p" || w[i] == "-g") out.push_back(w[i] + " " + w[i + 1]);
        return out;
    }
    // A setzvaut that fails with output for one principal and runs the stand-in otherwise.
    void failFor(const std::string& principal, const std::string& output) {
        // The blanks around $* and the principal make it match as a whole word: "bob" matches "-p
        // bob -get" but not "-p bobby". The output stands in single quotes in the script, so it
        // must not contain one. The exec uses the full path, so the script does not find itself
        // again.
        ownProgram("setzvaut", "case \" $* \" in *\" " + principal + " \"*) echo '" + output +
                                   "'; exit 1;; esac\nexec " + zvtest::binDir() +
                                   "/setzvaut \"$@\"");
    }

    CMAgentZVLog log_;
    CMCachedAuthorityTable cache_;
};

TEST_F(AuthorityUpdate, AddsChangesAndRemovesPrincipals) {
    object("queue", "Q1");
    grant("queue", "Q1", "-p", "alice", {"+get"});
    grant("queue", "Q1", "-p", "bob", {"+browse"});
    grant("queue", "Q1", "-g", "ops", {"+inq"});
    clearRuns();
    ovtsvc::TraceCapture capture;
    // The entries stand in the order in which current() returns them, users before groups here,
    // because the result is compared as one text.
    const std::string wanted = entry("alice", "U", Get | Put) + ";" + entry("ops", "G", Inq) + ";" +
                               entry("staff", "G", Browse) + ";" + kQueueZvm;
    ASSERT_EQ(update(wanted, "Q1", 1), 0);
    EXPECT_EQ(current("Q1", 1), wanted);

    // Grants first, then the revoke; ops and zvm are unchanged.
    EXPECT_EQ(principalsSet(), (std::vector<std::string>{"-p alice", "-g staff", "-p bob"}));
    const std::vector<Words> set = runsOf("setzvaut");
    ASSERT_EQ(set.size(), 3u);
    // A run states the whole list, not just the difference: alice already holds get, yet +get is
    // repeated beside +put, and each authority she should not have is taken away by name.
    EXPECT_EQ(set[0],
              (Words{"-m",      "QM1",  "-t",   "queue", "-n",   "Q1",      "-p",       "alice",
                     "-browse", "+get", "+put", "-inq",  "-set", "-passid", "-passall", "-setid",
                     "-setall", "-crt", "-dlt", "-dsp",  "-chg", "-clr"}));
    // Words 0 to 7 are the options up to the principal, so the authorities start at index 8. For
    // bob, who is no longer wanted, each must be a removal.
    for (std::size_t i = 8; i < set[2].size(); ++i) EXPECT_EQ(set[2][i][0], '-') << set[2][i];

    // One message-log line a run, with the requesting user.
    std::vector<std::string> logged;
    for (const std::string& t : capture.texts())
        if (t.find("TPXRCA010I") != std::string::npos) logged.push_back(t);
    ASSERT_EQ(logged.size(), 3u);
    EXPECT_NE(logged[0].find("user alice on queue Q1 set to get put at the request of opsadmin"),
              std::string::npos)
        << logged[0];
    EXPECT_NE(logged[2].find("user bob on queue Q1 set to none"), std::string::npos) << logged[2];

    // Nothing to change: no run.
    clearRuns();
    // The same text now equals the current state, so the comparison finds no principal to change.
    ASSERT_EQ(update(wanted, "Q1", 1), 0);
    EXPECT_TRUE(runsOf("setzvaut").empty());
}

TEST_F(AuthorityUpdate, QueueManagerThroughTheFilesAndTheSameNameOfTwoKinds) {
    groupsOnly();
    // The queue manager itself is granted with an empty name, and its setzvaut runs below have no
    // -n option.
    grant("qmgr", "", "-g", "staff", {"+connect"});
    clearRuns();
    const std::string zvm = entry("zvm", "G", Element::QueueManagerAuthorities);
    ASSERT_EQ(update(entry("ops", "G", Connect | Inq) + ";" + zvm, "QM1", 0, kFilesLevel), 0);
    EXPECT_EQ(
        runsOf("setzvaut"),
        (std::vector<Words>{{"-m", "QM1", "-t", "qmgr", "-g", "ops", "+connect", "+inq", "-set",
                             "-setid", "-setall", "-altusr", "-crt", "-dlt", "-dsp", "-chg"},
                            {"-m", "QM1", "-t", "qmgr", "-g", "staff", "-connect", "-inq", "-set",
                             "-setid", "-setall", "-altusr", "-crt", "-dlt", "-dsp", "-chg"}}));
    EXPECT_EQ(runsOf("dspzvfls").size(), 1u);

    // The same name as a user is another principal than the group.
    object("process", "P1");
    grant("process", "P1", "-g", "ops", {"+inq"});
    clearRuns();
    ASSERT_EQ(update(entry("ops", "U", Inq | Dsp), "P1", 3, kChannelLevel), 0);
    // Matching by name alone would take the group's +inq for the user's. Instead the user is
    // granted first and the group, which is not in the wanted value, is revoked. The run for zvm
    // comes from leaving it out as well.
    EXPECT_EQ(principalsSet(), (std::vector<std::string>{"-p ops", "-g ops", "-g zvm"}));
    EXPECT_EQ(runsOf("setzvaut")[0], (Words{"-m", "QM1", "-t", "process", "-n", "P1", "-p", "ops",
                                            "+inq", "-set", "-crt", "-dlt", "+dsp", "-chg"}));
}

TEST_F(AuthorityUpdate, TheAdministrationGroupKeepsEveryAuthority) {
    object("queue", "Q1");
    clearRuns();
    // Asked to hold only browse: zvm is left as it is.
    ASSERT_EQ(update(entry("zvm", "G", Browse), "Q1", 1), 0);
    EXPECT_TRUE(runsOf("setzvaut").empty());
    // Left out of the wanted value: it is given every authority, never revoked.
    ASSERT_EQ(update(entry("staff", "G", Get), "Q1", 1), 0);
    EXPECT_EQ(principalsSet(), (std::vector<std::string>{"-g staff", "-g zvm"}));
    // Index 8 is again the first authority after "-g zvm"; a single word with '-' would mean that
    // something was taken from the group.
    for (std::size_t i = 8; i < runsOf("setzvaut")[1].size(); ++i)
        EXPECT_EQ(runsOf("setzvaut")[1][i][0], '+');
    EXPECT_EQ(current("Q1", 1), entry("staff", "G", Get) + ";" + kQueueZvm);
}

TEST_F(AuthorityUpdate, FailuresGiveTheirCodes) {
    object("queue", "Q1");
    struct Case {
        const char* output;
        int rc;
    } cases[] = {
        {"ZEV7026: Authority not valid.", 741},
        {"ZEV7027: Principal not known.", 742},
        {"ZEV7047: Object not found.", 743},
        {"zev7065: type not valid", 744},
        {"x ZEV7068 y", 745},
        {"ZEV7077", 746},
        {"ZEV7097 name", 747},
        {"something else", 740},
    };
    // The failing program exits before it grants anything, so alice still needs the change in the
    // next pass and setzvaut runs again. The id is found inside a line and in lower case too;
    // output without a listed id gives 740.
    for (const Case& c : cases) {
        failFor("alice", c.output);
        EXPECT_EQ(update(entry("alice", "U", Get) + ";" + kQueueZvm, "Q1", 1), c.rc) << c.output;
    }
    // The first message id of the first line holding one wins.
    RWSlistCollectables lines;
    for (const char* l : {"no id here", "ZEV7097 then ZEV7026", "ZEV7027"})
        lines.insert(new CMCollectableString(l));
    // 741 is the code of ZEV7026, although ZEV7097 (747) stands to its left, so the position
    // within a line does not decide. The line without an id is passed over.
    EXPECT_EQ(CMAgentAuthorityUpdate::analyzeSetzvautMessages(740, lines), 741);
    // The list holds pointers, so the strings made with new are deleted here along with the links.
    lines.clearAndDestroy();
}

TEST_F(AuthorityUpdate, AFailurePartWayKeepsEarlierChangesAndSaysWhich) {
    object("queue", "Q1");
    grant("queue", "Q1", "-g", "ops", {"+get"});
    failFor("bob", "ZEV7027: User bob not known.");
    clearRuns();
    ovtsvc::TraceCapture capture;
    // The grants run in the order alice, bob, carol and stop at bob with 742. The revoke of ops
    // would have come after the grants, so it is not reached either.
    EXPECT_EQ(update(entry("alice", "U", Put) + ";" + entry("bob", "U", Put) + ";" +
                         entry("carol", "U", Put) + ";" + kQueueZvm,
                     "Q1", 1),
              742);
    // bob's failing run is the test's own program, which records nothing.
    EXPECT_EQ(principalsSet(), (std::vector<std::string>{"-p alice"}));
    EXPECT_EQ(current("Q1", 1),
              entry("alice", "U", Put) + ";" + entry("ops", "G", Get) + ";" + kQueueZvm)
        << "alice changed, carol untouched, ops not revoked";
    bool said = false;
    // The message must name both the principal that failed and those already changed, since the
    // earlier grants are not undone.
    for (const std::string& t : capture.texts())
        said = said || t.find("stopped at user bob with code 742; changed before: user alice") !=
                           std::string::npos;
    EXPECT_TRUE(said);
}

TEST_F(AuthorityUpdate, NothingRunsWhereNothingCanChange) {
    struct Case {
        const char* name;
        short type;
        CMAgentAuthorityAccess* qmgr;
        int rc;
    };
    CMAgentAuthorityAccess access("QM1", kChannelLevel, nullptr);
    // Types 14 and 21 have an empty authority list, as the last test shows, so they succeed
    // without a run. A null access object gives 726 instead.
    for (const Case& c :
         {Case{"SC1", 14, &access, 0}, Case{"CF1", 21, &access, 0}, Case{"Q1", 1, nullptr, 726}}) {
        EXPECT_EQ(CMAgentAuthorityUpdate::processAuthorizationAttribute(
                      authAttribute("staff,G,4"), c.qmgr, c.name, zvType(c.type), nullptr, "u"),
                  c.rc)
            << c.name;
    }
    EXPECT_EQ(CMAgentAuthorityUpdate::processPrincipleAttribute(authAttribute(""), &access), 754);
    // A type without its application id: refused, nothing read or run.
    EXPECT_EQ(CMAgentAuthorityUpdate::processAuthorizationAttribute(
                  authAttribute("staff,G,4"), &access, "Q1", CMResourceType(1), nullptr, "u"),
              739);
    // A reading failure changes nothing.
    EXPECT_EQ(update("staff,G,4", "NOQ", 1), 751);
    EXPECT_TRUE(runsOf("setzvaut").empty());
    // The one run is the read that fails for NOQ. Checking setzvaut alone would not notice an
    // earlier call that still read authorities.
    EXPECT_EQ(runs().size(), 1u);
}

TEST_F(AuthorityUpdate, HostileNamesAreRefused) {
    object("queue", "Q1");
    clearRuns();
    // The name fails at the read, with the same 751 as a queue that does not exist.
    EXPECT_EQ(update("staff,G,4", "Q1 -m QM2", 1), 751);
    // A principal the runner refuses: no setzvaut runs for it.
    EXPECT_EQ(update(std::string("-m QM2,U,4;") + kQueueZvm, "Q1", 1), 740);
    // With zvm in the wanted value, the refused principal is the one change to make, so an empty
    // list of runs speaks for that principal. A refusal gives 740, like a failed run without a
    // known message id.
    EXPECT_EQ(update(std::string("bad name,U,4;") + kQueueZvm, "Q1", 1), 740);
    EXPECT_TRUE(runsOf("setzvaut").empty());
}

TEST(AuthorityList, NamesEveryAuthorityThatApplies) {
    Element e("app", Element::User, Inq | Dsp, zvType(3), CMPlatformAgentHost, nullptr);
    EXPECT_STREQ(CMAgentAuthorityUpdate::authorityList(zvType(3), e).data(),
                 " +inq -set -crt -dlt +dsp -chg");
    // The type passed in picks the words, not the type inside the element: e holds Inq, but type 2
    // has no inq, so it appears neither with '+' nor with '-'.
    EXPECT_STREQ(CMAgentAuthorityUpdate::authorityList(zvType(2), e).data(),
                 " -crt -dlt +dsp -chg -ctrlx");
    EXPECT_STREQ(CMAgentAuthorityUpdate::authorityList(zvType(22), e).data(),
                 " -crt -dlt +dsp -chg -ctrl");
    EXPECT_STREQ(CMAgentAuthorityUpdate::authorityList(zvType(14), e).data(), "");
    EXPECT_STREQ(CMAgentAuthorityUpdate::authorityList(zvType(21), e).data(), "");
}

}  // namespace
