#pragma once

#include "tests/support/sound/PrivateSoundServer.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Records a private server's sink monitor, mono 32-bit float at the sink's rate, on a
// thread of its own, and ties every recorded frame to the wall-clock moment it was heard.
class MonitorRecorder {
public:
    using Clock = std::chrono::steady_clock;

    // Starts recording and returns once the first block has arrived; Ok() tells whether
    // it did. The block length also sets the latency that the recording asks of the sink:
    // the shorter, the closer a block's arrival is to the moment it was played.
    explicit MonitorRecorder(const PrivateSoundServer& server, int blockMs = 2);
    ~MonitorRecorder();
    MonitorRecorder(const MonitorRecorder&) = delete;
    MonitorRecorder& operator=(const MonitorRecorder&) = delete;

    bool Ok() const { return FOk; }

    std::vector<float> Samples() const;
    std::int64_t Frames() const;

    // When frame was heard, and which frame was heard at time; from the earliest-arriving
    // blocks, which carry the least transport delay.
    Clock::time_point TimeOf(std::int64_t frame) const;
    std::int64_t FrameAt(Clock::time_point time) const;

    // The first frame from `from` on whose magnitude exceeds threshold; -1 if none.
    std::int64_t FirstSound(std::int64_t from, float threshold) const;
    // The last frame above threshold; -1 if none.
    std::int64_t LastSound(float threshold) const;
    // The largest magnitude between two times (clamped to what was recorded).
    float Peak(Clock::time_point from, Clock::time_point to) const;

    // Waits until everything heard up to time has been recorded (or the timeout passes).
    bool WaitUntilRecorded(Clock::time_point time,
                           std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;

private:
    void Run(const std::string& address, const std::string& source);

    int FBlockFrames;
    std::atomic<bool> FStop{false};
    std::atomic<bool> FStarted{false};
    bool FOk = false;
    mutable std::mutex FMutex;
    std::vector<float> FSamples;
    // Earliest (arrival time - frames / rate) seen so far: the clock's origin. Blocks that
    // arrive late carry transport delay; the earliest shows when the sink played frame 0.
    Clock::time_point FOrigin = Clock::time_point::max();
    std::thread FThread;
};
