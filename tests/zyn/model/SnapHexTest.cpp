/*
 * Checks the hex dump that SnapHex writes to the trace: the columns of a line, the folding of
 * repeated lines, the heading and the limits on length. The helper dump() captures the trace
 * around a single call and returns its lines, so each check sees only its own output. Headings
 * contain the address of the block, which pointerText() formats separately for the expected text.
 */
#include "SnapHex.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "VOK1.h"

namespace {

std::vector<std::string> dump(const void* block, int length, const char* title = nullptr,
                              const char* file = nullptr, const char* function = nullptr,
                              int line = 0) {
    // The capture has to exist before the call, since it supplies the lines returned below.
    ovtsvc::TraceCapture capture;
    EXPECT_EQ(SnapHex(block, length, title, file, function, line), 0);
    return capture.texts();
}

std::string pointerText(const void* p) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%p", p);
    return buf;
}

TEST(SnapHexTest, LinesFollowTheFixedLayout) {
    const unsigned char bytes[20] = {'0', '1', '2',  '3',  '4',  '5',  '6',  '7', '8', '9',
                                     'A', 'B', 0x00, 0x7F, 0x20, 0x7E, 0xFF, '%', 's', 0x0A};
    std::vector<std::string> lines = dump(bytes, 20);
    ASSERT_EQ(lines.size(), 2u);
    // Each line has an offset and a dash, four groups of eight hex digits, and 16 characters
    // between stars at columns 41 and 58. Bytes 0x20 to 0x7E show as themselves, others as a dot.
    // A short last line is padded so the stars stay in place.
    EXPECT_EQ(lines[0], "0000-30313233 34353637 38394142 007F207E *0123456789AB.. ~*");
    EXPECT_EQ(lines[1], "0010-FF25730A                            *.%s.            *");
    for (const std::string& l : lines) {
        ASSERT_EQ(l.size(), 59u);
        EXPECT_EQ(l[41], '*');
        EXPECT_EQ(l[58], '*');
    }
}

TEST(SnapHexTest, EqualLinesFoldOnlyWhenTwoOrMoreRepeatBeforeTheLast) {
    struct Case {
        int length;
        std::vector<std::string> starts;  // first five characters of each line
    };
    // All bytes are equal, so only the position decides. The first and last lines are always
    // printed, and the repeats between them fold from two upwards: 48 bytes have one such line and
    // keep it, 64 have two and fold. With 36 bytes the last line holds only four.
    const Case cases[] = {
        {48, {"0000-", "0010-", "0020-"}},
        {64, {"0000-", "    *", "0030-"}},
        {80, {"0000-", "    *", "0040-"}},
        {36, {"0000-", "0010-", "0020-"}},
    };
    std::vector<unsigned char> bytes(80, 0xAB);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        std::vector<std::string> lines = dump(bytes.data(), c.length);
        // Must stop the test on a mismatch, because the loop indexes both lists.
        ASSERT_EQ(lines.size(), c.starts.size());
        for (std::size_t i = 0; i < lines.size(); ++i) {
            EXPECT_EQ(lines[i].substr(0, 5), c.starts[i]);
        }
    }
    EXPECT_EQ(dump(bytes.data(), 64)[1], "    *** 2 lines same as above ***");
    EXPECT_EQ(dump(bytes.data(), 80)[1], "    *** 3 lines same as above ***");
}

TEST(SnapHexTest, HeadingsShowTextAsItStands) {
    const unsigned char bytes[4] = {1, 2, 3, 4};
    std::string at = pointerText(bytes);

    std::vector<std::string> lines =
        dump(bytes, 4, "100% %s title", "/src/dir/unit%d.cpp", "fn", 42);
    ASSERT_EQ(lines.size(), 2u);
    // Percent signs in title and file name must come out unchanged, so neither may be used as a
    // format. The path is cut after its last slash or backslash, and (4) is the block length.
    EXPECT_EQ(lines[0], "100% %s title   @" + at + "(4) unit%d.cpp:fn(42)\n");

    lines = dump(bytes, 4, "t", "C:\\src\\win.cpp", "f", 7);
    EXPECT_EQ(lines[0], "t   @" + at + "(4) win.cpp:f(7)\n");

    lines = dump(bytes, 4, "title only", nullptr, nullptr, 0);
    EXPECT_EQ(lines[0], "title only   @" + at + "(4)\n");

    // An empty file name gives the short heading.
    lines = dump(bytes, 4, "short", "", "f", 1);
    EXPECT_EQ(lines[0], "short   @" + at + "(4)\n");

    // Without a title there is no heading, only the one data line.
    EXPECT_EQ(dump(bytes, 4).size(), 1u);
}

TEST(SnapHexTest, NothingToDumpWritesAtMostTheHeading) {
    const unsigned char bytes[1] = {0};
    EXPECT_EQ(dump(bytes, 0, "t").size(), 1u);
    EXPECT_EQ(dump(bytes, -5, "t").size(), 1u);
    EXPECT_TRUE(dump(bytes, 0).empty());
}

TEST(SnapHexTest, OffsetsBeyondSixtyFourKiBKeepTheLayout) {
    std::vector<unsigned char> bytes(0x10010);
    // Steps of 7 make neighbouring lines differ by 112 at each position, so nothing folds and all
    // 0x1001 lines appear.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(i * 7);
    std::vector<std::string> lines = dump(bytes.data(), static_cast<int>(bytes.size()));
    ASSERT_EQ(lines.size(), 0x1001u);
    // The last offset is 0x10000; only its low four digits are shown, which keeps the line at 59
    // characters.
    EXPECT_EQ(lines.back().substr(0, 5), "0000-");
    EXPECT_EQ(lines.back().size(), 59u);
}

}  // namespace
