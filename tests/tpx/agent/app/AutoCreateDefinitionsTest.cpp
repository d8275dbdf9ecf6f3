// The auto-create definitions file: sections, keys and values, what is ignored, and lines
// read whole.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AgentAppTestSupport.h"
#include "AutoCreateDefinitions.h"
#include "AutoCreateQMgr.h"
#include "ScopedEnv.h"
#include "VOK1.h"

namespace {

using agenttest::TempDir;

// Checks what an AutoCreateDefinitions list holds after it is built from the file named in
// TPX_AUTO_CREATE_FILENAME. Both tests set that variable and start the trace capture before they
// construct the list, so that the list sees the private file and its messages are caught. read()
// then turns the list into plain Definition values, whose defaulted equality lets a whole list be
// compared at once.
struct Definition {
    std::string name, basedOn, group, port;
    bool operator==(const Definition&) const = default;
};

std::vector<Definition> read(const AutoCreateDefinitions& list) {
    std::vector<Definition> out;
    // The iterator takes a non-const list, hence the cast; the loop only reads.
    RWSlistCollectablesIterator it(const_cast<AutoCreateDefinitions&>(list));
    while (RWCollectable* item = it()) {
        auto* d = static_cast<AutoCreateQMgr*>(item);
        // static_cast checks nothing at run time, so the class id is compared to expose an element
        // of another class.
        EXPECT_EQ(d->isA(), 0x8FFDu);
        out.push_back({d->getQueueManagerName().data(), d->getBasedOnPrototype().data(),
                       d->getConfiguredSystemGroup().data(), d->getPortNumber().data()});
    }
    return out;
}

TEST(AutoCreateDefinitions, SectionsKeysAndIgnoredLines) {
    TempDir dir;
    std::string longName(100, 'L');
    // Two sections result. The section line matches despite leading blanks, other case and
    // trailing text; a value ends at a second equals sign; the later Port wins without its
    // carriage return; the last line counts without a newline.
    std::string path = dir.write("auto.txt",
                                 "Name=EARLY\n"
                                 "  [localqueuemanager] first\n"
                                 "  nAmE =  QM1  \n"
                                 "BasedOn = PROTO = ignored\n"
                                 "Group\n"
                                 "Port = 1414\n"
                                 "Port = 1415\r\n"
                                 "Colour = red\n"
                                 "\n"
                                 "[LocalQueueManager]\n"
                                 "==Name==" +
                                     longName +
                                     "\n"
                                     "Group = G2");
    ScopedEnv file("TPX_AUTO_CREATE_FILENAME", path.c_str());
    ovtsvc::TraceCapture capture;
    AutoCreateDefinitions list;
    std::vector<Definition> expected = {{"QM1", "PROTO", "", "1415"}, {longName, "", "G2", ""}};
    EXPECT_EQ(read(list), expected);
    // Three lines are rejected with two messages each, the blank line among them, while Group
    // without a value leaves no message.
    std::vector<std::string> want = {
        "TPXRCA007W Auto create definition error: [LocalQueueManager] must precede all other "
        "definitions",
        "TPXRCA008W Line ignored: Name=EARLY",
        "TPXRCA009W Auto create definition error: unrecognised input",
        "TPXRCA008W Line ignored: Colour = red",
        "TPXRCA009W Auto create definition error: unrecognised input",
        "TPXRCA008W Line ignored: ",
    };
    EXPECT_EQ(capture.texts(), want);
}

TEST(AutoCreateDefinitions, MissingFileGivesNothing) {
    TempDir dir;
    ScopedEnv file("TPX_AUTO_CREATE_FILENAME", dir.file("none.txt").c_str());
    ovtsvc::TraceCapture capture;
    AutoCreateDefinitions list;
    EXPECT_EQ(list.entries(), 0u);
    EXPECT_TRUE(capture.texts().empty());
}

}  // namespace
