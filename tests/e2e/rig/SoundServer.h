#pragma once

#include "tests/e2e/rig/ChildProcess.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using Clock = std::chrono::steady_clock;

// A PulseAudio server of the test's own with one null sink, so that what the program
// plays can be recorded from the sink's monitor without hearing any other test.
class SoundServer {
public:
    explicit SoundServer(const std::string& folder);
    bool Ok() const { return FOk; }
    // As PULSE_SERVER takes it.
    const std::string& Address() const { return FAddress; }
    std::vector<std::string> ClientEnv() const;
    static inline const std::string Sink = "e2e";
    static constexpr int Rate = 48000;

private:
    std::string FFolder;
    std::string FAddress;
    std::unique_ptr<ChildProcess> FServer;
    bool FOk = false;
};

// Records the sink's monitor, mono float at the sink's rate, on a thread of its own, and
// ties every frame to the moment it was heard.
class MonitorRecorder {
public:
    explicit MonitorRecorder(const SoundServer& server);
    ~MonitorRecorder();
    MonitorRecorder(const MonitorRecorder&) = delete;
    MonitorRecorder& operator=(const MonitorRecorder&) = delete;

    bool Ok() const { return FOk; }
    std::vector<float> Samples() const;
    std::int64_t Frames() const;
    // When a frame was heard, and which frame was heard at a time.
    Clock::time_point TimeOf(std::int64_t frame) const;
    std::int64_t FrameAt(Clock::time_point time) const;
    // Waits until everything heard up to time has arrived.
    bool WaitFor(Clock::time_point time, std::chrono::milliseconds timeout) const;

private:
    void Run(std::string address);

    std::atomic<bool> FStop{false};
    std::atomic<bool> FStarted{false};
    bool FOk = false;
    mutable std::mutex FMutex;
    std::vector<float> FSamples;
    // The earliest (arrival - frames / rate) seen: blocks that arrive late carry transport
    // delay, the earliest shows when the sink really played frame 0.
    Clock::time_point FOrigin = Clock::time_point::max();
    std::thread FThread;
};
