// PCF replies read into attribute sets: each structure kind, the namelist keys, and replies
// whose lengths or parameter counts are damaged.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "AttributeLines.h"
#include "CMAttributeSet.h"
#include "CMZVTranslate.h"
#include "PCFMessage.h"
#include "PcfReply.h"
#include "ZVMessage.h"

namespace {

using replytest::lines;
using replytest::sorted;
using zvreply::PcfReply;

// Runs hand-built PCF replies through the translator and compares the resulting attributes. Each
// case's function adds structures to an empty reply and may then overwrite single fields to damage
// it. The fixture wraps the finished bytes in the message classes and reads them into a fresh set.
// A result of 1 means the reply was read whole and 0 that it was damaged, but attributes read
// around the damage stay in the set, so both are checked.
struct PcfCase {
    const char* what;
    std::function<void(PcfReply&)> build;
    int result;
    std::vector<std::string> attributes;
};

// Offset of a field of structure i.
std::size_t field(const PcfReply& r, std::size_t i, std::size_t offset) {
    // The offset exists once structure i has been added. Calls such as r.addInt(15,
    // 1).patch(field(r, 0, 4), 18) depend on C++17, which evaluates the chain before the arguments
    // of patch; under older rules the offset could be taken too early.
    return r.offsetOf(i) + offset;
}

const std::vector<PcfCase>& pcfCases() {
    // The patched offsets follow the PCF layout: type at 0 and structure length at 4, then the
    // length of a string at 16, the count of an integer list at 12, and the count and string
    // length of a string list at 16 and 20. An integer structure takes 16 bytes, so patching the
    // last one to 32 claims 16 bytes that the reply does not have.
    static const std::vector<PcfCase> cases = {
        {"no parameters stand as one attribute", [](PcfReply&) {}, 1, {"0=0"}},
        {"integer and strings",
         [](PcfReply& r) {
             // The negative number comes back signed, and the blanks that pad the second string
             // are cut, leaving "a b".
             r.addInt(15, 5000).addInt(5, -1).addString(2016, "Q1").addString(2013, "a b   ");
         },
         1,
         {"15=5000", "2013=a b", "2016=Q1", "5=-1"}},
        {"empty string arrives as a blank",
         [](PcfReply& r) { r.addString(2006, ""); },
         1,
         {"2006="}},
        {"compression lists",
         [](PcfReply& r) {
             // For the two compression keys the numbers become keywords, and -1 ends the list: {2,
             // -1, 4} gives ZLIBFAST and the 4 is dropped, while {-1} alone gives an empty value.
             r.addIntList(1575, {8, 0}).addIntList(1576, {2, -1, 4}).addIntList(1575, {-1});
             // A number without a keyword leaves its place empty instead of vanishing, so {3, 1}
             // reads as ",RLE".
             r.addIntList(1576, {3, 1}).addIntList(1575, {268435455});
         },
         1,
         {"1575=", "1575=ANY", "1575=SYSTEM,NONE", "1576=,RLE", "1576=ZLIBFAST"}},
        {"other integer lists keep their numbers",
         [](PcfReply& r) {
             // Outside the compression keys -1 is a plain number and does not end the list. An
             // empty list still gives an attribute, with an empty value.
             r.addIntList(1001, {5, -1, 7}).addIntList(1002, {});
         },
         1,
         {"1001=5,-1,7", "1002="}},
        {"string list without its padding",
         [](PcfReply& r) {
             // The strings of a PCF list share one length, so the shorter "A" arrives padded and
             // has to be trimmed. Parameter 2020 is stored under key 4093.
             r.addStringList(2020, {"A", "BBBBB"});
         },
         1,
         {"4093=A,BBBBB"}},
        {"namelist keys",
         [](PcfReply& r) { r.addString(2010, "NL1").addString(2009, "d"); },
         1,
         {"4094=d", "4095=NL1"}},
        {"zero structure length ends the walk",
         [](PcfReply& r) { r.addInt(15, 1).addInt(16, 2).patch(field(r, 1, 4), 0); },
         0,
         {"15=1"}},
        {"structure length past the data",
         [](PcfReply& r) { r.addInt(15, 1).addInt(16, 2).patch(field(r, 1, 4), 32); },
         0,
         {"15=1"}},
        {"structure length not a multiple of four",
         [](PcfReply& r) { r.addInt(15, 1).patch(field(r, 0, 4), 18); },
         0,
         {}},
        {"string longer than its structure",
         [](PcfReply& r) { r.addString(2016, "Q1").patch(field(r, 0, 16), 8); },
         0,
         {}},
        {"negative string length",
         [](PcfReply& r) { r.addString(2016, "Q1").patch(field(r, 0, 16), -4); },
         0,
         {}},
        {"integer list count past its structure",
         [](PcfReply& r) { r.addIntList(1575, {1}).patch(field(r, 0, 12), 2); },
         0,
         {}},
        {"negative integer list count",
         [](PcfReply& r) { r.addIntList(1575, {1}).patch(field(r, 0, 12), -1); },
         0,
         {}},
        {"string list count times length overflowing",
         [](PcfReply& r) {
             // The product of count and length is 2 to the power of 60, which is 0 in 32 bits. A
             // size check done in 32-bit arithmetic would accept it.
             r.addStringList(2020, {"AAAA"})
                 .patch(field(r, 0, 16), 0x40000000)
                 .patch(field(r, 0, 20), 0x40000000);
         },
         0,
         {}},
        {"string list of empty slots",
         [](PcfReply& r) {
             // With length 0 the product is 0 and fits into any structure, so a size check alone
             // would let 2147483647 empty strings through. The structure length is still intact,
             // so the walk goes on and reads the integer behind it.
             r.addStringList(2020, {"AAAA"})
                 .patch(field(r, 0, 16), 0x7FFFFFFF)
                 .patch(field(r, 0, 20), 0)
                 .addInt(15, 1);
         },
         0,
         {"15=1"}},
        {"negative string list length",
         [](PcfReply& r) { r.addStringList(2020, {"AAAA"}).patch(field(r, 0, 20), -4); },
         0,
         {}},
        {"message cut inside a structure",
         [](PcfReply& r) { r.addInt(15, 1).addString(2016, "QUEUE1").truncate(36 + 16 + 22); },
         0,
         {"15=1"}},
        {"unknown structure type",
         [](PcfReply& r) { r.addInt(15, 1).addInt(16, 2).patch(field(r, 1, 0), 9); },
         0,
         {"15=1"}},
        {"parameter no key can hold is skipped",
         [](PcfReply& r) { r.addInt(5000, 1).addInt(-2, 1).addInt(15, 3); },
         1,
         {"15=3"}},
        {"header counting more parameters than the data holds",
         [](PcfReply& r) { r.addInt(15, 1).patch(zvreply::kParameterCountOffset, 2); },
         0,
         {"15=1"}},
        {"header counting fewer parameters than the data holds",
         [](PcfReply& r) {
             // The walk follows the data and not the header: both integers are read, and the wrong
             // count shows only in the result.
             r.addInt(15, 1).addInt(16, 2).patch(zvreply::kParameterCountOffset, 1);
         },
         0,
         {"15=1", "16=2"}},
        {"header counting a parameter of a reply without any",
         [](PcfReply& r) { r.patch(zvreply::kParameterCountOffset, 1); },
         0,
         {"0=0"}},
    };
    return cases;
}

class ReplyPCFTest : public ::testing::Test {
  protected:
    // Passes the exact byte count, so a truncated reply ends where the case cut it. The reply
    // outlives both message objects, which exist only during this call.
    int read(const PcfReply& reply, CMAttributeSet& set) {
        ZVMessage raw(reply.bytes().data(), static_cast<long>(reply.bytes().size()));
        PCFMessage message(raw);
        return translator.PCFToCMAttributeSet(CMResourceType(1, 1), set, &message);
    }
    CMZVTranslate translator;
};

TEST_F(ReplyPCFTest, ReadsEveryCase) {
    for (const PcfCase& c : pcfCases()) {
        PcfReply reply(13);
        c.build(reply);
        // A new set for each case, because reading adds to what a set already holds.
        CMAttributeSet set;
        EXPECT_EQ(read(reply, set), c.result) << c.what;
        EXPECT_EQ(lines(set), sorted(c.attributes)) << c.what;
    }
}

TEST_F(ReplyPCFTest, ShortOrMissingMessageIsDamagedAndYieldsNothing) {
    CMAttributeSet set;
    // A null message is reported as damaged. The same set is used again below, so its final count
    // of 0 covers both calls.
    EXPECT_EQ(translator.PCFToCMAttributeSet(CMResourceType(1, 1), set, nullptr), 0);
    PcfReply reply(13);
    // 20 bytes end inside the 36-byte PCF header. Unlike a whole header without parameters, which
    // gives the attribute 0=0, this gives none.
    reply.truncate(20);
    EXPECT_EQ(read(reply, set), 0);
    EXPECT_EQ(set.entries(), 0u);
}

}  // namespace
