// The tables' row layouts as the framework sees them (column descriptions, predicate tests)
// and how rows are handed to the framework.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "RequestDetail.h"
#include "ZynTables.h"
#include "ZynTablesFixture.h"
#include "zyn_rnodests.h"
#include "zyn_zynact.h"
#include "zyn_zynconn.h"
#include "zyn_zyngrcac.h"
#include "zyn_zynprca.h"
#include "zyn_zynsrca.h"
#include "zyn_zynurcac.h"

namespace {

// One expected column in the terms of ColumnInfo: offset and length are in bytes and type is the
// framework's code. In the lists below, types 3 and 4 belong to four-byte integers.
struct Col {
    std::string name;
    int offset;
    int length;
    int type;
};

// What one table must report about itself, with a function that builds its agent so that a single
// loop can test tables of different classes.
struct Layout {
    std::string table;
    int rowSize;
    int allocation;
    std::vector<Col> columns;
    std::function<std::unique_ptr<gjovt>(RequestDetail*)> make;
};

// Hides the agent class behind a common function type that returns the base class gjovt. Only the
// request detail can be chosen; the other constructor arguments are null.
template <class Agent>
std::function<std::unique_ptr<gjovt>(RequestDetail*)> maker() {
    return [](RequestDetail* d) { return std::make_unique<Agent>(d, nullptr, nullptr, nullptr); };
}

// The wire layouts the management server reads.
std::vector<Layout> layouts() {
    // Offsets are written out as numbers instead of being taken from the structs, so a moved or
    // resized member fails the test. Gaps are alignment: in TPXCONN cappl ends at 168 + 2 = 170
    // and rc starts at 172. TPXSRCA has its gap at the end, where 2238 + 128 = 2366 is rounded up
    // to 2368. Lists follow the order of the column index.
    return {
        {"TPXSRCA",
         2368,
         6,
         {{"originnode", 0, 64, 9},
          {"rowno", 64, 4, 3},
          {"sampleno", 68, 4, 3},
          {"mgsys", 72, 48, 9},
          {"thrumgsys", 120, 48, 9},
          {"reqtype", 168, 4, 3},
          {"cmdtype", 172, 4, 3},
          {"luwid", 176, 4, 3},
          {"rc", 180, 4, 3},
          {"reason", 184, 4, 3},
          {"cappl", 188, 2, 9},
          {"attrblob", 190, 1024, 9},
          {"outblob", 1214, 1024, 9},
          {"udesc_val", 2238, 128, 12}},
         maker<zyn_zynsrca_agent>()},
        {"TPXCONN",
         184,
         6,
         {{"originnode", 0, 64, 9},
          {"rowno", 64, 4, 3},
          {"sampleno", 68, 4, 3},
          {"mgsys", 72, 48, 9},
          {"thrumgsys", 120, 48, 9},
          {"cappl", 168, 2, 9},
          {"rc", 172, 4, 3},
          {"reason", 176, 4, 3},
          {"mgsysver", 180, 4, 3}},
         maker<zyn_zynconn_agent>()},
        {"TPXPRCA",
         1236,
         6,
         {{"originnode", 0, 64, 9},
          {"rowno", 64, 4, 3},
          {"sampleno", 68, 4, 3},
          {"reqtype", 72, 4, 3},
          {"rc", 76, 4, 3},
          {"reason", 80, 4, 3},
          {"attrblob", 84, 1024, 9},
          {"udesc_val", 1108, 128, 12}},
         maker<zyn_zynprca_agent>()},
        {"TPXGRCAC",
         904,
         10,
         {{"originnode", 0, 64, 9},
          {"rowno", 64, 4, 3},
          {"sampleno", 68, 4, 3},
          {"mgsys", 72, 48, 9},
          {"thrumgsys", 120, 48, 9},
          {"attrblob", 168, 512, 9},
          {"reqtype", 680, 4, 3},
          {"restype", 684, 4, 3},
          {"corrid", 688, 4, 3},
          {"luwid", 692, 4, 3},
          {"rc", 696, 4, 3},
          {"reason", 700, 4, 3},
          {"cappl", 704, 2, 9},
          {"last", 708, 4, 3},
          {"userid", 712, 64, 9},
          {"udesc_val", 776, 128, 12}},
         maker<zyn_zyngrcac_agent>()},
        {"TPXURCAC",
         960,
         10,
         {{"originnode", 0, 64, 9},
          {"rowno", 64, 4, 3},
          {"sampleno", 68, 4, 3},
          {"mgsys", 72, 48, 9},
          {"thrumgsys", 120, 48, 9},
          {"resname", 168, 48, 9},
          {"restype", 216, 4, 3},
          {"updtype", 220, 4, 3},
          {"reqtype", 224, 4, 3},
          {"action", 228, 4, 3},
          {"corrid", 232, 4, 3},
          {"luwid", 236, 4, 3},
          {"rc", 240, 4, 3},
          {"reason", 244, 4, 3},
          {"cappl", 248, 2, 9},
          {"attrblob", 250, 512, 9},
          {"last", 764, 4, 3},
          {"userid", 768, 64, 9},
          {"udesc_val", 832, 128, 12}},
         maker<zyn_zynurcac_agent>()},
        {"TPXACT",
         956,
         10,
         {{"originnode", 0, 64, 9},
          {"rowno", 64, 4, 3},
          {"sampleno", 68, 4, 3},
          {"mgsys", 72, 48, 9},
          {"thrumgsys", 120, 48, 9},
          {"resname", 168, 48, 9},
          {"restype", 216, 4, 3},
          {"acttype", 220, 4, 3},
          {"reqtype", 224, 4, 3},
          {"corrid", 228, 4, 3},
          {"luwid", 232, 4, 3},
          {"rc", 236, 4, 3},
          {"reason", 240, 4, 3},
          {"last", 244, 4, 3},
          {"cappl", 248, 2, 9},
          {"inattr", 250, 256, 9},
          {"outattr", 506, 256, 9},
          {"userid", 762, 64, 9},
          {"udesc_val", 826, 128, 12}},
         maker<zyn_zynact_agent>()},
        {"RNODESTS",
         220,
         1,
         {{"sampleno", 0, 4, 4},
          {"node", 4, 32, 9},
          {"nodetype", 36, 4, 9},
          {"online", 40, 4, 9},
          {"y7online", 44, 4, 9},
          {"product", 48, 4, 9},
          {"version", 52, 12, 9},
          {"expirytime", 64, 16, 9},
          {"affinities", 80, 48, 9},
          {"timestamp", 128, 16, 9},
          {"hostinfo", 144, 20, 9},
          {"hostloc", 164, 20, 9},
          {"sysname", 184, 36, 9}},
         maker<zyn_rnodests_agent>()},
    };
}

TEST(TableLayout, EveryTableDescribesItsRowExactly) {
    for (const Layout& l : layouts()) {
        SCOPED_TRACE(l.table);
        // A null request detail is enough here, because only the description of the table is asked
        // for.
        std::unique_ptr<gjovt> t = l.make(nullptr);
        EXPECT_EQ(t->RowSize(), l.rowSize);
        EXPECT_EQ(t->AllocationDefault(), l.allocation);
        // This must be an ASSERT: the loop uses the same index for the expected list and would run
        // past its end if the counts differed.
        ASSERT_EQ(t->NumColumns(), static_cast<int>(l.columns.size()));
        int covered = 0;
        for (int i = 0; i < t->NumColumns(); ++i) {
            ColumnInfo info{};
            ASSERT_EQ(t->GetColumnInfo(&info, i), 0);
            EXPECT_EQ(info.name, l.columns[i].name);
            EXPECT_EQ(info.offset, l.columns[i].offset) << info.name;
            EXPECT_EQ(info.length, l.columns[i].length) << info.name;
            EXPECT_EQ(info.type, l.columns[i].type) << info.name;
            EXPECT_LE(info.offset + info.length, l.rowSize);
            if (info.type == 3 || info.type == 4) {
                // A four-byte integer must start on a multiple of 4. Character columns need not,
                // such as attrblob at 190 in TPXSRCA.
                EXPECT_EQ(info.offset % 4, 0) << info.name;
            }
            covered += info.length;
        }
        // Only the padding (at most 2 bytes) lies outside the columns.
        EXPECT_LE(l.rowSize - covered, 2);
        // The indexes tried are one below the range, the first one past it and one further on; for
        // the 14 columns of TPXSRCA that is -1, 14 and 21.
        for (int bad : {-1, t->NumColumns(), t->NumColumns() + 7}) {
            // The filled-in values show that a refused index leaves the caller's structure
            // unchanged.
            ColumnInfo info{"untouched", 1, 2, 3};
            EXPECT_EQ(t->GetColumnInfo(&info, bad), ZYN_TABLE_BAD_COLUMN) << bad;
            EXPECT_STREQ(info.name, "untouched");
            EXPECT_EQ(info.offset, 1);
        }
    }
}

// ColumnIsException answers 1 when the row's column meets the condition and 0 when it does not. A
// name the table does not have also gives 0, so it looks the same as a condition that is not met.
TEST(TableLayout, PredicatesTestTheNamedColumnOnly) {
    zyn_zyngrcac_agent get(nullptr, nullptr, nullptr, nullptr);
    zyn_zyngrcac_data_t g{};
    // The field is padded with blanks as in a real row, yet must equal the plain value QM1;
    // trailing blanks do not count in the comparison.
    std::memset(g.mgsys, ' ', sizeof g.mgsys);
    std::memcpy(g.mgsys, "QM1", 3);
    g.rc = 224;
    // Names and values are writable arrays because string literals do not convert to the char*
    // arguments.
    char mgsys[] = "MGSYS", rc[] = "RC", cmdtype[] = "CMDTYPE", lower[] = "mgsys";
    char qm1[] = "QM1", qm2[] = "QM2", n224[] = "224", n100[] = "100";
    char* row = reinterpret_cast<char*>(&g);
    EXPECT_EQ(get.ColumnIsException(row, mgsys, IntfOper_EQ, qm1), 1);
    EXPECT_EQ(get.ColumnIsException(row, mgsys, IntfOper_EQ, qm2), 0);
    EXPECT_EQ(get.ColumnIsException(row, rc, IntfOper_EQ, n224), 1);
    // The column stands on the left of the operator: 224 > 100 holds, and the reverse order would
    // give 0.
    EXPECT_EQ(get.ColumnIsException(row, rc, IntfOper_GT, n100), 1);
    EXPECT_EQ(get.ColumnIsException(row, cmdtype, IntfOper_EQ, n224), 0);  // not a column here
    EXPECT_EQ(get.ColumnIsException(row, lower, IntfOper_EQ, qm1), 0);     // upper-case names

    zyn_rnodests_agent node(nullptr, nullptr, nullptr, nullptr);
    zyn_rnodests_data_t n{};
    // 0xFFFFFFF0 is 4294967280 unsigned but would be -16 as a signed number, so a signed
    // comparison could not match the value in big.
    n.sampleno = 0xFFFFFFF0u;  // compared as an unsigned number
    // The name fills its column with no blank or NUL at the end, so the comparison has to stop at
    // the column's length and not look for a terminator.
    std::memset(n.sysname, 'S', sizeof n.sysname);
    char sampleno[] = "SAMPLENO", sysname[] = "SYSNAME", originnode[] = "ORIGINNODE";
    char big[] = "4294967280", full[] = "SSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSS", cut[] = "SSSS";
    char* nrow = reinterpret_cast<char*>(&n);
    EXPECT_EQ(node.ColumnIsException(nrow, sampleno, IntfOper_EQ, big), 1);
    EXPECT_EQ(node.ColumnIsException(nrow, sysname, IntfOper_EQ, full), 1);  // all 36 bytes
    // Four equal leading characters are not enough: the rest of the column is not blank.
    EXPECT_EQ(node.ColumnIsException(nrow, sysname, IntfOper_EQ, cut), 0);
    // ORIGINNODE exists in the other tables but not in RNODESTS, so the predicate cannot hold.
    EXPECT_EQ(node.ColumnIsException(nrow, originnode, IntfOper_EQ, cut), 0);
}

// Under a running framework with its default row limit.
TEST_F(TablesTest, AddDataInsertsOnlyRowsThatMeetTheRequest) {
    start();
    RequestDetail detail;
    // An empty string from addPredicate means that the predicate was accepted.
    ASSERT_EQ(detail.addPredicate("RC", IntfOper_EQ, "5"), "");
    // The agent is given a pointer to detail, which is declared first and therefore destroyed
    // last.
    zyn_zynsrca_agent t(&detail, nullptr, nullptr, nullptr);
    zyn_zynsrca_data_t rows[3]{};
    rows[0].rc = 5;
    rows[1].rc = 6;
    rows[2].rc = 5;
    rows[2].cmdtype = 9;
    // rows[0] would meet the predicate, so it is the count of 0 that keeps it out.
    EXPECT_EQ(t.AddData(rows, 0), 0);
    EXPECT_EQ(t.NumDataItems(), 0);
    EXPECT_EQ(t.AddData(&rows[1], 1), 0);  // refused by the predicate: nothing, no error
    EXPECT_EQ(t.NumDataItems(), 0);
    // Of the return codes 5, 6 and 5, the first and third rows go in. The middle one is left out
    // without ending the batch or changing the result of 0.
    EXPECT_EQ(t.AddData(rows, 3), 0);
    ASSERT_EQ(t.NumDataItems(), 2);
    EXPECT_EQ(t.CheckDataIndex(1), 1);
    EXPECT_EQ(t.CheckDataIndex(2), 0);
    // Stored rows are numbered without gaps, so index 1 holds rows[2]. The comparison covers the
    // whole record, padding included.
    EXPECT_EQ(std::memcmp(t.GetRow(1), &rows[2], sizeof rows[2]), 0);
    EXPECT_EQ(t._get_value_cmdtype(1), 9);
    // An index outside the stored rows gives 0 for an integer and a null pointer for text. The 0
    // cannot be told from a stored 0, so a caller who needs the difference has to ask
    // CheckDataIndex.
    EXPECT_EQ(t._get_value_cmdtype(2), 0);
    EXPECT_EQ(t._get_value_mgsys(-1), nullptr);
}

}  // namespace
