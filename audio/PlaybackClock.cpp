#include "audio/PlaybackClock.h"

#include <algorithm>

namespace PlaybackClock {

std::int64_t HeardFrames(const Stream& stream, const Report& report) noexcept {
    // As libpulse turns bytes into time: whole frames first.
    const auto takenFrames =
        static_cast<std::uint64_t>(std::max<std::int64_t>(0, report.TakenBytes)) /
        static_cast<std::uint64_t>(stream.FrameBytes);
    auto heardUs = static_cast<std::int64_t>(takenFrames * 1'000'000 /
                                             static_cast<std::uint64_t>(stream.Rate));
    heardUs -= static_cast<std::int64_t>(report.SinkUs);
    // Once the server has taken the last sample the stream counts as stopped, but the sink
    // goes on playing what it holds: the clock runs on until that has been heard.
    const std::int64_t writtenBytes = (stream.NextFrame - stream.StartFrame) * stream.FrameBytes;
    const bool allTaken = stream.AllWritten && report.TakenBytes >= writtenBytes;
    if ((report.Playing || allTaken) && !stream.Corked) {
        heardUs += static_cast<std::int64_t>(report.AgeUs);
    }
    const std::int64_t frames = std::max<std::int64_t>(0, heardUs) * stream.Rate / 1'000'000;
    return std::min(stream.NextFrame, stream.StartFrame + frames);
}

std::int32_t PositionMs(const Shown& shown) noexcept {
    if (shown.LengthMs == 0) {
        return 0;
    }
    std::int32_t position = shown.LengthMs;
    // The end counts once the last sample has been heard: by the stream's clock, or at the
    // latest by the server's drain report, which comes some milliseconds later.
    const bool ended =
        shown.Dropped || (shown.AllWritten && shown.HeardFrame >= shown.Frames) || shown.HeardOut;
    if (!ended) {
        const std::int64_t ms = shown.HeardFrame * 1000 / shown.Rate;
        position = static_cast<std::int32_t>(std::min<std::int64_t>(ms, shown.LengthMs - 1));
    }
    return std::max(shown.LastMs, position);
}

std::uint64_t TailUs(std::int64_t nextFrame, std::int64_t heardFrame, int rate,
                     std::uint64_t mostUs) noexcept {
    const std::int64_t left = std::max<std::int64_t>(0, nextFrame - heardFrame);
    return std::min<std::uint64_t>(
        mostUs, static_cast<std::uint64_t>(left) * 1'000'000 / static_cast<std::uint64_t>(rate));
}

std::uint64_t NextReportUs(std::uint64_t everyUs, bool playing) noexcept {
    return std::min(everyUs * 2, playing ? kReportEveryUs : kStartingReportEveryUs);
}

std::int64_t FrameAtMs(std::int32_t positionMs, std::int32_t lengthMs, std::int64_t frames,
                       int rate) noexcept {
    const std::int64_t ms = std::clamp<std::int64_t>(positionMs, 0, lengthMs);
    return std::min(frames, ms * rate / 1000);
}

}  // namespace PlaybackClock
