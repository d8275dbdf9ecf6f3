/*
 * Checks the eight-byte configuration handle in its binary, external and exported forms, and the
 * conversions between them. The external form is the bytes as 16 hex digits and brings back the
 * same handle, while the exported form is a bracketed list of decimal fields that loses the
 * temporary mark and the old layout. A table of handle forms drives the round trips; separate
 * tests cover reading malformed text, short buffers, comparison and the trace dump. Small helpers
 * turn handles into strings, so a failed check shows readable text.
 */
#include "CMConfigHandle.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "RWCollectableString.h"
#include "ZynTrace.h"

namespace {

std::string external(const CMConfigHandle& h) {
    // The extra byte is for the terminator; with room for the 16 digits alone the writer gives an
    // empty string.
    char buf[CMConfigHandle::kExternLength + 1];
    return h.getExternChar(buf, sizeof buf);
}

std::string exported(const CMConfigHandle& h) {
    char buf[64];
    h.exportChr(buf, sizeof buf);
    return buf;
}

CMConfigHandle fromExported(const char* text, int* ok = nullptr) {
    // Starts as a non-null handle, so a test can see whether a rejected text clears the old
    // content or leaves it.
    CMConfigHandle h(CMObjectType(4), 99);
    int rc = h.importChr(text);
    if (ok != nullptr) *ok = rc;
    return h;
}

CMConfigHandle fromImage(std::vector<unsigned char> bytes) {
    // The constructor gets a bare pointer with no length, so the vector must hold a full image of
    // eight bytes.
    return CMConfigHandle(reinterpret_cast<const char*>(bytes.data()));
}

struct HandleForm {
    const char* name;
    // A function and not a finished handle, so each handle is built inside the running test and
    // not during static initialisation of the table.
    std::function<CMConfigHandle()> make;
    const char* external;
    const char* exported;
    int newFormat;
    int type;
    CMConfigHandle::_TypeOfModelInherited inherited;
    // External form of the handle read back from the exported form.
    const char* reimported;
};

// Test names show the case's name, not the bytes of the case.
void PrintTo(const HandleForm& form, std::ostream* os) {
    *os << form.name;
}

// Managed system 2 and group reference 4 with identifiers wider than 16 bits.
CMConfigHandle wideSystem() {
    // An inherited handle has only 16 bits for this number: 0x10002 is stored as 2.
    return CMConfigHandle(CMObjectType(2), 0x10002);
}
CMConfigHandle wideGroupRef() {
    // Cut in the same way: 0x30004 is stored as 4.
    return CMConfigHandle(CMObjectType(5), 0x30004);
}

// In the external form the first bytes hold identifiers, low byte first, byte 6 the type and byte
// 7 the flags. "0500000000000401" is identifier 5, type 4, new format; the temporary handle
// differs only in 0x10 of the last byte. Old-format inherited handles carry their marks in the
// upper bits of byte 6: 0x63 is type 3 plus 0x60. After an import the marks sit in byte 7 instead,
// as in "0307".
const HandleForm kForms[] = {
    {"Null", [] { return CMConfigHandle(); }, "0000000000000000", "<1;1;0;0;0;0;0;>", 0, 0,
     CMConfigHandle::NOT_MODEL_INHERITED, "0000000000000000"},
    {"Resource5", [] { return CMConfigHandle(CMObjectType(4), 5); }, "0500000000000401",
     "<1;1;4;0;0;0;5;>", 1, 4, CMConfigHandle::NOT_MODEL_INHERITED, "0500000000000401"},
    {"TemporaryResource5", [] { return CMConfigHandle::createTemporaryHandle(CMObjectType(4), 5); },
     "0500000000000411", "<1;1;4;0;0;0;5;>", 1, 4, CMConfigHandle::NOT_MODEL_INHERITED,
     "0500000000000401"},
    {"OldTypeZeroId7", [] { return CMConfigHandle(CMObjectType(0), 7); }, "0700000000000000",
     "<1;1;0;0;0;0;7;>", 0, 0, CMConfigHandle::NOT_MODEL_INHERITED, "0700000000000000"},
    {"WideIdentifier", [] { return CMConfigHandle(CMObjectType(2), 0xFFFFFFFFu); },
     "FFFFFFFF00000201", "<1;1;2;0;0;0;4294967295;>", 1, 2, CMConfigHandle::NOT_MODEL_INHERITED,
     "FFFFFFFF00000201"},
    {"InheritedGroup", [] { return CMConfigHandle(wideSystem(), wideGroupRef()); },
     "0000040002006300", "<1;2;3;1;1;0;2;4;>", 0, 3, CMConfigHandle::PROTOTYPE_INHERITED_GROUP,
     "0000040002000307"},
    {"ResourceUnderInheritedGroup",
     [] {
         // Three 16-bit places: resource reference 9, group reference 4, managed system 2, in that
         // byte order. The exported text lists them the other way round, as 2;4;9.
         return CMConfigHandle::createPrototypeInheritedResourceHandle(
             CMConfigHandle(CMObjectType(2), 2), CMConfigHandle(CMObjectType(5), 4),
             CMConfigHandle(CMObjectType(6), 9));
     },
     "090004000200A400", "<1;4;4;1;0;1;2;4;9;>", 0, 4,
     CMConfigHandle::PROTOTYPE_INHERITED_RESOURCE_PIRG_PARENT, "090004000200040B"},
    {"ResourceUnderNormalGroup",
     [] {
         // With a normal group the group identifier keeps all 32 bits: 0x12345678 is stored as 78
         // 56 34 12 and exported as 305419896. The resource reference 9 follows in the next 16
         // bits.
         return CMConfigHandle(CMConfigHandle(), CMConfigHandle(CMObjectType(3), 0x12345678),
                               CMConfigHandle(CMObjectType(6), 9));
     },
     "7856341209002400", "<1;3;4;1;0;0;305419896;9;>", 0, 4,
     CMConfigHandle::PROTOTYPE_INHERITED_RESOURCE_GROUP_PARENT, "7856341209000403"},
};

class HandleFormTest : public testing::TestWithParam<HandleForm> {};

TEST_P(HandleFormTest, TextFormsAndRoundTrips) {
    const HandleForm& f = GetParam();
    CMConfigHandle h = f.make();
    EXPECT_EQ(external(h), f.external);
    EXPECT_EQ(exported(h), f.exported);
    EXPECT_EQ(h.isNewFormat(), f.newFormat);
    EXPECT_EQ(static_cast<int>(h.getType()), f.type);
    EXPECT_EQ(h.getTypeOfModelInherited(), f.inherited);
    EXPECT_EQ(h.isModelInherited(), f.inherited != CMConfigHandle::NOT_MODEL_INHERITED);

    CMConfigHandle fromExternal;
    fromExternal.setFromExternChar(f.external);
    // The external form is a full copy of the bytes, so the handle itself must be equal, temporary
    // mark included.
    EXPECT_EQ(fromExternal, h);

    int ok = 0;
    CMConfigHandle back = fromExported(f.exported, &ok);
    EXPECT_EQ(ok, 1);
    // Import always builds the new layout for types other than 0, so inherited handles come back
    // with other bytes than they had.
    EXPECT_EQ(external(back), f.reimported);
    // Exporting again must still give the same text, which shows that both layouts carry the same
    // meaning.
    EXPECT_EQ(exported(back), f.exported);
    EXPECT_EQ(back.getTypeOfModelInherited(), f.inherited);
    // The exported text has no field for the temporary mark, so it is lost for every form.
    EXPECT_EQ(back.isTemporary(), 0);
}

// The names become part of the test names, so they must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Forms, HandleFormTest, testing::ValuesIn(kForms),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CMConfigHandleTest, InheritedHandlesGiveTheirParts) {
    CMConfigHandle group(wideSystem(), wideGroupRef());
    // The part comes back as a handle of its own with type 2 and the shortened number, so it
    // equals handle 2 and not wideSystem().
    EXPECT_EQ(group.getManagedSystemHandle(), CMConfigHandle(CMObjectType(2), 2));
    EXPECT_EQ(group.getManagedSystemHandle().isNewFormat(), 1);
    EXPECT_EQ(group.getGroupRefId(), CMConfigHandle(CMObjectType(5), 4));
    // A part that the form does not hold is returned as a null handle, not as an error.
    EXPECT_EQ(group.getResourceRefId().isNull(), 1);

    // The constructor with three handles covers both resource forms. Here the group has type 5 and
    // a managed system is given; below, the group has type 3 and the system is null.
    CMConfigHandle underPirg(CMConfigHandle(CMObjectType(2), 2), CMConfigHandle(CMObjectType(5), 4),
                             CMConfigHandle(CMObjectType(6), 9));
    EXPECT_EQ(underPirg.getResourceRefId(), CMConfigHandle(CMObjectType(6), 9));
    EXPECT_EQ(underPirg.getGroupRefId(), CMConfigHandle(CMObjectType(5), 4));

    CMConfigHandle underGroup(CMConfigHandle(), CMConfigHandle(CMObjectType(3), 0x12345678),
                              CMConfigHandle(CMObjectType(6), 9));
    EXPECT_EQ(underGroup.getManagedSystemHandle().isNull(), 1);
    EXPECT_EQ(underGroup.getGroupRefId(), CMConfigHandle(CMObjectType(3), 0x12345678));
    EXPECT_EQ(underGroup.getResourceRefId(), CMConfigHandle(CMObjectType(6), 9));

    CMConfigHandle plain(CMObjectType(4), 5);
    EXPECT_EQ(plain.getManagedSystemHandle().isNull(), 1);
    EXPECT_EQ(plain.getGroupRefId().isNull(), 1);
    EXPECT_EQ(plain.getResourceRefId().isNull(), 1);
    // The conversion to int gives the identifier alone, without type or flags.
    EXPECT_EQ(static_cast<int>(plain), 5);
}

TEST(CMConfigHandleTest, RejectedExportedTexts) {
    struct Case {
        const char* text;
        const char* external;  // what the handle holds afterwards
    };
    // Text with bad brackets, field count or version is refused before anything is stored, so the
    // handle ends up null and the old 99 is gone. An unknown kind, or too few fields for the kind,
    // is noticed only after type and flags were set, which leaves "0401" with identifier 0.
    const Case cases[] = {
        {"1;1;4;0;0;0;5;>", "0000000000000000"},         // no "<"
        {"<1;1;4;0;0;0;5;", "0000000000000000"},         // no ">"
        {"<1;1;4;0;0;0;>", "0000000000000000"},          // 6 fields
        {"<1;1;4;0;0;0;5;6;7;8;>", "0000000000000000"},  // 10 fields
        {"<2;1;4;0;0;0;5;>", "0000000000000000"},        // version 2
        {"<1;5;4;0;0;0;5;>", "0000000000000401"},        // kind 5: type and flags kept
        {"<1;2;4;0;0;0;5;>", "0000000000000401"},        // kind 2 needs 8 fields
        {nullptr, "0000000000000000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text != nullptr ? c.text : "(null)");
        // Starts at 1 so that the 0 checked below must come from the import.
        int ok = 1;
        CMConfigHandle h = fromExported(c.text, &ok);
        EXPECT_EQ(ok, 0);
        EXPECT_EQ(external(h), c.external);
    }
}

TEST(CMConfigHandleTest, AcceptedExportedVariants) {
    struct Case {
        const char* text;
        const char* external;
    };
    // 99999999999 is 0x174876E7FF; its low 32 bits 0x4876E7FF are stored low byte first as
    // FFE77648. In the last case 65538 is 0x10002, so 2 remains. Type 0 selects the old format,
    // which puts the inherited mark in byte 6 as 0x20.
    const Case cases[] = {
        {"<1;;1;4;;0;0;0;5;>", "0500000000000401"},          // empty fields are skipped
        {"<0;1;4;0;0;0;5;>junk>", "0500000000000401"},       // version 0; rest ignored
        {"<1;1;4;0;0;0;99999999999;>", "FFE7764800000401"},  // low 32 bits
        {"<1;1;0;1;0;0;7;>", "0700000000002000"},            // old format, inherited bit
        {"<1;4;4;1;0;1;65538;4;9;>", "090004000200040B"},    // 16-bit places take low bits
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        int ok = 0;
        EXPECT_EQ(external(fromExported(c.text, &ok)), c.external);
        EXPECT_EQ(ok, 1);
    }
}

TEST(CMConfigHandleTest, ExternalFormReading) {
    struct Case {
        const char* text;
        const char* external;
    };
    // A digit that is not accepted counts as 0 by itself and its neighbour is kept: "0f" gives 00,
    // while "04" stays 04.
    const Case cases[] = {
        {"0a0b00000000040f", "0000000000000400"},  // lower case counts as 0
        {"05", "0500000000000000"},                // short text padded with '0'
        {"", "0000000000000000"},
        {"0500000000000401FFFF", "0500000000000401"},  // only 16 characters read
        {nullptr, "0000000000000000"},
    };
    for (const Case& c : cases) {
        // The non-null start shows that even empty and null text replace the whole handle.
        CMConfigHandle h(CMObjectType(4), 1);
        h.setFromExternChar(c.text);
        EXPECT_EQ(external(h), c.external) << (c.text != nullptr ? c.text : "(null)");
    }
}

TEST(CMConfigHandleTest, WritersStayWithinTheirBuffers) {
    CMConfigHandle h(CMObjectType(2), 0xFFFFFFFFu);
    char buf[20];
    std::memset(buf, 'x', sizeof buf);
    // The external form is all or nothing: 17 bytes are needed, so with 16 only the terminator is
    // written and the second byte stays untouched.
    h.getExternChar(buf, 16);
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(buf[1], 'x');

    std::memset(buf, 'x', sizeof buf);
    // The exported form is cut instead: size 5 gives four characters and the terminator.
    h.exportChr(buf, 5);
    EXPECT_STREQ(buf, "<1;1");
    EXPECT_EQ(buf[5], 'x');

    std::memset(buf, 'x', sizeof buf);
    h.exportChr(buf, 1);
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(buf[1], 'x');
}

TEST(CMConfigHandleTest, OldInheritedHandleOfOtherTypeExportsAsNewFormat) {
    // Type 5 with the old inherited bit: only types 3 and 4 can be inherited.
    CMConfigHandle h = fromImage({7, 0, 0, 0, 0, 0, 0x25, 0});
    // As the type cannot be inherited, the whole byte 0x25 is taken as the type: 32 + 5 = 37.
    EXPECT_EQ(exported(h), "<1;1;37;0;0;0;7;>");
}

TEST(CMConfigHandleTest, ComparisonEqualityAndHash) {
    CMConfigHandle a(CMObjectType(3), 5);
    CMConfigHandle b(CMObjectType(4), 5);
    // The identifiers are equal, so the type decides the order.
    EXPECT_LT(a.compareTo(&b), 0);
    EXPECT_GT(b.compareTo(&a), 0);
    EXPECT_EQ(a.compareTo(&a), 0);
    EXPECT_FALSE(a.isEqual(&b));
    CMConfigHandle a2(a);
    EXPECT_TRUE(a.isEqual(&a2));

    RWCollectableString other("0500000000000301");
    // An object of another class compares as 1 and is never equal, although its text is the
    // external form of this very handle.
    EXPECT_EQ(a.compareTo(&other), 1);
    EXPECT_FALSE(a.isEqual(&other));

    // bytes 0-3 = 0x00000005, bytes 4-7 = 0x01030000
    EXPECT_EQ(a.hash(), 0x00000005u ^ 0x01030000u);

    const unsigned char image[8] = {5, 0, 0, 0, 0, 0, 3, 1};
    // A char pointer here means the eight binary bytes, not hex text; a null pointer equals the
    // null handle.
    EXPECT_EQ(a == reinterpret_cast<const char*>(image), 1);
    EXPECT_EQ(a != reinterpret_cast<const char*>(image), 0);
    EXPECT_EQ(CMConfigHandle() == static_cast<const char*>(nullptr), 1);
    CMConfigHandle c;
    c.set(reinterpret_cast<const char*>(image));
    EXPECT_EQ(c, a);
    EXPECT_EQ(*a.getHandleOffset(6), 3);
    // Valid offsets are 0 to 7; the first one past the end gives null.
    EXPECT_EQ(a.getHandleOffset(8), nullptr);
}

TEST(CMConfigHandleTest, DumpLines) {
    ovtsvc::TraceCapture capture;
    // A null handle writes no lines at all, not even the heading.
    CMConfigHandle().dump("Nothing");
    EXPECT_TRUE(capture.texts().empty());

    CMConfigHandle(CMConfigHandle(CMObjectType(2), 2), CMConfigHandle(CMObjectType(5), 4),
                   CMConfigHandle(CMObjectType(6), 9))
        .dump("Res");
    CMConfigHandle::createTemporaryHandle(CMObjectType(4), 5).dump(nullptr);
    // The Id line reads the first four bytes as one number, so for an inherited resource it mixes
    // two references: 09 00 04 00 gives 0x40009, with group 4 in the upper half and resource 9 in
    // the lower. The ResRefID line appears only for the handle that has such a reference, and a
    // null name gives the heading "Dump of Handle".
    const std::vector<std::string> expected = {
        "-----Res=090004000200A400------",
        "  Format  = Old",
        "  Id      = 262153(0x40009)",
        "  Type    = 4(0x4)",
        "  Temp    = False",
        "  ModelInh= True",
        "  MgSys   = 0200000000000201",
        "  ResRefID= 0900000000000601",
        "  TypeModelInh= Prototype inherited resource with PIRG as a parent",
        "-------------------------------------------",
        "-----Dump of Handle=0500000000000411------",
        "  Format  = New",
        "  Id      = 5(0x5)",
        "  Type    = 4(0x4)",
        "  Temp    = True",
        "  ModelInh= False",
        "  MgSys   = 0000000000000000",
        "  TypeModelInh= Not Model Inherited",
        "-------------------------------------------",
    };
    EXPECT_EQ(capture.texts(), expected);
}

}  // namespace
