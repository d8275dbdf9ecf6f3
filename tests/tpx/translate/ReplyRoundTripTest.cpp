// Sets written as ALTER command text and their attribute part read back as reply text: every
// attribute comes back with its value, except the mismatches pinned for each case.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "AttributeLines.h"
#include "CMAttribute.h"
#include "CMAttributeSet.h"
#include "CMZVTranslate.h"

namespace {

struct Value {
    int key;
    const char* value;
};

struct RoundTrip {
    const char* what;
    int type;
    std::vector<Value> values;  // keyed by plain selectors, as the writers take them
    // What comes back otherwise than it was written ("" for an attribute that is lost).
    std::map<int, std::string> mismatches;
};

const std::vector<RoundTrip>& roundTrips() {
    static const std::vector<RoundTrip> cases = {
        {"local queue",
         5,
         {{5, "1"},
          {15, "5000"},
          {9, "1"},
          {23, "0"},
          {24, "1"},
          {8, "1"},
          {28, "2"},
          {12, "1"},
          {45, "2"},
          {46, "1"},
          {78, "10"},
          {134, "1"},
          {96, "5"},
          {2023, "abc"},
          {2013, "Orders"},
          {123, "1"},
          {128, "65"}},
         {
             {2023, "'abc'"},     // strings are written quoted and read as they stand
             {2013, "'Orders'"},  // so is the description
             {123, "-1"},         // ON names no value for MONQ in the reader's table
             {128, "-1"},         // HIGH names no value for STATQ in the reader's table
         }},
        {"sender channel",
         9,
         {{1501, "2"},
          {1502, "50"},
          {3505, "XQ"},
          {1563, "300"},
          {1515, "0"},
          {122, "1"},
          {1575, "NONE,SYSTEM"},
          {1576, "RLE"}},
         {
             {3505, "'XQ'"},  // quoted
             {122, "-1"},     // ON names no value for MONCHL in the reader's table
         }},
    };
    return cases;
}

TEST(ReplyRoundTripTest, AlterTextReadsBack) {
    CMZVTranslate translator;
    for (const RoundTrip& c : roundTrips()) {
        CMAttributeSet written;
        for (const Value& v : c.values) {
            auto* a = new CMAttribute(v.key, 0);
            a->setValue(v.value);
            written.insert(a);
        }
        const char* line =
            translator.CMAttributeSetToText(CMResourceType(1, c.type), "OBJ", 2, written);
        ASSERT_NE(line, nullptr) << c.what;
        const std::string text(line);
        // The attribute part: behind the quoted name and its parenthesis (and, for a
        // channel, its type).
        std::size_t start = text.find("') ");
        ASSERT_NE(start, std::string::npos) << text;
        std::string attributes = text.substr(start + 3);

        CMAttributeSet read;
        EXPECT_EQ(translator.TextToCMAttributeSet(CMResourceType(1, c.type), read, attributes), 1)
            << text;
        std::vector<std::string> expected;
        for (const Value& v : c.values) {
            auto known = c.mismatches.find(v.key);
            expected.push_back(std::to_string(v.key) + "=" +
                               (known != c.mismatches.end() ? known->second : v.value));
        }
        if (c.type == 9) expected.push_back("1511=1");  // CHLTYPE(SDR) of the verb
        EXPECT_EQ(replytest::lines(read), replytest::sorted(expected)) << text;
    }
}

}  // namespace
