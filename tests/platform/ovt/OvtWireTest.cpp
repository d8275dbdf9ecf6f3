// The socket's line protocol: requests that parse, requests that are refused, and the row
// decoding that clients use.
#include <gtest/gtest.h>

#include <cstring>

#include "OvtRowCodec.h"
#include "OvtWire.h"

namespace {

// Formatting must give back exactly the line that was parsed, so the samples are in the one form
// the formatter writes, for instance with upper case hex digits in the escapes. An empty value and
// the smallest 32-bit integer are among them.
TEST(Wire, WellFormedRequestsParseAndFormatBack) {
    const char* lines[] = {
        "QUERY TPXGRCAC",
        "QUERY TPXGRCAC MGSYS:c=QM1 REQTYPE:i=1 LUWID:i=-2147483648",
        "QUERY T ATTRBLOB:c=%3C1%3B0%3B1%3Bx%20y%3B%3E%00",
        "WATCH RNODESTS 300 ORIGINNODE:c=",
        "COLUMNS TPXCONN",
        "COMMAND tpxrca SHUTDOWN",
        "COMMAND a%20b %25",
    };
    for (const char* line : lines) {
        ovt::WireRequest r;
        EXPECT_EQ(ovt::parseRequest(line, &r), "") << line;
        EXPECT_EQ(ovt::formatRequest(r), line);
    }
    ovt::WireRequest r;
    ASSERT_EQ(ovt::parseRequest("QUERY T A:c=%3Cx%3E%00 N:i=-5", &r), "");
    ASSERT_EQ(r.filters.size(), 2u);
    EXPECT_EQ(r.filters[0].type, 452);
    // The explicit length 4 keeps the final NUL, which a plain literal would lose; the decoded %00
    // is part of the value.
    EXPECT_EQ(r.filters[0].value, std::string("<x>\0", 4));
    EXPECT_EQ(r.filters[1].type, 496);
    std::int32_t n;
    // An integer filter holds the four bytes of the number in the machine's order, not its digits.
    // They are copied out because a string's buffer need not be aligned for an int32.
    std::memcpy(&n, r.filters[1].value.data(), 4);
    EXPECT_EQ(n, -5);
    ASSERT_EQ(ovt::parseRequest("COMMAND a%20b", &r), "");
    EXPECT_EQ(r.args, std::vector<std::string>{"a b"});
}

TEST(Wire, MalformedRequestsGetAClearError) {
    // The long inputs go just past what is accepted or well beyond it: 65 filters, 33 arguments,
    // and a value of 32768 bytes where the message names 32767 as the longest.
    std::string many = "QUERY T";
    for (int i = 0; i < 65; ++i) many += " A:c=x";
    std::string longValue = "QUERY T A:c=" + std::string(32768, 'x');
    std::string manyArgs = "COMMAND";
    for (int i = 0; i < 33; ++i) manyArgs += " x";
    struct Case {
        std::string line;
        const char* error;  // part of the message
    };
    // Several cases sit next to a limit: 2147483648 is one more than a 32-bit integer holds, and
    // 86401 is one second more than a day. Two blanks in a row are refused too, as they leave an
    // empty filter between them.
    const Case cases[] = {
        {"", "unknown request"},
        {"query T", "unknown request"},
        {"QUERY", "table name"},
        {"QUERY T-1", "table name"},
        {"QUERY T a:c=x", "bad column name"},
        {"QUERY T A=x", "bad filter"},
        {"QUERY T A:x=1", "bad value type"},
        {"QUERY T A:i=12x", "not a 32-bit integer"},
        {"QUERY T A:i=2147483648", "not a 32-bit integer"},
        {"QUERY T A:i=", "not a 32-bit integer"},
        {"QUERY T A:c=%4", "bad encoding"},
        {"QUERY T A:c=%zz", "bad encoding"},
        {"QUERY T A:c=a b", "bad filter"},
        {"QUERY T  A:c=x", "bad filter"},
        {many, "too many filters"},
        {longValue, "longer than 32767"},
        {"WATCH T", "interval"},
        {"WATCH T 0", "interval"},
        {"WATCH T 86401", "interval"},
        {"COLUMNS T A:c=x", "table only"},
        {"COMMAND", "at least one"},
        {manyArgs, "too many command arguments"},
        {"COMMAND a%00", "NUL"},
        {"COMMAND " + std::string(4097, 'a'), "too long"},
    };
    for (const Case& c : cases) {
        ovt::WireRequest r;
        std::string err = ovt::parseRequest(c.line, &r);
        // Looks for a part of the message, so the rest of its wording may change. The line is cut
        // to 60 characters in the failure text because one case is over 32 KB long.
        EXPECT_NE(err.find(c.error), std::string::npos)
            << "line '" << c.line.substr(0, 60) << "' gave '" << err << "'";
    }
}

TEST(RowCodec, ColumnsDecodeByTheirDescriptions) {
    // Each entry is name, offset, length and type. "outside" starts at 20 and needs 8 bytes, so it
    // would end at 28 in a row of 24.
    std::vector<ovt::ColumnDesc> columns = {
        {"name", 0, 8, 9},   {"signed", 8, 4, 3}, {"unsigned", 12, 4, 4},
        {"desc", 16, 6, 12}, {"other", 22, 2, 7}, {"outside", 20, 8, 9},
    };
    std::string row(24, '\0');
    std::memcpy(row.data(), "ab c    ", 8);
    std::int32_t s = -3;
    // Larger than 2147483647, so decoding it as signed would give a negative number.
    std::uint32_t u = 4000000000U;
    std::memcpy(row.data() + 8, &s, 4);
    std::memcpy(row.data() + 12, &u, 4);
    std::memcpy(row.data() + 16, "Y\0zz", 4);
    row[22] = '\x01';
    row[23] = '\xab';
    std::vector<ovt::ColumnValue> v = ovt::decodeRow(row, columns);
    ASSERT_EQ(v.size(), 5u);  // a column beyond the row is left out
    EXPECT_EQ(v[0].text, "ab c");
    EXPECT_EQ(v[1].number, -3);
    EXPECT_EQ(v[2].number, 4000000000LL);
    EXPECT_EQ(v[3].text, "Y");  // up to the first NUL
    // Type 7 is none of the text or integer types above, so its bytes are shown as hex digits.
    EXPECT_EQ(v[4].text, "01ab");
    // The result points into v itself and is valid only as long as that vector is neither changed
    // nor destroyed.
    EXPECT_EQ(ovt::findColumn(v, "unsigned"), &v[2]);
    EXPECT_EQ(ovt::findColumn(v, "outside"), nullptr);
}

}  // namespace
