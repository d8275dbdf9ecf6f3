// Collecting a multi-row update item through the application's partial-request registry.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CMPartialAgentRequest.h"
#include "TestAgentApplication.h"

namespace {

// luwid and corrid together select the item a row belongs to.
struct Row {
    int luwid;
    int corrid;
    int last;  // 2: more rows of the item follow
    std::string name;
    int type;
    std::string blob;
};

// One row as the update table collects it; fills the item's text, name and type once its
// last row has arrived and answers true.
bool collect(CMAgentApplication& app, const Row& row, CMAttributeSet& attributes, std::string& name,
             int& type) {
    // Null means no earlier row of this item was kept. A partial request found here belongs to the
    // caller, which must save it again or delete it.
    CMPartialAgentRequest* partial = app.getPartialAgentRequest(row.luwid, row.corrid);
    if (row.last == 2) {
        if (partial == nullptr) {
            // Name and type are fixed by the first row; later rows add only their text.
            partial = new CMPartialAgentRequest(row.luwid, row.corrid, row.name.c_str(), row.type);
        }
        // The text is joined unparsed, because a row may end in the middle of a value.
        partial->append(row.blob.c_str());
        app.savePartialAgentRequest(*partial);
        return false;
    }
    // Any last value other than 2 ends the item, so 0 and 1 are handled alike.
    if (partial != nullptr) {
        partial->append(row.blob.c_str());
        partial->createAttributeSet(attributes);
        name = partial->getResourceName().data();
        type = partial->getResourceType().getType();
        delete partial;
    } else {
        // The row holds the entire item, so it is parsed directly and the registry is never used.
        attributes = CMAttributeSet(row.blob.c_str(), 1);
        name = row.name;
        type = row.type;
    }
    return true;
}

TEST(PartialAgentRequest, ItemsOfSeveralRowsAreJoinedBeforeParsing) {
    // The offsets used below are chosen for this text: 9 falls inside the word first, 13 between
    // the two semicolons and 20 between the two closing brackets. Parsing any such piece by itself
    // would misread the item.
    const std::string whole = "<1;0;1;first;;value>>;><2;0;2;a; b;>";
    struct Case {
        const char* title;
        std::vector<Row> rows;
    } cases[] = {
        {"one row", {{1, 1, 1, "Q.A", 101, whole}}},
        {"one row, LAST 0", {{1, 1, 0, "Q.A", 101, whole}}},
        {"three rows, split inside a value",
         {{1, 1, 2, "Q.A", 101, whole.substr(0, 9)},
          {1, 1, 2, "IGNORED", 999, whole.substr(9, 8)},
          {1, 1, 1, "IGNORED", 999, whole.substr(17)}}},
        {"splits between doubled characters",
         {{1, 1, 2, "Q.A", 101, whole.substr(0, 13)},
          {1, 1, 2, "X", 0, whole.substr(13, 7)},
          {1, 1, 1, "X", 0, whole.substr(20)}}},
    };
    const CMAttributeSet expected(whole.c_str(), 1);
    ASSERT_EQ(expected.entries(), 2u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        // The cases share the key pair 1 and 1, so each gets its own application to keep leftover
        // rows from mixing.
        TestAgentApplication app;
        CMAttributeSet attributes;
        std::string name;
        int type = 0;
        bool done = false;
        for (const Row& row : c.rows) {
            // No row before the last may report the item as complete.
            ASSERT_FALSE(done);
            done = collect(app, row, attributes, name, type);
        }
        EXPECT_TRUE(done);
        EXPECT_TRUE(attributes == expected);
        EXPECT_EQ(name, "Q.A");
        EXPECT_EQ(type, 101);
        EXPECT_EQ(app.getNumPartialRequests(), 0);
    }
}

// Both items have luwid 9 and differ in corrid. The one started second is finished first, showing
// that text goes to its own item whatever the order of completion.
TEST(PartialAgentRequest, ItemsWithOtherCorrelatorsCollectSeparately) {
    TestAgentApplication app;
    CMAttributeSet attributes;
    std::string name;
    int type = 0;
    EXPECT_FALSE(collect(app, {9, 1, 2, "Q.ONE", 1, "<1;0;1;o"}, attributes, name, type));
    EXPECT_FALSE(collect(app, {9, 2, 2, "Q.TWO", 2, "<1;0;1;t"}, attributes, name, type));
    EXPECT_EQ(app.getNumPartialRequests(), 2);
    EXPECT_TRUE(collect(app, {9, 2, 1, "", 0, "wo;>"}, attributes, name, type));
    EXPECT_EQ(name, "Q.TWO");
    EXPECT_TRUE(attributes == CMAttributeSet("<1;0;1;two;>", 1));
    EXPECT_TRUE(collect(app, {9, 1, 1, "", 0, "ne;>"}, attributes, name, type));
    EXPECT_EQ(name, "Q.ONE");
    EXPECT_TRUE(attributes == CMAttributeSet("<1;0;1;one;>", 1));
}

// A probe built from the two keys alone equals the full object, so name, type and text do not
// count. Its type is then 0.
TEST(PartialAgentRequest, IdentityIsTheKeyPair) {
    CMPartialAgentRequest a(1, 2, "A", 5);
    CMPartialAgentRequest probe(1, 2);
    CMPartialAgentRequest other(1, 3, "A", 5);
    EXPECT_TRUE(a.isEqual(&probe));
    EXPECT_FALSE(a.isEqual(&other));
    EXPECT_EQ(probe.getResourceType().getType(), 0);
    a.append("<1;");
    CMPartialAgentRequest copy(a);
    EXPECT_EQ(copy.getText(), RWCString("<1;"));
    EXPECT_EQ(copy.getResourceName(), RWCString("A"));
    EXPECT_EQ(a.isA(), 0x7EF9u);
}

}  // namespace
