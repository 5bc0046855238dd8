// GoogleTest main for tests of windows: a QApplication on the offscreen
// platform exists for the whole run.
#include "tests/common/test_environment.h"

#include <gtest/gtest.h>

#include <QApplication>

int main(int argc, char** argv) {
    SetTestEnvironment();
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
