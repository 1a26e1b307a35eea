#pragma once

#include "audio/DeviceError.h"
#include "tests/player/ToneFile.h"
#include "tests/support/sound/MonitorRecorder.h"
#include "tests/support/sound/PrivateSoundServer.h"
#include "ui/components/EMCIDeviceError.h"
#include "ui/components/TMediaPlayer.h"
#include "ui/texts/DeviceErrors.h"

#include <gtest/gtest.h>

#include <QString>

#include <chrono>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

// Failures show texts, not UTF-16 code units.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

// A media player on the real sound device, playing into a private server of its own.
class PlayerFixture : public ::testing::Test {
protected:
    using Clock = std::chrono::steady_clock;

    explicit PlayerFixture(bool startServer = true);
    ~PlayerFixture() override;

    // Writes a tone into the test's folder; returns its full path.
    QString MakeTone(const std::string& name, const ToneSpec& spec = {});
    // A file in the test's folder with the given bytes.
    QString MakeFile(const std::string& name, const std::string& bytes);
    std::string PathOf(const std::string& name) const;

    // Records the sink's monitor from now on.
    void StartRecording();

    void Open(const QString& fileName);

    struct Reading {
        Clock::time_point Time;
        std::int32_t Position;
    };
    // Reads Position every 10 ms until it equals Length (true) or the timeout passes.
    bool PlayToEnd(std::vector<Reading>* readings = nullptr,
                   std::chrono::milliseconds timeout = std::chrono::seconds(15));

    PrivateSoundServer Server;
    std::string Folder;
    std::unique_ptr<TMediaPlayer> Player;
    std::unique_ptr<MonitorRecorder> Recorder;
};

// The text the user would see for what call raises (the player's EMCIDeviceError, or the
// device's own DeviceError worded as the player words it), or "(nothing raised)".
template <class Call>
QString RaisedText(Call call) {
    try {
        call();
    } catch (const EMCIDeviceError& error) {
        return QString::fromUtf8(error.what());
    } catch (const DeviceError& error) {
        return DeviceErrors::Text(error.Failure());
    }
    return QStringLiteral("(nothing raised)");
}
