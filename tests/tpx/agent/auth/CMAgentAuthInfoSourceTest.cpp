/*
 * Checks how the authorities of a queue are read from two kinds of text: an authority file on disk
 * and a list of lines printed by a program. Each case feeds its text to a source, which fills a
 * CMZVAuthorizationAttribute; the helpers return the code of the read together with the attribute
 * written as text. That text holds "id,kind,mask" for each principal, joined by semicolons, and is
 * empty if nothing was read. Code and text are checked together, since a read may fail and still
 * leave the principals found before the failure.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "CMAgentAuthInfoSourceFile.h"
#include "CMAgentAuthInfoSourceMessages.h"
#include "CMCollectableString.h"
#include "CMZVAuthorizationAttribute.h"

namespace {

using namespace ZVAuthority;

// The type decides which authority bits are kept, so the expected masks below hold only for
// queues.
const CMResourceType kQueue(1, 1);

std::string text(const CMZVAuthorizationAttribute& value) {
    RWCString out;
    value.asString(out);
    return out.data();
}

// Builds the expected text of one principal, with the mask in decimal: staff with kind G and mask
// 2 gives "staff,G,2".
std::string entry(const char* id, const char* kind, std::uint32_t mask) {
    return std::string(id) + "," + kind + "," + std::to_string(mask);
}

struct Parsed {
    int rc;
    std::string value;
};

Parsed parseFile(const std::string& content) {
    // mkstemp writes the name it chose over the X's, so the path has to be a writable array.
    char path[] = "/tmp/tpxauthXXXXXX";
    int fd = ::mkstemp(path);
    EXPECT_GE(fd, 0);
    ::close(fd);
    // Binary mode keeps the CR characters of the cases as they are. The stream is a temporary and
    // closes at the end of the statement, so the content is on file before the source opens it.
    std::ofstream(path, std::ios::binary) << content;
    CMZVAuthorizationAttribute value(kQueue, CMPlatformAgentHost, nullptr);
    CMAgentAuthInfoSourceFile source(path);
    int rc = source.getAuthAttribute(value, kQueue);
    std::remove(path);
    return {rc, text(value)};
}

Parsed parseLines(const std::vector<std::string>& records, bool dump) {
    RWSlistCollectables lines;
    // The list holds pointers to strings made with new; clearAndDestroy below frees them, after
    // the source has finished reading.
    for (const std::string& r : records) lines.insert(new CMCollectableString(r.c_str()));
    CMZVAuthorizationAttribute value(kQueue, CMPlatformAgentHost, nullptr);
    CMAgentAuthInfoSourceMessages source(&lines);
    int rc =
        dump ? source.getAuthAttributeNew(value, kQueue) : source.getAuthAttribute(value, kQueue);
    lines.clearAndDestroy();
    return {rc, text(value)};
}

TEST(AuthInfoSourceFile, ReadsGroupsAndTheirAuthorityValues) {
    const std::string longLine(1200, 'x');
    struct Case {
        const char* name;
        std::string file;
        // A line that starts at the margin and ends in a colon names a group; indented Authority
        // lines belong to it. Values of several blocks are combined and cut to the type: 2 and
        // 0x401 leave only Browse for a queue. A zero value drops the name, so the 0x10 after it
        // has no owner. The value must be 0x with eight digits, or 737 ends the reading.
        // EntityType=user changes nothing: bob is still kind G. The group zvm gets all queue
        // authorities whatever its value says.
        Parsed want;
    } cases[] = {
        {"indented value", "alice:\n  Authority=0x00040010\n", {0, entry("alice", "G", Inq | Dsp)}},
        {"CRLF and trailing blanks",
         "alice:  \r\n  Authority=0x00040010  \r\n",
         {0, entry("alice", "G", Inq | Dsp)}},
        {"unindented value ignored", "alice:\nAuthority=0x00040010\n", {0, ""}},
        {"blank after =", "alice:\n  Authority= 0x00040010\n", {737, ""}},
        {"not hexadecimal", "alice:\n  Authority=0X0000001G\n", {737, ""}},
        {"zero clears the principal",
         "alice:\n  Authority=0x00000000\n  Authority=0x00000010\n",
         {0, ""}},
        {"one group in several blocks, masks limited to the type",
         "staff:\n  Authority=0x00000002\nstaff:\n  Authority=0x00000401\n",
         {0, entry("staff", "G", Browse)}},
        {"lines before a bad value stay",
         "bob:\n  EntityType=user\n  Authority=0x00000014\nstaff:\n  Authority=0x12\n",
         {737, entry("bob", "G", Get | Inq)}},
        {"administration group",
         "zvm:\n  Authority=0x00000002\n",
         {0, entry("zvm", "G", CMZVAuthorizationAttributeElement::QueueAuthorities)}},
        // The rest of an over-long line is not read as a line of its own.
        {"over-long line",
         "staff:\n  " + longLine + "mallory:\n  Authority=0x00000008\n",
         {0, entry("staff", "G", Put)}},
        {"unwritable name skipped", "a,b:\n  Authority=0x00000008\n", {0, ""}},
    };
    for (const Case& c : cases) {
        Parsed got = parseFile(c.file);
        EXPECT_EQ(got.rc, c.want.rc) << c.name;
        EXPECT_EQ(got.value, c.want.value) << c.name;
    }
}

TEST(AuthInfoSourceFile, MissingFileAndReset) {
    CMZVAuthorizationAttribute value(kQueue, CMPlatformAgentHost, nullptr);
    CMAgentAuthInfoSourceFile missing("/nonexistent/auth/queues/Q1");
    // A file that cannot be opened gives 735, apart from 737 for a bad value and 736 for the end
    // of the records.
    EXPECT_EQ(missing.getAuthAttribute(value, kQueue), 735);
    EXPECT_EQ(text(value), "");

    char path[] = "/tmp/tpxauthXXXXXX";
    int fd = ::mkstemp(path);
    ASSERT_GE(fd, 0);
    ::close(fd);
    std::ofstream(path) << "first\nsecond\n";
    CMAgentAuthInfoSourceFile source(path);
    RWCString record;
    ASSERT_EQ(source.getNextMessage(record), 0);
    ASSERT_EQ(source.getNextMessage(record), 0);
    EXPECT_STREQ(record.data(), "second");
    EXPECT_EQ(source.getNextMessage(record), 736);
    // reset goes back to the first record even after the end was reported.
    source.reset();
    ASSERT_EQ(source.getNextMessage(record), 0);
    EXPECT_STREQ(record.data(), "first");
    std::remove(path);
}

TEST(AuthInfoSourceMessages, ReadsDumpRecords) {
    struct Case {
        const char* name;
        std::vector<std::string> records;
        // Each record stands alone, and its keywords may come before or after the name. A host
        // after @ is cut off, and -g beats -p when both are there. Unknown keywords, such as +GET
        // in capitals, are passed over without an error, as is +connect, which does not apply to a
        // queue. The record that begins with "Message" adds nothing, although it names x.
        Parsed want;
    } cases[] = {
        {"user cut at @",
         {"setzvaut -m QM1 -n Q1 -t queue -p bob@host +get +put "},
         {0, entry("bob", "U", Get | Put)}},
        // The output's line ends are gone: the last keyword and a final name still count.
        {"last keyword without a blank",
         {"-p bob@host +get +put"},
         {0, entry("bob", "U", Get | Put)}},
        {"name at the end", {"+browse -g staff"}, {0, entry("staff", "G", Browse)}},
        {"group wins over user", {"-p bob -g staff +get "}, {0, entry("staff", "G", Get)}},
        {"unknown keyword", {"+browse +xyz -g staff "}, {0, entry("staff", "G", Browse)}},
        {"keywords match exactly", {"-g staff +GET +Browse "}, {0, ""}},
        {"one group twice",
         {"-g staff +get ", "", "-g staff +put ", "Message not valid -g x +get "},
         {0, entry("staff", "G", Get | Put)}},
        {"no principal", {"+get +put "}, {0, ""}},
        {"authority not for the type", {"-g staff +connect "}, {0, ""}},
    };
    for (const Case& c : cases) {
        Parsed got = parseLines(c.records, true);
        EXPECT_EQ(got.rc, c.want.rc) << c.name;
        EXPECT_EQ(got.value, c.want.value) << c.name;
    }
}

TEST(AuthInfoSourceMessages, ReadsTheOlderOutput) {
    // The type word and the object name come first, then each group name followed by its value.
    // Blanks after a name are cut, so "ops  " gives ops.
    Parsed got = parseLines({"queue", "Q1", "staff", "  Authority=0x00000006", "Queue ", "Q2",
                             "ops  ", "  Authority=0x00000008"},
                            false);
    EXPECT_EQ(got.rc, 0);
    // "Queue " is no type word: it and Q2 name groups, and ops is the one the value is for.
    EXPECT_EQ(got.value, entry("ops", "G", Put) + ";" + entry("staff", "G", Get | Browse));

    got = parseLines({"staff", "  Authority=0x00000006"}, false);
    EXPECT_EQ(got.value, "") << "no group before an object";
}

}  // namespace
