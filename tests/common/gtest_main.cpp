/*
 * Sets the test environment, then runs the GoogleTest tests linked in.
 */
#include "tests/common/test_environment.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    SetTestEnvironment();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
