// Reply keys of PCF parameters, keywords to selectors, and imported keyword text read into
// typed attributes.
#include <gtest/gtest.h>

#include <string>

#include "CMAttribute.h"
#include "CMZVTranslate.h"

namespace {

// Pins how the translator turns PCF parameter numbers, keywords and imported text into attribute
// keys and values. The parameter lookup is static; the other calls run on the fixture's
// translator, which gtest builds anew for each test, so no translator state carries over. An
// imported value goes in as an attribute holding text and comes back converted, unchanged, or
// without values when the text is refused. The last test goes the other way, from an attribute set
// to listing text.
class ReplyKeyTest : public ::testing::Test {
  protected:
    CMZVTranslate translator;
};

TEST_F(ReplyKeyTest, ParametersBecomeKeysOfApplicationTypeOne) {
    struct Case {
        long parameter;
        // Three parameters move to keys of their own, 2020 to 4093, 2009 to 4094 and 2010 to 4095;
        // the others here keep their number.
        int key;
    } cases[] = {{2020, 4093}, {2009, 4094}, {2010, 4095}, {15, 15}, {2016, 2016}, {0, 0}};
    for (const Case& c : cases) {
        CMAttributeKey key = CMZVTranslate::translateToAttribute(c.parameter);
        EXPECT_EQ(key.getApplAttrKey(), c.key) << c.parameter;
        EXPECT_EQ(key.getAttrApplType(), 1) << c.parameter;
    }
}

TEST_F(ReplyKeyTest, KeywordsGiveTheirSelectorAndTheResourceTypeTheyName) {
    struct Case {
        const char* keyword;
        int typeIn;
        int objectType;
        int selector;
        int typeOut;
    } cases[] = {
        {"QMNAME", 0, 2, 2015, 0},   {"QUEUE", 0, 4, 2016, 1},        {"TYPE", 3, 12, 20, 1},
        {"QUEUE", 3, 7, 2016, 18},   {"CLUSTER", 0, 15, 2029, 17},    {"CHANNEL", 0, 12, 3501, 2},
        {"CHLTYPE", 0, 4, 1511, 2},  {"LISTENER", 4096, 4, 3554, 22}, {"NAMELIST", 0, 4, 4095, 4},
        {"SERVICE", 0, 4, 2077, 23}, {"PROCESS", 5, 4, 2012, -1},     {"QMNAME", 0, 64, 2015, 0},
        {"MAXDEPTH", 0, 4, 15, -1},  {"MAXDEPTH", 0, 64, 15, -1},     {"NOSUCHWORD", 0, 4, 0, -1},
        {"maxdepth", 0, 4, 0, -1},
    };
    for (const Case& c : cases) {
        // The lookup writes the resource type back through the pointer, so each case works on a
        // copy. A keyword that names no type overwrites the input: PROCESS goes in with 5 and
        // comes out with -1.
        int type = c.typeIn;
        EXPECT_EQ(translator.getAttributeForName(c.keyword, &type, c.objectType), c.selector)
            << c.keyword;
        EXPECT_EQ(type, c.typeOut) << c.keyword << " " << c.objectType;
    }
    // A caller that does not need the resource type may pass null, and a null keyword gives
    // selector 0, the same as an unknown one.
    EXPECT_EQ(translator.getAttributeForName("DEFPSIST", nullptr, 4), 5);
    EXPECT_EQ(translator.getAttributeForName(nullptr, nullptr, 4), 0);
}

TEST_F(ReplyKeyTest, ImportedKeywordTextBecomesTheTypedValue) {
    struct Case {
        int key;
        int applType;
        const char* value;
        int resourceType;
        std::string expected;  // "key=value" of the result, "" for an empty attribute
        std::string keyword;   // what the keyword output receives
    } cases[] = {
        {8, 1, "true", 5, "8=1", ""},
        {23, 1, "False", 5, "23=0", ""},
        {24, 1, "maybe", 5, "", "TRIGGER"},
        {5, 1, "yes", 5, "5=1", "DEFPSIST"},
        {39, 1, "off", 0, "39=0", "EXPRYINT"},
        {1601, 1, "manual", 22, "1601=2", "CONTROL"},
        {15, 1, "5000", 5, "15=5000", ""},             // an integer stays as it is
        {5, 0, "yes", 5, "5=yes", ""},                 // not an imported key
        {5, 1, "bogus", 5, "", "DEFPSIST"},            // not a value keyword
        {5, 1, "yes) MAXDEPTH(5", 5, "", "DEFPSIST"},  // more than its own value
    };
    for (const Case& c : cases) {
        CMAttribute in(c.key, c.applType);
        in.setValue(c.value);
        RWCString keyword;
        CMAttribute out = translator.translateImportedAttribute(
            in, CMObjectType(4), CMResourceType(1, c.resourceType), &keyword);
        // Stays empty when the result holds no value, which is how a refused text matches an
        // expected "".
        std::string got;
        if (out.getCount() > 0) {
            RWCString v;
            out.getValue(v, 0);
            got = std::to_string(out.getApplAttrKey()) + "=" + v.data();
            if (c.applType == 1) {
                EXPECT_EQ(out.getAttrApplType(), 1) << c.value;
            }
        }
        EXPECT_EQ(got, c.expected) << c.key << " " << c.value;
        EXPECT_EQ(std::string(keyword.data()), c.keyword) << c.key << " " << c.value;
    }
}

TEST_F(ReplyKeyTest, QueueManagerListingHasOneLinePerAttribute) {
    CMAttributeSet set;
    // The trailing blanks of the name are dropped, and an empty set still gives the name line
    // followed by an empty line.
    EXPECT_STREQ(translator.CMQmgrSetToText("QM1  ", set), "*QMGR NAME:QM1\n\n");
    auto* deadq = new CMAttribute(2006, 0);
    deadq->setValue("DLQ");
    set.insert(deadq);
    // Copied into a string of its own before the translator is called again, so the comparison
    // below does not depend on how long the returned text lives.
    const std::string item = translator.CMAttributeToTextPCF(*deadq, 0);
    EXPECT_NE(item.find("DEADQ"), std::string::npos);
    EXPECT_EQ(std::string(translator.CMQmgrSetToText("QM1", set)),
              "*QMGR NAME:QM1\n*          " + item + "\n\n");
}

}  // namespace
