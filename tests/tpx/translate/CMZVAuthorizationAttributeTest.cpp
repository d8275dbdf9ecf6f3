// Authority values: parse, print, order, equality and the masks of each resource type.
#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "CMAttribute.h"
#include "CMZVAuthorizationAttribute.h"

namespace {

using Element = CMZVAuthorizationAttributeElement;
namespace A = ZVAuthority;

constexpr int kApp = 4096;  // application id 1
// Type 1 is the generic queue; it has the same mask as the concrete queue types 5 to 8.
constexpr int kQueue = kApp + 1;

// Both overloads turn the RWCString filled by asString into a std::string, so that results compare
// by content and print readably in a failure.
std::string print(const CMZVAuthorizationAttribute& value) {
    RWCString out;
    value.asString(out);
    return out.data();
}

std::string print(const Element& element) {
    RWCString out;
    element.asString(out);
    return out.data();
}

TEST(ZVAuthorityMasks, AllowedMaskIsTheOrOfItsBits) {
    struct Case {
        std::vector<int> types;
        std::uint32_t mask;
        std::uint32_t bits;
    };
    // Each row ties three things together: the mask constant, the single bits it should contain,
    // and the types that use it. An authority added to a constant has to be added to its row as
    // well. The last row lists types with no authorities, including 99, which is not refused.
    const Case cases[] = {
        {{0},
         Element::QueueManagerAuthorities,
         A::Connect | A::Inq | A::Set | A::SetId | A::SetAll | A::AltUsr | A::Crt | A::Dlt |
             A::Dsp | A::Chg},
        {{1, 5, 6, 7, 8},
         Element::QueueAuthorities,
         A::Browse | A::Get | A::Put | A::Inq | A::Set | A::PassId | A::PassAll | A::SetId |
             A::SetAll | A::Crt | A::Dlt | A::Dsp | A::Chg | A::Clr},
        {{2, 9, 10, 11, 12, 13, 15, 16},
         Element::ChannelAuthorities,
         A::Crt | A::Dlt | A::Dsp | A::Chg | A::Ctrl | A::CtrlX},
        {{3}, Element::ProcessAuthorities, A::Inq | A::Set | A::Crt | A::Dlt | A::Dsp | A::Chg},
        {{4}, Element::NamelistAuthorities, A::Inq | A::Crt | A::Dlt | A::Dsp | A::Chg},
        {{19}, Element::ClntConnAuthorities, A::Crt | A::Dlt | A::Dsp | A::Chg},
        {{20}, Element::AuthInfoAuthorities, A::Inq | A::Crt | A::Dlt | A::Dsp | A::Chg},
        {{22, 23},
         Element::ListenerServiceAuthorities,
         A::Crt | A::Dlt | A::Dsp | A::Chg | A::Ctrl},
        {{14, 17, 18, 21, 24, 99}, Element::NoneMask, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.mask, c.bits);
        for (int type : c.types)
            EXPECT_EQ(Element::allowedAuthorities(kApp + type), c.mask) << type;
    }
    // 8193 is queue type 1 under application 2: a well-formed type that simply has no authorities,
    // so it gives an empty mask and no exception.
    EXPECT_EQ(Element::allowedAuthorities(2 * 4096 + 1), Element::NoneMask);  // other application
    // A bare type number is a caller's mistake, not "no authorities".
    for (int bare : {0, 1, 5, 4095}) {
        // Values below 4096 carry no application id; 4095 is the largest of them. The element and
        // the value constructors must refuse them just as the lookup does.
        EXPECT_THROW(Element::allowedAuthorities(bare), std::invalid_argument) << bare;
        EXPECT_THROW(Element(bare == 0 ? "a" : "b", Element::User, 1, bare, 8, nullptr),
                     std::invalid_argument);
        EXPECT_THROW(CMZVAuthorizationAttribute(bare, 8, nullptr), std::invalid_argument);
    }
}

TEST(ZVAuthorityElement, ParseAndPrint) {
    struct Case {
        const char* text;
        const char* printed;  // what print gives after parsing
        Element::_AuthIdType kind;
        std::uint32_t mask;
    };
    // This constructor gets no resource type, so masks are kept as read and not limited. Fields
    // are taken by position after empty ones are skipped: in "bob,,5" the 5 lands in the kind
    // field, is no known kind, and leaves the user default with mask 0. A mask of -1 sets the 32
    // bits, and larger numbers stop at the same value.
    const Case cases[] = {
        {"alice,U,7", "alice,U,7", Element::User, 7},
        {"zvm,G,17", "zvm,G,17", Element::Group, 17},
        {"bob(x),U,5", "bob,U,5", Element::User, 5},    // id cut at "("
        {"bob,,5", "bob,U,0", Element::User, 0},        // empty field skipped: 5 is the kind
        {",,bob,,G,,3", "bob,G,3", Element::Group, 3},  // runs of commas count as one
        {"carol", "carol,U,0", Element::User, 0},       // no fields after the id
        {"dave,X,9", "dave,U,9", Element::User, 9},     // unknown kind: unchanged
        {"eve,G,-1", "eve,G,4294967295", Element::Group, 0xFFFFFFFFu},
        {"eve,G,4294967295", "eve,G,4294967295", Element::Group, 0xFFFFFFFFu},
        {"eve,G,2147483648", "eve,G,2147483648", Element::Group, 0x80000000u},
        {"eve,G,99999999999", "eve,G,4294967295", Element::Group, 0xFFFFFFFFu},  // saturates
        {"eve,G, 12abc", "eve,G,12", Element::Group, 12},  // blanks, then digits only
        {"eve,G,abc", "eve,G,0", Element::Group, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Element parsed(c.text, 8, nullptr);
        EXPECT_EQ(print(parsed), c.printed);
        EXPECT_EQ(parsed.getType(), c.kind);
        EXPECT_EQ(parsed.getMask(), c.mask);
        // What print writes, parse reads back to the same element.
        Element again(print(parsed).c_str(), 8, nullptr);
        EXPECT_TRUE(again == parsed);
    }
    // Empty text isn't an error: it gives an empty id with the defaults, user and mask 0.
    EXPECT_EQ(print(Element("", 8, nullptr)), ",U,0");
}

TEST(ZVAuthorityElement, ReadingConstructorLimitsTheMask) {
    struct Case {
        const char* id;
        std::uint32_t given;
        int type;
        std::uint32_t held;
    };
    // The held mask is the given one cut down to what the type allows, so Connect and Get on the
    // queue manager leave Connect. The ids zvm and ZVM are the exception and get the type's full
    // mask, even when 0 was given. An id with a parenthesis is cut there, so app(1) is held as
    // app.
    const Case cases[] = {
        {"app", 0xFFFFFFFFu, kQueue, Element::QueueAuthorities},
        {"app", 0xFFFFFFFFu, kApp + 14, 0},  // storage class: nothing applies
        {"zvm", 0, kQueue, Element::QueueAuthorities},
        {"ZVM", A::Get, kApp + 2, Element::ChannelAuthorities},
        {"Zvm", A::Get, kQueue, A::Get},  // only the exact spellings are the group
        {"app(1)", A::Connect | A::Get, kApp + 0, A::Connect},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        Element e(c.id, Element::Group, c.given, c.type, 8, nullptr);
        EXPECT_EQ(e.getMask(), c.held);
        EXPECT_EQ(std::string(e.getId().data()).find('('), std::string::npos);
    }
    Element e("app", Element::User, A::Get, kQueue, 8, nullptr);
    // New bits are added to the held ones, after the same limit by type, so Get stays set.
    e.addAuthString(kQueue, A::Put | A::Connect);  // connect does not apply to a queue
    EXPECT_EQ(e.getMask(), A::Get | A::Put);
    EXPECT_EQ(e.isAuthorizedFor(A::Put), 1);
    EXPECT_EQ(e.isAuthorizedFor(A::Connect), 0);
    // One shared bit is enough: the element holds Get and Put, not the 32 bits asked for. Callers
    // that need several authorities at once have to ask for them one by one.
    EXPECT_EQ(e.isAuthorizedFor(0xFFFFFFFFu), 1);

    // Ids the text form cannot hold are refused where they come from outside.
    EXPECT_THROW(Element("a,b", Element::User, 1, kQueue, 8, nullptr), std::invalid_argument);
    EXPECT_THROW(Element("a;b", Element::User, 1, kQueue, 8, nullptr), std::invalid_argument);
    EXPECT_THROW(e.setId("x;y"), std::invalid_argument);
    // Comma and semicolon separate fields and elements in the text form, so an id holding one
    // could not be read back. A parenthesis is accepted, as the constructor cuts the id there.
    EXPECT_FALSE(Element::isWritableId("x,y"));
    EXPECT_TRUE(Element::isWritableId("x(y)"));
}

TEST(ZVAuthorityElement, OrderAndEquality) {
    struct Case {
        const char* a;
        const char* b;
        _CMPlatformType platform;
        int order;  // sign of compareTo(a, b)
        bool isEqual;
        bool equal;  // operator==
    };
    // Ids are compared first, then the kind. Platforms 1 and 10 ignore case in ids while 8
    // doesn't. isEqual agrees with an order of 0 and so ignores the mask, but operator== compares
    // it: alice,G,7 and alice,G,3 are isEqual yet not ==.
    const Case cases[] = {
        {"alice,U,7", "staff,G,17", 8, -1, false, false},
        {"alice,U,7", "alice,G,7", 8, -1, false, false},  // user before group
        {"alice,G,7", "alice,G,3", 8, 0, true, false},    // the mask is not ordered on
        {"Alice,U,7", "alice,U,7", 8, -1, false, false},
        {"Alice,U,7", "alice,U,7", 1, 0, true, true},
        {"Alice,U,7", "alice,U,7", 10, 0, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        Element a(c.a, c.platform, nullptr), b(c.b, c.platform, nullptr);
        const int order = a.compareTo(&b);
        // Reduces the result to -1, 0 or 1, because the table fixes just the sign.
        EXPECT_EQ((order > 0) - (order < 0), c.order);
        EXPECT_EQ(a.isEqual(&b), c.isEqual);
        EXPECT_EQ(a == b, c.equal ? 1 : 0);
    }
    Element a("x,U,1", 8, nullptr);
    CMAttribute other;
    // An attribute of another class can't be ordered against an element; it gives -1 and is not
    // equal.
    EXPECT_EQ(a.compareTo(&other), -1);
    EXPECT_FALSE(a.isEqual(&other));
}

TEST(ZVAuthorityValue, ParsePrintCompare) {
    struct Case {
        const char* text;
        int type;
        const char* printed;
    };
    // Here the type is known, so masks are limited on reading: 7 becomes 6 and 17 becomes 16, as
    // bit 1 isn't a queue authority. For channels -1 becomes 7274496, which is 0x6F0000 and has
    // six bits set, one for each authority in the channel mask. An element left with mask 0 stays
    // in the list.
    const Case cases[] = {
        {"alice,U,7;staff,G,17", kQueue, "alice,U,6;staff,G,16"},  // limited to queue bits
        {"staff,G,16;alice,U,6", kQueue, "alice,U,6;staff,G,16"},  // sorted by id
        {"x,G,8;x,U,4;x,G,2", kQueue, "x,U,4;x,G,8;x,G,2"},        // equal ones in text order
        {";;a,U,4;;", kQueue, "a,U,4"},
        {"", kQueue, ""},
        {"zvm,G,0", kQueue, "zvm,G,0"},  // a wanted mask is not filled up
        {"ops,G,-1", kApp + 2, "ops,G,7274496"},
        {"ops,G,-1", kApp + 14, "ops,G,0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CMZVAuthorizationAttribute value(RWCString(c.text), c.type, 8, nullptr);
        EXPECT_EQ(print(value), c.printed);
        // Reading the printed form again must change nothing, so limiting and sorting have to give
        // the same result on a second pass.
        CMZVAuthorizationAttribute again(RWCString(print(value).c_str()), c.type, 8, nullptr);
        EXPECT_EQ(print(again), c.printed);
        EXPECT_TRUE(again == value);
    }

    // Elements with mask 0 never make two values differ.
    CMZVAuthorizationAttribute a(RWCString("a,U,4;b,G,0"), kQueue, 8, nullptr);
    CMZVAuthorizationAttribute b(RWCString("a,U,4;c,U,0"), kQueue, 8, nullptr);
    CMZVAuthorizationAttribute c(RWCString("a,U,8"), kQueue, 8, nullptr);
    CMZVAuthorizationAttribute d(RWCString("a,U,4;e,U,4"), kQueue, 8, nullptr);
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a == c);
    EXPECT_FALSE(a == d);
    // Checked from both sides, because an element missing from the left value has to be noticed as
    // well as one missing from the right.
    EXPECT_FALSE(d == a);

    // From the AUTH attribute only; copies own their elements.
    CMAttribute auth(static_cast<short>(2813), static_cast<short>(1));
    auth.setValue("g1,G,4");
    // Differs from auth in its second constructor argument, 0 instead of 1. Assigning it below is
    // ignored without an error, and the old elements stay.
    CMAttribute other(static_cast<short>(2813), static_cast<short>(0));
    other.setValue("g2,G,4");
    CMZVAuthorizationAttribute fromAttr(auth, kQueue, 8, nullptr);
    EXPECT_EQ(print(fromAttr), "g1,G,4");
    fromAttr = other;
    EXPECT_EQ(print(fromAttr), "g1,G,4");
    CMZVAuthorizationAttribute copy(fromAttr);
    // Emptying the source after the copy shows that the copy doesn't share its elements.
    fromAttr = RWCString("");
    EXPECT_EQ(print(copy), "g1,G,4");
    copy = a;
    EXPECT_EQ(print(copy), "a,U,4;b,G,0");
}

TEST(ZVAuthorityValue, Utilities) {
    // Entries are read as groups of three fields, whether a comma or a semicolon ends them, so
    // c,U,3 is split off from a,U,2. The FAIL entry and the incomplete d,U are dropped here, while
    // the call with 0 below keeps its FAIL entry.
    RWCString text("b,G,1;a,U,2,c,U,3;FAIL : unresolved account,U,0;d,U");
    EXPECT_EQ(CMZVAuthorizationAttribute::sortAuthorizationAttributes(text, 3), 1);
    EXPECT_STREQ(text.data(), "a,U,2;b,G,1;c,U,3");
    RWCString keep("FAIL : unresolved account,U,0;a,U,1");
    CMZVAuthorizationAttribute::sortAuthorizationAttributes(keep, 0);
    EXPECT_STREQ(keep.data(), "FAIL : unresolved account,U,0;a,U,1");

    CMZVAuthorizationAttribute mine(RWCString("ALICE,U,4;bob,U,4"), kQueue, 1, nullptr);
    CMZVAuthorizationAttribute theirs(RWCString("alice,U,0;Bob,U,0"), kQueue, 1, nullptr);
    // Matching ids take the spelling of the other value, ALICE becoming alice and bob becoming
    // Bob. The masks stay at 4 and are not replaced by the zeros on the other side.
    mine.resolveIDs(theirs);
    EXPECT_EQ(print(mine), "alice,U,4;Bob,U,4");
    CMZVAuthorizationAttribute exact(RWCString("ALICE,U,4"), kQueue, 8, nullptr);
    exact.resolveIDs(theirs);  // only on the folding platforms
    EXPECT_EQ(print(exact), "ALICE,U,4");
}

}  // namespace
