// zvs.ini editing and the authority file format, checked against how their reader takes them.
#include <gtest/gtest.h>

#include <filesystem>

#include "ZvAuthStore.h"
#include "ZvToolRun.h"
#include "ZvsIni.h"

using zvtools::ZvAuthEntry;
using zvtools::ZvsIni;

namespace {

// The agent's reading of zvs.ini: a "QueueManager:" heading opens a stanza, its first
// "Name=" gives the name (up to a blank, tab or CR) and closes it; other lines do nothing.
std::vector<std::string> agentNames(const std::string& text) {
    std::vector<std::string> names;
    bool open = false;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        // The last line may lack its newline; npos as the length then takes the rest of the text,
        // and pos moves to the end to stop the loop.
        std::string line = text.substr(pos, end == std::string::npos ? end : end - pos);
        pos = end == std::string::npos ? text.size() : end + 1;
        size_t s = line.find_first_not_of(" \t");
        // Blank lines and comments are passed over without closing an open stanza.
        if (s == std::string::npos || line[s] == '#') continue;
        std::string rest = line.substr(s);
        // Other headings do not close a stanza either: it stays open until a Name= line is met.
        // Without an open one, a Name= line is ignored.
        if (open && rest.rfind("Name=", 0) == 0) {
            std::string v = rest.substr(5);
            // "Name=QM1\r" yields "QM1"; with no blank, tab or CR the npos from the search keeps
            // the whole value.
            names.push_back(v.substr(0, v.find_first_of(" \t\r")));
            open = false;
        }
        // The match is at the start of the line only, so "AllQueueManagers:" opens nothing.
        if (rest.rfind("QueueManager:", 0) == 0) open = true;
    }
    return names;
}

// Mixes what an edit has to leave alone: a comment, blank lines, stanzas that are not queue
// managers, a tab as indent, and a directory, qm!x, that differs from its name, qm.x.
const char* kInstalled =
    "#* installation *#\n"
    "AllQueueManagers:\n"
    "   DefaultPrefix=/var/zvm\n"
    "\n"
    "ClientExitPath:\n"
    "   ExitsDefaultPath=/var/zvm/exits\n"
    "\n"
    "QueueManager:\n"
    "   Name=QM1\n"
    "   Prefix=/var/zvm\n"
    "   Directory=QM1\n"
    "\n"
    "QueueManager:\n"
    "\tName=qm.x\n"
    "   Prefix=/var/zvm\n"
    "   Directory=qm!x\n";

}  // namespace

TEST(ZvsIni, KeepsWhatItDoesNotChange) {
    ZvsIni ini = ZvsIni::parse(kInstalled);
    // The round trip is compared byte for byte, so spacing and comments count too.
    EXPECT_EQ(ini.text(), kInstalled);
    ASSERT_EQ(ini.queueManagers().size(), 2u);
    EXPECT_EQ(ini.queueManagers()[1].name, "qm.x");
    EXPECT_EQ(ini.queueManagers()[1].directory, "qm!x");
    EXPECT_EQ(agentNames(ini.text()), (std::vector<std::string>{"QM1", "qm.x"}));
}

TEST(ZvsIni, AddDefaultAndRemoveAsTheReaderSeesThem) {
    ZvsIni ini = ZvsIni::parse(kInstalled);
    // A name already present is refused even though the prefix differs.
    EXPECT_FALSE(ini.add({"QM1", "/x", "QM1"}));
    ASSERT_TRUE(ini.add({"PROD", "/var/zvm", "PROD"}));
    ini.setDefaultQueueManager("PROD");
    EXPECT_EQ(ini.defaultQueueManager(), "PROD");
    // The default stanza has a Name= line of its own; the reader must still see each queue
    // manager once, in file order.
    EXPECT_EQ(agentNames(ini.text()), (std::vector<std::string>{"QM1", "qm.x", "PROD"}));
    // Parsing the text again shows that the default is in the written form and not just in the
    // object's memory.
    ZvsIni again = ZvsIni::parse(ini.text());
    EXPECT_EQ(again.defaultQueueManager(), "PROD");

    EXPECT_TRUE(again.remove("PROD"));
    // Removing the default queue manager clears the default too, so it does not name one that is
    // gone.
    EXPECT_EQ(again.defaultQueueManager(), "");
    EXPECT_FALSE(again.remove("PROD"));
    EXPECT_TRUE(again.remove("QM1"));
    EXPECT_EQ(agentNames(again.text()), (std::vector<std::string>{"qm.x"}));
    EXPECT_NE(again.text().find("ExitsDefaultPath=/var/zvm/exits"), std::string::npos);
}

TEST(ZvsIni, SaveAndLoad) {
    std::string dir = std::filesystem::temp_directory_path() / "zvsini-XXXXXX";
    // mkdtemp() replaces the X's in place, so dir holds the real folder name from here on.
    ASSERT_NE(::mkdtemp(dir.data()), nullptr);
    ZvsIni ini = ZvsIni::fresh(dir);
    ASSERT_TRUE(ini.add({"QM1", dir, "QM1"}));
    std::string err;
    ASSERT_TRUE(ini.save(dir + "/zvs.ini", err)) << err;
    ZvsIni back;
    ASSERT_TRUE(ZvsIni::load(dir + "/zvs.ini", back, err)) << err;
    EXPECT_EQ(back.text(), ini.text());
    ZvsIni missing;
    // A file that does not exist loads successfully as an empty one, so a caller cannot tell it
    // from an error by the return value.
    EXPECT_TRUE(ZvsIni::load(dir + "/none.ini", missing, err));
    EXPECT_TRUE(missing.queueManagers().empty());
    std::filesystem::remove_all(dir);
}

TEST(ZvAuthFile, FormatIsReadableAsAuthorityFile) {
    // The flag marks a group. Groups are written without an EntityType line and users with
    // EntityType=user; masks are padded to eight hex digits, so 0x14 becomes 0x00000014.
    std::vector<ZvAuthEntry> entries = {
        {"zvm", true, 0x1F03FE}, {"bob", false, 0x14}, {"staff", true, 0x40010}};
    std::string text = zvtools::formatAuthFile(entries);
    EXPECT_EQ(text,
              "zvm:\n  Authority=0x001f03fe\n"
              "bob:\n  EntityType=user\n  Authority=0x00000014\n"
              "staff:\n  Authority=0x00040010\n");
    std::vector<ZvAuthEntry> back = zvtools::parseAuthFile(text);
    ASSERT_EQ(back.size(), 3u);
    EXPECT_FALSE(back[1].group);
    EXPECT_EQ(back[1].name, "bob");
    EXPECT_EQ(back[2].mask, 0x40010u);
    // A principal without authorities is left out.
    EXPECT_EQ(zvtools::formatAuthFile({{"gone", true, 0}}), "");
    // CRLF line ends and surplus lines are taken as the reader takes them.
    back = zvtools::parseAuthFile("staff:\r\n  Authority=0x00000006\r\n# x\r\n");
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].mask, 6u);
}

TEST(ZvAuthFile, ObjectFileNames) {
    // Names that cannot serve as a plain file name go under @MANGLED/, with '/' turned into '&'
    // and ".." into "!!"; others, even with '%', stay as they are. Each pair is checked both ways,
    // as the object name must be recoverable from the file name.
    struct Case {
        const char* object;
        const char* file;
    } cases[] = {
        {"Q1", "Q1"},
        {"A.B_C%", "A.B_C%"},
        {"a/b", "@MANGLED/a&b"},
        {"..", "@MANGLED/!!"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(zvtools::ZvAuthStore::fileName(c.object), c.file) << c.object;
        EXPECT_EQ(zvtools::ZvAuthStore::objectName(c.file), c.object) << c.file;
    }
}
