// TMediaPlayer's own rules, over a scripted device: what raises, what it leaves alone, and
// what it asks of its device.
#include "tests/support/ScriptedSoundDevice.h"
#include "ui/components/EMCIDeviceError.h"
#include "ui/components/TMediaPlayer.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace {

// Each test gets a fresh player that owns a scripted device, and keeps a raw pointer to the device
// to steer it and read its log. A test drives the player through its public methods, moves the
// sound along with Advance or Finish, then compares the ordered Calls log and the resulting state.
// Where set-up makes calls of its own, ClearLog drops them first, so that the expected list holds
// only what the step under test asked for.
class MediaPlayerContract : public ::testing::Test {
protected:
    MediaPlayerContract() {
        auto device = std::make_unique<ScriptedSoundDevice>();
        // Taken before the move below, which leaves the local pointer null.
        Device = device.get();
        // Each name is paired with the length the player reports once it is open. A name not
        // listed, such as missing.wav, fails to open.
        Device->Files = {{QStringLiteral("1st.wav"), 800}, {QStringLiteral("2nd.wav"), 500}};
        Player = std::make_unique<TMediaPlayer>(std::move(device));
    }

    void OpenAndPlay(const QString& name) {
        Player->SetFileName(name);
        Player->Open();
        Player->Play();
    }

    // Not owned: valid only as long as Player, which holds the device.
    ScriptedSoundDevice* Device;
    std::unique_ptr<TMediaPlayer> Player;
};

// One call that needs an open device. Name becomes part of the test's name, so it must be unique
// and hold only letters and digits.
struct NeedsDeviceCase {
    const char* Name;
    std::function<void(TMediaPlayer&)> Call;
};

class WithoutDevice : public ::testing::TestWithParam<NeedsDeviceCase> {};

TEST_P(WithoutDevice, RaisesNoMciDeviceOpen) {
    auto device = std::make_unique<ScriptedSoundDevice>();
    ScriptedSoundDevice* scripted = device.get();
    TMediaPlayer player(std::move(device));
    try {
        GetParam().Call(player);
        // Reached only when the call returns normally. FAIL records the failure and returns from
        // the test, and throws nothing that the catch could take.
        FAIL() << "no error raised";
    } catch (const EMCIDeviceError& error) {
        EXPECT_STREQ(error.what(), "No MCI device open");
    }
    // The player is still alive here, so the raw pointer is good. An empty log shows that the
    // refusal comes before the device is asked for anything.
    EXPECT_TRUE(scripted->Calls.isEmpty()) << scripted->Calls.join(", ").toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    PlayStopLength, WithoutDevice,
    ::testing::Values(NeedsDeviceCase{"Play", [](TMediaPlayer& p) { p.Play(); }},
                      NeedsDeviceCase{"Stop", [](TMediaPlayer& p) { p.Stop(); }},
                      NeedsDeviceCase{"Length", [](TMediaPlayer& p) { (void)p.Length(); }}),
    [](const auto& row) { return std::string(row.param.Name); });

TEST_F(MediaPlayerContract, StartsWithDefaultsAndNothingOpen) {
    EXPECT_TRUE(Player->FileName().isEmpty());
    EXPECT_TRUE(Player->AutoRewind());
    EXPECT_EQ(Player->DeviceType(), TMPDeviceType::dtWaveAudio);
    EXPECT_FALSE(Player->DeviceOpen());
    EXPECT_TRUE(Device->Calls.isEmpty());
}

TEST_F(MediaPlayerContract, PositionAndCloseWithoutDeviceRaiseNothing) {
    EXPECT_NO_THROW((void)Player->Position());
    Player->Close();
    // Only Close is ruled out, so a device call made while reading the position would not fail the
    // test.
    EXPECT_FALSE(Device->Calls.contains(QStringLiteral("Close")));
}

TEST_F(MediaPlayerContract, OpenPassesTheNameExactlyAndOpensPaused) {
    Player->SetFileName(QStringLiteral("1st.wav"));
    Player->Open();
    EXPECT_TRUE(Player->DeviceOpen());
    EXPECT_EQ(Device->Calls, QStringList{QStringLiteral("Open 1st.wav")});
    EXPECT_FALSE(Device->IsPlaying());
    EXPECT_EQ(Player->Length(), 800);
    EXPECT_EQ(Player->Position(), 0);
}

TEST_F(MediaPlayerContract, OpenClosesTheOpenDeviceFirst) {
    OpenAndPlay(QStringLiteral("1st.wav"));
    // Moves off zero, so that the position check at the end tells a fresh start from a position of
    // 300 carried over.
    Device->Advance(300);
    Device->ClearLog();
    Player->SetFileName(QStringLiteral("2nd.wav"));
    Player->Open();
    EXPECT_EQ(Device->Calls,
              (QStringList{QStringLiteral("Close"), QStringLiteral("Open 2nd.wav")}));
    EXPECT_EQ(Device->OpenFile(), QStringLiteral("2nd.wav"));
    EXPECT_EQ(Player->Position(), 0);
}

TEST_F(MediaPlayerContract, FileNameSurvivesOpenEndOfToneAndClose) {
    OpenAndPlay(QStringLiteral("1st.wav"));
    Device->Finish();
    EXPECT_EQ(Player->Position(), Player->Length());
    Player->Close();
    EXPECT_EQ(Player->FileName(), QStringLiteral("1st.wav"));
    Player->Open();
    EXPECT_EQ(Device->OpenFile(), QStringLiteral("1st.wav"));
}

// A tone is playing when the bad name is tried, so nothing being open afterwards means that the
// old tone was closed too, not kept as a fallback.
TEST_F(MediaPlayerContract, FailedOpenRaisesTheDeviceTextAndLeavesNothingOpen) {
    OpenAndPlay(QStringLiteral("1st.wav"));
    Player->SetFileName(QStringLiteral("missing.wav"));
    try {
        Player->Open();
        FAIL() << "no error raised";
    } catch (const EMCIDeviceError& error) {
        EXPECT_EQ(QString::fromUtf8(error.what()), QStringLiteral("Файл «missing.wav» не найден"));
    }
    EXPECT_FALSE(Player->DeviceOpen());
    EXPECT_FALSE(Device->IsOpen());
    EXPECT_EQ(Player->FileName(), QStringLiteral("missing.wav"));
    EXPECT_THROW(Player->Play(), EMCIDeviceError);
}

TEST_F(MediaPlayerContract, AFailedOpenWithoutTextSaysUnknownErrorCode) {
    Device->OpenErrorText.clear();
    Player->SetFileName(QStringLiteral("missing.wav"));
    try {
        Player->Open();
        FAIL() << "no error raised";
    } catch (const EMCIDeviceError& error) {
        EXPECT_STREQ(error.what(), "Unknown error code");
    }
    EXPECT_FALSE(Player->DeviceOpen());
}

TEST_F(MediaPlayerContract, PlayAtTheEndRewindsFirst) {
    OpenAndPlay(QStringLiteral("1st.wav"));
    Device->Finish();
    Device->ClearLog();
    Player->Play();
    // The order matters: the rewind comes before Play, and the position goes from 800 back to 0.
    EXPECT_EQ(Device->Calls, (QStringList{QStringLiteral("Seek 0"), QStringLiteral("Play")}));
    EXPECT_TRUE(Device->IsPlaying());
    EXPECT_EQ(Player->Position(), 0);
}

TEST_F(MediaPlayerContract, PlayMidwayResumesWithoutRewinding) {
    OpenAndPlay(QStringLiteral("1st.wav"));
    Device->Advance(200);
    Player->Stop();
    EXPECT_TRUE(Player->DeviceOpen());
    Device->ClearLog();
    Player->Play();
    // No Seek is logged, so the tone goes on from 200 of its 800.
    EXPECT_EQ(Device->Calls, QStringList{QStringLiteral("Play")});
    EXPECT_EQ(Player->Position(), 200);
}

TEST_F(MediaPlayerContract, WithoutAutoRewindPlayAtTheEndStaysAtTheEnd) {
    Player->SetAutoRewind(false);
    OpenAndPlay(QStringLiteral("1st.wav"));
    Device->Finish();
    Device->ClearLog();
    Player->Play();
    EXPECT_EQ(Device->Calls, QStringList{QStringLiteral("Play")});
    EXPECT_EQ(Player->Position(), Player->Length());
}

// A refused Close raises nothing and the player still counts as open, so Length keeps working. The
// next Open has to send Close again before it opens the new file.
TEST_F(MediaPlayerContract, RefusedCloseKeepsTheDeviceOpenAndTheNextOpenTriesAgain) {
    OpenAndPlay(QStringLiteral("1st.wav"));
    Device->CloseRefuses = true;
    Player->Close();
    EXPECT_TRUE(Player->DeviceOpen());
    EXPECT_NO_THROW((void)Player->Length());

    Device->CloseRefuses = false;
    Device->ClearLog();
    Player->SetFileName(QStringLiteral("2nd.wav"));
    Player->Open();
    EXPECT_EQ(Device->Calls,
              (QStringList{QStringLiteral("Close"), QStringLiteral("Open 2nd.wav")}));
    Player->Close();
    EXPECT_FALSE(Player->DeviceOpen());
}

// Hands its call log to the test when the player destroys it.
class LoggingDevice : public ScriptedSoundDevice {
public:
    explicit LoggingDevice(QStringList& log) : FLog(log) {}
    // The log is copied out here because Calls dies with the device. The caller's list must
    // outlive the device, and stays unchanged until this runs.
    ~LoggingDevice() override { FLog = Calls; }

private:
    QStringList& FLog;
};

TEST(MediaPlayerDestruction, ClosesTheOpenDevice) {
    QStringList calls;
    {
        auto device = std::make_unique<LoggingDevice>(calls);
        device->Files = {{QStringLiteral("1st.wav"), 800}};
        TMediaPlayer player(std::move(device));
        player.SetFileName(QStringLiteral("1st.wav"));
        player.Open();
        player.Play();
    }
    // Checked after the inner block, whose end destroys the player and so fills the list. Close is
    // in it only if the player closes the device before destroying it.
    EXPECT_EQ(calls, (QStringList{QStringLiteral("Open 1st.wav"), QStringLiteral("Play"),
                                  QStringLiteral("Close")}));
}

TEST(MediaPlayerDestruction, WithNothingOpenClosesNothing) {
    QStringList calls;
    { TMediaPlayer player(std::make_unique<LoggingDevice>(calls)); }
    EXPECT_TRUE(calls.isEmpty());
}

}  // namespace
