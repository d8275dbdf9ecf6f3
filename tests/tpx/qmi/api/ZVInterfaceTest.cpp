// The wrapper classes end to end: the real proxy tpxczvu1 against a simulated queue manager
// (zvsimd) in a temporary installation, and the calls that need no proxy.
#include "ZVInterface.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "PCFMessage.h"
#include "PCFMessageIterator.h"
#include "PCFTranslate.h"
#include "TraceSinkEnvironment.h"
#include "VOK1.h"
#include "ZVException.h"
#include "ZVGetMessageOptions.h"
#include "ZVMessage.h"
#include "ZVOpenQueue.h"
#include "ZVPutMessageOptions.h"
#include "ZvTestSupport.h"

namespace {

constexpr long kInputExclusive = 4;
constexpr long kCommandQueueOptions = 1072;  // output, inquire, set identity context
constexpr long kRemoteCommandQueueOptions = 1040;
constexpr long kGetOptions = 0x6004;  // no syncpoint, fail if quiescing, convert
constexpr long kWait = 1;

int countOf(const std::vector<std::string>& texts, const std::string& part) {
    int n = 0;
    for (const std::string& t : texts)
        if (t.find(part) != std::string::npos) ++n;
    return n;
}

class ZVInterfaceEndToEnd : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        const char* path = std::getenv("PATH");
        std::string value = std::string(TPXBIN_DIR) + ":" + (path != nullptr ? path : "");
        ::setenv("PATH", value.c_str(), 1);
    }
    void SetUp() override { inst.start("QM1"); }

    // Connects and opens the reply queue (from the model) and the command queue.
    void connectAndOpen(ZVInterface& zv, ZVOpenQueue& reply, ZVOpenQueue& command) {
        ASSERT_EQ(zv.Connect("QM1"), 0);
        ASSERT_TRUE(zv.IsConnected());
        ASSERT_EQ(reply.ZVOpenQ(&zv, "TPX.OVT.V701.QUEUE.*", kInputExclusive,
                                "SYSTEM.DEFAULT.MODEL.QUEUE"),
                  0);
        ASSERT_EQ(command.ZVOpenQ(&zv, "SYSTEM.ADMIN.COMMAND.QUEUE", kCommandQueueOptions), 0);
    }

    // Puts an inquiry of the queue manager and returns its MsgId.
    std::string putInquiry(ZVOpenQueue& reply, ZVOpenQueue& command) {
        PCFMessage request;
        request.SetCommand(2);
        const long attributes[] = {1009};
        request.NewParameterList(1001, 1, attributes);
        request.SetExpiry(10000);
        request.SetReplyToQ(reply);
        ZVPutMessageOptions pmo(4, 0);
        EXPECT_EQ(command.Put(request, pmo), 0);
        return std::string(reinterpret_cast<const char*>(request.MsgId()), 24);
    }

    zvtest::Installation inst;
    TraceSinkEnvironment env;
    ovtsvc::TraceCapture capture;
};

TEST_F(ZVInterfaceEndToEnd, InquiryThroughTheCommandQueueGetsTheMatchingReply) {
    ZVInterface zv;
    ZVOpenQueue reply;
    ZVOpenQueue command;
    connectAndOpen(zv, reply, command);
    // The reply queue carries the name the queue manager made from the pattern.
    std::string replyName = static_cast<const char*>(reply);
    EXPECT_EQ(replyName.rfind("TPX.OVT.V701.QUEUE.", 0), 0u) << replyName;
    EXPECT_EQ(replyName.find('*'), std::string::npos) << replyName;
    EXPECT_NE(static_cast<long>(reply), 0);
    EXPECT_EQ(command.GetOpenOptions(), kCommandQueueOptions);
    EXPECT_EQ(zv.OpenQueueCount(), 2u);
    // A full dynamic name is the name the queue gets.
    ZVOpenQueue named;
    ASSERT_EQ(named.ZVOpenQ(&zv, "TPX.OVT.V701.QUEUE.FIXED", kInputExclusive,
                            "SYSTEM.DEFAULT.MODEL.QUEUE"),
              0);
    EXPECT_STREQ(static_cast<const char*>(named), "TPX.OVT.V701.QUEUE.FIXED");
    EXPECT_EQ(zv.ZVCloseQueue(named, 0), 0);

    std::string msgId = putInquiry(reply, command);
    EXPECT_NE(msgId, std::string(24, '\0'));
    PCFMessage answer;
    ZVGetMessageOptions gmo(kGetOptions | kWait, 30000);
    ASSERT_EQ(reply.GetAny(gmo, answer), 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(answer.CorrelId()), 24), msgId);
    EXPECT_EQ(answer.Command(), 2);
    EXPECT_EQ(answer.CompCode(), 0);
    EXPECT_EQ(answer.Control(), 1);
    PCFMessageIterator name(&answer);
    ASSERT_EQ(answer.FindStruc(4, 2015, &name), 1);
    char text[49];
    CopyString(text, reinterpret_cast<const char*>(name.Strings()), sizeof text,
               static_cast<int>(name.StringLength()));
    EXPECT_STREQ(text, "QM1");

    // Inquiries of the queue manager (opened once) and of the command queue.
    long selector = 31;
    long level = -1;
    ZVException* failure = nullptr;
    zv.ManagerInquire(1, &selector, 1, &level, 0, nullptr, failure);
    ASSERT_EQ(failure, nullptr);
    EXPECT_GT(level, 0);
    zv.ManagerInquire(1, &selector, 1, &level, 0, nullptr, failure);
    ASSERT_EQ(failure, nullptr);
    selector = 17;
    long inputCount = -1;
    command.inquire(1, &selector, 1, &inputCount, 0, nullptr, failure);
    ASSERT_EQ(failure, nullptr);
    EXPECT_EQ(inputCount, 1);

    // A second connect on the same link is answered "already connected", which counts as 0.
    EXPECT_EQ(zv.Connect("QM1"), 0);

    std::vector<std::string> entries = env.entries();
    EXPECT_EQ(countOf(entries, "Ventrix ZVCONN issued"), 1);
    EXPECT_EQ(countOf(entries, "Ventrix ZVOPEN issued"), 4);  // three queues, the manager once
    EXPECT_EQ(countOf(entries, "Ventrix ZVPUT issued"), 1);
    EXPECT_EQ(countOf(entries, "Ventrix ZVGET issued"), 1);
    EXPECT_EQ(countOf(entries, "Ventrix ZVINQ issued"), 3);
}

TEST_F(ZVInterfaceEndToEnd, GetGrowsForALargeMessageAndSaysWhenThereIsNone) {
    ZVInterface zv;
    ASSERT_EQ(zv.Connect("QM1"), 0);
    ZVOpenQueue local;
    ASSERT_EQ(local.ZVOpenQ(&zv, "SYSTEM.DEFAULT.LOCAL.QUEUE", 2 | 16), 0);
    std::string body(5000, 'm');
    for (std::size_t i = 0; i < body.size(); i += 7) body[i] = static_cast<char>('a' + i % 26);
    ZVMessage out(body.data(), static_cast<long>(body.size()));
    ZVPutMessageOptions pmo(4, 0);
    ASSERT_EQ(local.Put(out, pmo), 0);

    ZVMessage in(100);
    ZVGetMessageOptions gmo(kGetOptions, 0);
    ASSERT_EQ(local.GetAny(gmo, in), 0);
    EXPECT_EQ(in.Length(), 10000);
    ASSERT_EQ(in.DataLength(), 5000);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(in.Address()), 5000), body);
    std::size_t entries = env.entries().size();
    EXPECT_EQ(countOf(env.entries(), "Ventrix ZVGET error - RC = 1(1), Reason = 2080(820)"), 1);

    EXPECT_EQ(local.GetAny(gmo, in), 2033);
    EXPECT_EQ(env.entries().size(), entries);  // no entry for an empty queue
}

TEST_F(ZVInterfaceEndToEnd, QuiescingStoppingAndABrokenLinkReachTheCaller) {
    ZVInterface zv;
    ASSERT_EQ(zv.Connect("QM1"), 0);
    ZVOpenQueue local;
    ASSERT_EQ(local.ZVOpenQ(&zv, "SYSTEM.DEFAULT.LOCAL.QUEUE", 2 | 16), 0);
    ZVMessage in(1024);
    ZVGetMessageOptions gmo(kGetOptions, 0);
    ZVPutMessageOptions pmo(4, 0);
    // Each injected outcome answers the next call; a get's waits for a message to be there.
    struct Case {
        const char* call;
        const char* codes;
        long result;
    };
    const Case cases[] = {
        {"get", "2/2161", 2161},
        {"get", "2/2162", 2162},
        {"put", "2/2161", 2161},
        {"put", "2/2162", 2162},
        // Truncation reported whatever the completion code, with a length that fits the
        // buffer (0, or the message's own): an error, not a retry without end.
        {"get", "2/2080", 2010},
        {"get", "1/2080", 2010},
    };
    for (const Case& c : cases) {
        ZVMessage out("x", 1);
        bool get = std::string(c.call) == "get";
        if (get) {
            ASSERT_EQ(local.Put(out, pmo), 0);
        }
        int ctl = -1;
        inst.ctl("QM1", {"inject", c.call, c.codes}, &ctl);
        ASSERT_EQ(ctl, 0);
        long result = get ? local.GetAny(gmo, in) : local.Put(out, pmo);
        EXPECT_EQ(result, c.result) << c.call << " " << c.codes;
        while (local.GetAny(gmo, in) == 0) {
        }
    }
    // The proxy dies: calls answer 2009 and this process lives on.
    pid_t proxy = zv.Connection().proxyPid();
    ASSERT_GT(proxy, 0);
    ASSERT_EQ(::kill(proxy, SIGKILL), 0);
    EXPECT_EQ(local.GetAny(gmo, in), 2009);
    ZVMessage out("x", 1);
    EXPECT_EQ(local.Put(out, pmo), 2009);
}

TEST_F(ZVInterfaceEndToEnd, ClosingTheRemoteCommandQueueLeavesTheLocalOneOpen) {
    inst.start("QM2");
    ZVInterface zv;
    ZVOpenQueue reply;
    ZVOpenQueue local;
    connectAndOpen(zv, reply, local);
    auto* remote = new ZVOpenQueue;
    ASSERT_EQ(remote->ZVOpenQ(&zv, "SYSTEM.ADMIN.COMMAND.QUEUE", kRemoteCommandQueueOptions,
                              nullptr, "QM2"),
              0);
    EXPECT_STREQ(static_cast<const char*>(*remote), static_cast<const char*>(local));
    EXPECT_STREQ(remote->GetQueueManagerName(), "QM2");
    EXPECT_TRUE(zv.IsListed(*remote));
    EXPECT_TRUE(zv.IsListed(local));

    long localHandle = local;
    EXPECT_EQ(zv.ZVCloseQueue(*remote, 0), 0);
    EXPECT_EQ(static_cast<long>(*remote), 0);
    EXPECT_FALSE(zv.IsListed(*remote));
    EXPECT_TRUE(zv.IsListed(local));
    EXPECT_EQ(static_cast<long>(local), localHandle);
    // Closing again: the queue is not open.
    EXPECT_EQ(zv.ZVCloseQueue(*remote, 0), 103);
    delete remote;
    EXPECT_TRUE(zv.IsListed(local));

    // The local queue still works.
    putInquiry(reply, local);
    PCFMessage answer;
    ZVGetMessageOptions gmo(kGetOptions | kWait, 30000);
    EXPECT_EQ(reply.GetAny(gmo, answer), 0);
}

TEST_F(ZVInterfaceEndToEnd, QueuesOutliveTheirInterfaceClosedAndDetached) {
    auto* zv = new ZVInterface;
    ZVOpenQueue reply;
    ZVOpenQueue command;
    connectAndOpen(*zv, reply, command);
    pid_t proxy = zv->Connection().proxyPid();
    delete zv;
    EXPECT_EQ(static_cast<long>(reply), 0);
    EXPECT_EQ(reply.GetInterface(), nullptr);
    EXPECT_EQ(command.GetInterface(), nullptr);
    EXPECT_EQ(::kill(proxy, 0), -1);  // the proxy was ended and reaped
    std::vector<std::string> entries = env.entries();
    EXPECT_EQ(countOf(entries, "Ventrix ZVCLOSE issued"), 2);
    ASSERT_FALSE(entries.empty());
    EXPECT_NE(entries.back().find("Ventrix ZVDISC issued"), std::string::npos);
    ZVMessage in(16);
    ZVGetMessageOptions gmo(kGetOptions, 0);
    EXPECT_EQ(reply.GetAny(gmo, in), 102);
}

TEST_F(ZVInterfaceEndToEnd, FailedOpensAndConnectsAreReported) {
    ZVInterface zv;
    ASSERT_EQ(zv.Connect("QM1"), 0);
    ZVOpenQueue missing;
    EXPECT_EQ(missing.ZVOpenQ(&zv, "NO.SUCH.QUEUE", 16), 2085);
    EXPECT_EQ(missing.CompletionCode(), 2);
    EXPECT_EQ(missing.ReasonCode(), 2085);
    EXPECT_FALSE(zv.IsListed(missing));
    EXPECT_EQ(countOf(capture.texts(),
                      "TPXRCA021E ZV API Error. Operation = ZVOPEN CC = 0X2 RC = "
                      "0X825"),
              1);
    EXPECT_EQ(countOf(env.entries(), "Ventrix ZVOPEN error - RC = 2(2), Reason = 2085(825)"), 1);

    // The same user id again sends nothing.
    ZVOpenQueue command;
    ASSERT_EQ(command.ZVOpenQ(&zv, "SYSTEM.ADMIN.COMMAND.QUEUE", kCommandQueueOptions), 0);
    std::size_t entries = env.entries().size();
    EXPECT_EQ(command.UseAlternateUserId(""), 0);
    EXPECT_EQ(env.entries().size(), entries);
    // Opening an open queue again closes its first handle: listed once, nothing leaked.
    std::size_t listed = zv.OpenQueueCount();
    ASSERT_EQ(command.ZVOpenQ(&zv, "SYSTEM.ADMIN.COMMAND.QUEUE", kCommandQueueOptions), 0);
    EXPECT_EQ(zv.OpenQueueCount(), listed);
    EXPECT_EQ(countOf(env.entries(), "Ventrix ZVCLOSE issued"), 1);
    // A user id that does not fit its field is refused; the queue stays open.
    EXPECT_EQ(command.UseAlternateUserId("averyverylonguser"), 2044);
    EXPECT_NE(static_cast<long>(command), 0);

    // Commit with a warning raises nothing; back out with a warning does.
    ZVException* failure = nullptr;
    inst.ctl("QM1", {"inject", "commit", "1/2003"});
    zv.Commit(failure);
    EXPECT_EQ(failure, nullptr);
    inst.ctl("QM1", {"inject", "backout", "1/2003"});
    zv.Backout(failure);
    ASSERT_NE(failure, nullptr);
    EXPECT_EQ(failure->OperationNumber(), 9);
    EXPECT_EQ(failure->CompletionCode(), 1);
    EXPECT_EQ(failure->ReasonCode(), 2003);
    delete failure;

    // A queue manager that does not run: the connect fails, the proxy still ends.
    ZVInterface other;
    long result = other.Connect("NOQM");
    EXPECT_NE(result, 0);
    EXPECT_FALSE(other.IsConnected());
}

TEST(ZVInterface, CallsWithoutAConnection) {
    TraceSinkEnvironment env;
    ZVInterface zv;
    ZVOpenQueue queue;
    EXPECT_EQ(queue.ZVOpenQ(&zv, "Q", 16), 102);
    EXPECT_FALSE(zv.IsListed(queue));
    ZVMessage m(16);
    ZVGetMessageOptions gmo(0, 0);
    ZVPutMessageOptions pmo(0, 0);
    EXPECT_EQ(zv.ZVGetQueue(queue, gmo, m), 102);
    EXPECT_EQ(zv.ZVPutQueue(queue, pmo, m), 102);
    EXPECT_EQ(zv.ZVCloseQueue(queue, 0), 102);
    EXPECT_EQ(static_cast<long>(queue), 0);
    ZVException* failure = nullptr;
    long selector = 31;
    long value = 0;
    zv.Commit(failure);
    ASSERT_NE(failure, nullptr);
    EXPECT_EQ(failure->OperationNumber(), 8);
    EXPECT_EQ(failure->ReasonCode(), 102);
    delete failure;
    zv.Backout(failure);
    ASSERT_NE(failure, nullptr);
    EXPECT_EQ(failure->OperationNumber(), 9);
    delete failure;
    zv.ManagerInquire(1, &selector, 1, &value, 0, nullptr, failure);
    ASSERT_NE(failure, nullptr);
    EXPECT_EQ(failure->OperationNumber(), 5);
    EXPECT_EQ(failure->CompletionCode(), 2);
    EXPECT_EQ(failure->ReasonCode(), 102);
    delete failure;
    // A name that does not fit is refused before any proxy starts.
    EXPECT_EQ(zv.Connect(std::string(49, 'Q').c_str()), 2058);
    EXPECT_EQ(zv.Connection().proxyPid(), -1);
    EXPECT_TRUE(env.entries().empty() || countOf(env.entries(), "Ventrix ZVCONN error") == 1);
}

}  // namespace
