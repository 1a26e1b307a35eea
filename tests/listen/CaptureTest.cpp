// The capture device against a private sound server of its own (PulseAudio, or PipeWire
// with TUNER_TEST_SOUND_SERVER=pipewire): the inputs it lists, a tone played into a null
// sink heard through that sink's monitor, the stream's names, and why it cannot start.

#include "Material.h"
#include "Notes.h"
#include "audio/PulseCaptureDevice.h"
#include "tests/support/process/ChildProcess.h"
#include "tests/support/sound/PrivateSoundServer.h"

#include <gtest/gtest.h>

#include <QString>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

using TError = TCaptureDevice::TError;
// Open strings from string 1 down to string 6, in hertz: E4, B3, G3, D3, A2, E2. String n is at
// index n - 1.
const std::array<double, 6> kStandard{329.63, 246.94, 196.00, 146.83, 110.00, 82.41};

// Each test gets a sound server of its own with a null sink named strings, and a device connected
// to that server. The device's callbacks write into the fixture, and the tests read the counters
// and a copy of the readings.
class Capture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Server.Running());
        ASSERT_TRUE(
            Server.RunPactl("load-module module-null-sink sink_name=strings "
                            "sink_properties=device.description=Струны rate=48000 channels=1"));
        // Most tests start with an empty source name, which stands for the server's default.
        // Making the monitor the default lets them hear what is played into the sink.
        ASSERT_TRUE(Server.SetDefaultSource("strings.monitor"));
        Device = MakePulseCaptureDevice(QString::fromStdString(Server.Address()));
        // Readings come from a thread of the device's own, so the vector is filled under the lock
        // that Taken holds while copying.
        Device->OnReading = [this](const TCaptureDevice::TReading& reading) {
            std::lock_guard lock(Mutex);
            Readings.push_back(reading);
        };
        // Each comparison adds 0 or 1. The counters are atomic because the test's thread polls
        // them while events arrive.
        Device->OnEvent = [this](TCaptureDevice::TEvent event) {
            Failures += event == TCaptureDevice::TEvent::Failed;
            Suspends += event == TCaptureDevice::TEvent::Suspended;
            Resumes += event == TCaptureDevice::TEvent::Resumed;
        };
    }
    // The callbacks use Mutex and Readings, which are declared after Device and would be destroyed
    // before it. Dropping the device here ends the callbacks while those members still exist.
    void TearDown() override { Device.reset(); }

    // A steady string tone played into the strings sink; paplay ends with it.
    void Play(double hz, double seconds) {
        material::String string;
        string.F1Hz = hz;
        ASSERT_TRUE(
            Server.PlayInto("strings", material::Render(string, 48000, seconds, 0.0, 5), 48000));
    }

    // Returns a copy, so a test can walk through it while the device goes on appending.
    std::vector<TCaptureDevice::TReading> Taken() {
        std::lock_guard lock(Mutex);
        return Readings;
    }

    PrivateSoundServer Server;
    std::unique_ptr<TCaptureDevice> Device;
    std::mutex Mutex;
    std::vector<TCaptureDevice::TReading> Readings;
    std::atomic<int> Failures{0};
    std::atomic<int> Suspends{0};
    std::atomic<int> Resumes{0};
};

// Waits at most about 100 x 20 ms = 2 s. The last call of done() catches a condition that came
// true during the final sleep.
bool Eventually(const std::function<bool()>& done) {
    for (int i = 0; i < 100 && !done(); ++i) {
        std::this_thread::sleep_for(20ms);
    }
    return done();
}

TEST_F(Capture, ListsTheDefaultFirstByDescription) {
    TError error = TError::None;
    const auto sources = Device->Sources(error);
    EXPECT_EQ(error, TError::None);
    ASSERT_GE(sources.size(), 2u);
    EXPECT_EQ(sources[0].Name, "strings.monitor");
    EXPECT_TRUE(sources[0].Description.contains("Струны")) << sources[0].Description.toStdString();
    // The default changes between the two listings, so the second check holds only if Sources asks
    // the server anew.
    ASSERT_TRUE(Server.SetDefaultSource(Server.Monitor()));
    EXPECT_EQ(Device->Sources(error)[0].Name, QString::fromStdString(Server.Monitor()));
}

TEST_F(Capture, HearsATonePlayedIntoTheSource) {
    ASSERT_EQ(Device->Start(QString(), kStandard), TError::None);
    EXPECT_EQ(Device->SourceName(), "strings.monitor");
    EXPECT_TRUE(Device->SourceDescription().contains("Струны"));
    // Seven cents flat of A2: 110 x 2^(-7/1200) is about 109.56 Hz.
    const double hz = 110.0 * std::exp2(-7.0 / 1200);
    Play(hz, 2.0);
    std::this_thread::sleep_for(200ms);
    const auto readings = Taken();
    // Two seconds at about 23 readings a second give some 46. Requiring more than 25 with a pitch
    // leaves room for the tone's beginning and end.
    std::vector<double> cents;
    for (const auto& r : readings) {
        // Readings without a pitch are not finite. They must stay out, since a NaN has no place in
        // the order that std::sort needs.
        if (std::isfinite(r.FrequencyHz)) {
            cents.push_back(pitch::CentsFrom(r.FrequencyHz, 110.0));
        }
    }
    // About 23 readings a second, and most of the tone's near -7 cent.
    ASSERT_GT(cents.size(), 25u) << readings.size();
    // The median is compared, so a few stray readings at the edges of the tone do not move the
    // result.
    std::sort(cents.begin(), cents.end());
    EXPECT_NEAR(cents[cents.size() / 2], -7.0, 0.1);
    // Strictly greater: no two readings may carry the same moment of sound.
    for (std::size_t i = 1; i < readings.size(); ++i) {
        EXPECT_GT(readings[i].SoundSeconds, readings[i - 1].SoundSeconds);
    }
    EXPECT_EQ(Failures, 0);
}

TEST_F(Capture, TheStreamCarriesTheProgramsNamesAndRole) {
    ASSERT_EQ(Device->Start(QString(), kStandard), TError::None);
    std::string outputs;
    ASSERT_TRUE(Server.RunPactl("list source-outputs", &outputs));
    EXPECT_NE(outputs.find("application.id = \"org.gtuner.GuitarTuner\""), std::string::npos)
        << outputs;
    EXPECT_NE(outputs.find("application.icon_name = \"org.gtuner.GuitarTuner\""),
              std::string::npos);
    EXPECT_NE(outputs.find("media.role = \"production\""), std::string::npos);
    // Stopping has to take the stream off the server, not just silence the callbacks. The pause
    // gives the server time to drop it before the second listing.
    Device->Stop();
    std::this_thread::sleep_for(200ms);
    ASSERT_TRUE(Server.RunPactl("list source-outputs", &outputs));
    EXPECT_EQ(outputs.find("org.gtuner.GuitarTuner"), std::string::npos) << "still recording";
}

TEST_F(Capture, AnInputThatIsNotThereIsSaidSo) {
    EXPECT_EQ(Device->Start("no-such-input", kStandard), TError::SourceGone);
    // The same device is used again: a failed start must leave it able to start on the default
    // source.
    EXPECT_EQ(Device->Start(QString(), kStandard), TError::None);
}

TEST_F(Capture, NoInputAtAllIsSaidSo) {
    ASSERT_GE(Server.UnloadNullSinks(), 0);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Device->Start(QString(), kStandard), TError::NoSource);
    // The answer has to come promptly even though there is nothing to record from.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    TError error = TError::None;
    EXPECT_TRUE(Device->Sources(error).empty());
    EXPECT_EQ(error, TError::NoSource);
}

TEST_F(Capture, AnInputThatGoesEndsTheRecordingOnce) {
    ASSERT_EQ(Device->Start("strings.monitor", kStandard), TError::None);
    ASSERT_EQ(Server.UnloadNullSinks("strings"), 1);
    for (int i = 0; i < 100 && Failures == 0; ++i) {
        std::this_thread::sleep_for(20ms);
    }
    // The loop above ends at the first failure. This further wait gives a second, unwanted event
    // the chance to arrive and be counted.
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(Failures, 1);
    EXPECT_EQ(Device->LastError(), TError::SourceGone);
}

TEST_F(Capture, ASuspendedInputIsToldAndSoIsItsReturn) {
    if (Server.Server() == PrivateSoundServer::Kind::PipeWire) {
        // Its pulse server takes the request but tells the streams nothing.
        GTEST_SKIP() << "PipeWire does not tell a stream that its input is suspended";
    }
    ASSERT_EQ(Device->Start(QString(), kStandard), TError::None);
    // A monitor is suspended with its sink.
    ASSERT_TRUE(Server.RunPactl("suspend-sink strings 1"));
    EXPECT_TRUE(Eventually([&] { return Suspends == 1; }));
    ASSERT_TRUE(Server.RunPactl("suspend-sink strings 0"));
    EXPECT_TRUE(Eventually([&] { return Resumes == 1; }));
    EXPECT_EQ(Failures, 0);
}

TEST_F(Capture, TheServerGoingAwayEndsTheRecordingOnce) {
    ASSERT_EQ(Device->Start(QString(), kStandard), TError::None);
    Server.Kill();
    for (int i = 0; i < 100 && Failures == 0; ++i) {
        std::this_thread::sleep_for(20ms);
    }
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(Failures, 1);
    EXPECT_EQ(Device->LastError(), TError::ServerGone);
    // And no server to start on.
    EXPECT_EQ(Device->Start(QString(), kStandard), TError::NoServer);
    TError error = TError::None;
    EXPECT_TRUE(Device->Sources(error).empty());
    EXPECT_EQ(error, TError::NoServer);
}

TEST_F(Capture, AServerThatDoesNotAnswerIsSaidSoWithinTheBound) {
    Server.Freeze();
    const auto start = std::chrono::steady_clock::now();
    const TError error = Device->Start(QString(), kStandard);
    const auto took = std::chrono::steady_clock::now() - start;
    // Thawed before the checks, so that the teardown meets a server that answers, whatever the
    // outcome.
    Server.Thaw();
    EXPECT_EQ(error, TError::NotAnswering);
    EXPECT_LT(took, 2s);
}

// Started with little address space left: each step that fails for it (the connection's
// thread and pool, the stream, the engine's buffers) says so, never that there is no server.
class CaptureShortage : public Capture, public ::testing::WithParamInterface<int> {};

// The limit covers a whole process, and an ordinary user cannot raise its hard part again, so the
// start runs in a child. Either answer is accepted because the larger headrooms may be enough, but
// an escaped bad_alloc fails the test.
TEST_P(CaptureShortage, NameTheShortageAsTheCause) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "not under the sanitizers: their shadow memory leaves no space to limit";
#endif
    const std::string log = Server.Folder() + "/capture-child.log";
    ChildProcess child({CAPTURE_SHORTAGE_CHILD, std::to_string(GetParam()), Server.Address()},
                       {.Folder = {}, .Env = {}, .Unset = {}, .Log = log});
    ASSERT_TRUE(child.Started());
    // A child still running after 20 s gives no exit code, which is not equal to 0, so a hang
    // fails too.
    const std::optional<int> exit = child.Wait(20s);
    std::ifstream in(log);
    const std::string said((std::istreambuf_iterator<char>(in)), {});
    ASSERT_EQ(exit, 0) << said;
    // The last line: libpulse says on its own lines what it failed to map.
    const std::size_t from = said.rfind('\n', said.size() >= 2 ? said.size() - 2 : 0);
    // The search starts before the final newline, or the last line would come out empty. For
    // "warn\nstarted\n", 13 characters, it starts at index 11, finds the newline at 4 and takes
    // "started\n" from 5. With no earlier newline the whole text is the last line.
    const std::string last = said.substr(from == std::string::npos ? 0 : from + 1);
    EXPECT_TRUE(last == "OutOfMemory\n" || last == "started\n") << GetParam() << " MiB: " << said;
}

INSTANTIATE_TEST_SUITE_P(Headroom, CaptureShortage, ::testing::Values(1, 4, 16, 48, 128),
                         [](const auto& row) { return std::to_string(row.param) + "MiB"; });

}  // namespace
