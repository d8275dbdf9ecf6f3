// Byte images of the API structures, the message buffers and the exceptions, without a
// queue manager.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "MessageDescriptor.h"
#include "TraceSinkEnvironment.h"
#include "VOK1.h"
#include "ZVException.h"
#include "ZVGetMessageOptions.h"
#include "ZVMessage.h"
#include "ZVObjectDescriptor.h"
#include "ZVOpenQueue.h"
#include "ZVPutMessageOptions.h"
#include "ZVQueueException.h"

namespace {

// Checks the in-memory side of the wrapper classes: where constructors and setters put their
// values in the raw structures, how message buffers grow and change owner, and what the exceptions
// log. Values are copied out of the images at literal offsets rather than through member names, so
// a moved or resized field fails even if the code still compiles. Padding is checked as well,
// since blanks and zeros are different bytes in these fields. The one queue open passes a null
// interface, so it only prepares the queue's descriptor for the log test.
std::int32_t intAt(const void* image, std::size_t offset) {
    std::int32_t v;
    // Copying the bytes avoids any demand on the alignment of image + offset.
    std::memcpy(&v, static_cast<const unsigned char*>(image) + offset, 4);
    return v;
}

// The explicit width keeps zero bytes in the string, so a field padded with zeros does not compare
// equal to one padded with blanks.
std::string bytesAt(const void* image, std::size_t offset, std::size_t width) {
    return std::string(static_cast<const char*>(image) + offset, width);
}

// Every byte outside the listed fields is zero.
void expectZeroOutside(const void* image, std::size_t size,
                       std::initializer_list<std::pair<std::size_t, std::size_t>> fields) {
    const auto* b = static_cast<const unsigned char*>(image);
    for (std::size_t i = 0; i < size; ++i) {
        bool listed = false;
        // The end is exclusive: {12, 8} covers bytes 12 to 19.
        for (auto [at, width] : fields) listed = listed || (i >= at && i < at + width);
        if (!listed) {
            EXPECT_EQ(b[i], 0) << "offset " << i;
        }
    }
}

TEST(ZVImages, DefaultImages) {
    MessageDescriptor md;
    const tagZVMD* m = md.GetMessageDescriptor();
    EXPECT_EQ(bytesAt(m, 0, 4), "MD  ");
    struct Int {
        std::size_t offset;
        std::int32_t value;
    };
    for (Int f : {Int{4, 1}, Int{12, 8}, Int{16, -1}, Int{24, 546}, Int{40, -1}, Int{44, 2},
                  Int{348, 1}, Int{360, -1}})
        EXPECT_EQ(intAt(m, f.offset), f.value) << f.offset;
    EXPECT_EQ(bytesAt(m, 32, 8), "        ");
    // Neighbouring fields share a range: {32, 16} is the eight blanks at 32 plus the integers at
    // 40 and 44. What lies between ranges, such as the integers at 8, 20 and 28, must be zero by
    // default.
    expectZeroOutside(m, 364, {{0, 8}, {12, 8}, {24, 4}, {32, 16}, {348, 4}, {360, 4}});

    ZVObjectDescriptor od(1, "Q1");
    const tagZVOD* o = &od;
    EXPECT_EQ(bytesAt(o, 0, 4), "OD  ");
    EXPECT_EQ(intAt(o, 4), 1);
    EXPECT_EQ(intAt(o, 8), 1);
    // A name passed in is padded with blanks to 48, whereas the default dynamic name below keeps
    // zeros behind its five characters. That is why only {108, 5} is listed as nonzero.
    EXPECT_EQ(bytesAt(o, 12, 48), "Q1" + std::string(46, ' '));
    EXPECT_EQ(bytesAt(o, 108, 48), std::string("ZEV.*") + std::string(43, '\0'));
    for (std::size_t at : {352u, 372u, 392u}) EXPECT_EQ(intAt(o, at), -3) << at;
    expectZeroOutside(o, 400, {{0, 60}, {108, 5}, {352, 4}, {372, 4}, {392, 4}});

    ZVGetMessageOptions gmo(0x6004, -1);
    const tagZVGMO* g = &gmo;
    EXPECT_EQ(bytesAt(g, 0, 4), "GMO ");
    EXPECT_EQ(intAt(g, 4), 1);
    EXPECT_EQ(intAt(g, 8), 0x6004);
    EXPECT_EQ(intAt(g, 12), -1);
    EXPECT_EQ(intAt(g, 72), 3);
    EXPECT_EQ(bytesAt(g, 76, 4), "    ");
    EXPECT_EQ(intAt(g, 96), -1);
    expectZeroOutside(g, 112, {{0, 16}, {72, 8}, {96, 4}});

    ZVPutMessageOptions pmo(4, 7);
    // The copy is examined instead of the original, so these checks cover the copy constructor
    // too.
    ZVPutMessageOptions copy(pmo);
    const tagZVPMO* p = &copy;
    EXPECT_EQ(bytesAt(p, 0, 4), "PMO ");
    EXPECT_EQ(intAt(p, 4), 1);
    EXPECT_EQ(intAt(p, 8), 4);
    EXPECT_EQ(intAt(p, 12), -1);
    EXPECT_EQ(intAt(p, 16), 7);
    EXPECT_EQ(intAt(p, 172), 9);
    expectZeroOutside(p, 176, {{0, 20}, {172, 4}});
}

TEST(ZVImages, DescriptorSettersWriteTheirFields) {
    using Setter = void (MessageDescriptor::*)(const char*);
    struct Case {
        Setter set;
        std::size_t offset, width;
    };
    const Case cases[] = {
        {&MessageDescriptor::SetFormat, 32, 8},
        {&MessageDescriptor::SetReplyToQ, 100, 48},
        {&MessageDescriptor::SetReplyToQMgr, 148, 48},
        {&MessageDescriptor::SetUserIdentifier, 196, 12},
        {&MessageDescriptor::SetPutApplName, 276, 28},
        {&MessageDescriptor::SetPutDate, 304, 8},
        {&MessageDescriptor::SetPutTime, 312, 8},
        {&MessageDescriptor::SetApplOriginData, 320, 4},
    };
    // Longer than the widest field, 48, so it has to be cut in every case.
    const std::string longText(60, 'L');
    for (const Case& c : cases) {
        // A fresh descriptor for each case keeps the neighbouring bytes at their defaults, which
        // the overrun checks compare against.
        MessageDescriptor md;
        const tagZVMD* m = md.GetMessageDescriptor();
        (md.*c.set)("AB");
        EXPECT_EQ(bytesAt(m, c.offset, c.width), "AB" + std::string(c.width - 2, ' ')) << c.offset;
        // The next four bytes must still equal the default image, which need not be zero: the
        // format ends at 40, where the default is -1. A setter writing a terminator past its field
        // would fail here.
        EXPECT_EQ(bytesAt(m, c.offset + c.width, 4),
                  bytesAt(&MessageDescriptor::DefaultImage(), c.offset + c.width, 4));
        (md.*c.set)(longText.c_str());
        // A full field has no terminator: for width 8 the 60 letters become exactly eight.
        EXPECT_EQ(bytesAt(m, c.offset, c.width), longText.substr(0, c.width)) << c.offset;
        EXPECT_EQ(bytesAt(m, c.offset + c.width, 4),
                  bytesAt(&MessageDescriptor::DefaultImage(), c.offset + c.width, 4));
    }

    MessageDescriptor md;
    const tagZVMD* m = md.GetMessageDescriptor();
    // The literal needs a 33rd element for its terminator. The 24-byte ids take '0' to 'n', the
    // two 32-byte fields the whole text.
    const unsigned char id[33] = "0123456789abcdefghijklmnopqrstuv";
    md.SetMsgId(id);
    md.SetCorrelId(id);
    md.SetAccountingToken(id);
    md.SetApplIdentityData(id);
    EXPECT_EQ(bytesAt(m, 48, 24), bytesAt(id, 0, 24));
    EXPECT_EQ(bytesAt(m, 72, 24), bytesAt(id, 0, 24));
    EXPECT_EQ(bytesAt(m, 208, 32), bytesAt(id, 0, 32));
    EXPECT_EQ(bytesAt(m, 240, 32), bytesAt(id, 0, 32));
    EXPECT_EQ(intAt(m, 96), 0);  // BackoutCount after MsgId and CorrelId stays
    md.ClearMsgId();
    EXPECT_EQ(bytesAt(m, 48, 24), std::string(24, '\0'));
    // Clearing one id must not touch the other, which directly follows it.
    EXPECT_EQ(bytesAt(m, 72, 24), bytesAt(id, 0, 24));
    md.ClearCorrelId();
    EXPECT_EQ(bytesAt(m, 72, 24), std::string(24, '\0'));

    // Values differ from the defaults where those are nonzero, for example type 8 becomes 1 and
    // persistence 2 becomes 0, so a setter that does nothing is noticed.
    md.SetMsgType(1);
    md.SetExpiry(10000);
    md.SetFeedback(3);
    md.SetEncoding(273);
    md.SetCodedCharSetId(500);
    md.SetPersistence(0);
    EXPECT_EQ(intAt(m, 12), 1);
    EXPECT_EQ(intAt(m, 16), 10000);
    EXPECT_EQ(intAt(m, 20), 3);
    EXPECT_EQ(intAt(m, 24), 273);
    EXPECT_EQ(intAt(m, 28), 500);
    EXPECT_EQ(intAt(m, 44), 0);
    EXPECT_EQ(md.Encoding(), 273);
    EXPECT_EQ(md.CodedCharSetId(), 500);
    MessageDescriptor raw(m);
    EXPECT_EQ(std::memcmp(raw.GetMessageDescriptor(), m, 364), 0);
}

TEST(ZVImages, ObjectDescriptorNamesAndEffectiveQueueName) {
    ZVObjectDescriptor od(1, "SYSTEM.ADMIN.COMMAND.QUEUE", "QM2", "TPX.OVT.V701.QUEUE.*", "zvm");
    const tagZVOD* o = &od;
    EXPECT_EQ(bytesAt(o, 60, 48), "QM2" + std::string(45, ' '));
    EXPECT_EQ(bytesAt(o, 108, 48), "TPX.OVT.V701.QUEUE.*" + std::string(28, ' '));
    EXPECT_EQ(bytesAt(o, 156, 12), "zvm" + std::string(9, ' '));

    struct Case {
        const char* objectName;
        const char* dynamicName;  // null: the default "ZEV.*"
        // The size includes the terminator: with 4, "MY.REPLY" comes back as "MY.".
        int size;
        const char* want;
    };
    // Fills the 48-byte field completely, so the image holds no terminator and ReturnQueueName has
    // to add one at position 48.
    const std::string full(48, 'X');
    const Case cases[] = {
        {"TPX.OVT.V701.QUEUE.0001", "TPX.OVT.V701.QUEUE.*", 49, "TPX.OVT.V701.QUEUE.0001"},
        {"CREATED.NAME", "MY.REPLY", 49, "MY.REPLY"},
        {"CREATED.NAME", nullptr, 49, "CREATED.NAME"},
        {"CREATED.NAME", " ", 49, "CREATED.NAME"},
        {"CREATED.NAME", "MY.REPLY", 4, "MY."},
        {full.c_str(), "", 49, nullptr},
    };
    // A complete dynamic name wins over the object name. A pattern ending in an asterisk, the
    // default or a blank one gives way to the object name, which is where the created queue's name
    // stands.
    for (const Case& c : cases) {
        ZVObjectDescriptor d(1, c.objectName, nullptr, c.dynamicName);
        char buffer[64];
        d.ReturnQueueName(buffer, c.size);
        if (c.want != nullptr)
            EXPECT_STREQ(buffer, c.want);
        else
            EXPECT_EQ(std::strlen(buffer), 48u);
    }
}

TEST(ZVImages, BuffersGrowKeepAndHandOver) {
    ZVMessage m("abcdef", 6);
    EXPECT_EQ(m.Length(), 6);
    EXPECT_EQ(m.DataLength(), 6);
    m.ReAllocate(100);
    EXPECT_EQ(m.Length(), 100);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(m.Address()), 6), "abcdef");
    m.ReAllocate(3);  // smaller: the data is cut with the buffer
    EXPECT_EQ(m.DataLength(), 3);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(m.Address()), 3), "abc");

    // Appending grows the buffer to twice the sum when it does not fit; also from itself.
    ZVMessage tail("XYZ", 3);
    // The operator changes its left operand, so the result is not assigned. 3 + 3 = 6 bytes do not
    // fit into 3, so the buffer becomes 2 * 6 = 12.
    m + tail;
    EXPECT_EQ(m.DataLength(), 6);
    EXPECT_EQ(m.Length(), 12);
    // Source and target are the same block here; 6 + 6 = 12 just fits, so no growth is needed.
    m + m;
    EXPECT_EQ(m.DataLength(), 12);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(m.Address()), 12), "abcXYZabcXYZ");

    ZVMessage copy(m);
    EXPECT_EQ(copy.Length(), m.Length());
    EXPECT_EQ(copy.DataLength(), 12);
    EXPECT_NE(copy.Address(), m.Address());

    ZVMessage target(10);
    m.SetFormat("ZVSTR");
    // Remembered now because m gives up its address in the hand-over. The target must end up with
    // this very block, not a copy, along with the data length and the descriptor's format.
    unsigned char* block = m.Address();
    m.ReAssignMessage(target);
    EXPECT_EQ(target.Address(), block);
    EXPECT_EQ(target.DataLength(), 12);
    EXPECT_EQ(std::string(target.GetMessageDescriptor()->Format, 8), "ZVSTR   ");
    EXPECT_EQ(m.Address(), nullptr);
    EXPECT_EQ(m.DataLength(), 0);
    EXPECT_EQ(m.Length(), 0);

    ZVBuffer b(16);
    EXPECT_EQ(b.AllocatedSize(), 16);
    // Reallocating to 0 leaves a null address, the same state as a message built without
    // arguments.
    b.ReAllocate(0);
    EXPECT_EQ(b.Address(), nullptr);
    EXPECT_EQ(b.Length(), 0);
    ZVMessage empty;
    EXPECT_EQ(empty.Address(), nullptr);
}

TEST(ZVImages, ExceptionsLogOnceWithTheirMessages) {
    TraceSinkEnvironment env;
    ovtsvc::TraceCapture capture;
    // Counts captured texts that contain the given part. The capture keeps growing through the
    // test, so each searched text must be specific enough not to match earlier lines.
    auto lines = [&capture](const char* id) {
        int n = 0;
        for (const std::string& t : capture.texts())
            if (t.find(id) != std::string::npos) ++n;
        return n;
    };
    const char* names[] = {"Unknown", "ZVPUT",  "ZVGET",  "ZVOPEN", "ZVCLOSE", "ZVINQ",
                           "ZVCONN",  "ZVDISC", "ZVCMIT", "ZVBACK", "Unknown"};
    // Operations 1 to 9 have names; 0 and 10 lie just outside and give "Unknown".
    for (int op = 0; op <= 10; ++op)
        EXPECT_STREQ(ZVException(2, 0, nullptr, op).Operation(), names[op]);

    // Handled through the base class, so the logging and the deletion must reach the derived type.
    // The second LogError adds no line.
    PELKOException* e = new ZVException(2, 2085, nullptr, ZVException::kOpen);
    EXPECT_EQ(e->Type(), 1);
    e->LogError();
    e->LogError();
    delete e;
    // The codes are logged in hexadecimal: 2085 is 8 * 256 + 37, or 0X825.
    EXPECT_EQ(lines("TPXRCA021E ZV API Error. Operation = ZVOPEN CC = 0X2 RC = 0X825"), 1);

    // The argument order differs from ZVException: queue and operation come first, then completion
    // code and reason. With a null queue the place of the name in the line stays blank.
    ZVQueueException noQueue(nullptr, ZVException::kGet, 2, 2033);
    noQueue.LogError();
    EXPECT_EQ(lines("TPXRCA022E Error accessing queue    Operation= ZVGET CC = 0X2  RC = 0X7F1"),
              1);
    // An unopened queue has no name: its descriptor's DynamicQName stands in.
    ZVOpenQueue queue;
    queue.ZVOpenQ(nullptr, "TPX.OVT.V701.QUEUE.*", 4, "SYSTEM.DEFAULT.MODEL.QUEUE");
    ZVQueueException named(&queue, ZVException::kPut, 2, 2053);
    named.LogError();
    EXPECT_EQ(lines("TPXRCA022E Error accessing queue TPX.OVT.V701.QUEUE.*"), 1);

    PELKOException plain(3);
    plain.LogError();
    EXPECT_EQ(lines("TPXRCA025E Memory Allocation Failure Exception Thrown"), 1);
    EXPECT_STREQ(PELKOException::typeText(21), "Bad PCFMessage No CorrelId defined");
    EXPECT_STREQ(PELKOException::typeText(22), "Undefined");
}

}  // namespace
