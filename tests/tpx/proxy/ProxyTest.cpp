// tpxczvu1 driven with raw request bytes: its command line, the reply of every operation in
// the sizes of the table, skipped codes, nonsense lengths and the ways it ends.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include "ProxyTestSupport.h"
#include "TestChild.h"
#include "ZvTestSupport.h"

namespace {

using tpxtest::Bytes;
using tpxtest::i32At;

// Builds requests for the proxy program by hand and checks its replies at fixed offsets, so a
// shift in the wire layout shows up at once. A request is an operation code followed by its
// operands; a reply ends with completion code and reason, four bytes each. The fixture keeps QM1
// running for the tests that exchange requests, while the command-line test runs the program
// without it. In the long test, handles and the queue name taken from one reply feed later
// requests, so its steps depend on their order.
template <typename S>
std::string bytesOf(const S& s) {
    return std::string(reinterpret_cast<const char*>(&s), sizeof s);
}

// WEXITSTATUS means something only after a normal exit, so a process killed by a signal gives
// false here, whatever code is asked for.
bool exitedWith(int status, int code) {
    return WIFEXITED(status) && WEXITSTATUS(status) == code;
}

class Proxy : public ::testing::Test {
  protected:
    // gtest builds a new fixture for each test, so each starts with its own installation. The
    // proxies are locals of the test bodies and are gone before inst is destroyed.
    void SetUp() override { inst.start("QM1"); }
    zvtest::Installation inst;
};

TEST(ProxyCommandLine, WrongArgumentsEndWithStatusMinusOne) {
    struct Case {
        std::vector<std::string> args;
        std::string output;
    } cases[] = {
        {{}, "Invalid argument count for tpxczvu1\n"},
        {{"QM1"}, "Invalid argument count for tpxczvu1\n"},
        {{"QM1", "3"}, "Invalid argument count for tpxczvu1\n"},
        {{"QM1", "x", "4"}, "Invalid descriptor for tpxczvu1\n"},
        {{"QM1", "3", "-1"}, "Invalid descriptor for tpxczvu1\n"},
        {{"QM1", "3", "77"}, "Invalid descriptor for tpxczvu1\n"},  // not open
    };
    for (const Case& c : cases) {
        std::vector<std::string> argv{TPXCZVU1_PATH};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        auto r = ZVChildProcess::run(argv, 60000);
        // An exit status keeps only its low eight bits, so -1 arrives as 255.
        EXPECT_EQ(r.exitCode(), 255) << c.args.size();
        EXPECT_EQ(r.output, c.output);
    }
}

TEST_F(Proxy, EveryReplyHasTheSizeOfTheTable) {
    tpxtest::RawProxy p(TPXCZVU1_PATH, "");  // the name argument may be empty
    ASSERT_EQ(p.error(), 0);
    // The initializer fills the rest of the array with zeros; the request carries all 48 bytes,
    // not just the three letters.
    char name[48] = "QM1";
    ASSERT_TRUE(p.send(Bytes().i32(1).raw(name, 48).s));
    std::string r = p.receive(12);
    ASSERT_EQ(r.size(), 12u);
    EXPECT_NE(i32At(r, 0), 0);
    EXPECT_EQ(i32At(r, 4), 0);

    ZVOD od = zvtest::defaultOd();
    // Opening the model queue creates a queue; its name comes back in the descriptor at the head
    // of the reply and is used for the second open, which puts and inquires.
    zvtest::setText(od.ObjectName, 48, "SYSTEM.DEFAULT.MODEL.QUEUE");
    ASSERT_TRUE(p.send(Bytes().i32(4).raw(&od, 400).i32(ZVOO_INPUT_EXCLUSIVE).s));
    r = p.receive(412);
    ASSERT_EQ(r.size(), 412u);
    ASSERT_EQ(i32At(r, 404), 0) << i32At(r, 408);
    // The reply is the 400-byte descriptor, then handle at 400, completion code at 404 and reason
    // at 408, 412 bytes in all.
    std::int32_t in = i32At(r, 400);
    std::memcpy(&od, r.data(), 400);
    std::string queue = zvtest::text(od.ObjectName, 48);
    od = zvtest::defaultOd();
    zvtest::setText(od.ObjectName, 48, queue);
    ASSERT_TRUE(p.send(Bytes().i32(4).raw(&od, 400).i32(ZVOO_OUTPUT | ZVOO_INQUIRE).s));
    r = p.receive(412);
    std::int32_t out = i32At(r, 400);

    ZVMD md = zvtest::defaultMd();
    ZVPMO pmo = zvtest::defaultPmo(ZVPMO_NO_SYNCPOINT);
    std::string data(1024, 'q');
    ASSERT_TRUE(p.send(Bytes().i32(6).i32(out).raw(&md, 364).raw(&pmo, 176).i32(1024).s + data));
    // Descriptor and put options come back before the codes: 364 + 176 = 540, plus 8 makes 548.
    // The message data is not echoed.
    r = p.receive(548);
    ASSERT_EQ(r.size(), 548u);
    EXPECT_EQ(i32At(r, 540), 0);

    ZVGMO gmo = zvtest::defaultGmo(0x6004);
    auto get = Bytes().i32(5).i32(in).raw(&md, 364).raw(&gmo, 112);
    // The length is appended to a copy, so the prefix can serve again for the get without a
    // buffer.
    ASSERT_TRUE(p.send(Bytes(get).i32(2048).s));
    // The buffer starts at 364 + 112 = 476 and comes back in its full requested size, here 2048
    // for 1024 bytes of data, with zeros behind the data. Data length, completion code and reason
    // follow it, 12 bytes more.
    r = p.receive(488 + 2048);
    ASSERT_EQ(r.size(), 488u + 2048);
    EXPECT_EQ(r.substr(476, 1024), data);
    EXPECT_EQ(r.substr(476 + 1024, 1024), std::string(1024, '\0'));
    EXPECT_EQ(i32At(r, 476 + 2048), 1024);
    EXPECT_EQ(i32At(r, 480 + 2048), 0);

    // Without a buffer: no buffer bytes, still the data length.
    ASSERT_TRUE(p.send(Bytes().i32(6).i32(out).raw(&md, 364).raw(&pmo, 176).i32(5).s + "12345"));
    p.receive(548);
    ASSERT_TRUE(p.send(Bytes(get).i32(0).s));
    r = p.receive(488);
    ASSERT_EQ(r.size(), 488u);
    EXPECT_EQ(i32At(r, 476), 5);
    // The truncated get leaves the message on the queue, which is why the inquiry below finds a
    // depth of 1.
    EXPECT_EQ(i32At(r, 484), 2080);

    // INQ: the integer array, the characters, the codes; an empty integer part is empty.
    ASSERT_TRUE(
        p.send(Bytes().i32(8).i32(out).i32(4).i32(ZVIA_CURRENT_Q_DEPTH).i32(4).i32(-1).i32(0).s));
    // The lengths in an inquiry count bytes, not items: one selector is 4 and one integer is 4.
    // The reply is that integer plus the two codes, 12 bytes; with 48 characters instead it is 56.
    r = p.receive(12);
    ASSERT_EQ(r.size(), 12u);
    EXPECT_EQ(i32At(r, 0), 1);
    EXPECT_EQ(i32At(r, 4), 0);
    ASSERT_TRUE(
        p.send(Bytes().i32(8).i32(out).i32(4).i32(ZVCA_Q_NAME).i32(0).i32(48).fill(48, '?').s));
    r = p.receive(56);
    ASSERT_EQ(r.size(), 56u);
    EXPECT_EQ(zvtest::text(r.data(), 48), queue);

    // Codes 7, above 11 and 0 (the agent lives) are skipped; the stream goes on.
    ASSERT_TRUE(p.send(Bytes().i32(7).i32(99).i32(0).i32(-3).i32(9).s));
    // Four skipped codes stand before the 9. Had one of them been answered or taken the next
    // number as an operand, the reply to the 9 would not line up.
    r = p.receive(8);
    ASSERT_EQ(r.size(), 8u);
    EXPECT_EQ(i32At(r, 0), 0);
    ASSERT_TRUE(p.send(Bytes().i32(10).s));
    EXPECT_EQ(p.receive(8).size(), 8u);
    ASSERT_TRUE(p.send(Bytes().i32(3).i32(out).i32(0).s));
    r = p.receive(12);
    EXPECT_EQ(i32At(r, 0), 0);
    EXPECT_EQ(i32At(r, 4), 0);
    // A disconnect does not end the proxy; END_PROCESS does, without a reply.
    ASSERT_TRUE(p.send(Bytes().i32(2).s));
    r = p.receive(12);
    ASSERT_EQ(r.size(), 12u);
    EXPECT_EQ(i32At(r, 4), 0);
    ASSERT_TRUE(p.send(Bytes().i32(11).s));
    EXPECT_EQ(p.rest(), "");
    EXPECT_TRUE(exitedWith(p.exitStatus(), 0));
}

// The length under test is the last number sent and no payload follows it, so the proxy has to
// give up on the length alone. It must end normally without a single reply byte.
TEST_F(Proxy, NonsenseLengthsCloseTheLink) {
    ZVMD md = zvtest::defaultMd();
    ZVGMO gmo = zvtest::defaultGmo(0x6004);
    ZVPMO pmo = zvtest::defaultPmo(4);
    std::string get = Bytes().i32(5).i32(1).raw(&md, 364).raw(&gmo, 112).s;
    std::string put = Bytes().i32(6).i32(1).raw(&md, 364).raw(&pmo, 176).s;
    // In the inquiry cases a 0 is a valid empty part that moves the proxy on to the next length,
    // so the -4 and -1 after zeros test the integer and character lengths. The 6 fails because
    // selectors take 4 bytes each.
    struct Case {
        const char* what;
        std::string request;
    } cases[] = {
        {"negative buffer", Bytes().raw(get.data(), get.size()).i32(-1).s},
        {"huge buffer", Bytes().raw(get.data(), get.size()).i32(0x7fffffff).s},
        {"negative put", Bytes().raw(put.data(), put.size()).i32(-8).s},
        {"negative selectors", Bytes().i32(8).i32(1).i32(-4).s},
        {"odd selectors", Bytes().i32(8).i32(1).i32(6).s},
        {"too many selectors", Bytes().i32(8).i32(1).i32(400000).s},
        {"negative integers", Bytes().i32(8).i32(1).i32(0).i32(-4).s},
        {"negative characters", Bytes().i32(8).i32(1).i32(0).i32(0).i32(-1).s},
        {"huge characters", Bytes().i32(8).i32(1).i32(0).i32(0).i32(0x40000000).s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tpxtest::RawProxy p(TPXCZVU1_PATH);
        ASSERT_TRUE(p.send(c.request));
        EXPECT_EQ(p.rest(), "");
        EXPECT_TRUE(exitedWith(p.exitStatus(), 0));
    }
}

TEST_F(Proxy, EndsAtTheEndOfItsRequestsAndOnSignals) {
    struct Case {
        const char* what;
        std::function<void(tpxtest::RawProxy&)> act;
    } cases[] = {
        {"end of file", [](tpxtest::RawProxy& p) { p.closeRequests(); }},
        {"end inside a request",
         [](tpxtest::RawProxy& p) {
             // A close request is 12 bytes, code, handle and options; only 8 are sent before the
             // end.
             p.send(Bytes().i32(3).i32(1).s);
             p.closeRequests();
         }},
        {"SIGTERM", [](tpxtest::RawProxy& p) { ::kill(p.pid(), SIGTERM); }},
        {"SIGINT", [](tpxtest::RawProxy& p) { ::kill(p.pid(), SIGINT); }},
        {"SIGPIPE", [](tpxtest::RawProxy& p) { ::kill(p.pid(), SIGPIPE); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tpxtest::RawProxy p(TPXCZVU1_PATH);
        // One exchange first, so the proxy is surely serving.
        ASSERT_TRUE(p.send(Bytes().i32(9).s));
        ASSERT_EQ(p.receive(8).size(), 8u);
        c.act(p);
        // The signals too must lead to a normal exit with 0; death by the signal's default action
        // would fail here.
        EXPECT_TRUE(exitedWith(p.exitStatus(), 0));
    }
}

TEST_F(Proxy, TracesItsRequestsUnderItsUnit) {
    std::string trace = inst.root() + "/trace.txt";
    ::setenv("OVT_TRACE", "TPXCZVUX=0x10", 1);
    ::setenv("OVT_TRACE_FILE", trace.c_str(), 1);
    {
        // The proxy inherits the environment when it starts, so the variables are set before this
        // line and can be removed right after it.
        tpxtest::RawProxy p(TPXCZVU1_PATH);
        ::unsetenv("OVT_TRACE");
        ::unsetenv("OVT_TRACE_FILE");
        char name[48] = "QM1";
        ASSERT_TRUE(p.send(Bytes().i32(1).raw(name, 48).s));
        ASSERT_EQ(p.receive(12).size(), 12u);
        ASSERT_TRUE(p.send(Bytes().i32(11).s));
        EXPECT_TRUE(exitedWith(p.exitStatus(), 0));
        // Read only after the exit status is in, when the proxy can write no more lines.
        std::string text = tpxtest::readFile(trace);
        EXPECT_TRUE(tpxtest::has(text, "CONNECT to qmgr QM1 process ")) << text;
        EXPECT_TRUE(tpxtest::has(text, "END_PROCESS process ")) << text;
        EXPECT_TRUE(tpxtest::has(text, "is exiting")) << text;
    }
}

}  // namespace
