/*
 * Checks how a message is built, enlarged, searched, copied and filled from a reply. An append
 * writes a structure behind the 36-byte header, raises the header's parameter count and enlarges
 * the buffer when needed, up to a maximum. An append that would pass the maximum leaves the data
 * alone, marks the message and logs a line, which the fixture captures. Expected bytes are written
 * independently with Bytes and then read back through PCFMessageIterator, so a writer and a reader
 * that share the same mistake do not pass.
 */
#include "PCFMessage.h"

#include <gtest/gtest.h>

#include <string>

#include "CMAgentZVLog.h"
#include "PCFMessageIterator.h"
#include "PCFOverflowException.h"
#include "PCFTestSupport.h"
#include "VOK1.h"

using pcftest::Bytes;
using pcftest::dataOf;
using pcftest::fieldAt;
using pcftest::messageOf;

namespace {

// Installs a message log for the test and counts the lines of message 25.
class PCFMessageTest : public ::testing::Test {
  protected:
    // Logger is a global pointer to a member of this fixture, so TearDown has to clear it before
    // the log is destroyed.
    void SetUp() override { Logger = &log_; }
    void TearDown() override { Logger = nullptr; }
    // The count covers the whole test so far, not just the last call.
    int overflowLines() const {
        int n = 0;
        for (const std::string& t : capture_.texts())
            if (t.find("TPXRCA025E PCFMessage Overflow Exception Thrown") != std::string::npos) ++n;
        return n;
    }
    CMAgentZVLog log_;
    ovtsvc::TraceCapture capture_;
};

TEST_F(PCFMessageTest, NewMessageHoldsTheDefaultHeaderAndCommandDescriptor) {
    PCFMessage m;
    EXPECT_EQ(m.Length(), 1024);
    EXPECT_EQ(m.Maximum(), 524288u);
    // Length is the size of the buffer, here 1024, while DataLength counts the bytes in use, at
    // first just the 36 of the header.
    EXPECT_EQ(dataOf(m), Bytes().header(0, 0).data);
    EXPECT_EQ(m.NumberParameters(), 0);
    const tagZVMD* md = m.GetMessageDescriptor();
    EXPECT_EQ(md->MsgType, 1);
    EXPECT_EQ(md->Feedback, 0);
    EXPECT_EQ(std::string(md->Format, 8), "ZVADMIN ");
    EXPECT_EQ(md->Persistence, 0);
    EXPECT_EQ(md->Encoding, 546);
    EXPECT_EQ(md->CodedCharSetId, 0);
    EXPECT_EQ(md->Expiry, -1);

    // Header writers and readers meet at their offsets.
    m.SetCommand(13);
    m.SetControl(0);
    m.SetCompCode(2);
    m.SetReasonCode(3008);
    m.SetSeqNumber(4);
    // Reading the raw field at offset 12, the fourth 32-bit field, shows that the writer and the
    // reader do not merely agree on a wrong place.
    EXPECT_EQ(fieldAt(m, 12), 13);
    EXPECT_EQ(m.Command(), 13);
    EXPECT_EQ(m.Control(), 0);
    EXPECT_EQ(m.CompCode(), 2);
    EXPECT_EQ(m.Reason(), 3008);
    EXPECT_EQ(m.SequenceNumber(), 4);
    EXPECT_EQ(m.Type(), 1);
    EXPECT_EQ(m.StrucLength(), 36);

    // A short message has no header: readers give 0, writers do nothing, appends refuse.
    PCFMessage shortOne(20);
    // Twenty bytes cannot hold the 36-byte header.
    EXPECT_FALSE(shortOne.LengthOK());
    shortOne.SetCommand(13);
    EXPECT_EQ(shortOne.Command(), 0);
    EXPECT_EQ(shortOne.ResourceType(), 0);
    EXPECT_EQ(shortOne.NewParameter(1, 2L), 0);
    EXPECT_TRUE(shortOne.AppendRefused());
    EXPECT_TRUE(PCFMessageIterator(&shortOne).IsNull());
}

TEST_F(PCFMessageTest, StructuresHaveTheirLayoutAndPadding) {
    PCFMessage m;
    const long values[] = {7, -1, 300};
    // Three strings of six characters stand back to back without separators; the list append cuts
    // them by the given length: ABCDEF, QRSTUV, XYZ012.
    const unsigned char strings[] = "ABCDEFQRSTUVXYZ012";
    ASSERT_EQ(m.NewParameter(1, 42L), 1);
    ASSERT_EQ(m.NewParameter(2016, "ABCD"), 1);
    ASSERT_EQ(m.NewParameter(2016, "ABCDE"), 1);
    ASSERT_EQ(m.NewParameter(2016, ""), 1);
    // The form with a length takes the NUL as data; the form without one would stop at "XY".
    ASSERT_EQ(m.NewParameter(3501, "XY\0Z", 4, 500), 1);
    ASSERT_EQ(m.NewParameterList(1001, 3, values), 1);
    ASSERT_EQ(m.NewParameterList(2010, 3, 6, strings, 819), 1);
    ASSERT_EQ(m.NewParameterList(1002, 0, nullptr), 1);
    EXPECT_EQ(m.NumberParameters(), 8);

    std::vector<unsigned char> want = Bytes().header(0, 8).data;
    auto add = [&want](const Bytes& b) { want.insert(want.end(), b.data.begin(), b.data.end()); };
    add(Bytes().i32(3).i32(16).i32(1).i32(42));
    add(Bytes().i32(4).i32(24).i32(2016).i32(0).i32(4).text("ABCD"));
    // Text is padded with blanks to a multiple of 4 and the padded length is stored: "ABCDE" takes
    // 8 bytes, so the structure has 20 + 8 = 28. An empty string still takes four blanks. In a
    // string list each string is padded, which gives 24 + 3 x 8 = 48.
    add(Bytes().i32(4).i32(28).i32(2016).i32(0).i32(8).text("ABCDE   "));
    add(Bytes().i32(4).i32(24).i32(2016).i32(0).i32(4).text("    "));
    add(Bytes().i32(4).i32(24).i32(3501).i32(500).i32(4).raw({'X', 'Y', 0, 'Z'}));
    add(Bytes().i32(5).i32(28).i32(1001).i32(3).i32(7).i32(-1).i32(300));
    add(Bytes().i32(6).i32(48).i32(2010).i32(819).i32(3).i32(8).text("ABCDEF  QRSTUV  XYZ012  "));
    add(Bytes().i32(5).i32(16).i32(1002).i32(0));
    EXPECT_EQ(dataOf(m), want);

    // The iterator reads the same fields back.
    struct Want {
        long type, length, parameter, value, stringLength, ccsid, count;
    };
    // A reader asked for a field that the structure's type lacks gives 0, such as Value on a
    // string.
    const Want fields[] = {
        {3, 16, 1, 42, 0, 0, 0},     {4, 24, 2016, 0, 4, 0, 0},   {4, 28, 2016, 0, 8, 0, 0},
        {4, 24, 2016, 0, 4, 0, 0},   {4, 24, 3501, 0, 4, 500, 0}, {5, 28, 1001, 0, 0, 0, 3},
        {6, 48, 2010, 0, 8, 819, 3}, {5, 16, 1002, 0, 0, 0, 0},
    };
    PCFMessageIterator it(&m);
    for (const Want& w : fields) {
        ASSERT_FALSE(it.IsNull());
        EXPECT_EQ(it.Type(), w.type);
        EXPECT_EQ(it.Length(), w.length);
        EXPECT_EQ(it.Parameter(), w.parameter);
        EXPECT_EQ(it.Value(), w.value);
        EXPECT_EQ(it.StringLength(), w.stringLength);
        EXPECT_EQ(it.CodedCharSetId(), w.ccsid);
        EXPECT_EQ(it.Count(), w.count);
        // The empty integer list also gives a non-null address, so Count has to be asked before a
        // value is read.
        EXPECT_EQ(it.IntValues() != nullptr, w.type == 5);
        EXPECT_EQ(it.Strings() != nullptr, w.type == 4 || w.type == 6);
        ++it;
    }
    EXPECT_TRUE(it.IsNull());
    PCFMessageIterator list(&m);
    // A successful search moves the iterator passed in onto the structure it found.
    ASSERT_EQ(m.FindStruc(5, 1001, &list), 1);
    EXPECT_EQ(list.IntValues()[2], 300);
}

TEST_F(PCFMessageTest, GrowthDoublesTheNeedUpToTheMaximum) {
    struct Case {
        long filled;          // data bytes before the append (multiple of 16, after the header)
        long expectCapacity;  // buffer length after appending one integer
    };
    // 1008 data bytes fit exactly; 1012 need 1028 and ask for 2056.
    const Case cases[] = {{1008, 1024}, {1012, 2056}};
    for (const Case& c : cases) {
        PCFMessage m;
        // The header takes 36 bytes and a string structure 20 before its text, so this text brings
        // the data to exactly the wanted size. Both lengths, 952 and 956, are multiples of 4 and
        // get no padding.
        ASSERT_EQ(m.NewParameter(1, std::string(c.filled - 36 - 20, 'x').c_str()), 1);
        ASSERT_EQ(m.DataLength(), c.filled);
        ASSERT_EQ(m.NewParameter(2, 5L), 1);
        EXPECT_EQ(m.Length(), c.expectCapacity) << c.filled;
        EXPECT_EQ(m.DataLength(), c.filled + 16);
    }

    // A message past half its maximum still grows, to the maximum, and fills it exactly.
    PCFMessage m(1024, 4096);
    // The need is 36 + 20 + 2400 = 2456. Twice that is 4912, above the maximum, so the buffer gets
    // 4096.
    ASSERT_EQ(m.NewParameter(1, std::string(2400, 'a').c_str()), 1);
    EXPECT_EQ(m.Length(), 4096);
    // This leaves 1640 bytes; a text of 1620, again a multiple of 4, ends exactly at the maximum.
    long room = 4096 - m.DataLength();
    ASSERT_EQ(m.NewParameter(2, std::string(room - 20, 'b').c_str()), 1);
    EXPECT_EQ(m.DataLength(), 4096);
    EXPECT_EQ(m.NumberParameters(), 2);
    EXPECT_FALSE(m.AppendRefused());
    EXPECT_EQ(overflowLines(), 0);

    // One byte more is refused: logged once, the message unchanged and marked.
    std::vector<unsigned char> before = dataOf(m);
    EXPECT_EQ(m.NewParameter(3, 1L), 0);
    EXPECT_EQ(dataOf(m), before);
    EXPECT_EQ(m.NumberParameters(), 2);
    EXPECT_TRUE(m.AppendRefused());
    EXPECT_EQ(overflowLines(), 1);
    // Reset drops the structures, keeps the header and clears the mark.
    m.Reset();
    EXPECT_FALSE(m.AppendRefused());
    EXPECT_EQ(m.DataLength(), 36);

    // The default maximum: a list that needs more than 524288 bytes is refused at once.
    PCFMessage big;
    // The values alone take 4 x 131072 = 524288 bytes, so header and list fields no longer fit.
    std::vector<long> many(131072, 1);
    EXPECT_EQ(big.NewParameterList(1001, static_cast<long>(many.size()), many.data()), 0);
    EXPECT_EQ(big.DataLength(), 36);
    std::vector<long> fits(131059, 1);  // 36 + 16 + 4 x 131059 = 524288
    // There is no Reset in between: an earlier refusal does not block a later append that fits.
    EXPECT_EQ(big.NewParameterList(1001, static_cast<long>(fits.size()), fits.data()), 1);
    EXPECT_EQ(big.DataLength(), 524288);
    EXPECT_EQ(big.Length(), 524288);
}

TEST_F(PCFMessageTest, ReAllocateReportsOverflowToTheCaller) {
    PCFMessage m(1024, 2048);
    ASSERT_EQ(m.NewParameter(1, 9L), 1);
    // A pointer that is neither null nor valid shows that a successful call sets it to null. It
    // must not be dereferenced before that.
    PCFOverflowException* overflow = reinterpret_cast<PCFOverflowException*>(1);
    EXPECT_NE(m.ReAllocate(2048, overflow), nullptr);
    EXPECT_EQ(overflow, nullptr);
    EXPECT_EQ(m.Length(), 2048);
    EXPECT_EQ(m.NumberParameters(), 1);
    // One byte above the maximum gives null and an overflow object, and the message keeps its
    // buffer.
    EXPECT_EQ(m.ReAllocate(2049, overflow), nullptr);
    ASSERT_NE(overflow, nullptr);
    EXPECT_EQ(overflow->Type(), 7);
    EXPECT_EQ(overflow->Message(), &m);
    EXPECT_EQ(overflow->SizeAsked(), 2049u);
    EXPECT_EQ(m.Length(), 2048);
    // The object logs itself once, however often it is asked.
    overflow->LogError();
    overflow->LogError();
    EXPECT_EQ(overflowLines(), 1);
    // The caller owns the overflow object and has to delete it, which also works through the base
    // class.
    PELKOException* base = overflow;
    delete base;
}

TEST_F(PCFMessageTest, SearchesStayWithinTheParameterCount) {
    PCFMessage m;
    m.SetCommand(42);
    m.NewParameter(1523, 1011L);
    m.NewParameter(3501, "TO.QM2      ");
    // A match needs both type and parameter: 3501 is present as a string, not as an integer.
    EXPECT_EQ(m.TestDup(4, 3501), 1);
    EXPECT_EQ(m.TestDup(3, 3501), 0);
    EXPECT_EQ(m.ResourceType(), 3501);
    char name[49];
    EXPECT_STREQ(m.ResourceName(name, sizeof name), "TO.QM2");
    // The length is that of the stored text with its six blanks, while ResourceName stops at the
    // first blank.
    EXPECT_EQ(m.ResourceNameLength(), 12);

    // Bytes past the counted structures are not searched.
    std::vector<unsigned char> bytes = dataOf(m);
    std::int32_t one = 1;
    // Offset 32 holds the parameter count. Set to 1, it hides the second structure although its
    // bytes are still there.
    std::memcpy(bytes.data() + 32, &one, 4);
    PCFMessage counted = messageOf(bytes);
    EXPECT_EQ(counted.TestDup(3, 1523), 1);
    EXPECT_EQ(counted.TestDup(4, 3501), 0);
    EXPECT_STREQ(counted.ResourceName(name, sizeof name), "");
    // A count larger than the structures present finds nothing past the last one.
    std::int32_t nine = 9;
    std::memcpy(bytes.data() + 32, &nine, 4);
    EXPECT_EQ(messageOf(bytes).TestDup(4, 9999), 0);
}

TEST_F(PCFMessageTest, ResourceNamesOfInquiries) {
    struct Case {
        long command;
        long parameter;
    };
    // The command decides which parameter names the resource; 25 and 42 share one, and 7 and 0
    // have none.
    const Case cases[] = {{2, 2015}, {13, 2016}, {25, 3501}, {42, 3501}, {7, 0}, {0, 0}};
    for (const Case& c : cases) {
        PCFMessage m;
        m.SetCommand(c.command);
        EXPECT_EQ(m.ResourceType(), c.parameter) << c.command;
    }
    PCFMessage q;
    q.SetCommand(13);
    // Twelve is a multiple of 4, so neither a blank nor a terminator follows the text and the next
    // structure begins at once. The copy has to stop by the stored length.
    q.NewParameter(2016, "SYSTEM.ADMIN");  // twelve characters
    q.NewParameter(20, 1L);
    char big[49];
    char small[5];
    EXPECT_STREQ(q.ResourceName(big, sizeof big), "SYSTEM.ADMIN");
    EXPECT_STREQ(q.ResourceName(small, sizeof small), "SYST");
    PCFMessage none;
    none.SetCommand(13);
    EXPECT_EQ(none.ResourceNameLength(), 0);
    EXPECT_STREQ(none.ResourceName(big, sizeof big), "");
}

TEST_F(PCFMessageTest, CopiesEqualityAndTakingOverAReply) {
    PCFMessage a;
    a.SetCommand(13);
    a.NewParameter(2016, "Q1");
    PCFMessage b(a);
    EXPECT_EQ(b == a, 1);
    EXPECT_EQ(b.Length(), a.Length());
    b.NewParameter(20, 1L);
    EXPECT_EQ(b == a, 0);
    // Buffer size takes no part in equality.
    EXPECT_EQ(PCFMessage(10) == PCFMessage(20), 1);

    // Copy of a structure, also from the message itself while it grows.
    PCFMessage c(64);
    PCFMessageIterator it(&a);
    ASSERT_EQ(c.NewParameter(it), 1);
    PCFMessageIterator self(&c);
    // Each copy needs 24 bytes, and 36 + 24 = 60 of the 64 are used, so the first pass enlarges
    // the buffer its source lies in. The source must still be readable after that.
    for (int i = 0; i < 20; ++i) ASSERT_EQ(c.NewParameter(self), 1);
    EXPECT_EQ(c.NumberParameters(), 21);
    PCFMessageIterator walk(&c);
    int seen = 0;
    do {
        EXPECT_EQ(walk.Parameter(), 2016);
        ++seen;
    } while (++walk != 0);
    EXPECT_EQ(seen, 21);

    // operator<< takes a reply with a header over and leaves the source empty.
    ZVMessage reply(a.Address(), a.DataLength());
    // The correlation id is set on the reply alone, so finding it in d later shows that the
    // descriptor moved along with the data.
    reply.SetCorrelId(reinterpret_cast<const unsigned char*>("0123456789abcdefghijklmn"));
    PCFMessage d;
    d << reply;
    EXPECT_EQ(d == a, 1);
    EXPECT_EQ(reply.DataLength(), 0);
    EXPECT_EQ(reply.Address(), nullptr);
    EXPECT_EQ(std::memcmp(d.CorrelId(), "0123456789abcdefghijklmn", 24), 0);
    ZVMessage tiny("abc", 3);
    // Three bytes cannot hold a header, so nothing is taken over: d keeps its content and the
    // source keeps its data.
    d << tiny;
    EXPECT_EQ(d == a, 1);
    EXPECT_EQ(tiny.DataLength(), 3);
}

}  // namespace
