/*
 * Records a PulseAudio source on a thread of its own and answers what was heard and when. The
 * thread appends mono float blocks to FSamples and refines FOrigin, the estimated time of frame 0,
 * from which the readers convert between frames and clock times; FMutex guards both. The
 * constructor waits up to 10 s for the first block or a failure, and the destructor stops and
 * joins the thread.
 */
#include "tests/player/MonitorRecorder.h"

#include <pulse/simple.h>

#include <algorithm>
#include <cmath>

MonitorRecorder::MonitorRecorder(const std::string& server, const std::string& source, int rate,
                                 int blockMs)
    : FRate(rate), FBlockFrames(std::max(1, rate * blockMs / 1000)) {
    // The strings are copied into the lambda because the thread may still need them after the
    // constructor has given up waiting.
    FThread = std::thread([this, server, source] { Run(server, source); });
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (!FStarted && Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // A failed connection also sets FStarted, so that the wait ends early; the frame count tells
    // it from a real start.
    FOk = FStarted && Frames() > 0;
}

MonitorRecorder::~MonitorRecorder() {
    // FStop is looked at between reads, so join waits for the read in progress to return.
    FStop = true;
    FThread.join();
}

void MonitorRecorder::Run(const std::string& server, const std::string& source) {
    pa_sample_spec spec{PA_SAMPLE_FLOAT32NE, static_cast<std::uint32_t>(FRate), 1};
    const auto blockFrames = static_cast<std::size_t>(FBlockFrames);
    pa_buffer_attr attr{};
    attr.maxlength = static_cast<std::uint32_t>(-1);
    // Asks the server for pieces of one block, for example 480 frames or 1920 bytes for 10 ms at
    // 48000 Hz.
    attr.fragsize = static_cast<std::uint32_t>(blockFrames * sizeof(float));
    int error = 0;
    pa_simple* simple = pa_simple_new(server.c_str(), "monitor recorder", PA_STREAM_RECORD,
                                      source.c_str(), "monitor", &spec, nullptr, &attr, &error);
    if (!simple) {
        FStarted = true;
        return;
    }
    std::vector<float> block(blockFrames);
    while (!FStop) {
        if (pa_simple_read(simple, block.data(), block.size() * sizeof(float), &error) < 0) {
            break;
        }
        const Clock::time_point now = Clock::now();
        {
            std::lock_guard lock(FMutex);
            FSamples.insert(FSamples.end(), block.begin(), block.end());
            const auto heldUs = static_cast<std::int64_t>(FSamples.size()) * 1'000'000 / FRate;
            // A delayed read can only move this estimate later, so the smallest one is kept. At
            // 48000 Hz, 480 frames held at 13 ms give an origin of 3 ms; 960 held at 21 ms give 1
            // ms, which wins.
            FOrigin = std::min(FOrigin, now - std::chrono::microseconds(heldUs));
        }
        FStarted = true;
    }
    pa_simple_free(simple);
    FStarted = true;
}

std::vector<float> MonitorRecorder::Samples() const {
    std::lock_guard lock(FMutex);
    return FSamples;
}

std::int64_t MonitorRecorder::Frames() const {
    std::lock_guard lock(FMutex);
    return static_cast<std::int64_t>(FSamples.size());
}

MonitorRecorder::Clock::time_point MonitorRecorder::TimeOf(std::int64_t frame) const {
    std::lock_guard lock(FMutex);
    return FOrigin + std::chrono::microseconds(frame * 1'000'000 / FRate);
}

std::int64_t MonitorRecorder::FrameAt(Clock::time_point time) const {
    std::lock_guard lock(FMutex);
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(time - FOrigin).count();
    return us * FRate / 1'000'000;
}

std::int64_t MonitorRecorder::FirstSound(std::int64_t from, float threshold) const {
    std::lock_guard lock(FMutex);
    for (auto i = static_cast<std::size_t>(std::max<std::int64_t>(from, 0)); i < FSamples.size();
         ++i) {
        if (std::fabs(FSamples[i]) > threshold) {
            return static_cast<std::int64_t>(i);
        }
    }
    return -1;
}

std::int64_t MonitorRecorder::LastSound(float threshold) const {
    std::lock_guard lock(FMutex);
    for (std::size_t i = FSamples.size(); i > 0; --i) {
        if (std::fabs(FSamples[i - 1]) > threshold) {
            return static_cast<std::int64_t>(i - 1);
        }
    }
    return -1;
}

float MonitorRecorder::Peak(Clock::time_point from, Clock::time_point to) const {
    // FrameAt locks FMutex itself, so both calls come before the lock below.
    const std::int64_t first = std::max<std::int64_t>(0, FrameAt(from));
    const std::int64_t last = FrameAt(to);
    std::lock_guard lock(FMutex);
    float peak = 0;
    for (std::int64_t i = first; i < last && i < static_cast<std::int64_t>(FSamples.size()); ++i) {
        peak = std::max(peak, std::fabs(FSamples[static_cast<std::size_t>(i)]));
    }
    return peak;
}

bool MonitorRecorder::WaitUntilRecorded(Clock::time_point time,
                                        std::chrono::milliseconds timeout) const {
    const auto deadline = Clock::now() + timeout;
    while (Clock::now() < deadline) {
        // FrameAt is worked out anew each turn, since a new block can move FOrigin earlier and so
        // raise the frame that belongs to this time.
        if (Frames() > FrameAt(time)) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}
