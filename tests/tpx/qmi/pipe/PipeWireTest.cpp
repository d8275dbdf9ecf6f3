// The bytes the agent's client calls put on the request pipe, and where they put each reply
// field, checked against a scripted peer that stands in for the proxy.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "CMZVUnixConnection.h"
#include "ProxyTestSupport.h"
#include "TestChild.h"
#include "WUN1.h"

namespace {

using tpxtest::Bytes;

// Total of the seconds passed to the sleep hook since the last SetUp. Nothing really waits, so a
// test can check the pauses a connect asks for without taking that long.
int g_sleeps = 0;
void countSleep(int seconds) {
    g_sleeps += seconds;
}

// Sets every byte of the object, padding included, so a whole structure can be compared with
// memcmp. T must be trivially copyable, because memset writes straight over it.
template <typename T>
T patterned(char c) {
    T t;
    std::memset(&t, c, sizeof t);
    return t;
}

// Two lower-case digits a byte, so 0x4d 0x00 gives "4d00". Empty input gives "-", because the peer
// reads its line by words and needs a second one; a single character decodes to no bytes there.
std::string hex(const std::string& bytes) {
    std::string out;
    char two[3];
    for (unsigned char c : bytes) {
        std::snprintf(two, sizeof two, "%02x", c);
        out += two;
    }
    return out.empty() ? "-" : out;
}

class PipeWire : public ::testing::Test {
  protected:
    // The peer inherits its three file names through the environment, so they must be set before a
    // connection starts it. The process id in the directory name keeps test processes running side
    // by side apart.
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() / ("tpxwire." + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
        ::setenv("TPX_TEST_PEER_SCRIPT", (dir_ + "/script").c_str(), 1);
        ::setenv("TPX_TEST_PEER_CAPTURE", (dir_ + "/capture").c_str(), 1);
        ::setenv("TPX_TEST_PEER_ARGS", (dir_ + "/args").c_str(), 1);
        tpxtest::usePath(PEERBIN_DIR);
        g_sleeps = 0;
        previousSleep_ = ovtsvc::setSleepFunction(countSleep);
    }
    void TearDown() override {
        ovtsvc::setSleepFunction(previousSleep_);
        std::filesystem::remove_all(dir_);
    }

    // One step: the request the call must write and the reply the peer gives.
    struct Step {
        std::string request;
        std::string reply;
        std::function<void(CMZVUnixConnection&)> call;
    };
    // Only the length of a request goes into the script, since the peer just has to know how much
    // to read; the bytes themselves are compared later from the capture. A connect of a 4-byte
    // operation and a 48-byte name is announced as 52.
    void writeScript(const std::vector<Step>& steps) {
        std::ofstream script(dir_ + "/script");
        for (const Step& s : steps) script << s.request.size() << " " << hex(s.reply) << "\n";
    }
    // Makes the calls in order on one connection, then compares all they wrote as a single stream.
    // A call that writes too much or too little therefore shifts what follows and cannot go
    // unnoticed.
    void run(const std::vector<Step>& steps) {
        writeScript(steps);
        std::string expected;
        {
            // The scope ends the connection before the capture is read. The peer stores what
            // follows the script only once its input ends, so the check relies on the destructor
            // having waited for that.
            CMZVUnixConnection c;
            for (const Step& s : steps) {
                s.call(c);
                expected += s.request;
            }
            EXPECT_FALSE(c.isBroken());
        }
        expected += Bytes().i32(11).s;  // END_PROCESS from the destructor
        std::string captured = tpxtest::readFile(dir_ + "/capture");
        // The sizes are compared first, so that a wrong length stops here with two numbers instead
        // of two long hex dumps.
        ASSERT_EQ(captured.size(), expected.size());
        EXPECT_EQ(hex(captured), hex(expected));
    }
    std::string args() { return tpxtest::readFile(dir_ + "/args"); }

    std::string dir_;
    ovtsvc::SleepFunction previousSleep_ = nullptr;
};

TEST_F(PipeWire, EveryOperationHasTheImageOfTheTable) {
    tagZVOD od = patterned<tagZVOD>('o');
    tagZVMD md = patterned<tagZVMD>('m');
    tagZVGMO gmo = patterned<tagZVGMO>('g');
    tagZVPMO pmo = patterned<tagZVPMO>('p');
    // The replies use capitals where the requests use small letters, so a structure the call
    // failed to copy back still shows its old pattern.
    const tagZVOD odBack = patterned<tagZVOD>('O');
    const tagZVMD mdBack = patterned<tagZVMD>('M');
    const tagZVGMO gmoBack = patterned<tagZVGMO>('G');
    const tagZVPMO pmoBack = patterned<tagZVPMO>('P');
    std::int32_t hconn = 0, hobj = 0, cc = -1, rc = -1, len = -1;
    unsigned char buffer[16];
    std::int32_t selectors[3] = {31, 17, 78};
    std::int32_t ints[2] = {-1, -2};
    char chars[10];
    std::string message(1024, 'x');
    auto codes = [&](std::int32_t c, std::int32_t r) {
        EXPECT_EQ(cc, c);
        EXPECT_EQ(rc, r);
    };
    char name[49] = "QM1 X";  // the argument is cut at the blank, the field is not
    // The byte strings are all built here, before the first call runs. A later mention of md
    // therefore means the 'm' pattern, even though the put step will by then have overwritten the
    // variable with 'M'. The steps depend on their order: each call sends what earlier replies
    // left in the shared variables.
    std::vector<Step> steps = {
        {Bytes().i32(1).raw(name, 5).fill(43, '\0').s, Bytes().i32(77).i32(0).i32(0).s,
         [&](CMZVUnixConnection& c) {
             EXPECT_EQ(c.ZV_ZVCONN(name, &hconn, &cc, &rc), 1);
             EXPECT_EQ(hconn, 77);
             codes(0, 0);
         }},
        {Bytes().i32(4).raw(&od, 400).i32(1072).s, Bytes().raw(&odBack, 400).i32(5).i32(0).i32(0).s,
         [&](CMZVUnixConnection& c) {
             // The connection handle 77 is passed to the call but is not part of the request; the
             // object handle 5 from this reply is what the later steps send.
             EXPECT_EQ(c.ZV_ZVOPEN(77, &od, 1072, &hobj, &cc, &rc), 1);
             EXPECT_EQ(std::memcmp(&od, &odBack, 400), 0);
             EXPECT_EQ(hobj, 5);
             codes(0, 0);
         }},
        {Bytes().i32(6).i32(5).raw(&md, 364).raw(&pmo, 176).i32(1024).raw(message.data(), 1024).s,
         Bytes().raw(&mdBack, 364).raw(&pmoBack, 176).i32(0).i32(0).s,
         [&](CMZVUnixConnection& c) {
             EXPECT_EQ(c.ZV_ZVPUT(77, 5, &md, &pmo, 1024,
                                  reinterpret_cast<const unsigned char*>(message.data()), &cc, &rc),
                       1);
             EXPECT_EQ(std::memcmp(&md, &mdBack, 364), 0);
             EXPECT_EQ(std::memcmp(&pmo, &pmoBack, 176), 0);
             codes(0, 0);
         }},
        {Bytes().i32(5).i32(5).raw(&mdBack, 364).raw(&gmo, 112).i32(16).s,
         Bytes()
             .raw(&md, 364)
             .raw(&gmoBack, 112)
             .raw("0123456789abcdef", 16)
             .i32(20)
             .i32(1)
             .i32(2080)
             .s,
         [&](CMZVUnixConnection& c) {
             // The reply always fills the 16 bytes asked for, while len reports 20. The length is
             // thus the one the peer states, not the number of bytes moved, and a caller must not
             // read len bytes from the buffer.
             EXPECT_EQ(c.ZV_ZVGET(77, 5, &md, &gmo, 16, buffer, &len, &cc, &rc), 1);
             EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 16), "0123456789abcdef");
             EXPECT_EQ(std::memcmp(&gmo, &gmoBack, 112), 0);
             EXPECT_EQ(len, 20);
             codes(1, 2080);
         }},
        // A get without a buffer moves none either way.
        {Bytes().i32(5).i32(5).raw(&md, 364).raw(&gmoBack, 112).i32(0).s,
         Bytes().raw(&md, 364).raw(&gmoBack, 112).i32(20).i32(1).i32(2080).s,
         [&](CMZVUnixConnection& c) {
             EXPECT_EQ(c.ZV_ZVGET(77, 5, &md, &gmo, 0, nullptr, &len, &cc, &rc), 1);
             EXPECT_EQ(len, 20);
             codes(1, 2080);
         }},
        {Bytes()
             .i32(8)
             .i32(5)
             .i32(12)
             .raw(selectors, 12)
             .i32(8)
             .raw(ints, 8)
             .i32(10)
             .fill(10, 'c')
             .s,
         Bytes().i32(530).i32(7).raw("QM1       ", 10).i32(0).i32(0).s,
         [&](CMZVUnixConnection& c) {
             // The characters are sent with the content they have before the call, so they must be
             // set to the 'c' of the expected request.
             std::memset(chars, 'c', sizeof chars);
             // Counts go in as elements but travel as bytes: 3 selectors become 12 and 2 integers
             // become 8. The integers -1 and -2 are sent too, then replaced by 530 and 7.
             EXPECT_EQ(c.ZV_ZVINQ(77, 5, 3, selectors, 2, ints, 10, chars, &cc, &rc), 1);
             EXPECT_EQ(ints[0], 530);
             EXPECT_EQ(ints[1], 7);
             EXPECT_EQ(std::string(chars, 10), "QM1       ");
             codes(0, 0);
         }},
        // No selectors, integers or characters: three zero counts and no arrays.
        {Bytes().i32(8).i32(5).i32(0).i32(0).i32(0).s, Bytes().i32(2).i32(2067).s,
         [&](CMZVUnixConnection& c) {
             // A completion code of 2 that arrives in a reply is an ordinary result: the call
             // returns 1 and the link stays usable for the next steps.
             EXPECT_EQ(c.ZV_ZVINQ(77, 5, 0, nullptr, 0, nullptr, 0, nullptr, &cc, &rc), 1);
             codes(2, 2067);
         }},
        {Bytes().i32(9).s, Bytes().i32(0).i32(0).s,
         [&](CMZVUnixConnection& c) {
             EXPECT_EQ(c.ZV_ZVCMIT(77, &cc, &rc), 1);
             codes(0, 0);
         }},
        {Bytes().i32(10).s, Bytes().i32(1).i32(3).s,
         [&](CMZVUnixConnection& c) {
             EXPECT_EQ(c.ZV_ZVBACK(77, &cc, &rc), 1);
             codes(1, 3);
         }},
        {Bytes().i32(3).i32(5).i32(0).s, Bytes().i32(0).i32(0).i32(0).s,
         [&](CMZVUnixConnection& c) {
             // hobj still holds the 5 stored by the open step, which is what the request carries;
             // the reply then resets it to 0.
             EXPECT_EQ(c.ZV_ZVCLOSE(77, &hobj, 0, &cc, &rc), 1);
             EXPECT_EQ(hobj, 0);
             codes(0, 0);
         }},
        {Bytes().i32(2).s, Bytes().i32(0).i32(0).i32(0).s,
         [&](CMZVUnixConnection& c) {
             EXPECT_EQ(c.ZV_ZVDISC(&hconn, &cc, &rc), 1);
             EXPECT_EQ(hconn, 0);
             codes(0, 0);
         }},
        // A second connect, with the default name: same proxy, 48 blanks, the same pause.
        {Bytes().i32(1).fill(48, ' ').s, Bytes().i32(78).i32(0).i32(0).s,
         [&](CMZVUnixConnection& c) {
             // The disconnect before this step ends the session but not the proxy, so the same
             // process must serve the new connect.
             pid_t first = c.proxyPid();
             EXPECT_EQ(c.ZV_ZVCONN(nullptr, &hconn, &cc, &rc), 1);
             EXPECT_EQ(c.proxyPid(), first);
             EXPECT_EQ(hconn, 78);
         }},
    };
    run(steps);
    // The peer rewrites this file whenever it starts, so the name of the first connect shows that
    // no second one was started. 3 and 4 are the descriptors it reads from and writes to.
    EXPECT_EQ(args(), "tpxczvu1\nQM1\n3\n4\n");
    // Two connects were made, and their pauses add up to 2 seconds.
    EXPECT_EQ(g_sleeps, 2);
}

// The empty name must still be passed as an argument of its own; if it were dropped, the two
// descriptors would move up one place and the peer would read the wrong ones.
TEST_F(PipeWire, DefaultNameGivesAnEmptyArgument) {
    std::int32_t hconn = 0, cc = -1, rc = -1;
    run({{Bytes().i32(1).fill(48, ' ').s, Bytes().i32(1).i32(0).i32(0).s,
          [&](CMZVUnixConnection& c) { EXPECT_EQ(c.ZV_ZVCONN(nullptr, &hconn, &cc, &rc), 1); }}});
    EXPECT_EQ(args(), "tpxczvu1\n\n3\n4\n");
}

TEST_F(PipeWire, ShortOrMissingRepliesBreakTheLink) {
    std::int32_t hconn = 0, hobj = 9, cc = -1, rc = -1;
    // The peer answers the connect, then half a close reply, then ends.
    writeScript({{Bytes().i32(1).fill(48, ' ').s, Bytes().i32(1).i32(0).i32(0).s, nullptr},
                 {Bytes().i32(3).i32(9).i32(0).s, Bytes().i32(0).s, nullptr}});
    // Appended after writeScript has closed the file. The peer takes this line right after the
    // half reply and exits without reading, so the client meets the end of its input after 4 of
    // the 12 bytes of a close reply.
    std::ofstream(dir_ + "/script", std::ios::app) << "0 exit\n";
    CMZVUnixConnection c;
    ASSERT_EQ(c.ZV_ZVCONN(nullptr, &hconn, &cc, &rc), 1);
    // The call still returns 1; the failure shows only in the codes, which here come from the
    // client and not from a reply.
    EXPECT_EQ(c.ZV_ZVCLOSE(hconn, &hobj, 0, &cc, &rc), 1);
    EXPECT_EQ(cc, 2);
    EXPECT_EQ(rc, 2009);
    EXPECT_TRUE(c.isBroken());
    EXPECT_EQ(c.proxyPid(), -1);  // ended and reaped
    // From now on every call answers 2 / 2009 without a request.
    std::int32_t len = 0;
    tagZVMD md{};
    tagZVGMO gmo{};
    unsigned char buffer[4];
    // The get returns 0 on a broken link where the other two return 1; adding 1 lets one loop
    // check them all.
    for (auto call : std::vector<std::function<int()>>{
             [&] { return c.ZV_ZVCMIT(hconn, &cc, &rc); },
             [&] { return c.ZV_ZVGET(hconn, 1, &md, &gmo, 4, buffer, &len, &cc, &rc) + 1; },
             [&] { return c.ZV_ZVCONN("QM1", &hconn, &cc, &rc); }}) {
        // Reset each time, or the 2 and 2009 of the call before would satisfy the checks.
        cc = rc = -1;
        EXPECT_EQ(call(), 1);
        EXPECT_EQ(cc, 2);
        EXPECT_EQ(rc, 2009);
    }
}

TEST_F(PipeWire, CallsWithoutAProxyOrWithNonsenseLengthsSendNothing) {
    std::int32_t cc = -1, rc = -1, hobj = 1;
    {
        CMZVUnixConnection never;
        EXPECT_EQ(never.ZV_ZVCLOSE(0, &hobj, 0, &cc, &rc), 1);
        EXPECT_EQ(rc, 2009);
        CMZVUnixConnection proxySide(CMZVUnixConnection::PROXY_ROLE);
        // An object made for the proxy's own side refuses to connect and returns 0, unlike the
        // close above, which returns 1 with the same reason code.
        EXPECT_EQ(proxySide.ZV_ZVCONN("QM1", &hobj, &cc, &rc), 0);
        EXPECT_EQ(rc, 2009);
    }
    // The peer writes this file as soon as it starts, so its absence is the proof. The check has
    // to come before run, which does start one.
    EXPECT_FALSE(std::filesystem::exists(dir_ + "/args"));  // no proxy was started
    std::int32_t hconn = 0, len = 0, ints[1] = {0};
    tagZVMD md{};
    tagZVGMO gmo{};
    tagZVPMO pmo{};
    run({{Bytes().i32(1).fill(48, ' ').s, Bytes().i32(1).i32(0).i32(0).s,
          [&](CMZVUnixConnection& c) {
              ASSERT_EQ(c.ZV_ZVCONN(nullptr, &hconn, &cc, &rc), 1);
              // The script holds the connect alone, so a single byte sent by one of these calls
              // would show up as a surplus in the capture. The last case claims 100000 integers
              // while the array has one: the count must be refused before the array is read.
              for (auto call : std::vector<std::function<void()>>{
                       [&] { c.ZV_ZVGET(hconn, 1, &md, &gmo, -1, nullptr, &len, &cc, &rc); },
                       [&] { c.ZV_ZVGET(hconn, 1, &md, &gmo, 8, nullptr, &len, &cc, &rc); },
                       [&] { c.ZV_ZVPUT(hconn, 1, &md, &pmo, -5, nullptr, &cc, &rc); },
                       [&] { c.ZV_ZVINQ(hconn, 1, -1, ints, 1, ints, 0, nullptr, &cc, &rc); },
                       [&] { c.ZV_ZVINQ(hconn, 1, 1, ints, 100000, ints, 0, nullptr, &cc, &rc); },
                   }) {
                  cc = rc = -1;
                  call();
                  EXPECT_EQ(cc, 2);
                  // The reason differs from the 2009 of a lost link: the call is refused but the
                  // connection survives, which run confirms afterwards with isBroken.
                  EXPECT_EQ(rc, 2195);
              }
          }}});
}

}  // namespace
