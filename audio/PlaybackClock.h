#pragma once

#include <cstdint>

// The playback clock's arithmetic, on plain figures: what has been heard of a stream, the
// position shown, when the last sample is heard, and how often the server is asked for
// timing. The PulseAudio stream feeds it the server's timing reports.
namespace PlaybackClock {

// Timing reports while the stream plays: soon after it starts, then ever more seldom, up to
// twice a second; the clock extrapolates between them. libpulse's automatic updates restart
// from 10 ms after every write, which made about 16 reports a second, each a round trip
// waking the server and libpulse's thread. Until the server reports that it plays the
// stream (a sink that was idle may first play out up to two seconds it had rendered
// ahead), they stay frequent, so that the position starts moving when the sound does.
constexpr std::uint64_t kFirstReportUs = 10'000;
constexpr std::uint64_t kStartingReportEveryUs = 40'000;
constexpr std::uint64_t kReportEveryUs = 500'000;

// The server's last timing report, as the stream holds it.
struct Report {
    std::int64_t TakenBytes = 0;  // what the server has read of the stream
    std::uint64_t SinkUs = 0;     // what of that still sits in the sink's buffer
    bool Playing = false;         // the server plays from the stream
    std::uint64_t AgeUs = 0;      // how long ago the report was current
};

// The stream, from the file frame it started at to the next one to be written.
struct Stream {
    std::int64_t StartFrame = 0;
    std::int64_t NextFrame = 0;
    int Rate = 0;                 // frames a second
    std::int64_t FrameBytes = 0;  // one frame of all channels
    bool AllWritten = false;
    bool Corked = false;  // paused, or not yet started
};

// The file frame being heard now: what the server had taken, less what still sat in the
// sink's buffer, plus the time since the report while the stream plays; never before the
// start nor past what was written.
std::int64_t HeardFrames(const Stream& stream, const Report& report) noexcept;

// What decides the position shown, in the file's frames and milliseconds.
struct Shown {
    std::int64_t HeardFrame = 0;
    std::int64_t Frames = 0;  // the file's
    int Rate = 0;
    std::int32_t LengthMs = 0;
    bool Dropped = false;  // the server ended the stream
    bool AllWritten = false;
    bool HeardOut = false;    // drained, and its tail has had time to be heard
    std::int32_t LastMs = 0;  // the position shown before
};

// The position to show: Length once the end has been heard, short of it until then, never
// going back.
std::int32_t PositionMs(const Shown& shown) noexcept;

// After the server has reported the drain: how long the frames written but not yet heard
// take to play out, at most mostUs.
std::uint64_t TailUs(std::int64_t nextFrame, std::int64_t heardFrame, int rate,
                     std::uint64_t mostUs) noexcept;

// The wait before the next timing report, after one of everyUs.
std::uint64_t NextReportUs(std::uint64_t everyUs, bool playing) noexcept;

// The frame a seek to positionMs lands on, within the file.
std::int64_t FrameAtMs(std::int32_t positionMs, std::int32_t lengthMs, std::int64_t frames,
                       int rate) noexcept;

}  // namespace PlaybackClock
