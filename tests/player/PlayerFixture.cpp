/*
 * Gives a test a media player whose sound device is bound to a private server, a folder for its
 * files and, on request, a recording of the sink's monitor. The server comes first, since both the
 * folder and the device's address are taken from it.
 */
#include "tests/player/PlayerFixture.h"

#include "audio/PulseSoundDevice.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

PlayerFixture::PlayerFixture(bool startServer) : Server({.Folder = {}, .Start = startServer}) {
    Folder = Server.Folder() + "/files";
    std::filesystem::create_directories(Folder);
    Player = std::make_unique<TMediaPlayer>(
        MakePulseSoundDevice(QString::fromStdString(Server.Address())));
}

PlayerFixture::~PlayerFixture() {
    // Player goes before Recorder, the reverse of what the members' own teardown would do, and
    // both go while Server still exists.
    Player.reset();
    Recorder.reset();
}

std::string PlayerFixture::PathOf(const std::string& name) const {
    return Folder + "/" + name;
}

QString PlayerFixture::MakeTone(const std::string& name, const ToneSpec& spec) {
    EXPECT_TRUE(WriteTone(PathOf(name), spec)) << name;
    return QString::fromStdString(PathOf(name));
}

QString PlayerFixture::MakeFile(const std::string& name, const std::string& bytes) {
    std::ofstream(PathOf(name), std::ios::binary) << bytes;
    return QString::fromStdString(PathOf(name));
}

void PlayerFixture::StartRecording() {
    Recorder = std::make_unique<MonitorRecorder>(Server);
    ASSERT_TRUE(Recorder->Ok()) << "the sink's monitor could not be recorded";
}

void PlayerFixture::Open(const QString& fileName) {
    Player->SetFileName(fileName);
    Player->Open();
}

bool PlayerFixture::PlayToEnd(std::vector<Reading>* readings, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (Clock::now() < deadline) {
        const std::int32_t position = Player->Position();
        if (readings) {
            // Stored before the test for the end, so a successful run's last reading holds Length.
            readings->push_back({Clock::now(), position});
        }
        if (position == Player->Length()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}
