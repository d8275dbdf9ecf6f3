/*
 * Constructs the test application and expects a row limit of 50.
 */
#include <gtest/gtest.h>
#include "TestAgentApplication.h"
TEST(Smoke, Builds) {
    TestAgentApplication app;
    EXPECT_EQ(app.getMaxRowsToReturn(), 50);
}
