#include "ui/components/TApplication.h"

#include <gtest/gtest.h>

#include <QtGlobal>

// Widgets need the application object; tests run on the offscreen platform unless
// told otherwise (the screenshot tests ask for the X server). On Windows the offscreen
// platform has no fonts, so they run on the system's own (under Wine, on the test's X server).
int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
#ifdef _WIN32
        qputenv("QT_QPA_PLATFORM", "windows");
#else
        qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
    }
    ::testing::InitGoogleTest(&argc, argv);
    TApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
