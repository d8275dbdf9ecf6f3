// The daemon with a full disk, a damaged object journal, bad qm.ini values and more
// connections than it serves; and the atomic writer of the product's files.
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "TestChild.h"
#include "ZvFiles.h"
#include "ZvTestSupport.h"
#include "ZvWire.h"

using namespace zvtest;
using tpxtest::eventually;
using tpxtest::has;
using tpxtest::occurrences;
using tpxtest::readFile;

namespace {

// Gives each test its own installation but starts nothing, because the tests put their faults in
// place at different moments: before the first start, between a stop and a start, or while the
// daemon runs.
class ZvSimFault : public ::testing::Test {
  protected:
    // Runs one command and returns its reply records.
    std::string runsc(const std::string& command) {
        int rc = -1;
        std::string reply = inst.ctl("QM1", {"runsc", command}, &rc);
        EXPECT_EQ(rc, 0) << reply;
        return reply;
    }
    // A refused command still has to come back with control code 0, which runsc checks, so a
    // refusal shows only as WYDM090E in the reply text.
    bool defines(const std::string& command) {
        std::string reply = runsc(command);
        return !has(reply, "WYDM090E");
    }
    // The command itself says QLOCAL(name), so looking for QUEUE(name) matches a displayed record
    // and not a repetition of the command.
    bool exists(const std::string& queue) {
        return has(runsc("DISPLAY QLOCAL(" + queue + ")"), "QUEUE(" + queue + ")");
    }
    std::string journal() { return zvsim::qmgrDir("QM1") + "/objects.dat"; }

    Installation inst;
};

TEST_F(ZvSimFault, AFullDiskFailsTheDefinitionAndLeavesNoPartOfItInTheJournal) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to mount a small file system";
    // A mount namespace of our own: the small file system goes with the test process.
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        GTEST_SKIP() << "cannot make a mount namespace";
    std::string dir = zvsim::qmgrDir("QM1");
    std::filesystem::create_directories(dir);
    // Mounted before create and start, so that what they write below this directory, the object
    // journal included, has to share the 256 KiB.
    if (::mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=256k") != 0)
        GTEST_SKIP() << "cannot mount a file system";
    inst.create("QM1");
    inst.start("QM1");
    ASSERT_TRUE(defines("DEFINE QLOCAL(BEFORE.Q)"));

    // Fill the file system, then define until the journal has no room left.
    {
        int fd = ::open((dir + "/filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        // A write into the last free space may be short, so the loop goes on until a write stores
        // nothing or fails.
        std::string block(4096, 'x');
        while (::write(fd, block.data(), block.size()) > 0) {
        }
        ::close(fd);
    }
    std::vector<std::string> taken;
    std::string refused;
    for (int i = 0; i < 1000 && refused.empty(); ++i) {
        // The thirty X fill the journal in fewer rounds and keep the name valid: FILL.Q999 and the
        // padding make 39 characters, and the journal test below treats 49 as too long.
        std::string name = "FILL.Q" + std::to_string(i) + std::string(30, 'X');
        if (defines("DEFINE QLOCAL(" + name + ")"))
            taken.push_back(name);
        else
            refused = name;
    }
    ASSERT_FALSE(refused.empty());
    // The refused queue must be absent from the running daemon as well, not just from the journal
    // that the restart below reads.
    EXPECT_FALSE(exists(refused));
    std::string reply = runsc("DEFINE QLOCAL(" + refused + ")");
    EXPECT_TRUE(has(reply, "WYDM090E") && has(reply, "00000893")) << reply;
    // A change whose line is longer than the refused one's is refused too.
    const std::string descr(60, 'd');
    EXPECT_TRUE(has(runsc("ALTER QLOCAL(BEFORE.Q) DESCR('" + descr + "')"), "WYDM090E"));
    EXPECT_FALSE(has(runsc("DISPLAY QLOCAL(BEFORE.Q)"), descr));
    EXPECT_TRUE(has(inst.log("QM1"), "No space left on device")) << inst.log("QM1");

    ASSERT_EQ(::unlink((dir + "/filler").c_str()), 0);
    // The same daemon process that met the full disk has to take definitions again once space is
    // free, without a restart in between.
    EXPECT_TRUE(defines("DEFINE QLOCAL(AFTER.Q)"));
    inst.stop("QM1");
    inst.start("QM1");
    // A line written in part before the disk filled up would be reported as ignored at this start.
    EXPECT_FALSE(has(inst.log("QM1"), "ignored")) << inst.log("QM1");
    EXPECT_FALSE(exists(refused));
    for (const std::string& q : taken) EXPECT_TRUE(exists(q)) << q;
    EXPECT_FALSE(has(runsc("DISPLAY QLOCAL(BEFORE.Q)"), descr));
    EXPECT_TRUE(exists("AFTER.Q"));
    inst.stop("QM1");
    ::umount2(dir.c_str(), MNT_DETACH);
}

TEST_F(ZvSimFault, TornAndBadJournalLinesAreReportedAndNeverRestored) {
    inst.start("QM1");
    // This definition goes through the daemon, so the journal exists with a valid line before the
    // bad ones are appended to it while the daemon is stopped.
    ASSERT_TRUE(defines("DEFINE QLOCAL(GOOD.Q) DESCR('kept')"));
    inst.stop("QM1");
    struct Case {
        std::string line;
        const char* why;
    };
    // Each row breaks one rule, for example a name of 49 characters or the value 99999999999,
    // which does not fit 32 bits. The torn row has to stay last: it has no line end, so a row
    // after it would become part of the same line.
    const Case cases[] = {
        {"P 1 BAD%00NAME 20:i:1 7:i:1\n", "object name not valid"},
        {"P 1 " + std::string(49, 'L') + " 20:i:1 7:i:1\n", "object name not valid"},
        {"P 1 BIG.Q 20:i:1 7:i:1 15:i:99999999999\n", "value of attribute 15 not valid"},
        {"P 1 ESC.Q 20:i:1 7:i:1 2013:s:%G1\n", "value of attribute 2013 not valid"},
        {"P 42 KIND.Q\n", "object kind 42 not valid"},
        {"X 1 GOOD.Q\n", "unknown record X"},
        {"P 1 TORN.Q 20:i:1 7:i:1 2013:s:hal", "torn (no line end)"},
    };
    {
        std::ofstream out(journal(), std::ios::app);
        for (const Case& c : cases) out << c.line;
    }
    inst.start("QM1");
    std::string log = inst.log("QM1");
    EXPECT_EQ(occurrences(log, " ignored, "), std::size(cases)) << log;
    for (const Case& c : cases) EXPECT_TRUE(has(log, c.why)) << c.why;
    for (const char* q : {"BIG.Q", "ESC.Q", "TORN.Q"}) EXPECT_FALSE(exists(q)) << q;
    EXPECT_TRUE(has(runsc("DISPLAY QLOCAL(GOOD.Q)"), "DESCR(kept "));

    // The compacted journal holds only whole, valid lines.
    inst.stop("QM1");
    inst.start("QM1");
    EXPECT_EQ(occurrences(inst.log("QM1"), " ignored, "), std::size(cases));
    EXPECT_TRUE(exists("GOOD.Q"));
}

TEST_F(ZvSimFault, BadQmIniValuesAreRefusedAndTheDefaultsKept) {
    // The last value needs its explicit length: 25 characters up to and including the equals sign,
    // then A, a zero byte and B make 28. Without it the string would stop at the zero byte.
    const std::string values[] = {
        "CCSID=70000",
        "CommandLevel=12345678901",
        "Platform=x1",
        "DeadLetterQueue=" + std::string(49, 'D'),
        "QueueSharingGroup=QSG12",
        std::string("DefaultTransmissionQueue=A\0B", 28),
    };
    std::string ini;
    for (const std::string& v : values) ini += v + "\n";
    inst.start("QM1", ini);
    std::string log = inst.log("QM1");
    EXPECT_EQ(occurrences(log, "not valid, default kept"), std::size(values)) << log;
    // Cutting at the equals sign leaves the keyword, so the first row looks for "value of CCSID ";
    // the blank at the end keeps a longer keyword from matching.
    for (const std::string& v : values)
        EXPECT_TRUE(has(log, "value of " + v.substr(0, v.find('=')) + " ")) << v;
    std::string qmgr = runsc("DISPLAY QMGR");
    EXPECT_TRUE(has(qmgr, "CCSID(819)")) << qmgr;
    EXPECT_TRUE(has(qmgr, "CMDLEVEL(701)")) << qmgr;
}

TEST_F(ZvSimFault, ConnectionsPastTheCapAreRefusedWithAReason) {
    inst.start("QM1");
    std::vector<int> held;
    // Bare sockets that send nothing are enough to use up the cap, so the daemon has to count a
    // connection before any request arrives on it.
    for (int i = 0; i < 256; ++i) {
        int fd = zvsim::connectUnix(zvsim::socketPath("QM1"));
        ASSERT_GE(fd, 0);
        held.push_back(fd);
    }
    int32_t rc = 0;
    EXPECT_EQ(connect("QM1", &rc), 0);
    EXPECT_EQ(rc, ZVRC_Q_MGR_NOT_AVAILABLE);
    int result = 0;
    // Control requests come under the same cap, so even a status request is turned away, with the
    // reason as its text.
    EXPECT_EQ(inst.ctl("QM1", {"status"}, &result), "too many connections");
    EXPECT_EQ(result, 1);
    EXPECT_TRUE(has(inst.log("QM1"), "connection refused")) << inst.log("QM1");

    ::close(held.back());
    held.pop_back();
    ZVHCONN h = 0;
    // The daemon notices the closed socket in its own time, so the connect is repeated until the
    // place is free.
    EXPECT_TRUE(eventually([&] { return (h = connect("QM1")) != 0; }));
    int32_t cc, reason;
    ZVDISC(&h, &cc, &reason);
    for (int fd : held) ::close(fd);
}

TEST(ZvFiles, AtomicWritesNeverGoThroughLinksOrIntoSomethingNotAFile) {
    char tmpl[] = "/tmp/zvfiles-test.XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    std::string dir = tmpl, path = dir + "/zvs.ini", victim = dir + "/victim";
    std::ofstream(victim) << "victim";
    // Links at every name the next temporary files may take.
    for (int n = 0; n < 1000; ++n) {
        // With all thousand names taken by links the first write has to give up; following a link
        // instead would overwrite the victim.
        std::string tmp = path + "#tmp" + std::to_string(::getpid()) + "." + std::to_string(n);
        ASSERT_EQ(::symlink(victim.c_str(), tmp.c_str()), 0);
    }
    std::string err;
    EXPECT_FALSE(zvsim::writeFileAtomic(path, "new", err));
    EXPECT_EQ(readFile(victim), "victim");
    for (const auto& e : std::filesystem::directory_iterator(dir))
        if (e.is_symlink()) std::filesystem::remove(e.path());
    ASSERT_TRUE(zvsim::writeFileAtomic(path, "new", err)) << err;
    EXPECT_EQ(readFile(path), "new");

    std::string fifo = dir + "/fifo", data;
    // A plain open of a FIFO for reading would block until a writer came, so the reader has to
    // turn it down rather than wait.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(zvsim::readWholeFile(fifo, data));
    EXPECT_EQ(errno, EINVAL);
    std::filesystem::remove_all(dir);
}

}  // namespace
