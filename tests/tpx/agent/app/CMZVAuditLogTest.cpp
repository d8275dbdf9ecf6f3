// The audit log of changes: where the records go, their text, the file's mode, and that no
// password is ever written in clear.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "AgentAppTestSupport.h"
#include "CMAttribute.h"
#include "CMAttributeSet.h"
#include "CMZVAuditLog.h"
#include "ScopedEnv.h"
#include "TestChild.h"

namespace {

using agenttest::TempDir;
using tpxtest::lines;
using tpxtest::readFile;

// The record text after "MM/DD/YY HH:MM:SS ".
std::string recordText(const std::string& line) {
    // The stamp "MM/DD/YY HH:MM:SS" takes 17 characters and the blank after it makes 18. A line of
    // 18 characters or fewer gives an empty text, so a malformed record shows up as a failed
    // comparison instead of an exception from substr.
    return line.size() > 18 ? line.substr(18) : "";
}

TEST(CMZVAuditLog, RecordsAppendedToTheNamedFile) {
    TempDir dir;
    // The file exists with one line before the log is used, so a log that truncated it or wrote
    // over its start would fail the check of l[0].
    std::string path = dir.write("audit.log", "earlier record\n");
    ScopedEnv name("TPX_ZV_LOG_NAME", path.c_str());
    {
        // The log lives in a block of its own, so it is destroyed before the file is read back.
        CMZVAuditLog log;
        // The %s and %d must reach the file unchanged: the text given is data and may not be used
        // as a printf format.
        log.AuditLogUpdate("COMMAND=<CREATE RESOURCE> RESOURCE_NAME=<Q%s%d>");
        // The two blanks between the words are expected back as one.
        log.AuditLogUpdate("second  record");
    }
    std::vector<std::string> l = lines(readFile(path));
    ASSERT_EQ(l.size(), 3u);
    EXPECT_EQ(l[0], "earlier record");
    EXPECT_EQ(recordText(l[1]), "COMMAND=<CREATE RESOURCE> RESOURCE_NAME=<Q%s%d>");
    // Index 2 is the first slash of the date and index 8 is the blank between date and time, which
    // pins the layout without depending on the clock.
    EXPECT_EQ(l[1][2], '/');
    EXPECT_EQ(l[1][8], ' ');
    EXPECT_EQ(recordText(l[2]), "second record");
}

TEST(CMZVAuditLog, DefaultFileInTheWorkingDirectoryReadableByItsOwnerOnly) {
    TempDir dir;
    ScopedEnv name("TPX_ZV_LOG_NAME", nullptr);
    // The working directory belongs to the whole process, so it is saved here and put back after
    // the write.
    char here[4096];
    ASSERT_NE(::getcwd(here, sizeof here), nullptr);
    ASSERT_EQ(::chdir(dir.path().c_str()), 0);
    {
        CMZVAuditLog log;
        log.AuditLogUpdate("one change");
    }
    // Going back comes before the checks on the file, because a failing ASSERT leaves the test at
    // once and would strand later tests in the temporary directory.
    ASSERT_EQ(::chdir(here), 0);
    std::string path = dir.file("RTPXZVLG");
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The mask 0777 drops the file type bits from st_mode and leaves the permissions: read and
    // write for the owner, nothing for group and others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(lines(readFile(path)).size(), 1u);
}

TEST(CMZVAuditLog, PasswordsRedacted) {
    struct Case {
        const char* in;
        const char* out;
    };
    // The mask is eight asterisks whatever the length of the password, and it keeps the quotes if
    // there were some. A doubled quote or a parenthesis inside quotes does not end the value, so
    // 'it''s) still' is masked as a whole. A value with no closing quote is masked to the end of
    // the text. The keyword must stand alone: NOPASSWORD, PASSWORDS and the quoted word PASSWORD
    // in DESCR stay as they are.
    const Case cases[] = {
        {"DEFINE CHANNEL('C1') CHLTYPE(SDR) PASSWORD('secret') DESCR('x')",
         "DEFINE CHANNEL('C1') CHLTYPE(SDR) PASSWORD('********') DESCR('x')"},
        {"ALTER AUTHINFO('A') LDAPPWD(plain) LDAPUSER('u')",
         "ALTER AUTHINFO('A') LDAPPWD(********) LDAPUSER('u')"},
        {"password ( 'it''s) still' ) x", "password ('********') x"},
        {"PASSWORD('unterminated", "PASSWORD('********'"},
        {"PASSWORD('a') LDAPPWD('b')", "PASSWORD('********') LDAPPWD('********')"},
        {"NOPASSWORD(keep) PASSWORDS(keep) DESCR('PASSWORD')",
         "NOPASSWORD(keep) PASSWORDS(keep) DESCR('PASSWORD')"},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CMZVAuditLog::redactPasswords(c.in), c.out) << c.in;
    }
    // Null is accepted and gives the same result as an empty text.
    EXPECT_EQ(CMZVAuditLog::redactPasswords(nullptr), "");

    TempDir dir;
    std::string path = dir.file("audit.log");
    ScopedEnv name("TPX_ZV_LOG_NAME", path.c_str());
    {
        CMZVAuditLog log;
        // Here the command sits inside a larger record and the caller does no masking, which shows
        // that AuditLogUpdate redacts before it writes.
        log.AuditLogUpdate("ATTRIBUTES=<ALTER CHANNEL('C1') CHLTYPE(SDR) PASSWORD('secret')>");
    }
    std::string written = readFile(path);
    EXPECT_EQ(written.find("secret"), std::string::npos) << written;
    // The check above would also pass on an empty file; this one proves that the record was
    // written, with its mask.
    EXPECT_NE(written.find("PASSWORD('********')"), std::string::npos) << written;
}

// An attribute of application type 1, as the update request holds them.
CMAttribute* replyKeyed(short selector, const char* value) {
    auto* attribute = new CMAttribute(selector, 1);
    attribute->setValue(value);
    return attribute;
}

TEST(CMZVAuditLog, RecordPerChangeWithItsCommandText) {
    TempDir dir;
    std::string path = dir.file("audit.log");
    ScopedEnv name("TPX_ZV_LOG_NAME", path.c_str());
    struct Case {
        CM_AuditLog::AuditUpdateType type;
        int resourceType;
        const char* resource;
        std::vector<std::pair<short, const char*>> attributes;
        std::string record;
    };
    // The command text is built from the resource type and the selectors: type 5 gives QLOCAL,
    // type 9 gives CHANNEL with CHLTYPE(SDR), and selector 15 with 5000 gives MAXDEPTH( 5000 ).
    // Selector 1007 with 0 becomes the bare word NOPURGE. An update type without a command word is
    // recorded by its number, and its ATTRIBUTES stay empty although an attribute is given.
    const Case cases[] = {
        {CM_AuditLog::AUDIT_UPDATE_CHANGED,
         5,
         "Q1",
         {{15, "5000"}},
         "COMMAND=<CHANGE RESOURCE> CONFIG_SYSTEM_NAME=<QM1> RESOURCE_NAME=<Q1> ATTRIBUTES=<ALTER "
         "QLOCAL ('Q1') MAXDEPTH( 5000 ) >"},
        {CM_AuditLog::AUDIT_UPDATE_DELETED,
         5,
         "Q1",
         {{1007, "0"}},
         "COMMAND=<DELETE RESOURCE> CONFIG_SYSTEM_NAME=<QM1> RESOURCE_NAME=<Q1> ATTRIBUTES=<DELETE "
         "QLOCAL ('Q1') NOPURGE >"},
        {CM_AuditLog::AUDIT_UPDATE_CREATED,
         9,
         "C1",
         {{3506, "host(1414)"}, {3518, "secret"}},
         "COMMAND=<CREATE RESOURCE> CONFIG_SYSTEM_NAME=<QM1> RESOURCE_NAME=<C1> "
         "ATTRIBUTES=<DEFINE CHANNEL ('C1') CHLTYPE(SDR) CONNAME('host(1414)') "
         "PASSWORD('********') >"},
        {static_cast<CM_AuditLog::AuditUpdateType>(3),
         5,
         "Q1",
         {{15, "1"}},
         "COMMAND=<UPDATE TYPE 3> CONFIG_SYSTEM_NAME=<QM1> RESOURCE_NAME=<Q1> ATTRIBUTES=<>"},
    };
    {
        CMZVAuditLog log;
        for (const Case& c : cases) {
            // A new set for each change keeps the attributes of one case out of the next record.
            CMAttributeSet set;
            for (const auto& [selector, value] : c.attributes) {
                set.insert(replyKeyed(selector, value));
            }
            log.AuditLogUpdate(c.type, "QM1", c.resource, CMObjectType(0),
                               CMResourceType(1, static_cast<short>(c.resourceType)), set);
        }
    }
    std::vector<std::string> l = lines(readFile(path));
    // The count has to match before the loop, which uses the line number as index into cases.
    ASSERT_EQ(l.size(), sizeof cases / sizeof cases[0]);
    for (std::size_t i = 0; i < l.size(); ++i) EXPECT_EQ(recordText(l[i]), cases[i].record);
    EXPECT_EQ(readFile(path).find("secret"), std::string::npos);
}

TEST(CMZVAuditLog, CommandWords) {
    EXPECT_STREQ(CMZVAuditLog::commandWord(CM_AuditLog::AUDIT_UPDATE_CHANGED), "CHANGE RESOURCE");
    EXPECT_STREQ(CMZVAuditLog::commandWord(CM_AuditLog::AUDIT_UPDATE_DELETED), "DELETE RESOURCE");
    EXPECT_STREQ(CMZVAuditLog::commandWord(CM_AuditLog::AUDIT_UPDATE_CREATED), "CREATE RESOURCE");
    // An unknown type gives null and not a default word, so a caller must test the result before
    // using it as text.
    EXPECT_EQ(CMZVAuditLog::commandWord(static_cast<CM_AuditLog::AuditUpdateType>(3)), nullptr);
}

}  // namespace
