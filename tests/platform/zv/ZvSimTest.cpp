/*
 * Drives running queue managers through the API, control requests and raw sockets, and checks
 * return codes, replies and what outlives faults and restarts. All tests but one share a fixture
 * that starts QM1, connects, and opens a temporary reply queue and the PCF command queue. Its
 * helpers put a request that names the reply queue and then read the answers from there. As PCF
 * and text answers arrive on that same queue, a test must read one series to its end before it
 * sends the next request, or the leftovers are taken for the new answer.
 */
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <thread>

#include "ZvTestSupport.h"
#include "ZvWire.h"

using namespace zvtest;

namespace {

// The helpers work on these shared members: requests go to cmdQ or textQ unless a call names
// another queue, and answers come back through replyQ, whose generated name is replyName. The
// handles belong to the connection in hconn, so a test that reconnects and goes on using the
// helpers has to open them again.
class ZvSim : public ::testing::Test {
  protected:
    void SetUp() override {
        inst.start("QM1");
        hconn = connect("QM1");
        ASSERT_NE(hconn, 0);
        int32_t rc = 0;
        // Opening the model queue creates a new queue named after the pattern, and replyName
        // receives the name that was really given. Requests must carry that name, not the model's.
        replyQ = open(hconn, "SYSTEM.DEFAULT.MODEL.QUEUE", 4, &rc, "", "TPX.OVT.V701.QUEUE.*",
                      &replyName);
        ASSERT_NE(replyQ, 0) << rc;
        // 1072 is 1024 + 32 + 16, so the one handle serves puts, inquiries and puts that set the
        // user identifier.
        cmdQ = open(hconn, "SYSTEM.ADMIN.COMMAND.QUEUE", 1072, &rc);
        ASSERT_NE(cmdQ, 0) << rc;
    }
    void TearDown() override {
        // TearDown also runs when an assertion in SetUp has failed, and then there may be no
        // connection to end.
        if (hconn != 0) {
            int32_t cc, rc;
            ZVDISC(&hconn, &cc, &rc);
        }
    }

    // Puts a PCF request and collects the replies up to the one with Control 1.
    std::vector<Pcf> pcf(const Pcf& req, ZVHOBJ to = 0) {
        ZVMD md = defaultMd();
        md.MsgType = 1;
        std::memcpy(md.Format, "ZVADMIN ", 8);
        md.Persistence = 0;
        setText(md.ReplyToQ, 48, replyName);
        std::memset(md.ReplyToQMgr, 0, 48);
        // A handle of 0 stands for the fixture's own command queue; tests with a remote queue
        // manager pass another one.
        EXPECT_EQ(put(hconn, to ? to : cmdQ, md, req.encode()), 0);
        std::vector<Pcf> out;
        // The loop also ends when no reply comes in time. The result is then short or empty, which
        // callers notice by its size, so they check that before they index it.
        for (;;) {
            Got g = waitReply(hconn, replyQ);
            if (g.cc != ZVCC_OK) break;
            // The put wrote the generated message id back into md, and the server returns it as
            // the correlation id. Comparing all 24 bytes shows that the reply belongs to this
            // request and is no leftover of an earlier one.
            EXPECT_EQ(0, std::memcmp(g.md.CorrelId, md.MsgId, 24));
            EXPECT_EQ(text(g.md.Format, 8), "ZVADMIN");
            Pcf m;
            EXPECT_TRUE(Pcf::decode(g.data, m));
            out.push_back(m);
            if (m.control == 1) break;
        }
        return out;
    }

    // Puts command text and collects the reply series (the header announces its length).
    std::vector<std::string> runsc(const std::string& command, ZVHOBJ to = 0) {
        // The text queue is opened at the first use and then kept. After a reconnect textQ must be
        // set to 0, or the old connection's handle would be used here.
        if (to == 0) {
            int32_t rc = 0;
            if (textQ == 0) textQ = open(hconn, "SYSTEM.COMMAND.INPUT", 1072, &rc);
            to = textQ;
        }
        ZVMD md = defaultMd();
        md.MsgType = 1;
        std::memcpy(md.Format, "ZVSTR   ", 8);
        setText(md.ReplyToQ, 48, replyName);
        EXPECT_EQ(put(hconn, to, md, command), 0);
        std::vector<std::string> lines;
        // Starts at 1 so that the header is read, and then becomes the announced number, which
        // includes the header itself: 3 means the header, one record and the end message.
        size_t count = 1;
        while (lines.size() < count) {
            Got g = waitReply(hconn, replyQ);
            if (g.cc != ZVCC_OK) break;
            EXPECT_EQ(0, std::memcmp(g.md.CorrelId, md.MsgId, 24));
            replyCcsid = g.md.CodedCharSetId;
            lines.push_back(g.data);
            if (lines.size() == 1) {
                // "WYDN205I COUNT=" takes up columns 0 to 14, so the number stands right-aligned
                // in the ten columns from 15 on. The substr throws if the first message is shorter
                // than 15 characters.
                std::string n = g.data.substr(15, 10);
                // An EBCDIC 3 is 0xF3, and minus 0xC0 it becomes 0x33, the ASCII 3; the blank 0x40
                // becomes an ASCII one. ASCII digits and blanks match neither branch, so one loop
                // serves both encodings.
                for (char& ch : n)  // digits and blanks of an EBCDIC header
                    if (static_cast<unsigned char>(ch) >= 0xF0)
                        ch = static_cast<char>(ch - 0xC0);
                    else if (ch == '\x40')
                        ch = ' ';
                // Text that is not a number gives 0, which ends the loop after this one message.
                count = std::strtoul(n.c_str(), nullptr, 10);
            }
        }
        return lines;
    }

    Installation inst;
    ZVHCONN hconn = 0;
    ZVHOBJ replyQ = 0, cmdQ = 0, textQ = 0;
    std::string replyName;
    int32_t replyCcsid = 0;
};

// The search may begin at position 0 only, so it compares the beginning and does not scan the rest
// of the string.
bool startsWith(const std::string& s, const std::string& p) {
    return s.rfind(p, 0) == 0;
}

}  // namespace

TEST_F(ZvSim, ConnectAnswersLikeTheProduct) {
    int32_t rc = 0;
    // A second connect of the same thread: the same handle, with the warning 2002.
    char name[48];
    setText(name, 48, "QM1");
    ZVHCONN again = 0;
    int32_t cc = -1;
    // Called directly so that the completion code can be checked too: the connect helper hands
    // back just the handle and the reason.
    ZVCONN(name, &again, &cc, &rc);
    EXPECT_EQ(cc, ZVCC_WARNING);
    EXPECT_EQ(rc, ZVRC_ALREADY_CONNECTED);
    EXPECT_EQ(again, hconn);

    EXPECT_EQ(connect("NOSUCH", &rc), 0);
    EXPECT_EQ(rc, ZVRC_Q_MGR_NAME_ERROR);
    // IDLE exists but is not started, so a connect has to answer "not available", where the
    // unknown NOSUCH gets a name error.
    inst.create("IDLE");
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the next connect.
    std::ofstream(inst.root() + "/zvs.ini") << "DefaultQueueManager:\n   Name=IDLE\n";
    EXPECT_EQ(connect("IDLE", &rc), 0);
    EXPECT_EQ(rc, ZVRC_Q_MGR_NOT_AVAILABLE);
    // Blanks name the default queue manager, here one that is not running.
    EXPECT_EQ(connect("", &rc), 0);
    EXPECT_EQ(rc, ZVRC_Q_MGR_NOT_AVAILABLE);
}

TEST_F(ZvSim, ModelQueueOpenCreatesANamedTemporaryQueue) {
    EXPECT_TRUE(startsWith(replyName, "TPX.OVT.V701.QUEUE."));
    // The name must be longer than the fixed part of the pattern: something has to replace the
    // asterisk, or two openers would get the same queue.
    EXPECT_GT(replyName.size(), std::string("TPX.OVT.V701.QUEUE.").size());
    int32_t rc = 0;
    EXPECT_EQ(open(hconn, replyName, 4, &rc), 0);  // held exclusively already
    EXPECT_EQ(rc, ZVRC_OBJECT_IN_USE);
    // The exclusive hold concerns input only, so an open for output succeeds while replyQ is held.
    ZVHOBJ out = open(hconn, replyName, 16, &rc);
    ASSERT_NE(out, 0) << rc;
    int32_t cc = 0;
    ZVCLOSE(hconn, &out, 0, &cc, &rc);
    // The output handle was closed just before, so this close leaves the temporary queue without
    // an open handle.
    ZVCLOSE(hconn, &replyQ, 0, &cc, &rc);
    EXPECT_EQ(replyQ, 0);
    EXPECT_EQ(open(hconn, replyName, 16, &rc), 0);  // the temporary queue went with its close
    EXPECT_EQ(rc, ZVRC_UNKNOWN_OBJECT_NAME);
    EXPECT_EQ(open(hconn, "NO.SUCH.QUEUE", 16, &rc), 0);
    EXPECT_EQ(rc, ZVRC_UNKNOWN_OBJECT_NAME);
}

TEST_F(ZvSim, PutAndGetByCorrelationWithGeneratedIds) {
    // 1024 is added at the open because the later put with 4 | 1024 sets the user identifier
    // through this handle.
    ZVHOBJ out = open(hconn, replyName, 16 | 1024);
    ASSERT_NE(out, 0);
    std::vector<std::vector<ZVBYTE>> ids;
    for (int i = 0; i < 3; ++i) {
        ZVMD md = defaultMd();
        // The three ids differ in their first byte, a, b and c, and are zero in the other 23.
        md.CorrelId[0] = static_cast<ZVBYTE>('a' + i);
        ASSERT_EQ(put(hconn, out, md, "message " + std::to_string(i)), 0);
        std::vector<ZVBYTE> id(md.MsgId, md.MsgId + 24);
        EXPECT_NE(id, std::vector<ZVBYTE>(24, 0));
        ids.push_back(id);
    }
    EXPECT_NE(ids[0], ids[1]);
    EXPECT_NE(ids[1], ids[2]);
    ZVBYTE correl[24] = {'c'};
    // The id c picks the third message past two older ones. The gets without an id then return the
    // rest in the order they were put, message 0 before message 1.
    Got g = get(hconn, replyQ, 100, 0x6004, -1, correl);
    ASSERT_EQ(g.cc, ZVCC_OK);
    EXPECT_EQ(g.data, "message 2");
    EXPECT_EQ(std::vector<ZVBYTE>(g.md.MsgId, g.md.MsgId + 24), ids[2]);
    g = get(hconn, replyQ);
    EXPECT_EQ(g.data, "message 0");
    g = get(hconn, replyQ);
    EXPECT_EQ(g.data, "message 1");
    g = get(hconn, replyQ);  // empty, and the get does not wait
    EXPECT_EQ(g.cc, ZVCC_FAILED);
    EXPECT_EQ(g.rc, ZVRC_NO_MSG_AVAILABLE);

    // The user identifier is kept only with the set-identity option.
    ZVMD md = defaultMd();
    setText(md.UserIdentifier, 12, "zvm");
    ASSERT_EQ(put(hconn, out, md, "x", 4 | 1024), 0);
    EXPECT_EQ(text(get(hconn, replyQ).md.UserIdentifier, 12), "zvm");
    // Starts from a fresh descriptor, because the put before has written its message id into the
    // old one.
    md = defaultMd();
    setText(md.UserIdentifier, 12, "zvm");
    ASSERT_EQ(put(hconn, out, md, "y", 4), 0);
    EXPECT_NE(text(get(hconn, replyQ).md.UserIdentifier, 12), "zvm");
}

TEST_F(ZvSim, TooSmallBufferLeavesTheMessage) {
    ZVHOBJ out = open(hconn, replyName, 16);
    ZVMD md = defaultMd();
    std::string data(100, 'z');
    data[0] = 'A';
    ASSERT_EQ(put(hconn, out, md, data), 0);
    // The 10-byte buffer is too small for 100 bytes, yet the length reported is the whole 100, so
    // a caller can make room and get the message again.
    Got g = get(hconn, replyQ, 10);
    EXPECT_EQ(g.cc, ZVCC_WARNING);
    EXPECT_EQ(g.rc, ZVRC_TRUNCATED_MSG_FAILED);
    EXPECT_EQ(g.len, 100);
    g = get(hconn, replyQ, 200);
    EXPECT_EQ(g.cc, ZVCC_OK);
    EXPECT_EQ(g.data, data);
}

TEST_F(ZvSim, InquiresFollowSettingsAndCommandServer) {
    ZVOD od = defaultOd();
    od.ObjectType = ZVOT_Q_MGR;
    ZVHOBJ qmObj = 0;
    int32_t cc = -1, rc = -1;
    ZVOPEN(hconn, &od, 32, &qmObj, &cc, &rc);
    ASSERT_EQ(cc, ZVCC_OK);
    // Returns the value, or the negated reason when the inquiry fails, so that one comparison
    // covers both outcomes. It sets the cc and rc of the test as a side effect.
    auto inq = [&](ZVHOBJ o, int32_t sel) {
        ZVLONG value = -1;
        ZVINQ(hconn, o, 1, &sel, 1, &value, 0, nullptr, &cc, &rc);
        return cc == ZVCC_OK ? value : -rc;
    };
    EXPECT_EQ(inq(qmObj, 31), 701);
    inst.ctl("QM1", {"set", "cmdlevel", "530"});
    // Asked through the handle opened before the change: the answer is the setting of the moment,
    // not the one at open time.
    EXPECT_EQ(inq(qmObj, 31), 530);
    // Selector 17 on the command queue gives 1 while the command server runs and 0 once it is
    // stopped, which is how a client can tell whether its requests are being served.
    EXPECT_EQ(inq(cmdQ, 17), 1);
    EXPECT_EQ(inq(cmdQ, 78), 0);
    inst.ctl("QM1", {"set", "npmclass", "off"});
    EXPECT_EQ(inq(cmdQ, 78), -ZVRC_SELECTOR_ERROR);
    EXPECT_EQ(inst.ctl("QM1", {"cmdserver", "stop"}), "stopped");
    EXPECT_EQ(inq(cmdQ, 17), 0);
    EXPECT_EQ(inst.ctl("QM1", {"cmdserver", "start"}), "running");
    EXPECT_EQ(inq(cmdQ, 17), 1);
}

// One object type with what it takes to create, inquire and display it. The integers in ints are
// sent with the create and expected back unchanged from the inquiry, and recordId is the start of
// the text record.
struct KindCase {
    const char* what;
    int32_t create, inquire, nameId;
    std::vector<std::pair<int32_t, int32_t>> ints;  // extra integer parameters of the create
    const char* display;                            // command text of the display
    const char* recordId;
};

TEST_F(ZvSim, EveryObjectTypeByPcfAndByText) {
    // All rows use the name T.OBJ, so a row has to delete its object before the next one begins.
    // The local queue row, for example, creates with command 11, inquires with 13 and deletes with
    // 12.
    const KindCase cases[] = {
        {"local queue",
         11,
         13,
         2016,
         {{20, 1}, {15, 5000}},
         "DISPLAY QUEUE ('T.OBJ') ALL",
         "WYDM401I"},
        {"alias queue",
         11,
         13,
         2016,
         {{20, 3}},
         "DISPLAY QUEUE ('T.OBJ') TYPE(QALIAS) ALL",
         "WYDM403I"},
        {"model queue",
         11,
         13,
         2016,
         {{20, 2}},
         "DISPLAY QUEUE ('T.OBJ') TYPE(QMODEL) ALL",
         "WYDM402I"},
        {"remote queue",
         11,
         13,
         2016,
         {{20, 6}},
         "DISPLAY QUEUE ('T.OBJ') TYPE(QREMOTE) ALL",
         "WYDM406I"},
        {"sender",
         23,
         25,
         3501,
         {{1511, 1}},
         "DISPLAY CHANNEL ('T.OBJ') TYPE(SDR) ALL",
         "WYDM410I"},
        {"svrconn", 23, 25, 3501, {{1511, 7}}, "DISPLAY CHANNEL ('T.OBJ') ALL", "WYDM415I"},
        {"clntconn", 23, 25, 3501, {{1511, 6}}, "DISPLAY CHANNEL ('T.OBJ') ALL", "WYDM416I"},
        {"cluster receiver",
         23,
         25,
         3501,
         {{1511, 8}},
         "DISPLAY CHANNEL ('T.OBJ') ALL",
         "WYDM417I"},
        {"process", 5, 7, 2012, {}, "DISPLAY PROCESS ('T.OBJ') ALL", "WYDM408I"},
        {"namelist", 34, 36, 2010, {}, "DISPLAY NAMELIST ('T.OBJ') ALL", "WYDM407I"},
        {"authinfo", 81, 83, 2045, {{66, 1}}, "DISPLAY AUTHINFO ('T.OBJ') ALL", "WYDM437I"},
        {"listener", 95, 97, 3554, {{1522, 1414}}, "DISPLAY LISTENER ('T.OBJ') ALL", "WYDMxxxI"},
        {"service", 151, 153, 2077, {{121, 1}}, "DISPLAY SERVICE ('T.OBJ') ALL", "WYDMyyyI"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Pcf create;
        create.command = c.create;
        create.string(c.nameId, "T.OBJ");
        for (auto [id, v] : c.ints) create.integer(id, v);
        auto r = pcf(create);
        ASSERT_EQ(r.size(), 1u);
        EXPECT_EQ(r[0].compCode, 0);
        EXPECT_EQ(r[0].control, 1);

        Pcf inq;
        inq.command = c.inquire;
        inq.string(c.nameId, "T.OBJ").list(1002, {1009});
        r = pcf(inq);
        ASSERT_EQ(r.size(), 1u);
        EXPECT_EQ(r[0].compCode, 0);
        EXPECT_EQ(r[0].command, c.inquire);
        EXPECT_EQ(r[0].str(c.nameId), "T.OBJ");
        for (auto [id, v] : c.ints) EXPECT_EQ(r[0].num(id), v) << id;

        auto lines = runsc(c.display);
        // Three messages are the header, one record for the object and the end message, so a
        // second object of that name and type would show here.
        ASSERT_EQ(lines.size(), 3u);
        // The header's RETURN value: 15 columns of text, 10 of count and the nine of ", RETURN="
        // put it at column 34, eight digits wide.
        EXPECT_EQ(lines[0].substr(34, 8), "00000000");
        EXPECT_EQ(lines[1].substr(0, 8), c.recordId);
        EXPECT_NE(lines[1].find("(T.OBJ)"), std::string::npos) << lines[1];
        EXPECT_TRUE(startsWith(lines[2], "WYD9022I"));

        Pcf del;
        del.command = c.create + 1;  // delete follows create in every family
        del.string(c.nameId, "T.OBJ");
        r = pcf(del);
        ASSERT_EQ(r.size(), 1u);
        EXPECT_EQ(r[0].compCode, 0);
        // Sends the very request that found the object before, so the failure can come only from
        // the delete.
        r = pcf(inq);
        ASSERT_EQ(r.size(), 1u);
        EXPECT_EQ(r[0].compCode, 2);
        EXPECT_EQ(r[0].reason, ZVRC_UNKNOWN_OBJECT_NAME);
    }
}

TEST_F(ZvSim, QueueManagerAndGenericInquiries) {
    Pcf inq;
    inq.command = 2;
    inq.list(1001, {1009});
    auto r = pcf(inq);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].str(2015), "QM1");
    EXPECT_EQ(r[0].num(31), 701);
    EXPECT_EQ(r[0].num(32), 3);

    // One reply per object, Control 1 on the last one only, sequence numbers 1..n.
    Pcf chl;
    chl.command = 25;
    // The order of these calls matters below: the name becomes params[0] and the channel type
    // params[1], which the second inquiry changes.
    chl.string(3501, "SYSTEM.DEF.*").integer(1511, 5).list(1015, {1009});
    r = pcf(chl);
    ASSERT_GE(r.size(), 8u);
    for (size_t i = 0; i < r.size(); ++i) {
        // With eight replies, for example, the sequence numbers run from 1 to 8 and only the
        // eighth has Control 1, the mark at which pcf stops reading.
        EXPECT_EQ(r[i].seq, static_cast<int32_t>(i + 1));
        EXPECT_EQ(r[i].control, i + 1 == r.size() ? 1 : 0);
        EXPECT_TRUE(startsWith(r[i].str(3501), "SYSTEM.DEF."));
    }
    chl.params[1].i = 1;  // senders only
    r = pcf(chl);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].str(3501), "SYSTEM.DEF.SENDER");

    auto lines = runsc("DISPLAY QMGR ALL");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "WYDN205I COUNT=         3, RETURN=00000000, REASON=00000000");
    EXPECT_TRUE(startsWith(lines[1], "WYDM409I   QMNAME(QM1) "));
    EXPECT_NE(lines[1].find("CMDLEVEL(701)"), std::string::npos);
    EXPECT_NE(lines[1].find("PLATFORM(UNIX)"), std::string::npos);
    // A generic name without a match is answered by a message record right after the header, not
    // by an empty series.
    EXPECT_EQ(runsc("DISPLAY QUEUE ('NONE.*') ALL")[1].substr(0, 8), "WYDM297I");
    EXPECT_EQ(runsc("DISPLAY GROUP")[1].substr(0, 8), "WYD5113I");
}

TEST_F(ZvSim, TextDefinitionsAndErrors) {
    struct Case {
        const char* command;
        const char* firstRecord;  // id of the record after the header, or "WYD9022I" for none
    };
    // The rows run in order on one queue manager and build on each other. The first defines TQ,
    // the second finds it there already, the third alters it and the fourth fails because TQ is no
    // alias. Channel TC is likewise defined, started, displayed, stopped and deleted, so a new row
    // has to respect what the rows around it need.
    const Case cases[] = {
        {"DEFINE QLOCAL  ('TQ') MAXDEPTH( 5000 ) DESCR('it''s mine') ", "WYD9022I"},
        {"DEFINE QLOCAL  ('TQ') ", "WYDM095I"},
        {"ALTER  QLOCAL  ('TQ') DEFPSIST( YES ) MAXDEPTH( 10 ) ", "WYD9022I"},
        {"ALTER  QALIAS  ('TQ') DEFPSIST( YES ) ", "WYDM090E"},
        {"DEFINE CHANNEL ('TC') CHLTYPE(SDR) CONNAME('host(1414)') XMITQ('XQ') ", "WYD9022I"},
        {"DEFINE CHANNEL ('TP') CHLTYPE(RQSTR) PASSWORD('secret') ", "WYD9022I"},
        {"DEFINE NAMELIST ('TN') NAMES('A' , 'B') ", "WYD9022I"},
        {"ALTER QMGR PARENT('UP') DEADQ('DLQ') ", "WYD9022I"},
        {"START CHANNEL ('TC') ", "WYD9022I"},
        {"START CHANNEL ('NOPE') ", "WYDM125I"},
        {"DISPLAY CHSTATUS ('TC') CURRENT ALL", "WYDM420I"},
        {"STOP CHANNEL ('TC') MODE(QUIESCE)", "WYD9022I"},
        {"DELETE CHANNEL ('TC') ", "WYD9022I"},
        {"DELETE QLOCAL  ('NOPE') PURGE ", "WYDM094I"},
        {"DEFINE STGCLASS ('S1') ", "WYDM090E"},  // not a mainframe
        {"DEFINE QLOCAL  ('X') MAXDEPTH( many ) ", "WYDM090E"},
        {"DEFINE QLOCAL  ('X') NOSUCHWORD(1) ", "WYDM090E"},
        {"DEFINE QLOCAL  ('X ", "WYDM090E"},
        {"", "WYDM090E"},
        {"FROB QLOCAL ('X')", "WYDM090E"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        auto lines = runsc(c.command);
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines[1].substr(0, 8), c.firstRecord) << lines[1];
    }
    // TP was defined with a password, and the display of all attributes must not give it away.
    auto shown = runsc("DISPLAY CHANNEL ('TP') ALL");
    EXPECT_EQ(shown[1].find("secret"), std::string::npos) << shown[1];
    EXPECT_NE(runsc("DISPLAY NAMELIST ('TN') ALL")[1].find("NAMES(A,B)"), std::string::npos);
    auto lines = runsc("DISPLAY QUEUE ('TQ') TYPE(QLOCAL) ALL");
    ASSERT_EQ(lines.size(), 3u);
    const std::string& rec = lines[1];
    // The third row replaced the depth of 5000 from the first, and the second row's refused
    // definition changed nothing.
    EXPECT_NE(rec.find("MAXDEPTH(10)"), std::string::npos) << rec;
    EXPECT_NE(rec.find("DEFPSIST(YES)"), std::string::npos) << rec;
    // The doubled quote of the command is stored as one. The text display pads the description to
    // its full 64 characters, here 9 of text and 55 blanks, while the PCF value below is compared
    // without them.
    std::string descr = "DESCR(" + std::string("it's mine") + std::string(55, ' ') + ")";
    EXPECT_NE(rec.find(descr), std::string::npos) << rec;
    // The same object seen through PCF.
    Pcf inq;
    inq.command = 13;
    inq.string(2016, "TQ").integer(20, 1001).list(1002, {1009});
    auto r = pcf(inq);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].num(15), 10);
    EXPECT_EQ(r[0].num(5), 1);
    EXPECT_EQ(r[0].str(2013), "it's mine");
}

TEST_F(ZvSim, TextRepliesInAnEbcdicCodePage) {
    // Changed while the fixture is connected; the next reply must already use the new code page.
    inst.ctl("QM1", {"set", "ccsid", "500"});
    auto lines = runsc("DISPLAY QMGR ALL");
    ASSERT_EQ(lines.size(), 3u);
    // The descriptor has to name the code page that the text is really in, as a reader converts by
    // it.
    EXPECT_EQ(replyCcsid, 500);
    // "WYDN205I" in code page 500.
    EXPECT_EQ(lines[0].substr(0, 8), "\xE6\xE8\xC4\xD5\xF2\xF0\xF5\xC9");
}

TEST_F(ZvSim, MalformedPcfGetsOneErrorReply) {
    Pcf good;
    good.command = 2;
    std::string valid = good.encode();
    // Encodes a bare request and overwrites the four bytes at the given offset, growing the string
    // first if it ends before them. Offset 4 is the header length and 32 the parameter count.
    auto with = [&](size_t at, int32_t v) {
        std::string s = Pcf().encode();
        s.resize(std::max(s.size(), at + 4));
        std::memcpy(s.data() + at, &v, 4);
        return s;
    };
    Pcf strParam;
    strParam.command = 13;
    strParam.string(2016, "Q");
    std::string badString = strParam.encode();
    int32_t huge = 1000;
    // 36 bytes of header and 16 into the first parameter lead to its string length. The claimed
    // 1000 goes far beyond the single character that follows.
    std::memcpy(badString.data() + 36 + 16, &huge, 4);  // StringLength beyond the structure
    Pcf unknown;
    unknown.command = 9999;
    // A string list of two billion empty strings.
    std::string emptyList = with(32, 1);
    // Six integers make one complete structure of 24 bytes: the type, its length 24, the id, 0, a
    // count of 0x7fffffff and a string length of 0. As strings of length 0 need no bytes, a check
    // against the message size alone would accept the count.
    for (int32_t v : {6, 24, 2020, 0, 0x7fffffff, 0})
        emptyList.append(reinterpret_cast<char*>(&v), 4);
    const std::pair<const char*, std::string> cases[] = {
        {"empty", ""},
        {"short header", valid.substr(0, 20)},
        {"header length", with(4, 40)},
        {"parameter count", with(32, 1000)},
        {"structure length", valid + std::string(16, '\0')},
        {"string length", badString},
        {"unknown command", unknown.encode()},
        {"string list", emptyList},
    };
    for (const auto& [what, data] : cases) {
        SCOPED_TRACE(what);
        // The message type stays at the default 8 here, where pcf sets 1, and the error reply is
        // expected all the same.
        ZVMD md = defaultMd();
        std::memcpy(md.Format, "ZVADMIN ", 8);
        setText(md.ReplyToQ, 48, replyName);
        ASSERT_EQ(put(hconn, cmdQ, md, data), 0);
        Got g = waitReply(hconn, replyQ);
        ASSERT_EQ(g.cc, ZVCC_OK);
        Pcf reply;
        ASSERT_TRUE(Pcf::decode(g.data, reply));
        // The exact reason is left open; what counts is a failure with a reason that also ends its
        // series, so a requester does not wait for more.
        EXPECT_EQ(reply.compCode, 2);
        EXPECT_NE(reply.reason, 0);
        EXPECT_EQ(reply.control, 1);
        EXPECT_EQ(get(hconn, replyQ).rc, ZVRC_NO_MSG_AVAILABLE);  // one reply only
    }
    auto r = pcf(good);  // the server still serves
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].str(2015), "QM1");
}

TEST_F(ZvSim, BadPeersLoseNothing) {
    ZVHOBJ out = open(hconn, replyName, 16);
    ZVMD md = defaultMd();
    ASSERT_EQ(put(hconn, out, md, "keep me"), 0);
    // A peer that speaks garbage, and one that sends half a frame, are dropped.
    for (std::string junk : {std::string("\x05\x00\x00\x00hello", 9), std::string("\xff\xff", 2)}) {
        // The first peer sends something shaped like a frame, a length of 5 in four bytes and then
        // "hello", so its content is at fault. The second breaks off inside the length.
        int fd = zvsim::connectUnix(zvsim::socketPath("QM1"));
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, junk.data(), junk.size()), static_cast<ssize_t>(junk.size()));
        ::close(fd);
    }
    Got g = get(hconn, replyQ);
    EXPECT_EQ(g.data, "keep me");
    EXPECT_EQ(inst.ctl("QM1", {"status"}), "running");
}

TEST_F(ZvSim, DefinitionsSurviveARestart) {
    Pcf create;
    create.command = 11;
    create.string(2016, "KEEP.Q").integer(20, 1).integer(15, 77);
    ASSERT_EQ(pcf(create)[0].compCode, 0);
    // The same request is sent again with another name, which works because the name was added
    // first.
    create.params[0].s = "GONE.Q";
    ASSERT_EQ(pcf(create)[0].compCode, 0);
    Pcf del;
    del.command = 12;
    del.string(2016, "GONE.Q");
    // Deleted before the restart: the journal has to carry the deletion too, or GONE.Q would come
    // back.
    ASSERT_EQ(pcf(del)[0].compCode, 0);
    runsc("DEFINE PROCESS ('KEEP.P') APPLICID('run me') ");
    runsc("ALTER QMGR DESCR('restarted') ");

    int32_t cc, rc;
    ZVDISC(&hconn, &cc, &rc);
    inst.stop("QM1");
    inst.start("QM1");
    hconn = connect("QM1");
    ASSERT_NE(hconn, 0);
    // The pattern differs from the one in SetUp on purpose: the last inquiry asks for TPX.OVT.*,
    // which the new reply queue T.* does not match, so only a leftover of the first run could
    // answer it.
    replyQ = open(hconn, "SYSTEM.DEFAULT.MODEL.QUEUE", 4, &rc, "", "T.*", &replyName);
    cmdQ = open(hconn, "SYSTEM.ADMIN.COMMAND.QUEUE", 1072, &rc);
    // Makes runsc open the text queue again on the new connection.
    textQ = 0;

    Pcf inq;
    inq.command = 13;
    inq.string(2016, "*").list(1002, {1009});
    std::map<std::string, Pcf> queues;
    for (const auto& q : pcf(inq)) queues[q.str(2016)] = q;
    ASSERT_EQ(queues.count("KEEP.Q"), 1u);
    EXPECT_EQ(queues["KEEP.Q"].num(15), 77);
    EXPECT_EQ(queues.count("GONE.Q"), 0u);
    auto lines = runsc("DISPLAY PROCESS ('KEEP.P') ALL");
    EXPECT_NE(lines[1].find("APPLICID(run me)"), std::string::npos) << lines[1];
    EXPECT_NE(runsc("DISPLAY QMGR ALL")[1].find("DESCR(restarted"), std::string::npos);
    // The temporary reply queue of the first run is gone.
    Pcf dyn;
    dyn.command = 13;
    dyn.string(2016, "TPX.OVT.*");
    EXPECT_EQ(pcf(dyn)[0].reason, ZVRC_UNKNOWN_OBJECT_NAME);
}

TEST_F(ZvSim, RemoteCommandQueueIsServedByTheRemoteQueueManager) {
    // Platform 1 and level 600 differ from QM1's 3 and 701, so the replies show which of the two
    // answered.
    inst.start("QM2", "Platform=1\nCommandLevel=600\n");
    int32_t rc = 0;
    ZVHOBJ remote = open(hconn, "SYSTEM.ADMIN.COMMAND.QUEUE", 1040, &rc, "QM2");
    ASSERT_NE(remote, 0) << rc;
    EXPECT_EQ(open(hconn, "SYSTEM.ADMIN.COMMAND.QUEUE", 1040, &rc, "NOWHERE"), 0);
    EXPECT_EQ(rc, ZVRC_UNKNOWN_REMOTE_Q_MGR);
    Pcf inq;
    inq.command = 2;
    inq.list(1001, {1009});
    // The request runs on QM2, but its reply still has to find the way back to the reply queue on
    // QM1.
    auto r = pcf(inq, remote);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].str(2015), "QM2");
    EXPECT_EQ(r[0].num(32), 1);
    EXPECT_EQ(r[0].num(31), 600);

    ZVHOBJ remoteText = open(hconn, "SYSTEM.COMMAND.INPUT", 1040, &rc, "QM2");
    auto lines = runsc("DISPLAY QMGR ALL", remoteText);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[1].find("PLATFORM(DARNEX)"), std::string::npos) << lines[1];
    // QM1 refuses STGCLASS commands with WYDM090E; with this platform the command is accepted and
    // answered by a record.
    EXPECT_EQ(runsc("DISPLAY STGCLASS ('*') ALL", remoteText)[1].substr(0, 8), "WYDM400I");

    // With the link stopped the remote never answers; started again, the reply comes.
    inst.ctl("QM1", {"link", "stop", "QM2"});
    ZVMD md = defaultMd();
    std::memcpy(md.Format, "ZVADMIN ", 8);
    setText(md.ReplyToQ, 48, replyName);
    // The put succeeds although the link is down: the message is kept until it can travel.
    ASSERT_EQ(put(hconn, remote, md, inq.encode()), 0);
    EXPECT_EQ(get(hconn, replyQ, 65536, 0x6004 | ZVGMO_WAIT, 50).rc, ZVRC_NO_MSG_AVAILABLE);
    inst.ctl("QM1", {"link", "start", "QM2"});
    // Nothing is put again after the link starts, so this reply answers the request held back
    // before, as its correlation id confirms.
    Got g = waitReply(hconn, replyQ);
    ASSERT_EQ(g.cc, ZVCC_OK);
    EXPECT_EQ(0, std::memcmp(g.md.CorrelId, md.MsgId, 24));
}

TEST_F(ZvSim, ControlledEndQuiescesThenEnds) {
    EXPECT_EQ(inst.ctl("QM1", {"end", "controlled"}), "ending");
    // The fixture's open connection keeps the daemon in this state; without one it could end
    // before the status is asked.
    EXPECT_EQ(inst.ctl("QM1", {"status"}), "quiescing");
    // Uses another thread because a second connect on this one would just return the existing
    // handle with a warning.
    std::thread other([] {
        int32_t rc = 0;
        EXPECT_EQ(connect("QM1", &rc), 0);
        EXPECT_EQ(rc, ZVRC_Q_MGR_QUIESCING);
    });
    other.join();
    Got g = get(hconn, replyQ);  // fail-if-quiescing is among the options
    EXPECT_EQ(g.rc, ZVRC_Q_MGR_QUIESCING);
    int32_t cc, rc;
    // With the last connection gone the controlled end can finish, and waitExit sees a normal exit
    // with code 0.
    ZVDISC(&hconn, &cc, &rc);
    EXPECT_EQ(inst.waitExit("QM1"), 0);
    // Process id and socket files have to go with the daemon, so that a later look at them does
    // not find a queue manager that is no longer there.
    EXPECT_FALSE(std::filesystem::exists(zvsim::pidPath("QM1")));
    EXPECT_FALSE(std::filesystem::exists(zvsim::socketPath("QM1")));
    std::string reply;
    EXPECT_NE(zvsim::control("QM1", {"status"}, reply), 0);
    EXPECT_EQ(reply, "not running");
}

TEST_F(ZvSim, ImmediateEndBreaksConnections) {
    EXPECT_EQ(inst.ctl("QM1", {"end", "immediate"}), "ended");
    EXPECT_EQ(inst.waitExit("QM1"), 0);
    Got g = get(hconn, replyQ);
    EXPECT_EQ(g.cc, ZVCC_FAILED);
    // The first call after the end may meet either the notice of stopping or the broken
    // connection, so both are accepted; the put after it must report the connection as broken.
    EXPECT_TRUE(g.rc == ZVRC_CONNECTION_BROKEN || g.rc == ZVRC_Q_MGR_STOPPING) << g.rc;
    ZVMD md = defaultMd();
    EXPECT_EQ(put(hconn, cmdQ, md, "x"), ZVRC_CONNECTION_BROKEN);
    // After a restart the same thread gets a new connection, not the dead one.
    inst.start("QM1");
    ZVHCONN fresh = connect("QM1");
    ASSERT_NE(fresh, 0);
    // The new handle must differ from the dead one, or calls with the old value would act on the
    // new connection.
    EXPECT_NE(fresh, hconn);
    int32_t cc = -1, rc = -1;
    ZVDISC(&hconn, &cc, &rc);
    EXPECT_EQ(rc, ZVRC_CONNECTION_BROKEN);
    // Leaves the live connection to TearDown; the dead one was dealt with just above.
    hconn = fresh;
}

// One table of injected outcomes: each row injects, makes the calls and checks the codes of
// the call that answers with the injection and what it left behind.
TEST_F(ZvSim, InjectedOutcomesPerCall) {
    int32_t rc = 0;
    const std::string q = "SYSTEM.DEFAULT.LOCAL.QUEUE";
    // One handle for input, output and inquiry, opened before any injection is set, so the rows
    // find it in working order.
    ZVHOBJ local = open(hconn, q, ZVOO_INPUT_SHARED | ZVOO_OUTPUT | ZVOO_INQUIRE, &rc);
    ASSERT_NE(local, 0) << rc;
    // If the inquiry fails, v should still hold its -1, which matches no expected depth and so
    // fails the row.
    auto depth = [&] {
        int32_t sel = ZVIA_CURRENT_Q_DEPTH, v = -1, cc = -1, r = -1;
        ZVINQ(hconn, local, 1, &sel, 1, &v, 0, nullptr, &cc, &r);
        return v;
    };
    auto putOne = [&](const std::string& data) {
        ZVMD md = defaultMd();
        return put(hconn, local, md, data);
    };
    struct Result {
        int32_t cc, rc;
    };
    // One injection and the calls that meet it. Codes are either a reason alone, as in 2161 which
    // has to fail with completion code 2, or a pair such as 1/2136 for a warning. An nth of "2"
    // lets the first call through, and an empty one leaves the word out.
    struct Case {
        const char* call;
        const char* codes;
        const char* nth;
        std::function<Result()> act;  // the calls; the last one's codes are checked
        int32_t cc, rc;
        int32_t depthAfter;  // messages left on the local queue
    };
    auto getOne = [&](int32_t bufLen = 65536) {
        Got g = get(hconn, local, bufLen);
        return Result{g.cc, g.rc};
    };
    const Case cases[] = {
        {"put", "2161", "",
         [&] {
             // The put helper returns a reason only, so the completion code here is the row's own.
             // The depth afterwards tells the outcomes apart: 0 for the failed put, 1 for the put
             // with a warning, whose message is stored.
             return Result{2, putOne("x")};
         },
         2, 2161, 0},
        {"put", "1/2136", "",
         [&] {
             return Result{1, putOne("x")};
         },
         1, 2136, 1},
        // Gets on an empty queue leave a get injection waiting for a message.
        {"get", "1/2110", "",
         [&] {
             EXPECT_EQ(getOne().rc, ZVRC_NO_MSG_AVAILABLE);
             putOne("fmt");
             return getOne();
         },
         1, 2110, 0},
        {"get", "1/2080", "",
         [&] {
             putOne("whole message");
             Got g = get(hconn, local);
             // The full length of "whole message" is reported although the message stays on the
             // queue, as the depth of 1 after this row shows.
             EXPECT_EQ(g.len, 13);
             return Result{g.cc, g.rc};
         },
         1, 2080, 1},
        {"get", "2/2080", "", [&] { return putOne("m"), getOne(); }, 2, 2080, 1},
        {"get", "2009", "", [&] { return putOne("m"), getOne(); }, 2, 2009, 1},
        {"open", "2085", "2",
         [&] {
             // This is the first open, which the "2" of the row lets pass; the next one gets the
             // injected reason.
             ZVHOBJ first = open(hconn, q, ZVOO_OUTPUT, &rc);
             EXPECT_NE(first, 0);
             open(hconn, q, ZVOO_OUTPUT, &rc);
             return Result{rc == 0 ? 0 : 2, rc};
         },
         2, 2085, 0},
        {"inquire", "2/2009", "",
         [&] {
             // Asks about the command queue and uses up the injection with that, so the depth
             // inquiry after the row gets a real answer.
             int32_t sel = ZVIA_OPEN_INPUT_COUNT, v = -1, cc = -1, r = -1;
             ZVINQ(hconn, cmdQ, 1, &sel, 1, &v, 0, nullptr, &cc, &r);
             return Result{cc, r};
         },
         2, 2009, 0},
        {"close", "2/2019", "",
         [&] {
             ZVHOBJ h = open(hconn, q, ZVOO_OUTPUT, &rc);
             ZVHOBJ keep = h;
             int32_t cc = -1, r = -1;
             ZVCLOSE(hconn, &h, 0, &cc, &r);
             EXPECT_EQ(h, keep);  // still open: a put through it works
             ZVMD md = defaultMd();
             // This message accounts for the depth of 1 that the row expects.
             EXPECT_EQ(put(hconn, keep, md, "y"), 0);
             return Result{cc, r};
         },
         2, 2019, 1},
        {"commit", "1/2003", "",
         [&] {
             int32_t cc = -1, r = -1;
             ZVCMIT(hconn, &cc, &r);
             return Result{cc, r};
         },
         1, 2003, 0},
        {"backout", "1/2003", "",
         [&] {
             int32_t cc = -1, r = -1;
             ZVBACK(hconn, &cc, &r);
             return Result{cc, r};
         },
         1, 2003, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.call) + " " + c.codes);
        std::vector<std::string> words{"inject", c.call, c.codes};
        if (*c.nth) words.push_back(c.nth);
        int ctl = -1;
        inst.ctl("QM1", words, &ctl);
        ASSERT_EQ(ctl, 0);
        Result r = c.act();
        EXPECT_EQ(r.cc, c.cc);
        EXPECT_EQ(r.rc, c.rc);
        // Read before the queue is emptied below, and counted from an empty queue, which the end
        // of the previous row has left.
        EXPECT_EQ(depth(), c.depthAfter);
        // Takes out what the calls left behind, so that one row's messages cannot show up in the
        // next row's depth.
        for (int32_t left = depth(); left > 0; --left) EXPECT_EQ(getOne().cc, ZVCC_OK);
        EXPECT_EQ(putOne("spent"), 0);  // the injection was used up
        EXPECT_EQ(getOne().cc, ZVCC_OK);
    }

    // A connect injected for the second connect: the first one from another thread works.
    inst.ctl("QM1", {"inject", "connect", "2059", "2"});
    std::vector<int32_t> reasons;
    for (int i = 0; i < 2; ++i) {
        // Each connect runs in a thread of its own, because the thread of the test already has a
        // connection and would get that one back. Joining at once keeps the connects in order and
        // lets both threads append to reasons without a lock.
        std::thread([&] {
            int32_t r = -1;
            ZVHCONN h = connect("QM1", &r);
            reasons.push_back(r);
            int32_t cc, rr;
            if (h != 0) ZVDISC(&h, &cc, &rr);
        }).join();
    }
    EXPECT_EQ(reasons, (std::vector<int32_t>{0, ZVRC_Q_MGR_NOT_AVAILABLE}));

    // An unknown call, a completion code of 3, a reason that is no number, an nth of 0 and missing
    // codes all have to be refused.
    for (std::vector<std::string> bad : {std::vector<std::string>{"inject", "frob", "1"},
                                         {"inject", "get", "3/2080"},
                                         {"inject", "get", "x"},
                                         {"inject", "get", "2080", "0"},
                                         {"inject", "get"}}) {
        int ctl = 0;
        inst.ctl("QM1", bad, &ctl);
        EXPECT_NE(ctl, 0) << bad[1];
    }
    inst.ctl("QM1", {"inject", "put", "2161"});
    inst.ctl("QM1", {"inject", "clear"});
    // Had the clear not worked, this put would return the injected 2161.
    EXPECT_EQ(putOne("z"), 0);
    int32_t cc, r;
    ZVCLOSE(hconn, &local, 0, &cc, &r);
}

TEST_F(ZvSim, TestControlsRecordAndHoldReplies) {
    // Empties the record first, so that what is read below comes from this test's own put.
    inst.ctl("QM1", {"puts", "clear"});
    Pcf inq;
    inq.command = 2;
    ZVMD md = defaultMd();
    std::memcpy(md.Format, "ZVADMIN ", 8);
    setText(md.UserIdentifier, 12, "alice");
    setText(md.ReplyToQ, 48, replyName);
    ASSERT_EQ(put(hconn, cmdQ, md, inq.encode(), 4 | 1024), 0);
    std::string log = inst.ctl("QM1", {"puts"});
    EXPECT_NE(log.find("QUEUE=SYSTEM.ADMIN.COMMAND.QUEUE"), std::string::npos) << log;
    EXPECT_NE(log.find("USER=alice FORMAT=ZVADMIN"), std::string::npos) << log;
    // These are the defaults of the descriptor, which nothing here overwrites, and the put options
    // 4 | 1024 = 1028.
    EXPECT_NE(
        log.find(" MSGTYPE=8 EXPIRY=-1 PERSISTENCE=2 REPLYTOQ=" + replyName + " OPTIONS=1028"),
        std::string::npos)
        << log;
    // Takes the normal reply off the queue, so that the empty get below speaks only for the
    // dropped one.
    ASSERT_EQ(waitReply(hconn, replyQ).cc, ZVCC_OK);

    inst.ctl("QM1", {"replies", "drop", "on"});
    ASSERT_EQ(put(hconn, cmdQ, md, inq.encode()), 0);
    EXPECT_EQ(get(hconn, replyQ, 65536, 0x6004 | ZVGMO_WAIT, 50).rc, ZVRC_NO_MSG_AVAILABLE);
    inst.ctl("QM1", {"replies", "drop", "off"});
    // One reply means that the dropped one was discarded and not held back: delivered now, it
    // would fail the correlation check in pcf.
    EXPECT_EQ(pcf(inq).size(), 1u);
}

// Puts one request and collects exactly n replies (scripted series need not end).
std::vector<Got> collect(ZVHCONN h, ZVHOBJ to, ZVHOBJ replyQ, const std::string& replyName,
                         const char* format, const std::string& data, size_t n) {
    // Takes the number of replies from the caller because a scripted series may lack a Control 1
    // or announce a wrong count, and pcf and runsc rely on those to know where to stop.
    ZVMD md = defaultMd();
    md.MsgType = 1;
    std::memcpy(md.Format, format, 8);
    setText(md.ReplyToQ, 48, replyName);
    EXPECT_EQ(put(h, to, md, data), 0);
    std::vector<Got> out;
    while (out.size() < n) {
        Got g = waitReply(h, replyQ);
        if (g.cc != ZVCC_OK) break;
        EXPECT_EQ(0, std::memcmp(g.md.CorrelId, md.MsgId, 24));
        out.push_back(g);
    }
    // A get without wait, so it finds any further message that is already there when the expected
    // ones have been read.
    EXPECT_EQ(get(h, replyQ).rc, ZVRC_NO_MSG_AVAILABLE) << "more replies than expected";
    return out;
}

// Reads one integer of the raw header in the machine's own byte order. A message too short for it
// gives -1, so the comparison fails instead of reading past the end.
int32_t headerField(const std::string& d, size_t at) {
    int32_t v = -1;
    if (d.size() >= at + 4) std::memcpy(&v, d.data() + at, 4);
    return v;
}

TEST_F(ZvSim, ScriptedPcfRepliesReplaceTheServersOwn) {
    struct Expect {
        size_t length;  // 0: a whole message
        int32_t cc, reason, control, count;
        std::vector<std::pair<int32_t, std::string>> params;  // id and value as text
    };
    struct Case {
        std::vector<std::string> script;
        std::vector<Expect> replies;
    };
    // The word "reply" begins another message and the words after it shape that message. Unless
    // told otherwise, the last message has Control 1, the earlier ones 0, and the count matches
    // the parameters. The words control and count override this, and cut=20 ends the message after
    // 20 bytes.
    const Case cases[] = {
        {{"reply", "cc=2", "reason=2085"}, {{0, 2, 2085, 1, 0, {}}}},
        // A version reply without the platform.
        {{"reply", "int=31:701", "str=2015:RQM"}, {{0, 0, 0, 1, 2, {{31, "701"}, {2015, "RQM"}}}}},
        {{"reply", "str=2016:Q.A", "list=1524:1,2", "reply", "cc=2", "reason=4004"},
         {{0, 0, 0, 0, 2, {{2016, "Q.A"}, {1524, "1,2"}}}, {0, 2, 4004, 1, 0, {}}}},
        {{"reply", "control=0", "reply", "control=0"}, {{0, 0, 0, 0, 0, {}}, {0, 0, 0, 0, 0, {}}}},
        {{"reply", "cut=20"}, {{20, 0, 0, 0, 0, {}}}},
        {{"reply", "count=3", "int=1:5"}, {{0, 0, 0, 1, 3, {}}}},
    };
    Pcf inq;
    inq.command = 13;
    inq.string(2016, "*");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script[1]);
        std::vector<std::string> words{"script", "pcf"};
        words.insert(words.end(), c.script.begin(), c.script.end());
        int ctl = -1;
        ASSERT_EQ(inst.ctl("QM1", words, &ctl), "ok");
        auto got =
            collect(hconn, cmdQ, replyQ, replyName, "ZVADMIN ", inq.encode(), c.replies.size());
        ASSERT_EQ(got.size(), c.replies.size());
        for (size_t i = 0; i < got.size(); ++i) {
            const Expect& e = c.replies[i];
            const std::string& d = got[i].data;
            // A message cut to 20 bytes has no complete header, so its size is all that is
            // checked.
            if (e.length != 0) {
                EXPECT_EQ(d.size(), e.length);
                continue;
            }
            EXPECT_EQ(headerField(d, 12), 13);  // the command is echoed
            EXPECT_EQ(headerField(d, 16), static_cast<int32_t>(i + 1));
            EXPECT_EQ(headerField(d, 20), e.control);
            EXPECT_EQ(headerField(d, 24), e.cc);
            EXPECT_EQ(headerField(d, 28), e.reason);
            EXPECT_EQ(headerField(d, 32), e.count);
            // When the scripted count disagrees with the listed parameters, as with the count of
            // 3, the message is inconsistent by intent and decoding it would prove nothing.
            if (e.count != static_cast<int32_t>(e.params.size())) continue;
            Pcf m;
            ASSERT_TRUE(Pcf::decode(d, m));
            ASSERT_EQ(m.params.size(), e.params.size());
            for (const auto& [id, value] : e.params) {
                const Param* p = m.find(id);
                ASSERT_NE(p, nullptr) << id;
                // Type 4 is shown as its string and type 3 as its number; for a list the loop
                // below joins the values, so 1 and 2 become "1,2".
                std::string shown = p->type == 4 ? p->s : p->type == 3 ? std::to_string(p->i) : "";
                for (size_t k = 0; k < p->il.size(); ++k) {
                    if (k) shown += ',';
                    shown += std::to_string(p->il[k]);
                }
                EXPECT_EQ(shown, value);
            }
        }
    }
    // A script for two commands, then the server answers again; text commands are not taken.
    ASSERT_EQ(inst.ctl("QM1", {"script", "pcf", "2", "reply", "cc=2", "reason=2085"}), "ok");
    auto textReply = runsc("DISPLAY QMGR ALL");
    ASSERT_GE(textReply.size(), 2u);
    EXPECT_TRUE(startsWith(textReply[1], "WYDM409I"));
    for (int32_t expected : {2, 2, 0}) EXPECT_EQ(pcf(inq).at(0).compCode, expected);

    // This script is cleared before any command uses it, so the next inquiry must get the server's
    // own successful answer.
    ASSERT_EQ(inst.ctl("QM1", {"script", "pcf", "reply", "cc=2", "reason=1"}), "ok");
    ASSERT_EQ(inst.ctl("QM1", {"script", "clear"}), "ok");
    EXPECT_EQ(pcf(inq).at(0).compCode, 0);

    // Covers a script without replies, a setting before the first reply, unknown words, a repeat
    // count of 0, malformed numbers and an id that is not known.
    for (std::vector<std::string> bad : {std::vector<std::string>{"script", "pcf"},
                                         {"script", "pcf", "cc=2"},
                                         {"script", "pcf", "reply", "frob=1"},
                                         {"script", "pcf", "0", "reply"},
                                         {"script", "pcf", "reply", "int=x:1"},
                                         {"script", "text"},
                                         {"script", "text", "header=1,2"},
                                         {"script", "text", "id=WYDM999I"},
                                         {"script"}}) {
        int ctl = 0;
        inst.ctl("QM1", bad, &ctl);
        EXPECT_NE(ctl, 0) << ::testing::PrintToString(bad);
    }
}

TEST_F(ZvSim, ScriptedTextSeries) {
    int32_t rc = 0;
    ZVHOBJ textIn = open(hconn, "SYSTEM.COMMAND.INPUT", 1072, &rc);
    ASSERT_NE(textIn, 0) << rc;
    struct Case {
        std::vector<std::string> script;
        std::vector<std::string> starts;  // each message's beginning
    };
    // A header word gives COUNT, RETURN and REASON, an id word sends that message with its text,
    // and other text goes out as written. Nothing makes the count fit: the second row announces 9
    // and sends 2, which runsc would wait for and collect does not.
    const Case cases[] = {
        // A series announcing a second one.
        {{"header=3,0,4", "id=WYDM096I", "id=WYD9022I", "header=2,0,0", "id=WYD9022I"},
         {"WYDN205I COUNT=         3, RETURN=00000000, REASON=00000004", "WYDM096I   ",
          "WYD9022I   ", "WYDN205I COUNT=         2, RETURN=00000000, REASON=00000000",
          "WYD9022I   "}},
        // Data records after a failing RETURN, and a COUNT that does not match.
        {{"header=9,8,0", "WYDM401I   QUEUE(A) TYPE(QLOCAL)"},
         {"WYDN205I COUNT=         9, RETURN=00000008, REASON=00000000",
          "WYDM401I   QUEUE(A) TYPE(QLOCAL)"}},
        {{"id=WYDM092I", "id=WYDM093I", "id=WYDM097I", "id=WYDM098I", "id=WYDM100I", "id=WYDX514E",
          "id=WYDX533I", "id=WYDM122I"},
         {"WYDM092I   ", "WYDM093I   ", "WYDM097I   ", "WYDM098I   ", "WYDM100I   ", "WYDX514E   ",
          "WYDX533I   ", "WYDM122I   "}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script[0]);
        std::vector<std::string> words{"script", "text"};
        words.insert(words.end(), c.script.begin(), c.script.end());
        ASSERT_EQ(inst.ctl("QM1", words), "ok");
        auto got = collect(hconn, textIn, replyQ, replyName, "ZVSTR   ", "DISPLAY QUEUE ('A') ALL",
                           c.starts.size());
        ASSERT_EQ(got.size(), c.starts.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_TRUE(startsWith(got[i].data, c.starts[i])) << got[i].data;
            // Eight characters of id and three blanks make 11, so a longer message has some text
            // after its id.
            EXPECT_GT(got[i].data.size(), 11u);
            EXPECT_EQ(text(got[i].md.Format, 8), "ZVSTR");
        }
    }
}

// Every attribute the store holds shows in a text display, in its keyword's form; an alias
// defined with TARGET opens to its target.
TEST_F(ZvSim, TextDisplaysShowEveryStoredAttribute) {
    // A definition, the display that reads it back and the items that display must contain.
    // Keyword values such as AUTO and NOLIMIT have to come back as words, and plain ones such as
    // 30 as numbers.
    struct Case {
        const char* define;
        const char* display;
        std::vector<std::string> items;
    };
    const Case cases[] = {
        {"DEFINE CHANNEL('K.SVR') CHLTYPE(SVRCONN) TRPTYPE(TCP) KAINT(AUTO)",
         "DISPLAY CHANNEL('K.SVR') ALL",
         {"KAINT(AUTO)"}},
        {"DEFINE CHANNEL('K.SDR') CHLTYPE(SDR) CONNAME('h') XMITQ('X') KAINT(30)",
         "DISPLAY CHANNEL('K.SDR') ALL",
         {"KAINT(30)", "XMITQ(X)"}},
        {"ALTER QMGR MARKINT(NOLIMIT) MAXPROPL(100)",
         "DISPLAY QMGR ALL",
         {"MARKINT(NOLIMIT)", "MAXPROPL(100)"}},
        {"DEFINE QALIAS('T.ALIAS') TARGET('SYSTEM.DEFAULT.LOCAL.QUEUE')",
         "DISPLAY QUEUE('T.ALIAS') ALL",
         {"TARGET(SYSTEM.DEFAULT.LOCAL.QUEUE)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.define);
        auto defined = runsc(c.define);
        // Two messages are the header and the end message; a failed assertion prints the second.
        ASSERT_EQ(defined.size(), 2u) << defined.at(1);
        auto shown = runsc(c.display);
        ASSERT_EQ(shown.size(), 3u);
        // Each item is searched with a blank before it, so it does not match at the end of a
        // longer keyword.
        for (const std::string& item : c.items)
            EXPECT_NE(shown[1].find(" " + item), std::string::npos) << shown[1];
    }
    // A list defined by PCF shows as a list.
    Pcf def;
    def.command = 23;
    def.string(3501, "K.LIST").integer(1511, 1).string(3506, "h").string(3505, "X");
    def.list(1575, {0, 8});
    ASSERT_EQ(pcf(def).at(0).compCode, 0);
    auto shown = runsc("DISPLAY CHANNEL('K.LIST') ALL");
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_NE(shown[1].find(" COMPHDR("), std::string::npos) << shown[1];

    int32_t rc = 0;
    ZVHOBJ alias = open(hconn, "T.ALIAS", ZVOO_OUTPUT, &rc);
    ASSERT_NE(alias, 0) << rc;
    ZVMD md = defaultMd();
    // Put through the alias and read from the target queue itself, which shows that the open
    // really resolved the name.
    EXPECT_EQ(put(hconn, alias, md, "via the alias"), 0);
    ZVHOBJ target = open(hconn, "SYSTEM.DEFAULT.LOCAL.QUEUE", ZVOO_INPUT_SHARED, &rc);
    EXPECT_EQ(get(hconn, target).data, "via the alias");
}

TEST_F(ZvSim, ChannelActionsByPcf) {
    Pcf start;
    start.command = 28;
    start.string(3501, "SYSTEM.DEF.SENDER");
    auto r = pcf(start);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].compCode, 0);
    // A successful action is confirmed by a bare header, unlike an inquiry, whose reply carries
    // attributes.
    EXPECT_TRUE(r[0].params.empty());
    Pcf status;
    status.command = 42;
    status.string(3501, "SYSTEM.DEF.SENDER").integer(1523, 1011).list(1524, {1009});
    r = pcf(status);
    ASSERT_EQ(r.size(), 1u);
    // The status has to reflect the start just made, so the two requests depend on their order.
    EXPECT_EQ(r[0].num(1527), 3);
    start.params[0].s = "NO.SUCH";
    r = pcf(start);
    EXPECT_EQ(r[0].compCode, 2);
    EXPECT_EQ(r[0].reason, 3065);
}

TEST(ZvSimDaemon, RefusesMissingOrDoubleStartsAndEndsOnWait) {
    Installation inst;
    auto run = [](const std::string& qm) {
        // Standard error is folded into the pipe, so the single line expected below covers both
        // streams.
        std::string cmd = std::string(ZVSIMD_PATH) + " " + qm + " 2>&1";
        FILE* p = ::popen(cmd.c_str(), "r");
        std::string out;
        char buf[256];
        while (std::fgets(buf, sizeof buf, p) != nullptr) out += buf;
        int status = ::pclose(p);
        return std::make_pair(WEXITSTATUS(status), out);
    };
    auto [rc, out] = run("ABSENT");
    EXPECT_EQ(rc, 1);
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
    inst.start("QM1");
    std::tie(rc, out) = run("QM1");
    EXPECT_EQ(rc, 1);
    EXPECT_NE(out.find("already running"), std::string::npos) << out;
    // With this setting the daemon runs but its command server stays stopped until asked, whereas
    // QM1 without it starts both.
    inst.start("QM2", "CommandServer=manual\n");
    EXPECT_EQ(inst.ctl("QM2", {"cmdserver", "status"}), "stopped");
    EXPECT_EQ(inst.ctl("QM1", {"cmdserver", "status"}), "running");

    ZVHCONN h = connect("QM1");
    ASSERT_NE(h, 0);
    std::string reply;
    // The wait request returns only after the queue manager has ended, which the connection held
    // by this thread prevents, so it needs a thread of its own.
    std::thread ender([&] { EXPECT_EQ(zvsim::control("QM1", {"end", "wait"}, reply), 0); });
    int32_t cc, rcode;
    // The disconnect may come before or after the end request: either way the end waits for it.
    while (inst.ctl("QM1", {"status"}) == "running") std::this_thread::yield();
    ZVDISC(&h, &cc, &rcode);
    // The other thread writes reply, so it may be read only after the join.
    ender.join();
    EXPECT_EQ(reply, "ended");
    EXPECT_EQ(inst.waitExit("QM1"), 0);
}

TEST_F(ZvSim, ApplicationKilledInAWaitingGetLosesNothing) {
    Pcf create;
    create.command = 11;
    create.string(2016, "T.MID").integer(20, 1);
    ASSERT_EQ(pcf(create)[0].compCode, 0);
    pid_t child = ::fork();
    if (child == 0) {
        // A bare client on the wire: connect, open for input, get with an unlimited wait.
        int fd = zvsim::connectUnix(zvsim::socketPath("QM1"));
        // Speaks the wire protocol directly, as the forked process has inherited the parent's API
        // state and must not use the parent's connection.
        std::string in;
        zvsim::WireWriter c;
        c.putInt(zvsim::kOpConnect).putString("QM1");
        zvsim::sendFrame(fd, c.data());
        zvsim::recvFrame(fd, in);
        ZVOD od = defaultOd();
        setText(od.ObjectName, 48, "T.MID");
        zvsim::WireWriter o;
        o.putInt(zvsim::kOpOpen).putBytes(&od, sizeof od).putInt(2);
        zvsim::sendFrame(fd, o.data());
        zvsim::recvFrame(fd, in);
        ZVMD md = defaultMd();
        ZVGMO gmo = defaultGmo(ZVGMO_WAIT, -1);
        zvsim::WireWriter g;
        g.putInt(zvsim::kOpGet).putInt(1).putBytes(&md, sizeof md).putBytes(&gmo, sizeof gmo);
        g.putInt(100);
        zvsim::sendFrame(fd, g.data());
        // No message is put while the child lives, so it stays blocked here until it is killed.
        zvsim::recvFrame(fd, in);
        ::_exit(0);
    }
    ZVHOBJ q = open(hconn, "T.MID", 2 | 16 | 32);
    ASSERT_NE(q, 0);
    // The count reaches 2 when the child's open joins the one made here, so the kill cannot come
    // before the child has the queue open.
    ZVLONG sel = ZVIA_OPEN_INPUT_COUNT, count = 0;
    int32_t cc, rc;
    while (count < 2) ZVINQ(hconn, q, 1, &sel, 1, &count, 0, nullptr, &cc, &rc);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ZVMD md = defaultMd();
    // Put after the child is dead: a waiter still on the books for it could swallow this message,
    // and the get below would then find nothing.
    ASSERT_EQ(put(hconn, q, md, "precious"), 0);
    Got got = get(hconn, q, 100, 0x6004 | ZVGMO_WAIT, 10000);
    EXPECT_EQ(got.cc, ZVCC_OK);
    EXPECT_EQ(got.data, "precious");
}
