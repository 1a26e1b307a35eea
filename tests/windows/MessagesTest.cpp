#include "ui/texts/DeviceErrors.h"

#include <gtest/gtest.h>

#include <QString>

namespace {

// A Windows user reads Windows' words: the audio service rather than a sound server, and
// paths with backslashes whichever way the program came by them.
TEST(WindowsMessages, SpeakOfTheAudioServiceAndShowNativePaths) {
    const QString file = QStringLiteral("C:/Users/Иван/Музыка/1st.wav");
    for (const QString& text : {DeviceErrors::NoServer(file), DeviceErrors::NotAnswering(file),
                                DeviceErrors::NoOutput(file), DeviceErrors::ServerRefused(file),
                                DeviceErrors::Text({DeviceFault::CutOff, file}),
                                DeviceErrors::Text({DeviceFault::Stalled, file})}) {
        EXPECT_FALSE(text.contains(QStringLiteral("сервер"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("Windows"))) << text.toStdString();
    }
    const QString missing = DeviceErrors::NoServer(file);
    EXPECT_TRUE(missing.contains(QStringLiteral("C:\\Users\\Иван\\Музыка\\1st.wav")))
        << missing.toStdString();
}

}  // namespace
