#include "audio/SystemSoundDevice.h"
#include "tests/windows/ReadSeam.h"
#include "tests/windows/TempFolder.h"

#include <gtest/gtest.h>

#include <QFile>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <thread>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

void Put(QByteArray& bytes, std::uint32_t value, int size) {
    for (int i = 0; i < size; ++i) {
        bytes.append(static_cast<char>((value >> (8 * i)) & 0xFF));
    }
}

// One second of a 16-bit mono tone.
void WriteTone(const QString& path) {
    constexpr std::uint32_t kRate = 44100;
    QByteArray bytes("RIFF");
    Put(bytes, 36 + kRate * 2, 4);
    bytes.append("WAVEfmt ");
    Put(bytes, 16, 4);
    Put(bytes, 1, 2);  // PCM
    Put(bytes, 1, 2);  // mono
    Put(bytes, kRate, 4);
    Put(bytes, kRate * 2, 4);
    Put(bytes, 2, 2);
    Put(bytes, 16, 2);
    bytes.append("data");
    Put(bytes, kRate * 2, 4);
    for (std::uint32_t i = 0; i < kRate; ++i) {
        const double s = 0.3 * std::sin(2.0 * 3.14159265358979 * 110.0 * i / kRate);
        Put(bytes, static_cast<std::uint16_t>(static_cast<std::int16_t>(s * 32767.0)), 2);
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// A press while the previous file still opens: the player gives that Open up, and the device
// lets go of the file it waits on at once rather than at the end of its bound.
TEST(WindowsSoundDevice, AnOpenGivenUpEndsAtOnce) {
    TempFolder folder;
    WriteTone(folder.Path("tone.wav"));
    const auto device = MakeSystemSoundDevice();
    // Through until the file is read in time: the probe process may take Wine longer to
    // start than an Open's bound. Without a sound output Wine's Open may fail after the
    // file; that is not what is looked at here.
    bool ready = false;
    for (const Clock::time_point until = Clock::now() + 40s; !ready && Clock::now() < until;) {
        try {
            device->Open(folder.Path("tone.wav"));
            device->Close();
            ready = true;
        } catch (const DeviceError& error) {
            const DeviceFault fault = error.Failure().Fault;
            ready = fault != DeviceFault::TooSlow && fault != DeviceFault::CheckTooLong;
        }
    }
    ASSERT_TRUE(ready);

    ReadSeam::Stall();
    std::atomic<bool> returned{false};
    Clock::time_point returnedAt;
    DeviceFault fault = DeviceFault::NoOutput;
    std::thread opener([&] {
        try {
            device->Open(folder.Path("tone.wav"));
        } catch (const DeviceError& error) {
            fault = error.Failure().Fault;
        }
        returnedAt = Clock::now();
        returned = true;
    });
    const bool stalled = ReadSeam::WaitUntilAReadStalls(5s);
    const bool openWaited = !returned;
    const Clock::time_point abandonedAt = Clock::now();
    device->AbandonOpen(true);
    opener.join();
    ReadSeam::Release();
    ASSERT_TRUE(stalled);
    ASSERT_TRUE(openWaited);
    EXPECT_LT(returnedAt - abandonedAt, 300ms);
    EXPECT_EQ(fault, DeviceFault::TooSlow);

    // Given up only until the player says otherwise: the next Open waits for its file again.
    device->AbandonOpen(false);
    try {
        device->Open(folder.Path("tone.wav"));
        device->Close();
    } catch (const DeviceError& error) {
        EXPECT_NE(error.Failure().Fault, DeviceFault::TooSlow);
    }
}

}  // namespace
