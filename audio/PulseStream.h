#pragma once

#include "audio/DeviceError.h"
#include "audio/PlaybackClock.h"
#include "audio/PulseConnection.h"
#include "audio/PulseObjects.h"
#include "audio/StreamWatch.h"

#include <pulse/channelmap.h>
#include <pulse/sample.h>
#include <pulse/stream.h>

#include <cstdint>
#include <optional>

class PulseSpareStream;
class WaveReader;

// One tone's stream on the server, from a file frame to the file's end: set up corked and
// prefilled, fed from the file's reader on libpulse's thread, started, paused, drained,
// watched, and ended. Its clock says what is being heard (PlaybackClock). Ended and started
// again for every file and every seek; what it knows of the last stream stays until then.
// Every call with the connection's lock held.
class PulseStream {
public:
    using Clock = PulseConnection::Clock;
    enum class Result { Ok, Failed, CannotPlay, FileFailed, NoOutput };

    // Once this stream plays, spare gets a stream set up ahead like it.
    explicit PulseStream(PulseSpareStream& spare) : FSpare(spare) {}
    PulseStream(const PulseStream&) = delete;
    PulseStream& operator=(const PulseStream&) = delete;

    // The server's format for the file's samples; false if it has none.
    static bool SampleSpecOf(const WaveReader& file, pa_sample_spec& spec, pa_channel_map& map);
    // A new stream, corked, connected for playback; nullptr, logged, if it cannot be.
    static PulseStreamPtr Create(PulseConnection& connection, const pa_sample_spec& spec,
                                 const pa_channel_map& map);

    // Sets up a stream from the file's frame (the spare, if it fits), waits until it is
    // ready by the deadline and prefills it. file stays with the caller, open, until End.
    Result Start(PulseConnection& connection, WaveReader& file, std::int64_t frame,
                 Clock::time_point deadline);
    // Waits for the server's confirmation until confirmBy, if given.
    void End(std::optional<Clock::time_point> confirmBy) noexcept;
    void Play() noexcept;
    // Waits a little for the server's confirmation.
    void Pause() noexcept;
    // Counts as dropped by the server: it plays no more, and its position is the end.
    void Drop() noexcept { FDropped = true; }

    // The position heard, 0 to lengthMs, never going back.
    std::int32_t PositionMs(std::int32_t lengthMs) const noexcept;
    // Ready and not paused: the position runs with the sound card's clock.
    bool Running() const noexcept;
    // Why it was lost while the tone played, before its last sample was heard.
    std::optional<DeviceFault> CutOff() const noexcept { return FCutOff; }

private:
    bool Ready() const noexcept;
    Result Settle(Clock::time_point deadline);
    void Fill(std::size_t bytes) noexcept;
    void RetryFill() noexcept;
    void FinishWriting() noexcept;
    std::int64_t HeardFrames() const noexcept;
    void WatchProgress() const noexcept;
    void StartReports() noexcept;
    void StopReports() noexcept;
    void LogFailure(const char* what) const;

    static void OnState(pa_stream* stream, void* userdata);
    static void OnWrite(pa_stream* stream, std::size_t bytes, void* userdata);
    static void OnDrained(pa_stream* stream, int success, void* userdata);
    static void OnCorked(pa_stream* stream, int success, void* userdata);
    static void OnRetry(pa_mainloop_api* api, pa_time_event* event, const struct timeval* tv,
                        void* userdata);
    static void OnReport(pa_mainloop_api* api, pa_time_event* event, const struct timeval* tv,
                         void* userdata);

    PulseSpareStream& FSpare;
    // The connection and file of the last Start.
    PulseConnection* FConnection = nullptr;
    WaveReader* FFile = nullptr;
    int FChannels = 0;
    int FRate = 0;
    std::int64_t FFrames = 0;

    // Shared with libpulse's thread, under the connection's lock.
    PulseStreamPtr FStream;
    PulseOperationPtr FDrain;
    pa_time_event* FRetry = nullptr;   // a write the file could not yet supply
    pa_time_event* FReport = nullptr;  // the next timing report asked for while playing
    std::uint64_t FReportUs = PlaybackClock::kFirstReportUs;
    std::int64_t FStartFrame = 0;  // the file frame the stream starts at
    std::int64_t FNextFrame = 0;   // the next file frame to write
    bool FAllWritten = false;
    bool FDrained = false;
    Clock::time_point FHeardEnd;    // once drained: when the last sample has been heard
    mutable bool FDropped = false;  // the server ended the stream; counts as played out
    mutable std::optional<DeviceFault> FCutOff;
    bool FPlaying = false;  // asked to play, and not to pause since
    bool FClosing = false;
    mutable std::int32_t FLastPosition = 0;
    // Whether the server still takes the stream's samples while it should be playing, and
    // the last timing report it was told of (when it was current, on the steady clock).
    mutable StreamWatch FWatch;
    mutable struct timeval FLastReport {};
    mutable Clock::time_point FLastReportAt;
};
