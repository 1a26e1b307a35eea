#include "ui/components/TApplication.h"

#include <gtest/gtest.h>

#include <QtGlobal>

// Widgets need the application object; tests run on the offscreen platform unless
// told otherwise (the screenshot tests ask for the X server).
int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    ::testing::InitGoogleTest(&argc, argv);
    TApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
