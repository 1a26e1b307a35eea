/*
 * A background thread reads fixed-size blocks from the server's monitor source into one growing
 * buffer, while the calling thread queries that buffer by frame or by time. After a block the
 * thread moves the time origin back if the block came earlier than the frame count so far implied,
 * and conversions between frames and clock times rest on that origin. One mutex guards buffer and
 * origin together; two atomic flags carry start and stop. Times mean something only after the
 * first block, so a caller checks the constructor's outcome first.
 */
#include "tests/support/sound/MonitorRecorder.h"

#include <pulse/simple.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr int Rate = PrivateSoundServer::Rate;

MonitorRecorder::Clock::duration FramesToDuration(std::int64_t frames) {
    return std::chrono::duration_cast<MonitorRecorder::Clock::duration>(
        std::chrono::duration<double>(static_cast<double>(frames) / Rate));
}

}  // namespace

MonitorRecorder::MonitorRecorder(const PrivateSoundServer& server, int blockMs)
    : FBlockFrames(std::max(1, Rate * blockMs / 1000)) {
    // The thread keeps its own copies of both strings, so Run's references stay valid once the
    // constructor returns. With blockMs 2 a block is 48000 * 2 / 1000 = 96 frames.
    FThread = std::thread(&MonitorRecorder::Run, this, server.Address(), server.Monitor());
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (!FStarted && Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // FStarted is also set when connecting fails, so only a recorded frame proves success.
    FOk = FStarted && Frames() > 0;
}

MonitorRecorder::~MonitorRecorder() {
    // Run looks at the flag between reads, so the join waits for the read in progress.
    FStop = true;
    if (FThread.joinable()) {
        FThread.join();
    }
}

void MonitorRecorder::Run(const std::string& address, const std::string& source) {
    const pa_sample_spec spec{PA_SAMPLE_FLOAT32NE, static_cast<std::uint32_t>(Rate), 1};
    const auto blockFrames = static_cast<std::size_t>(FBlockFrames);
    pa_buffer_attr attributes{};
    attributes.maxlength = static_cast<std::uint32_t>(-1);
    attributes.fragsize = static_cast<std::uint32_t>(blockFrames * sizeof(float));
    int error = 0;
    pa_simple* stream =
        pa_simple_new(address.c_str(), "monitor recorder", PA_STREAM_RECORD, source.c_str(),
                      "monitor", &spec, nullptr, &attributes, &error);
    if (!stream) {
        FStarted = true;
        return;
    }
    std::vector<float> block(blockFrames);
    while (!FStop) {
        if (pa_simple_read(stream, block.data(), block.size() * sizeof(float), &error) < 0) {
            break;
        }
        // Taken before the lock, so that waiting for a reader does not count as transport delay.
        const Clock::time_point arrival = Clock::now();
        {
            std::lock_guard lock(FMutex);
            FSamples.insert(FSamples.end(), block.begin(), block.end());
            // With 96 frames in by 10 ms the origin is 8 ms; 192 frames by 15 ms would give 11 ms,
            // and the earlier 8 ms stays.
            FOrigin = std::min(
                FOrigin, arrival - FramesToDuration(static_cast<std::int64_t>(FSamples.size())));
        }
        FStarted = true;
    }
    pa_simple_free(stream);
    // Set here too, so that a failed first read does not keep the constructor waiting for 10 s.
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
    return FOrigin + FramesToDuration(frame);
}

std::int64_t MonitorRecorder::FrameAt(Clock::time_point time) const {
    std::lock_guard lock(FMutex);
    return static_cast<std::int64_t>(std::chrono::duration<double>(time - FOrigin).count() * Rate);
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
    // FrameAt takes the mutex itself, and std::mutex is not recursive, so both calls come before
    // the lock.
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
        // Frame n is in the buffer only once the count is at least n + 1, hence the strict
        // comparison.
        if (Frames() > FrameAt(time)) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}
