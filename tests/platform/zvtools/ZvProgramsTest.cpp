// The control programs without a running queue manager: argument forms, output lines and
// exit statuses as their callers read them, and the files they leave.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <map>

#include "ZvAuthStore.h"
#include "ZvInstall.h"
#include "ZvSimPaths.h"
#include "ZvToolRun.h"
#include "ZvsIni.h"
#include "zvapi.h"

using zvtest::run;
using zvtest::RunResult;
using zvtools::ZvAuthEntry;

namespace {

// True for files and directories; any stat failure counts as absent.
bool exists(const std::string& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0;
}

// A file that cannot be opened reads as an empty string, not as an error.
std::string slurp(const std::string& p) {
    std::ifstream in(p);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// What every caller relies on: nothing on stderr, every line ended, and for the life-cycle
// programs every line a product message.
void expectClean(const RunResult& r, bool allMessages) {
    EXPECT_EQ(r.err, "");
    // Silence is allowed; only output that stops in the middle of a line is refused.
    EXPECT_TRUE(r.out.empty() || r.out.back() == '\n') << r.out;
    // Programs that print data, such as listings and dumps, pass false here because their lines
    // carry no message id.
    if (!allMessages) return;
    for (const std::string& l : r.lines()) EXPECT_EQ(l.substr(0, 3), "ZEV") << l;
}

// Ids are seven characters long. Shorter output comes back as it is and simply fails to match.
std::string firstId(const RunResult& r) {
    return r.out.substr(0, 7);
}

// The agent's derivation of the authority file from dspzvfls output (the line after the
// first line with the object's token, "/auth" inserted before the type folder).
std::string authFileFromListing(const RunResult& r, const std::string& token) {
    std::vector<std::string> lines = r.lines();
    // The loop stops one line early because the path is taken from the line after the match;
    // writing i + 1 also keeps the bound right for empty output.
    for (size_t i = 0; i + 1 < lines.size(); ++i) {
        std::istringstream words(lines[i]);
        std::string w;
        bool match = false;
        while (words >> w) match = match || w == token;
        // Whole words are compared, so the token Q1 does not match a line about Q10.
        if (!match) continue;
        std::string l = lines[i + 1];
        // Trailing blanks are cut. On a line of blanks only, npos + 1 wraps to 0 and the whole
        // line is erased.
        l.erase(l.find_last_not_of(' ') + 1);
        std::string d = l.substr(0, l.rfind('/'));
        // For /r/QM1/channels/TO.QM2, d is /r/QM1/channels and q is the slash before channels,
        // which gives /r/QM1/auth/channels/TO.QM2.
        size_t q = d.rfind('/');
        // Mangled names lie one folder deeper, so q steps back once more; /auth still goes before
        // the type folder and not before @MANGLED.
        if (d.substr(q + 1) == "@MANGLED") q = d.rfind('/', q - 1);
        return l.substr(0, q) + "/auth" + l.substr(q);
    }
    // Empty when no line holds the token, so a comparison with an expected path fails.
    return "";
}

class Programs : public zvtest::TempInstall {
  protected:
    void create(const std::string& qm) {
        RunResult r = run("crtzvm", {qm});
        ASSERT_EQ(r.exitCode, 0) << r.out;
    }
    std::string qmDir(const std::string& qm) { return zvsim::qmgrDir(qm); }
    // Replaces the whole file on each call; the temporary stream closes with the statement, so a
    // program run next sees the new text.
    void principals(const std::string& text) { std::ofstream(root_ + "/principals") << text; }
};

}  // namespace

TEST_F(Programs, CreateWithEveryOption) {
    // Both option styles appear: -d and -u carry their value attached, while -ld, -lf, -lp and -ls
    // take it from the next argument.
    RunResult r = run("crtzvm", {"-q", "-dXMIT.Q", "-uDEAD.Q", "-ll", "-ld", "/logs", "-lf", "4096",
                                 "-lp", "3", "-ls", "2", "QM.1"});
    expectClean(r, true);
    ASSERT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(r.out, "ZEV8001 ZV queue manager 'QM.1' created.\n");
    // Only the folder name is mapped, '.' to '!'; the ini files and the messages keep QM.1.
    EXPECT_EQ(qmDir("QM.1"), root_ + "/qmgrs/QM!1");
    std::map<std::string, std::string> want = {
        {"QueueManagerName", "QM.1"},  {"DefaultTransmissionQueue", "XMIT.Q"},
        {"DeadLetterQueue", "DEAD.Q"}, {"LogType", "LINEAR"},
        {"LogPath", "/logs"},          {"LogFilePages", "4096"},
        {"LogPrimaryFiles", "3"},      {"LogSecondaryFiles", "2"}};
    // The whole map is compared, so an unexpected extra key fails as well as a missing one.
    EXPECT_EQ(zvtools::readKeyValueFile(qmDir("QM.1") + "/qm.ini"), want);
    zvtools::ZvsIni ini;
    std::string err;
    ASSERT_TRUE(zvtools::ZvsIni::load(root_ + "/zvs.ini", ini, err));
    ASSERT_TRUE(ini.find("QM.1"));
    EXPECT_EQ(ini.find("QM.1")->directory, "QM!1");
    // The -q option made this queue manager the default.
    EXPECT_EQ(ini.defaultQueueManager(), "QM.1");

    // The circular form, without -q.
    r = run("crtzvm", {"-lc", "QM2"});
    ASSERT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(zvtools::readKeyValueFile(qmDir("QM2") + "/qm.ini")["LogType"], "CIRCULAR");
}

TEST_F(Programs, CreateRefusals) {
    // The first case needs a queue manager of that name to exist already.
    create("QM1");
    struct Case {
        std::vector<std::string> args;
        int exit;
        const char* id;
    } cases[] = {
        {{"QM1"}, 3, "ZEV8002"},
        {{}, 1, "ZEV8021"},
        {{"-x", "QM2"}, 1, "ZEV8021"},
        {{"-lf", "many", "QM2"}, 1, "ZEV8021"},
        {{"-ld"}, 1, "ZEV8021"},
        {{"QM2", "QM3"}, 1, "ZEV8021"},
        {{"bad*name"}, 1, "ZEV8022"},
        {{"QM 2"}, 1, "ZEV8022"},
        {{std::string(49, 'A')}, 1, "ZEV8022"},
    };
    // An existing name gives 3, and wrong arguments or names give 1. The 49 letters are one more
    // than the 48 characters a name may have.
    for (const Case& c : cases) {
        RunResult r = run("crtzvm", c.args);
        expectClean(r, true);
        EXPECT_EQ(r.exitCode, c.exit) << r.out;
        EXPECT_EQ(firstId(r), c.id) << r.out;
    }
    // QM2 appears as a valid name in several refused runs, so a directory here would mean that
    // work began before the arguments were checked.
    EXPECT_FALSE(exists(root_ + "/qmgrs/QM2"));
    zvtools::ZvsIni ini;
    std::string err;
    ASSERT_TRUE(zvtools::ZvsIni::load(root_ + "/zvs.ini", ini, err));
    // Only QM1's stanza, from the create at the top, may be in the file.
    EXPECT_EQ(ini.queueManagers().size(), 1u);
}

TEST_F(Programs, NamesMapToFoldersInsideTheDataRoot) {
    // '.' and '/' are name characters; they become '!' and '&' in the folder name.
    RunResult r = run("crtzvm", {"../up"});
    ASSERT_EQ(r.exitCode, 0) << r.out;
    // Traced: each '.' becomes '!' and the '/' becomes '&', so ../up is stored as !!&up.
    EXPECT_TRUE(exists(root_ + "/qmgrs/!!&up/qm.ini"));
    // Used unmapped, qmgrs/../up would have led to this path.
    EXPECT_FALSE(exists(root_ + "/up"));
    EXPECT_EQ(run("dltzvm", {"../up"}).exitCode, 0);
    EXPECT_FALSE(exists(root_ + "/qmgrs/!!&up"));
}

TEST_F(Programs, LifeCycleProgramsOnQueueManagersThatAreMissingOrStopped) {
    create("QM1");
    struct Case {
        const char* prog;
        std::vector<std::string> args;
        int exit;
        const char* id;
    } cases[] = {
        // 8118: no such queue manager; 8146: not running.
        {"strzvm", {"NOQM"}, 2, "ZEV8118"},
        {"endzvm", {"-i", "NOQM"}, 2, "ZEV8118"},
        {"dltzvm", {"NOQM"}, 2, "ZEV8118"},
        {"strzvcsv", {"NOQM"}, 2, "ZEV8118"},
        {"endzvm", {"-w", "QM1"}, 5, "ZEV8146"},
        {"endzvm", {"QM1"}, 5, "ZEV8146"},
        {"strzvcsv", {"QM1"}, 5, "ZEV8146"},
        {"runzvsc", {"QM1"}, 5, "ZEV8146"},
        {"runzvtrm", {"-m", "QM1", "-q", "INITQ"}, 5, "ZEV8146"},
        {"runzvchi", {"-m", "QM1"}, 5, "ZEV8146"},
        {"endzvm", {"-x", "QM1"}, 1, "ZEV8021"},
        {"dltzvm", {}, 1, "ZEV8020"},
        {"runzvtrm", {"-m", "QM1", "-q", "A;rm -rf /"}, 1, "ZEV8021"},
    };
    // A missing queue manager gives 2, a stopped one 5 and bad arguments 1. Arguments are checked
    // first: the endzvm -x and last runzvtrm rows name the stopped QM1 and still get ZEV8021
    // instead of ZEV8146. That last queue name must be refused before it gets any further.
    for (const Case& c : cases) {
        RunResult r = run(c.prog, c.args);
        expectClean(r, true);
        EXPECT_EQ(r.exitCode, c.exit) << c.prog << ": " << r.out;
        EXPECT_EQ(firstId(r), c.id) << c.prog << ": " << r.out;
    }
}

TEST_F(Programs, DeleteRemovesDirectoryAndStanzaOnly) {
    create("QM1");
    create("QM2");
    // QM3 is made the default so that its deletion also has a default to clear.
    ASSERT_EQ(run("crtzvm", {"-q", "QM3"}).exitCode, 0);
    RunResult r = run("dltzvm", {"QM3"});
    expectClean(r, true);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "ZEV8005 ZV queue manager 'QM3' deleted.\n");
    EXPECT_FALSE(exists(root_ + "/qmgrs/QM3"));
    zvtools::ZvsIni ini;
    std::string err;
    ASSERT_TRUE(zvtools::ZvsIni::load(root_ + "/zvs.ini", ini, err));
    ASSERT_EQ(ini.queueManagers().size(), 2u);
    // Deleting the default leaves none; neither of the remaining two takes its place.
    EXPECT_EQ(ini.defaultQueueManager(), "");
    EXPECT_TRUE(exists(root_ + "/qmgrs/QM1/qm.ini"));
    // A second delete finds neither directory nor stanza and reports a missing queue manager.
    EXPECT_EQ(run("dltzvm", {"QM3"}).exitCode, 2);
}

// The API library and the programs take the default queue manager from one place, after each
// crtzvm -q and after the default's dltzvm.
TEST_F(Programs, OneDefaultQueueManagerForTheApiAndThePrograms) {
    // A name of 48 blanks names no queue manager, so ZVCONN falls back on the default. Only the
    // reason code is returned, as no connection is expected to succeed here.
    auto blankConnect = [] {
        char name[48];
        std::memset(name, ' ', sizeof name);
        ZVHCONN h = 0;
        ZVLONG cc = -1, rc = -1;
        ZVCONN(name, &h, &cc, &rc);
        return rc;
    };
    // With no default defined, a blank name cannot be resolved at all.
    EXPECT_EQ(blankConnect(), ZVRC_Q_MGR_NAME_ERROR);
    ASSERT_EQ(run("crtzvm", {"-q", "QA"}).exitCode, 0);
    EXPECT_EQ(blankConnect(), ZVRC_Q_MGR_NOT_AVAILABLE);  // QA, defined but not running
    ASSERT_EQ(run("crtzvm", {"-q", "QB"}).exitCode, 0);
    // The message names the queue manager that the program settled on, showing that the second -q
    // replaced QA.
    EXPECT_NE(run("runzvsc", {}).out.find("'QB'"), std::string::npos);
    ASSERT_EQ(run("dltzvm", {"QB"}).exitCode, 0);
    EXPECT_EQ(blankConnect(), ZVRC_Q_MGR_NAME_ERROR);  // no default now, not QA
    // The program has no default either and answers as for a queue manager that does not exist.
    EXPECT_EQ(firstId(run("runzvsc", {})), "ZEV8118");
}

// Below command level 520 the authority files hold groups only: a user's grant is recorded
// for the user's primary group (from the principals file or the host's databases).
TEST_F(Programs, UserGrantsOnGroupOnlyQueueManagersGoToThePrimaryGroup) {
    // The user running the test stands for one known to the host but not listed in the principals
    // file. Both lookups are asserted because the case table reads their fields.
    const passwd* me = ::getpwuid(::getuid());
    ASSERT_NE(me, nullptr);
    const struct group* myGroup = ::getgrgid(me->pw_gid);
    ASSERT_NE(myGroup, nullptr);
    // alice's third word is her primary group; nogroup has none, so on a group-only queue manager
    // there is nowhere to record its grant.
    principals("user alice staff\nuser nogroup\ngroup staff\n");
    // Order matters: NEW is created before the defaults stanza is appended and does not take level
    // 510, while OLD is created after it and does.
    create("NEW");
    std::ofstream(root_ + "/zvs.ini", std::ios::app)
        << "QueueManagerDefaults:\n   CommandLevel=510\n";
    create("OLD");
    struct Case {
        const char* qm;
        std::string user;
        int exitCode;
        std::string shown;  // in zevoamd's output
    };
    const Case cases[] = {
        {"OLD", "alice", 0, "-g staff +inq "},
        {"OLD", me->pw_name, 0, std::string("-g ") + myGroup->gr_name + " +inq "},
        {"OLD", "nogroup", 7, ""},
        {"NEW", "alice", 0, "-p alice +inq "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.qm) + " " + c.user);
        RunResult r = run("setzvaut", {"-m", c.qm, "-t", "qmgr", "-p", c.user, "+inq"});
        EXPECT_EQ(r.exitCode, c.exitCode) << r.out;
        // The refusal for a user without a group is the same one an unknown principal gets.
        if (c.exitCode != 0) {
            EXPECT_EQ(firstId(r), "ZEV7027");
            continue;
        }
        r = run("zevoamd", {"-m", c.qm, "-t", "qmgr", "-s"});
        EXPECT_NE(r.out.find(c.shown), std::string::npos) << r.out;
    }
    // The file is read directly, so a user entry that the dump left out would still be caught.
    std::string file = slurp(qmDir("OLD") + "/auth/qmanager/self");
    EXPECT_EQ(file.find("EntityType=user"), std::string::npos) << file;
}

TEST_F(Programs, VersionLines) {
    for (const char* prog : {"dspzvver", "zvver"}) {
        RunResult r = run(prog, {});
        expectClean(r, false);
        EXPECT_EQ(r.exitCode, 0);
        std::map<std::string, std::string> v;
        for (const std::string& l : r.lines()) {
            // Split at the first colon, so later ones stay in the value, and the padding blanks
            // after it are skipped.
            size_t c = l.find(':');
            ASSERT_NE(c, std::string::npos) << l;
            v[l.substr(0, c)] = l.substr(l.find_first_not_of(' ', c + 1));
        }
        EXPECT_EQ(v["Version"], "7.1.0.0");
        // Indexing a missing key gives an empty string, so an absent line fails just as an empty
        // value does.
        EXPECT_FALSE(v["QORV level"].empty());
        EXPECT_FALSE(v["BuildType"].empty());
    }
}

TEST_F(Programs, FileListingLeadsToReadableAuthorityFiles) {
    create("QM1");
    // The queue manager: its listing line holds QMGR; the agent reads self, @class and the
    // @aclass above them.
    RunResult r = run("dspzvfls", {"-m", "QM1", "-t", "qmgr", "QM1"});
    expectClean(r, false);
    ASSERT_EQ(r.exitCode, 0) << r.out;
    // The listing's first line says QMGR, while the path on the next line ends in QMANAGER.
    std::string f = authFileFromListing(r, "QMGR");
    ASSERT_EQ(f, root_ + "/qmgrs/QM1/auth/qmanager/QMANAGER");
    std::string d = f.substr(0, f.rfind('/') + 1);
    // Searching from size - 2 skips d's closing slash, so p is the folder above: with d ending in
    // /auth/qmanager/, p ends in /auth/.
    std::string p = d.substr(0, d.rfind('/', d.size() - 2) + 1);
    for (const std::string& file : {d + "self", d + "@class", p + "@aclass"}) {
        std::vector<ZvAuthEntry> e = zvtools::parseAuthFile(slurp(file));
        // A fresh queue manager's three files hold one entry each, for zvm.
        ASSERT_EQ(e.size(), 1u) << file;
        EXPECT_EQ(e[0].name, "zvm");
    }

    // Objects with an authority file are known while the queue manager is stopped; a name
    // that is no file name is listed under @MANGLED.
    zvtools::ZvAuthStore store(qmDir("QM1"));
    std::string err;
    // A/B cannot be a file name because of its slash, so it takes the @MANGLED path through the
    // listing and through authFileFromListing.
    for (const char* q : {"APP.Q1", "A/B"}) {
        ASSERT_TRUE(store.ensure(*zvtools::findAuthType("queue"), q, err)) << err;
        r = run("dspzvfls", {"-m", "QM1", "-t", "queue", q});
        expectClean(r, false);
        ASSERT_EQ(r.exitCode, 0) << r.out;
        // The path derived from the listing must be the one the store itself uses, or the agent
        // would read the wrong file.
        EXPECT_EQ(authFileFromListing(r, q), store.authPath(*zvtools::findAuthType("queue"), q));
        EXPECT_TRUE(exists(authFileFromListing(r, q)));
    }
}

TEST_F(Programs, AuthorityProgramRefusals) {
    create("QM1");
    zvtools::ZvAuthStore store(qmDir("QM1"));
    std::string err;
    // While the queue manager is stopped an object is known by its authority file, so this makes
    // Q1 known; without it the rows about keywords and principals could end in ZEV7047.
    ASSERT_TRUE(store.ensure(*zvtools::findAuthType("queue"), "Q1", err));
    principals("user alice\ngroup staff\n");
    struct Case {
        const char* prog;
        std::vector<std::string> args;
        const char* id;
    } cases[] = {
        {"setzvaut", {"-m", "QM1", "-t", "queue", "-n", "Q1", "-p", "alice", "+fly"}, "ZEV7026"},
        {"setzvaut", {"-m", "QM1", "-t", "queue", "-n", "Q1", "-p", "mallory", "+get"}, "ZEV7027"},
        {"setzvaut", {"-m", "QM1", "-t", "queue", "-n", "Q1", "-g", "alice", "+get"}, "ZEV7027"},
        {"setzvaut", {"-m", "QM1", "-t", "queue", "-n", "NOQ", "-p", "alice", "+get"}, "ZEV7047"},
        {"setzvaut", {"-m", "QM1", "-t", "widget", "-n", "Q1", "-p", "alice", "+get"}, "ZEV7065"},
        {"setzvaut",
         {"-m", "QM1", "-t", "queue", "-n", "Q1", "-p", "alice", "+connect"},
         "ZEV7068"},
        {"setzvaut", {"-m", "QM1", "-t", "queue", "-n", "Q1", "+get"}, "ZEV7077"},
        {"setzvaut",
         {"-m", "QM1", "-t", "queue", "-n", "Q1", "-p", "alice", "-g", "staff"},
         "ZEV7077"},
        // A principal is one argument, blanks and all, and is refused whole.
        {"setzvaut",
         {"-m", "QM1", "-t", "queue", "-n", "Q1", "-p", "alice bob", "+get"},
         "ZEV7097"},
        {"setzvaut", {"-m", "NOQM", "-t", "queue", "-n", "Q1", "-p", "alice", "+get"}, "ZEV8118"},
        {"zevoamd", {"-m", "QM1", "-t", "queue", "-n", "NOQ", "-s"}, "ZEV7047"},
        {"zevoamd", {"-m", "QM1", "-t", "widget", "-s"}, "ZEV7065"},
        {"zevoamd", {"-m", "QM1", "-t", "queue", "-n", "Q1"}, "ZEV7077"},
        {"dspzvfls", {"-m", "QM1", "-t", "queue", "NOQ"}, "ZEV7047"},
        {"dspzvfls", {"-m", "QM1", "-t", "queue", "../../x"}, "ZEV7047"},
        {"dspzvfls", {"-m", "QM1", "NOQ"}, "ZEV7077"},
    };
    // Neighbouring ids differ in cause: +fly is no keyword (ZEV7026), while +connect is one but
    // does not apply to a queue (ZEV7068). A user name given with -g is as unknown as mallory
    // (ZEV7027), and missing or conflicting arguments give ZEV7077.
    for (const Case& c : cases) {
        RunResult r = run(c.prog, c.args);
        expectClean(r, false);
        EXPECT_NE(r.exitCode, 0) << c.prog << ": " << r.out;
        EXPECT_EQ(firstId(r), c.id) << c.prog << ": " << r.out;
    }
    // Nothing was changed by the refused runs.
    std::vector<ZvAuthEntry> e;
    // Q1 still holds just the entry it was created with.
    ASSERT_TRUE(store.read(*zvtools::findAuthType("queue"), "Q1", e, err));
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0].name, "zvm");
}

namespace {

// The agent's reading of "zevoamd -s" records: "-g NAME " a group, else "-p NAME " a user
// (cut at '@'); each "+kw " a keyword.
std::map<std::string, std::vector<std::string>> agentRecords(const RunResult& r) {
    std::map<std::string, std::vector<std::string>> out;
    for (const std::string& l : r.lines()) {
        // A line without "-g " is tried as a user record, and one with neither tag is skipped
        // below.
        std::string tag = l.find("-g ") != std::string::npos ? "-g " : "-p ";
        size_t at = l.find(tag);
        if (at == std::string::npos) continue;
        size_t start = at + 3, end = l.find(' ', start);
        // Without a blank after the name the record is taken as cut off and ignored.
        if (end == std::string::npos) continue;
        std::string name = l.substr(start, end - start);
        // The prefix keeps a user and a group of the same name apart in the map. With no '@' in
        // the name, find gives npos and substr keeps all of it.
        if (tag == "-p ") name = "user:" + name.substr(0, name.find('@'));
        std::vector<std::string>& kws = out[name];
        for (size_t p = l.find('+'); p != std::string::npos; p = l.find('+', p + 1)) {
            size_t blank = l.find(' ', p);
            // A keyword counts only when a blank follows: "+get +put" with nothing after it would
            // yield get alone, which is why the dump ends its lines with a blank.
            if (blank == std::string::npos) break;
            kws.push_back(l.substr(p + 1, blank - p - 1));
        }
    }
    return out;
}

using Kw = std::vector<std::string>;

}  // namespace

TEST_F(Programs, AuthorityChangeAndDumpRoundTrip) {
    create("QM1");
    zvtools::ZvAuthStore store(qmDir("QM1"));
    std::string err;
    const zvtools::ZvAuthType& queue = *zvtools::findAuthType("queue");
    // ensure writes the authority files directly, which makes the three queues known although no
    // queue manager is running to define them.
    ASSERT_TRUE(store.ensure(queue, "Q1", err));
    ASSERT_TRUE(store.ensure(queue, "Q2", err));
    ASSERT_TRUE(store.ensure(queue, "Q.tmp.1", err));
    principals("# principals of the test host\nuser alice\ngroup staff\n");

    // The full list form: every authority that applies, granted or revoked.
    RunResult r = run("setzvaut",
                      {"-m",      "QM1",  "-t",   "queue", "-n",   "Q1",      "-p",       "alice",
                       "-browse", "+get", "+put", "-inq",  "-set", "-passid", "-passall", "-setid",
                       "-setall", "-crt", "-dlt", "-dsp",  "-chg", "-clr"});
    expectClean(r, true);
    ASSERT_EQ(r.exitCode, 0) << r.out;
    ASSERT_EQ(
        run("setzvaut", {"-m", "QM1", "-t", "queue", "-n", "Q1", "-g", "staff", "+browse", "+dsp"})
            .exitCode,
        0);

    r = run("zevoamd", {"-m", "QM1", "-t", "queue", "-n", "Q1", "-s"});
    expectClean(r, false);
    ASSERT_EQ(r.exitCode, 0);
    // A dump line has the form of a setzvaut command and shows only what is granted; the twelve
    // revoked keywords of the run above do not appear.
    EXPECT_NE(r.out.find("setzvaut -m QM1 -n Q1 -t queue -p alice +get +put \n"), std::string::npos)
        << r.out;
    auto recs = agentRecords(r);
    EXPECT_EQ(recs["user:alice"], (Kw{"get", "put"}));
    EXPECT_EQ(recs["staff"], (Kw{"browse", "dsp"}));
    // Fourteen is the number of authorities spelled out for alice above, so zvm holds every one
    // that applies to a queue.
    EXPECT_EQ(recs["zvm"].size(), 14u);

    // The authority file read as the file reader does: principal line, indented value.
    r = run("dspzvfls", {"-m", "QM1", "-t", "queue", "Q1"});
    std::string text = slurp(authFileFromListing(r, "Q1"));
    // Two keywords were granted to staff and two bits are set in the value. The newline at the end
    // of the match rules out further digits.
    EXPECT_NE(text.find("staff:\n  Authority=0x00040002\n"), std::string::npos) << text;

    // Revoking everything removes the principal.
    r = run("setzvaut", {"-m", "QM1", "-t", "queue", "-n", "Q1", "-p", "alice", "-get", "-put"});
    // get and put were alice's only grants, so taking both leaves nothing and her entry goes,
    // while staff in the same file is kept.
    ASSERT_EQ(r.exitCode, 0) << r.out;
    recs = agentRecords(run("zevoamd", {"-m", "QM1", "-t", "queue", "-n", "Q1", "-s"}));
    EXPECT_EQ(recs.count("user:alice"), 0u);
    EXPECT_EQ(recs.count("staff"), 1u);

    // The queue manager has no object name; without -n every object of the type is dumped.
    ASSERT_EQ(
        run("setzvaut", {"-m", "QM1", "-t", "qmgr", "-g", "staff", "+connect", "+inq"}).exitCode,
        0);
    // For the queue manager the record leaves out -n altogether, so a reader cannot count on that
    // option being there.
    r = run("zevoamd", {"-m", "QM1", "-t", "qmgr", "-s"});
    EXPECT_NE(r.out.find("setzvaut -m QM1 -t qmgr -g staff +connect +inq \n"), std::string::npos)
        << r.out;
    r = run("zevoamd", {"-m", "QM1", "-t", "queue", "-s"});
    // The blanks around each name make it match whole: " -n Q1 " cannot be found in a record for a
    // longer name.
    EXPECT_NE(r.out.find(" -n Q1 "), std::string::npos);
    EXPECT_NE(r.out.find(" -n Q2 "), std::string::npos);
    EXPECT_NE(r.out.find(" -n Q.tmp.1 "), std::string::npos);
}

TEST_F(Programs, ConcurrentCreatesLoseNoStanza) {
    std::vector<pid_t> pids;
    std::string path = zvtest::binDir() + "/crtzvm";
    // All eight children are started before any is waited for, so their updates of the one zvs.ini
    // can overlap.
    for (int i = 0; i < 8; ++i) {
        std::string name = "QM" + std::to_string(i);
        pid_t pid = ::fork();
        if (pid == 0) {
            // The children's messages are discarded to keep them out of the test's own output.
            int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 1);
            ::execl(path.c_str(), "crtzvm", name.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        pids.push_back(pid);
    }
    // Every child is reaped before the file is read, so no create is still writing.
    for (pid_t pid : pids) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    zvtools::ZvsIni ini;
    std::string err;
    ASSERT_TRUE(zvtools::ZvsIni::load(root_ + "/zvs.ini", ini, err));
    // Each create adds a stanza to the shared file; if two worked from the same old text, one
    // stanza would be lost and the count would fall below eight.
    EXPECT_EQ(ini.queueManagers().size(), 8u) << ini.text();
}

TEST_F(Programs, RunsAreLoggedOneArgumentPerLine) {
    std::string log = root_ + "/runs.log";
    ::setenv("ZEV_TOOL_LOG", log.c_str(), 1);
    run("dspzvver", {});
    // There is no QM1 here, so the run itself is refused, yet it is logged in full. The argument
    // with a blank in it shows why each argument gets a line of its own.
    run("setzvaut", {"-m", "QM1", "-t", "queue", "-n", "Q1", "-p", "two words", "+get"});
    ::unsetenv("ZEV_TOOL_LOG");
    // Run after the variable is removed, so it must leave no trace in the log.
    run("zvver", {});
    // The program name starts at the margin and its arguments are indented by a tab, which tells a
    // reader where the next run begins.
    EXPECT_EQ(slurp(log),
              "dspzvver\n"
              "setzvaut\n\t-m\n\tQM1\n\t-t\n\tqueue\n\t-n\n\tQ1\n\t-p\n\ttwo words\n\t+get\n");
}

TEST_F(Programs, ScriptedOutputReplacesTheRun) {
    std::string dir = root_ + "/script";
    ASSERT_EQ(::mkdir(dir.c_str(), 0755), 0);
    // The .out file is the output to give word for word and the .exit file the status. The id is
    // deliberately not at the start of the output.
    std::ofstream(dir + "/strzvm.out") << "unexpected text\nZEV8118 later\n";
    std::ofstream(dir + "/strzvm.exit") << "9\n";
    // This one has no .exit file, and the run is then expected to end with 0.
    std::ofstream(dir + "/dspzvfls.out") << "QUEUE  Q1\n/Q1\n";
    ::setenv("ZEV_TOOL_SCRIPT_DIR", dir.c_str(), 1);
    // QM1 was never created, so a real run would report ZEV8118 at the start of its output;
    // getting the scripted text shows that the program's own work was skipped.
    RunResult s = run("strzvm", {"QM1"});
    RunResult d = run("dspzvfls", {"-m", "QM1", "-t", "queue", "Q1"});
    RunResult other = run("dltzvm", {"QM1"});
    ::unsetenv("ZEV_TOOL_SCRIPT_DIR");
    EXPECT_EQ(s.exitCode, 9);
    EXPECT_EQ(s.out, "unexpected text\nZEV8118 later\n");
    EXPECT_EQ(d.exitCode, 0);
    EXPECT_EQ(d.out, "QUEUE  Q1\n/Q1\n");
    // A program without a script runs as usual.
    EXPECT_EQ(firstId(other), "ZEV8118");
}
