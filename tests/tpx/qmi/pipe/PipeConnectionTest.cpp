// The pipe link through a real tpxczvu1 and a running simulated queue manager: every call,
// a proxy that dies or hangs, a missing program, descriptors and children of others.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <functional>
#include <set>
#include <thread>

#include "CMZVUnixConnection.h"
#include "ProxyTestSupport.h"
#include "TestChild.h"
#include "VOK1.h"
#include "WUN1.h"
#include "ZvTestSupport.h"

namespace {

// Takes the place of the real sleep, so that code sleeping through that hook does not hold up the
// tests.
void noSleep(int) {}

// Gone, or a zombie that nobody of ours reaps: either way no longer running.
bool ended(pid_t pid) {
    std::string stat = tpxtest::readFile("/proc/" + std::to_string(pid) + "/stat");
    if (stat.empty()) return true;
    // The process name stands in parentheses and may itself contain some, so the last one is
    // searched. The state letter follows one blank later, as in "12 (sh) Z".
    auto close = stat.rfind(')');
    return close != std::string::npos && stat.size() > close + 2 && stat[close + 2] == 'Z';
}

// Carries a structure between its two declarations, such as tagZVMD and ZVMD, by copying the
// bytes; a pointer cast would break the aliasing rules. Both types must be plain data of the same
// size, and the size is checked at compile time.
template <typename T, typename S>
T image(const S& s) {
    static_assert(sizeof(T) == sizeof(S));
    T t;
    std::memcpy(&t, &s, sizeof t);
    return t;
}

// The agent's side of one queue-manager link, with the calls in the forms the tests use.
struct Link {
    CMZVUnixConnection c;
    // The codes start at -1, so a call that sets nothing is not taken for a success, which is 0.
    std::int32_t hconn = 0, cc = -1, rc = -1;

    int connect(const char* qm = "QM1") { return c.ZV_ZVCONN(qm, &hconn, &cc, &rc); }
    // Returns the object handle, or 0 when the call set none; the codes stay in cc and rc. The
    // resolved name is read from the same descriptor after the call, because the reply overwrites
    // it.
    std::int32_t open(const std::string& name, std::int32_t options,
                      std::string* resolved = nullptr, std::int32_t type = ZVOT_Q) {
        ZVOD od = zvtest::defaultOd();
        od.ObjectType = type;
        if (!name.empty()) zvtest::setText(od.ObjectName, 48, name);
        zvtest::setText(od.DynamicQName, 48, "TPX.TEST.*");
        tagZVOD wire = image<tagZVOD>(od);
        std::int32_t hobj = 0;
        c.ZV_ZVOPEN(hconn, &wire, options, &hobj, &cc, &rc);
        if (resolved != nullptr) *resolved = zvtest::text(image<ZVOD>(wire).ObjectName, 48);
        return hobj;
    }
    // Returns the descriptor as the call left it, so that a test can look at the message id. The
    // put is outside a syncpoint and needs no commit before the message can be read.
    tagZVMD put(std::int32_t hobj, const std::string& data) {
        tagZVMD md = image<tagZVMD>(zvtest::defaultMd());
        tagZVPMO pmo = image<tagZVPMO>(zvtest::defaultPmo(ZVPMO_NO_SYNCPOINT));
        c.ZV_ZVPUT(hconn, hobj, &md, &pmo, static_cast<std::int32_t>(data.size()),
                   reinterpret_cast<const unsigned char*>(data.data()), &cc, &rc);
        return md;
    }
    // Returns the whole buffer; the data length in *length.
    std::string get(std::int32_t hobj, std::int32_t bufferLength, std::int32_t* length,
                    int* result = nullptr) {
        tagZVMD md = image<tagZVMD>(zvtest::defaultMd());
        tagZVGMO gmo = image<tagZVGMO>(zvtest::defaultGmo(0x6004));
        // The filler 0x55 makes bytes that the call did not write stand out from zeros.
        std::string buffer(static_cast<std::size_t>(bufferLength), '\x55');
        int r = c.ZV_ZVGET(hconn, hobj, &md, &gmo, bufferLength,
                           reinterpret_cast<unsigned char*>(buffer.data()), length, &cc, &rc);
        if (result != nullptr) *result = r;
        return buffer;
    }
};

class PipeConnection : public ::testing::Test {
  protected:
    void SetUp() override {
        // Set anew for each test, because one of them points PATH at an empty directory.
        tpxtest::usePath(TPXBIN_DIR);
        previousSleep_ = ovtsvc::setSleepFunction(noSleep);
        inst.start("QM1");
    }
    void TearDown() override { ovtsvc::setSleepFunction(previousSleep_); }

    zvtest::Installation inst;
    ovtsvc::SleepFunction previousSleep_ = nullptr;
};

TEST_F(PipeConnection, EveryCallReachesTheQueueManager) {
    // A child of the test that is not the proxy ends first; the link must not reap it.
    pid_t bystander = 0;
    char* shArgs[] = {const_cast<char*>("sh"), const_cast<char*>("-c"), const_cast<char*>("exit 7"),
                      nullptr};
    // This child is deliberately not waited for until the end. A link that waited for just any
    // child would take its exit status.
    ASSERT_EQ(::posix_spawnp(&bystander, "sh", nullptr, nullptr, shArgs, environ), 0);
    pid_t proxy = 0;
    {
        Link l;
        ASSERT_EQ(l.connect(), 1);
        ASSERT_EQ(l.cc, 0);
        ASSERT_NE(l.hconn, 0);
        proxy = l.c.proxyPid();
        ASSERT_GT(proxy, 0);

        std::string name;
        // Opening the model queue creates a new queue, whose name comes back; the second open uses
        // that name to write to it.
        std::int32_t in = l.open("SYSTEM.DEFAULT.MODEL.QUEUE", ZVOO_INPUT_EXCLUSIVE, &name);
        ASSERT_NE(in, 0) << l.rc;
        EXPECT_EQ(name.rfind("TPX.TEST.", 0), 0u) << name;  // the reply's ZVOD came back
        std::int32_t out = l.open(name, ZVOO_OUTPUT);
        ASSERT_NE(out, 0) << l.rc;

        // 1 KB and a message larger than a pipe holds, each way.
        for (std::size_t size : {std::size_t{1024}, std::size_t{300000}}) {
            std::string data(size, 'd');
            data[0] = 'A';
            ZVMD md = image<ZVMD>(l.put(out, data));
            ASSERT_EQ(l.cc, 0) << l.rc;
            EXPECT_NE(std::vector<ZVBYTE>(md.MsgId, md.MsgId + 24), std::vector<ZVBYTE>(24, 0));
            std::int32_t length = -1;
            // The buffer is 100 bytes longer than the message, so what lies behind the data can be
            // checked too.
            std::string got = l.get(in, static_cast<std::int32_t>(size + 100), &length);
            ASSERT_EQ(l.cc, 0) << l.rc;
            EXPECT_EQ(length, static_cast<std::int32_t>(size));
            EXPECT_EQ(got.substr(0, size), data);
            EXPECT_EQ(got.substr(size), std::string(100, '\0'));  // zeroed, not ours
        }
        // A get without a buffer tells the length and leaves the message.
        l.put(out, "twelve bytes");
        // With no buffer the get gives a warning, cc 1 with 2080, and the length 12. The next get
        // returns the same message, and the one after it finds the queue empty, 2033.
        std::int32_t length = -1;
        l.get(in, 0, &length);
        EXPECT_EQ(l.cc, 1);
        EXPECT_EQ(l.rc, 2080);
        EXPECT_EQ(length, 12);
        EXPECT_EQ(l.get(in, 12, &length), "twelve bytes");
        l.get(in, 12, &length);
        EXPECT_EQ(l.rc, 2033);

        std::int32_t qm = l.open("", ZVOO_INQUIRE, nullptr, ZVOT_Q_MGR);
        ASSERT_NE(qm, 0) << l.rc;
        // Two selectors ask for integers and one for text, hence two integers and 48 characters.
        // The integers come back in the order of their selectors.
        std::int32_t selectors[3] = {ZVIA_COMMAND_LEVEL, ZVIA_PLATFORM, ZVCA_Q_MGR_NAME};
        std::int32_t ints[2] = {-1, -1};
        char chars[48];
        EXPECT_EQ(l.c.ZV_ZVINQ(l.hconn, qm, 3, selectors, 2, ints, 48, chars, &l.cc, &l.rc), 1);
        EXPECT_EQ(l.cc, 0) << l.rc;
        EXPECT_GT(ints[0], 0);
        EXPECT_EQ(zvtest::text(chars, 48), "QM1");
        // Counts of zero with null arrays are a valid request and must not upset the exchange with
        // the proxy.
        EXPECT_EQ(l.c.ZV_ZVINQ(l.hconn, qm, 0, nullptr, 0, nullptr, 0, nullptr, &l.cc, &l.rc), 1);
        EXPECT_FALSE(l.c.isBroken());

        EXPECT_EQ(l.c.ZV_ZVCMIT(l.hconn, &l.cc, &l.rc), 1);
        EXPECT_EQ(l.cc, 0);
        EXPECT_EQ(l.c.ZV_ZVBACK(l.hconn, &l.cc, &l.rc), 1);
        EXPECT_EQ(l.cc, 0);
        // The handle goes in by address and is 0 after a successful close.
        EXPECT_EQ(l.c.ZV_ZVCLOSE(l.hconn, &out, 0, &l.cc, &l.rc), 1);
        EXPECT_EQ(l.cc, 0);
        EXPECT_EQ(out, 0);
        EXPECT_EQ(l.c.ZV_ZVDISC(&l.hconn, &l.cc, &l.rc), 1);
        EXPECT_EQ(l.cc, 0);
        // Signal 0 sends nothing and just tests whether the process exists.
        EXPECT_EQ(::kill(proxy, 0), 0);  // a disconnect does not end the proxy
        // The bystander must have ended before the link is destroyed, since only then could the
        // link's cleanup reap it by mistake.
        EXPECT_TRUE(tpxtest::eventually([&] { return ended(bystander); }));
    }
    // The destructor ended and reaped its own proxy, and only that.
    EXPECT_NE(::kill(proxy, 0), 0);
    int status = 0;
    // The exit status can be fetched once, so getting 7 here proves that the link left this child
    // alone.
    ASSERT_EQ(::waitpid(bystander, &status, 0), bystander);
    EXPECT_EQ(WEXITSTATUS(status), 7);
}

TEST_F(PipeConnection, AProxyThatDiesBreaksOnlyItsLink) {
    // Killed while the agent waits for a reply, and killed between two calls.
    for (bool midCall : {true, false}) {
        SCOPED_TRACE(midCall ? "mid call" : "between calls");
        Link l;
        ASSERT_EQ(l.connect(), 1);
        pid_t proxy = l.c.proxyPid();
        if (midCall) {
            ::kill(proxy, SIGSTOP);
            // The stopped proxy cannot answer, so the commit cannot succeed before the kill
            // arrives.
            std::thread call([&] { l.c.ZV_ZVCMIT(l.hconn, &l.cc, &l.rc); });
            ::kill(proxy, SIGKILL);
            // The join has to come before cc and rc are read, since the other thread writes them.
            call.join();
        } else {
            ::kill(proxy, SIGKILL);
            EXPECT_TRUE(tpxtest::eventually([&] { return ended(proxy); }));
            // Writing to a pipe whose reader is gone raises SIGPIPE by default, which would end
            // the test process; the put has to come back with a code instead. The handle 1 does
            // not matter, as no proxy is left to look at it.
            l.put(1, std::string(1024, 'x'));
        }
        EXPECT_EQ(l.cc, 2);
        EXPECT_EQ(l.rc, 2009);
        EXPECT_TRUE(l.c.isBroken());
        std::int32_t length = 0;
        int result = -1;
        // On a link already broken the call returns 0 and still sets 2009.
        l.get(1, 10, &length, &result);
        EXPECT_EQ(result, 0);
        EXPECT_EQ(l.rc, 2009);
    }
    // Other links are untouched.
    Link other;
    ASSERT_EQ(other.connect(), 1);
    EXPECT_EQ(other.cc, 0);
}

TEST_F(PipeConnection, AHungProxyIsEndedAtTheReplyBound) {
    ::setenv("TPX_PROXY_REPLY_TIMEOUT", "1", 1);
    // The variable is set only while the link is constructed, so this link has to take its bound
    // there, and later links are not affected.
    Link l;
    ::unsetenv("TPX_PROXY_REPLY_TIMEOUT");
    ASSERT_EQ(l.connect(), 1);
    pid_t proxy = l.c.proxyPid();
    ::kill(proxy, SIGSTOP);
    // A stopped process keeps its pipe ends open, so the agent sees no end of file and only the
    // bound can end the wait. The call that meets the failure still returns 1; the error is in the
    // codes.
    EXPECT_EQ(l.c.ZV_ZVBACK(l.hconn, &l.cc, &l.rc), 1);
    EXPECT_EQ(l.rc, 2009);
    EXPECT_EQ(l.c.proxyPid(), -1);
    EXPECT_NE(::kill(proxy, 0), 0);  // killed and reaped
}

TEST_F(PipeConnection, AMissingProgramFailsTheConnectWith2195) {
    // The directory exists but is empty, so the search along PATH finds no program.
    std::string empty = inst.root() + "/nobin";
    std::filesystem::create_directories(empty);
    ::setenv("PATH", empty.c_str(), 1);
    Link l;
    {
        ovtsvc::TraceCapture trace;
        EXPECT_EQ(l.connect(), 0);
        EXPECT_EQ(l.cc, 2);
        EXPECT_EQ(l.rc, 2195);
        // The whole trace is compared: exactly one line, with the system's error number 2, no such
        // file.
        EXPECT_EQ(trace.texts(), std::vector<std::string>{"Program tpxczvu1 failed with rc=2"});
    }
    // Once the program can be found, the same link starts it.
    tpxtest::usePath(TPXBIN_DIR);
    // A failed start leaves the link usable, unlike a proxy that breaks later.
    EXPECT_EQ(l.connect(), 1);
    EXPECT_EQ(l.cc, 0);
}

// Pipe inodes among the descriptors of a process.
std::set<std::string> pipes(pid_t pid, std::set<int> only = {}) {
    std::set<std::string> out;
    std::string dir = "/proc/" + std::to_string(pid) + "/fd";
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        int fd = std::stoi(e.path().filename());
        if (!only.empty() && only.count(fd) == 0) continue;
        // A descriptor can be closed between listing and reading; the error code then gives an
        // empty target instead of an exception.
        std::error_code ec;
        std::string target = std::filesystem::read_symlink(e.path(), ec);
        if (target.rfind("pipe:", 0) == 0) out.insert(target);
    }
    return out;
}

TEST_F(PipeConnection, AProxyHoldsNoDescriptorOfAnotherLink) {
    // The order matters: a's pipes are already open when b's proxy is started, so that is the
    // proxy that could inherit them.
    Link a, b;
    ASSERT_EQ(a.connect(), 1);
    ASSERT_EQ(b.connect(), 1);
    // The proxy has its two ends of the link on descriptors 3 and 4.
    std::set<std::string> aPipes = pipes(a.c.proxyPid(), {3, 4});
    std::set<std::string> bPipes = pipes(b.c.proxyPid());
    ASSERT_EQ(aPipes.size(), 2u);
    // b's proxy has its own two pipes and whatever standard descriptors the test has.
    for (const std::string& p : pipes(::getpid(), {0, 1, 2})) bPipes.erase(p);
    EXPECT_EQ(bPipes, pipes(b.c.proxyPid(), {3, 4}));
    EXPECT_EQ(bPipes.size(), 2u);
    // A copy of a's pipe held by b's proxy would keep it open after the agent closes its end, and
    // a's proxy would not see the end of file.
    for (const std::string& p : aPipes) EXPECT_EQ(bPipes.count(p), 0u) << p;
}

TEST_F(PipeConnection, AProxyEndsWhenItsAgentIsGone) {
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    // The child plays the agent, so that it can be killed without ending the test. It reports its
    // proxy's pid through the pipe, or -1 when the connect failed.
    pid_t agent = ::fork();
    if (agent == 0) {
        Link l;
        pid_t proxy = l.connect() == 1 && l.cc == 0 ? l.c.proxyPid() : -1;
        // The child leaves with _exit, so that it does not run the fixture's cleanup or go on with
        // the other tests.
        if (::write(report[1], &proxy, sizeof proxy) != sizeof proxy) ::_exit(1);
        ::pause();
        ::_exit(0);
    }
    ::close(report[1]);
    pid_t proxy = -1;
    ASSERT_EQ(::read(report[0], &proxy, sizeof proxy), static_cast<ssize_t>(sizeof proxy));
    ::close(report[0]);
    ASSERT_GT(proxy, 0);
    ::kill(agent, SIGKILL);
    ::waitpid(agent, nullptr, 0);
    // SIGKILL lets no destructor run, so the proxy has to notice by itself that its agent is gone.
    // It is not a child of the test, which therefore polls its state instead of waiting for it.
    EXPECT_TRUE(tpxtest::eventually([&] { return ended(proxy); }));
}

}  // namespace
