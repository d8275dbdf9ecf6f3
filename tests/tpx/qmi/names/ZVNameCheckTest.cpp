// Which names the agent hands on to a queue manager or a control program.
#include <gtest/gtest.h>

#include <string>

#include "ZVNameCheck.h"

// One table drives both checks, so a queue manager name and an object name must be accepted or
// refused alike. The limit is inclusive: 48 characters pass, 49 fail.
TEST(ZVNameCheck, QueueManagerAndObjectNames) {
    struct Case {
        std::string name;
        bool valid;
    };
    // The name with the embedded NUL is built with an explicit length of 4; from the bare literal
    // the string would stop at "QM" and test another name.
    const Case cases[] = {
        {"QM1", true},
        {"qm.a/b_c%d", true},
        {std::string(48, 'Q'), true},
        {std::string(49, 'Q'), false},
        {"", false},
        {"QM 1", false},
        {"-QM1", false},
        {"QM'1", false},
        {"QM\"1", false},
        {"QM;1", false},
        {"QM\t1", false},
        {"QM-1", false},
        {std::string("QM\0X", 4), false},
        {"Q\xc3\xa9", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ZVNameCheck::isQmgrName(c.name), c.valid) << c.name;
        EXPECT_EQ(ZVNameCheck::isObjectName(c.name), c.valid) << c.name;
    }
    // Channel names have a shorter limit, 20 characters.
    EXPECT_TRUE(ZVNameCheck::isChannelName(std::string(20, 'C')));
    EXPECT_FALSE(ZVNameCheck::isChannelName(std::string(21, 'C')));
}

TEST(ZVNameCheck, Principals) {
    struct Case {
        std::string name;
        bool valid;
    };
    // Principals follow other rules than object names: '@' and an inner '-' pass, while '/' is
    // refused.
    const Case cases[] = {
        {"zvm", true},
        {"app-user.1@dom", true},
        {std::string(64, 'u'), true},
        {std::string(65, 'u'), false},
        {"", false},
        {"app user", false},
        {"-g", false},
        {"a/b", false},
        {"a'b", false},
    };
    for (const Case& c : cases) EXPECT_EQ(ZVNameCheck::isPrincipal(c.name), c.valid) << c.name;
}
