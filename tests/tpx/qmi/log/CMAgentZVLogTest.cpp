/*
 * Checks the log's message lines, its numbered message table and its descriptions of completion
 * and reason codes. Line texts are checked by running a call under a trace capture, verifying and
 * cutting off the time stamp, and comparing the rest with the exact wording. The table and the
 * code descriptions are queried directly, including numbers just outside their ranges and buffers
 * too small for the text.
 */
#include "CMAgentZVLog.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "VOK1.h"

namespace {

// "mm/dd/yy hh:mm:ss" and two blanks at the start of a line.
bool hasStamp(const std::string& line) {
    // A 'd' stands for a digit and other characters for themselves. The array size counts the
    // terminator, so 19 characters are compared. Only the form is checked, not whether the date
    // exists.
    static const char shape[] = "dd/dd/dd dd:dd:dd  ";
    if (line.size() < sizeof shape - 1) return false;
    for (size_t i = 0; i + 1 < sizeof shape; ++i) {
        bool digit = line[i] >= '0' && line[i] <= '9';
        if (shape[i] == 'd' ? !digit : line[i] != shape[i]) return false;
    }
    return true;
}

// The one line a call writes, with the time stamp checked and removed.
template <typename Write>
std::string lineOf(Write write) {
    // The capture has to exist before the call, or the line would be missed.
    ovtsvc::TraceCapture capture;
    write();
    auto texts = capture.texts();
    EXPECT_EQ(texts.size(), 1u);
    // The check above does not stop the function, so an empty capture must be handled before
    // texts[0] is read.
    if (texts.empty()) return "";
    EXPECT_TRUE(hasStamp(texts[0])) << texts[0];
    // substr throws if its start lies past the end, so a line shorter than the stamp is returned
    // whole.
    return texts[0].size() >= 19 ? texts[0].substr(19) : texts[0];
}

TEST(CMAgentZVLog, LinesCarryTheExactTexts) {
    CMAgentZVLog log;
    struct Case {
        std::string line;
        std::string want;
    };
    // The calls run while this array is being filled, each under its own capture. The first
    // argument picks the message, and the severity letter comes from its text, not from the
    // method: LogMessage(32) writes an E line. Codes shown with 0X are hexadecimal, so 2085
    // appears as 0X825.
    const Case cases[] = {
        {lineOf([&] { log.LogMessage(4, "QM1"); }),
         "TPXRCA004I Successfully Connected to Queue Manager QM1"},
        {lineOf([&] { log.LogError(3, 2059, "QM1"); }),
         "TPXRCA003E Connection Failed,  Error=2059, Queue Manager=QM1"},
        {lineOf([&] { log.LogError(21, "ZVOPEN", 2, 2085); }),
         "TPXRCA021E ZV API Error. Operation = ZVOPEN CC = 0X2 RC = 0X825"},
        {lineOf([&] { log.LogError(22, "Q.A", "ZVGET", 2, 2033); }),
         "TPXRCA022E Error accessing queue Q.A  Operation= ZVGET CC = 0X2  RC = 0X7F1"},
        {lineOf([&] { log.LogError(25, "PCFMessage Overflow"); }),
         "TPXRCA025E PCFMessage Overflow Exception Thrown"},
        {lineOf([&] { log.LogMessage(10, "reply", "QM2"); }),
         "TPXRCA010I Ventrix message: reply, Queue Manager: QM2"},
        {lineOf([&] { log.LogMessage(1); }),
         "TPXRCA001W The environment variables have not been set from the registry."},
        {lineOf([&] { log.LogMessage(32); }),
         "TPXRCA032E There is no configuration file named \"tdm_zv.cfg\" at config directory "
         "or that file is empty"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.line, c.want);
}

TEST(CMAgentZVLog, TableHoldsTheNumberedMessagesOnly) {
    CMAgentZVLog log;
    int present = 0;
    // The loop passes both ends of the table and the gap from 28 to 31, where the lookup must give
    // null.
    for (int n = -1; n <= 40; ++n) {
        const char* format = log.messageFormat(n);
        bool expected = (n >= 1 && n <= 27) || n == 32;
        ASSERT_EQ(format != nullptr, expected) << n;
        if (format == nullptr) continue;
        ++present;
        char id[16];
        std::snprintf(id, sizeof id, "TPXRCA%03d", n);
        EXPECT_EQ(std::string(format).substr(0, 9), id);
        EXPECT_NE(std::string("IWE").find(format[9]), std::string::npos) << format;
        EXPECT_EQ(format[10], ' ');
    }
    // Numbers 1 to 27 and 32 make 28.
    EXPECT_EQ(present, 28);
    // A number without a message writes a line naming the number and nothing else.
    ovtsvc::TraceCapture capture;
    // 30 lies in the gap, so there is no format to apply to the argument.
    log.LogMessage(30, "x");
    ASSERT_EQ(capture.texts().size(), 1u);
    EXPECT_NE(capture.texts()[0].find("30"), std::string::npos);
    EXPECT_EQ(capture.texts()[0].find("TPXRCA"), std::string::npos);
}

TEST(CMAgentZVLog, LogMessageAndLogErrorWriteTheSameLineWhateverTheFlags) {
    // Both calls must still write under this setting; lineOf fails the test if either leaves no
    // line.
    ovtsvc::setTraceSettings("*=0");
    CMAgentZVLog log;
    std::string a = lineOf([&] { log.LogMessage(5, 2085, "QM1", "Q", "MODEL"); });
    std::string b = lineOf([&] { log.LogError(5, 2085, "QM1", "Q", "MODEL"); });
    EXPECT_EQ(a, b);
    EXPECT_EQ(a,
              "TPXRCA005E Ventrix Open Failed with Error=2085, Queue Manager=QM1, Queue Name=Q, "
              "Model Queue=MODEL");
    ovtsvc::setTraceSettings(nullptr);
}

// The limit applies to the text after the stamp. The fixed part takes 25 characters, so 230 of the
// 400 letters remain.
TEST(CMAgentZVLog, LongTextsAreCutAt255Characters) {
    CMAgentZVLog log;
    std::string name(400, 'Q');
    std::string line = lineOf([&] { log.LogMessage(8, name.c_str()); });
    ASSERT_EQ(line.size(), 255u);
    EXPECT_EQ(line, ("TPXRCA008W Line ignored: " + name).substr(0, 255));
}

TEST(CMAgentZVLog, GetZVErrorNamesCodes) {
    struct Case {
        int cc, rc;
        const char* want;
    };
    // A code without a name still shows its number. Some codes, such as 2003, have only a name
    // built from the number, which is different from Unknown.
    const Case cases[] = {
        {2, 2033, "ZV Code=ZVCC_FAILED(2), Reason=ZVRC_NO_MSG_AVAILABLE(2033)"},
        {0, 0, "ZV Code=ZVCC_OK(0), Reason=ZVRC_NONE(0)"},
        {1, 2002, "ZV Code=ZVCC_WARNING(1), Reason=ZVRC_ALREADY_CONNECTED(2002)"},
        {-1, 2195, "ZV Code=ZVCC_UNKNOWN(-1), Reason=ZVRC_UNEXPECTED_ERROR(2195)"},
        {5, 2015, "ZV Code=Unknown(5), Reason=Unknown(2015)"},
        {2, 2340, "ZV Code=ZVCC_FAILED(2), Reason=Unknown(2340)"},
        {2, -1, "ZV Code=ZVCC_FAILED(2), Reason=Unknown(-1)"},
        {2, 1, "ZV Code=ZVCC_FAILED(2), Reason=Unknown(1)"},
        {2, 2003, "ZV Code=ZVCC_FAILED(2), Reason=ZVRC_REASON_2003(2003)"},
        {2, 2339, "ZV Code=ZVCC_FAILED(2), Reason=ZVRC_REASON_2339(2339)"},
        {2, 2298, "ZV Code=ZVCC_FAILED(2), Reason=Unknown(2298)"},
    };
    for (const Case& c : cases) {
        char buffer[CMAgentZVLog::kZVErrorTextSize];
        // The caller's buffer is returned, so the call can be used directly as an argument.
        EXPECT_EQ(CMAgentZVLog::getZVError(c.cc, c.rc, buffer), buffer);
        EXPECT_STREQ(buffer, c.want);
    }
    // The description of the widest codes fits the documented room.
    char wide[CMAgentZVLog::kZVErrorTextSize];
    // The smallest int is written as a subtraction because 2147483648 does not fit an int. A cut
    // text would fill the buffer up to its terminator, so a shorter length proves that nothing was
    // lost.
    CMAgentZVLog::getZVError(-2147483647 - 1, 2087, wide);
    EXPECT_LT(std::strlen(wide), sizeof wide - 1);
    // A small buffer is filled and terminated, never overrun.
    char small[8];
    // Eight bytes hold seven characters and the terminator.
    CMAgentZVLog::getZVError(2, 2033, small, sizeof small);
    EXPECT_STREQ(small, "ZV Code");
}

// Pins the size of the name table, so an entry lost or added by mistake shows up. Names built from
// the number count too, as does code 0. The search includes "Reason=" so that the text for the
// completion code cannot affect the count.
TEST(CMAgentZVLog, NamedReasonCodesNumber288) {
    int named = 0;
    for (int rc = -5; rc < 2400; ++rc) {
        char buffer[CMAgentZVLog::kZVErrorTextSize];
        CMAgentZVLog::getZVError(0, rc, buffer);
        if (std::string(buffer).find("Reason=Unknown") == std::string::npos) ++named;
    }
    EXPECT_EQ(named, 288);
}

}  // namespace
