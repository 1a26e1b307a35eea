#include "audio/PulseStream.h"

#include "audio/PulseLog.h"
#include "audio/PulseSpareStream.h"
#include "audio/WaveReader.h"

#include <QByteArray>
#include <QCoreApplication>

#include <pulse/error.h>
#include <pulse/rtclock.h>
#include <pulse/timeval.h>

#include <algorithm>
#include <chrono>
#include <utility>

namespace {

using namespace std::chrono_literals;
using Clock = PulseStream::Clock;

// A long queue in the server, refilled in large requests: the client wakes a few times a
// second, the sink renders in large blocks, and a busy machine that is late with a request
// by up to 600 ms leaves no hole in the tone. Start and stop do not wait for the queue: the
// server mixes a new stream in at once and drops what it had rendered of a stream that
// stops (bench/player: the first sample is heard within a few milliseconds of Play, and
// silence comes at once on Stop or Close). A longer queue would save little more and hold
// more memory.
constexpr pa_usec_t kRequestUs = 400'000;
constexpr pa_usec_t kQueueUs = 1'000'000;
// How long a pause may wait for the server's confirmation.
constexpr auto kPauseTimeout = 250ms;
// How soon a write the file could not yet supply (a stalled read) is tried again.
constexpr pa_usec_t kRetryUs = 5'000;
// How long after the server's drain report the last sample may still be on its way out:
// at most the queue.
constexpr pa_usec_t kMaxTailUs = kQueueUs;

}  // namespace

bool PulseStream::SampleSpecOf(const WaveReader& file, pa_sample_spec& spec, pa_channel_map& map) {
    spec.format = PA_SAMPLE_FLOAT32NE;
    spec.rate = static_cast<std::uint32_t>(file.SampleRate());
    spec.channels = static_cast<std::uint8_t>(std::min(file.Channels(), 255));
    return file.Channels() <= static_cast<int>(PA_CHANNELS_MAX) && pa_sample_spec_valid(&spec) &&
           pa_channel_map_init_extend(&map, spec.channels, PA_CHANNEL_MAP_WAVEEX);
}

PulseStreamPtr PulseStream::Create(PulseConnection& connection, const pa_sample_spec& spec,
                                   const pa_channel_map& map) {
    // What the desktop's sound settings show for the stream, and how its policy treats it.
    const PulsePropertiesPtr properties = ProgramProperties();
    const QByteArray name = QCoreApplication::translate("PulseSoundDevice", "Тон").toUtf8();
    PulseStreamPtr stream(pa_stream_new_with_proplist(connection.Context(), name.constData(), &spec,
                                                      &map, properties.get()));
    if (!stream) {
        LogPulseFailure(connection, "creating a stream");
        return nullptr;
    }
    pa_buffer_attr attr{};
    attr.maxlength = static_cast<std::uint32_t>(-1);
    attr.tlength = static_cast<std::uint32_t>(pa_usec_to_bytes(kQueueUs, &spec));
    attr.prebuf = static_cast<std::uint32_t>(-1);
    attr.minreq = static_cast<std::uint32_t>(pa_usec_to_bytes(kRequestUs, &spec));
    attr.fragsize = static_cast<std::uint32_t>(-1);
    // Timing reports are asked for while the stream plays (StartReports); the position
    // extrapolates between them itself (HeardFrames).
    const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_START_CORKED);
    // Until it is taken the stream only wakes waiters; a spare that fails is never taken.
    pa_stream_set_state_callback(
        stream.get(),
        [](pa_stream*, void* waiters) { static_cast<PulseConnection*>(waiters)->Signal(); },
        &connection);
    if (pa_stream_connect_playback(stream.get(), nullptr, &attr, flags, nullptr, nullptr) < 0) {
        LogPulseFailure(connection, "connecting the stream");
        return nullptr;
    }
    return stream;
}

PulseStream::Result PulseStream::Start(PulseConnection& connection, WaveReader& file,
                                       std::int64_t frame, Clock::time_point deadline) {
    FConnection = &connection;
    FFile = &file;
    FChannels = file.Channels();
    FRate = file.SampleRate();
    FFrames = file.Frames();
    FStartFrame = FNextFrame = frame;
    FAllWritten = FDrained = FDropped = FPlaying = false;
    FCutOff.reset();
    FLastPosition = 0;
    FWatch = StreamWatch();
    FLastReport = {};
    pa_sample_spec spec{};
    pa_channel_map map{};
    if (!SampleSpecOf(file, spec, map)) {
        return Result::CannotPlay;
    }
    FStream = FSpare.Take(spec, map);
    if (!FStream) {
        FStream = Create(connection, spec, map);
        if (!FStream) {
            return pa_context_errno(connection.Context()) == PA_ERR_INVALID ? Result::CannotPlay
                                                                            : Result::Failed;
        }
    }
    pa_stream_set_state_callback(FStream.get(), OnState, this);
    pa_stream_set_write_callback(FStream.get(), OnWrite, this);
    const Result settled = Settle(deadline);
    if (settled != Result::Ok) {
        return settled;
    }
    // Prefill while corked, so that Play only has to uncork.
    const std::size_t writable = pa_stream_writable_size(FStream.get());
    if (writable == static_cast<std::size_t>(-1)) {
        LogFailure("asking how much the stream takes");
    } else {
        Fill(writable);
    }
    if (FNextFrame >= FFrames) {
        FinishWriting();
    }
    return Result::Ok;
}

PulseStream::Result PulseStream::Settle(Clock::time_point deadline) {
    pa_stream* stream = FStream.get();
    if (!FConnection->WaitUntilSettled(stream, deadline)) {
        return Result::Failed;
    }
    if (pa_stream_get_state(stream) == PA_STREAM_READY) {
        return Result::Ok;
    }
    LogFailure("setting up the stream");
    switch (pa_context_errno(FConnection->Context())) {
        case PA_ERR_NOTSUPPORTED:
        case PA_ERR_INVALID:
            return Result::CannotPlay;
        case PA_ERR_NOENTITY:
        // PipeWire's answer when it has no device to link the stream to.
        case PA_ERR_IO:
            return Result::NoOutput;
        default:
            return Result::Failed;
    }
}

void PulseStream::End(std::optional<Clock::time_point> confirmBy) noexcept {
    if (FRetry) {
        FConnection->Api()->time_free(FRetry);
        FRetry = nullptr;
    }
    StopReports();
    if (!FStream) {
        return;
    }
    pa_stream* stream = FStream.get();
    // A stream the server dropped or stopped playing may have taken its device along; a
    // spare set up for the same device is not trusted either.
    if (FDropped) {
        FSpare.Drop();
    }
    pa_stream_set_write_callback(stream, nullptr, nullptr);
    if (FDrain) {
        pa_operation_cancel(FDrain.get());
        FDrain.reset();
    }
    FClosing = true;
    if (pa_stream_get_state(stream) == PA_STREAM_READY) {
        if (pa_stream_disconnect(stream) != 0) {
            LogFailure("ending the stream");
        } else if (confirmBy) {
            FConnection->WaitUntil(
                [stream] { return !PA_STREAM_IS_GOOD(pa_stream_get_state(stream)); }, *confirmBy);
        }
    }
    pa_stream_set_state_callback(stream, nullptr, nullptr);
    FStream.reset();
    FClosing = false;
}

void PulseStream::Play() noexcept {
    if (!Ready() || FDrained) {
        return;
    }
    PulseOperationPtr op(pa_stream_cork(FStream.get(), 0, OnCorked, this));
    if (!op) {
        LogFailure("starting the stream");
    }
    FPlaying = true;
    FWatch.Resume(Clock::now());
}

void PulseStream::Pause() noexcept {
    if (!Ready()) {
        return;
    }
    StopReports();
    FPlaying = false;
    PulseOperationPtr op(
        pa_stream_cork(FStream.get(), 1, PulseConnection::SignalCallback, FConnection));
    if (!op) {
        LogFailure("pausing the stream");
        return;
    }
    pa_operation* pending = op.get();
    if (!FConnection->WaitUntil(
            [pending] { return pa_operation_get_state(pending) != PA_OPERATION_RUNNING; },
            Clock::now() + kPauseTimeout)) {
        qCWarning(lcSoundDevice) << "the server did not confirm the pause in time";
    }
}

std::int32_t PulseStream::PositionMs(std::int32_t lengthMs) const noexcept {
    WatchProgress();
    FLastPosition = PlaybackClock::PositionMs({.HeardFrame = HeardFrames(),
                                               .Frames = FFrames,
                                               .Rate = FRate,
                                               .LengthMs = lengthMs,
                                               .Dropped = FDropped,
                                               .AllWritten = FAllWritten,
                                               .HeardOut = FDrained && Clock::now() >= FHeardEnd,
                                               .LastMs = FLastPosition});
    return FLastPosition;
}

bool PulseStream::Running() const noexcept {
    return Ready() && !pa_stream_is_corked(FStream.get());
}

bool PulseStream::Ready() const noexcept {
    return FStream && !FDropped && pa_stream_get_state(FStream.get()) == PA_STREAM_READY;
}

void PulseStream::Fill(std::size_t bytes) noexcept {
    if (!FStream || FAllWritten) {
        return;
    }
    pa_stream* stream = FStream.get();
    const std::size_t frameBytes = sizeof(float) * static_cast<std::size_t>(FChannels);
    while (bytes >= frameBytes) {
        void* data = nullptr;
        std::size_t size = bytes;
        if (pa_stream_begin_write(stream, &data, &size) < 0 || !data) {
            LogFailure("getting a buffer to write to");
            return;
        }
        const std::int64_t wanted =
            std::min(static_cast<std::int64_t>(size / frameBytes), FFrames - FNextFrame);
        // Only what the file's reader has ready: a stalled file makes a pause, not a wait.
        const std::int64_t got = wanted > 0 ? FFile->Take(static_cast<float*>(data), wanted) : 0;
        if (got <= 0) {
            if (pa_stream_cancel_write(stream) < 0) {
                LogFailure("giving back a buffer");
            }
            if (wanted <= 0 || FFile->AtEnd()) {
                FinishWriting();
            } else if (!FRetry) {
                FRetry = pa_context_rttime_new(FConnection->Context(), pa_rtclock_now() + kRetryUs,
                                               OnRetry, this);
            }
            return;
        }
        const std::size_t written = static_cast<std::size_t>(got) * frameBytes;
        if (pa_stream_write(stream, data, written, nullptr, 0, PA_SEEK_RELATIVE) < 0) {
            LogFailure("writing to the stream");
            return;
        }
        FNextFrame += got;
        bytes -= std::min(bytes, written);
        if (FNextFrame >= FFrames) {
            FinishWriting();
            return;
        }
    }
}

void PulseStream::RetryFill() noexcept {
    if (FRetry) {
        FConnection->Api()->time_free(FRetry);
        FRetry = nullptr;
    }
    if (!Ready()) {
        return;
    }
    const std::size_t writable = pa_stream_writable_size(FStream.get());
    if (writable != static_cast<std::size_t>(-1)) {
        Fill(writable);
    }
}

void PulseStream::FinishWriting() noexcept {
    if (FAllWritten) {
        return;
    }
    FAllWritten = true;
    FDrain.reset(pa_stream_drain(FStream.get(), OnDrained, this));
    if (!FDrain) {
        LogFailure("draining the stream");
    }
}

void PulseStream::LogFailure(const char* what) const {
    LogPulseFailure(*FConnection, what);
}

std::int64_t PulseStream::HeardFrames() const noexcept {
    // pa_stream_get_time with PA_STREAM_INTERPOLATE_TIMING would do the same, but in
    // libpulse 16 its clock runs from the stream's creation while a new stream waits corked
    // for Play, so a tone would seem to have started before it was heard.
    pa_stream* stream = FStream.get();
    const pa_timing_info* timing = stream ? pa_stream_get_timing_info(stream) : nullptr;
    if (!timing) {
        return FStartFrame;
    }
    const pa_sample_spec* spec = pa_stream_get_sample_spec(stream);
    return PlaybackClock::HeardFrames({.StartFrame = FStartFrame,
                                       .NextFrame = FNextFrame,
                                       .Rate = FRate,
                                       .FrameBytes = static_cast<std::int64_t>(pa_frame_size(spec)),
                                       .AllWritten = FAllWritten,
                                       .Corked = pa_stream_is_corked(stream) != 0},
                                      {.TakenBytes = timing->read_index,
                                       .SinkUs = timing->sink_usec,
                                       .Playing = timing->playing != 0,
                                       .AgeUs = pa_timeval_age(&timing->timestamp)});
}

void PulseStream::WatchProgress() const noexcept {
    // A server may keep a stream whose output device has gone without playing it (PipeWire
    // with no device left does), or stop answering: the stream then counts as dropped, as
    // PulseAudio's would be. A sink still getting ready does not (StreamWatch).
    if (!Ready() || FDrained || pa_stream_is_corked(FStream.get()) == 1) {
        return;
    }
    const Clock::time_point now = Clock::now();
    if (const pa_timing_info* timing = pa_stream_get_timing_info(FStream.get())) {
        if (pa_timeval_cmp(&timing->timestamp, &FLastReport) != 0) {
            FLastReport = timing->timestamp;
            FLastReportAt = now - std::chrono::microseconds(pa_timeval_age(&timing->timestamp));
        }
        FWatch.Seen({.At = FLastReportAt,
                     .Taken = timing->read_index,
                     .Written = timing->write_index,
                     .SinkHolds = std::chrono::microseconds(timing->sink_usec),
                     .Playing = timing->playing != 0});
    }
    if (FWatch.Stalled(now)) {
        qCWarning(lcSoundDevice) << "the server has stopped taking the stream's samples";
        FDropped = true;
        FCutOff = DeviceFault::Stalled;
    }
}

void PulseStream::StartReports() noexcept {
    StopReports();
    if (!Ready()) {
        return;
    }
    // One report at once, so that the stream's playing flag is known within a round trip.
    PulseOperationPtr op(pa_stream_update_timing_info(FStream.get(), nullptr, nullptr));
    FReportUs = PlaybackClock::kFirstReportUs;
    FReport =
        pa_context_rttime_new(FConnection->Context(), pa_rtclock_now() + FReportUs, OnReport, this);
}

void PulseStream::StopReports() noexcept {
    if (FReport) {
        FConnection->Api()->time_free(FReport);
        FReport = nullptr;
    }
}

void PulseStream::OnState(pa_stream* stream, void* userdata) {
    auto* self = static_cast<PulseStream*>(userdata);
    const pa_stream_state_t state = pa_stream_get_state(stream);
    if (state == PA_STREAM_FAILED || (state == PA_STREAM_TERMINATED && !self->FClosing)) {
        if (!self->FDropped) {
            self->LogFailure("the server ended the stream; playing");
            // Started and not yet heard to its end: the user hears it stop short.
            const bool heard = self->FDrained && Clock::now() >= self->FHeardEnd;
            if (!heard && self->FPlaying) {
                self->FCutOff = DeviceFault::CutOff;
            }
        }
        self->FDropped = true;
    }
    self->FConnection->Signal();
}

void PulseStream::OnWrite(pa_stream*, std::size_t bytes, void* userdata) {
    static_cast<PulseStream*>(userdata)->Fill(bytes);
}

void PulseStream::OnRetry(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* userdata) {
    static_cast<PulseStream*>(userdata)->RetryFill();
}

void PulseStream::OnCorked(pa_stream*, int success, void* userdata) {
    auto* self = static_cast<PulseStream*>(userdata);
    if (!success) {
        self->LogFailure("starting the stream");
        return;
    }
    self->StartReports();
    // Set up after the start, so that the server sees to the tone first.
    self->FSpare.Make(*self->FConnection, self->FStream.get());
}

void PulseStream::OnReport(pa_mainloop_api*, pa_time_event* event, const struct timeval*,
                           void* userdata) {
    auto* self = static_cast<PulseStream*>(userdata);
    if (!self->Ready() || pa_stream_is_corked(self->FStream.get()) == 1) {
        self->StopReports();
        return;
    }
    PulseOperationPtr op(pa_stream_update_timing_info(self->FStream.get(), nullptr, nullptr));
    if (!op) {
        self->LogFailure("asking for the stream's timing");
    }
    const pa_timing_info* timing = pa_stream_get_timing_info(self->FStream.get());
    self->FReportUs = PlaybackClock::NextReportUs(self->FReportUs, timing && timing->playing);
    pa_context_rttime_restart(self->FConnection->Context(), event,
                              pa_rtclock_now() + self->FReportUs);
}

void PulseStream::OnDrained(pa_stream*, int success, void* userdata) {
    auto* self = static_cast<PulseStream*>(userdata);
    self->FDrain.reset();
    if (!success) {
        self->LogFailure("draining the stream");
    }
    // A drain the server refuses counts as well: nothing else would report the end.
    // The server reports the drain once it has taken the last sample; what is still in
    // its output buffer is heard a little later.
    const std::uint64_t tailUs =
        PlaybackClock::TailUs(self->FNextFrame, self->HeardFrames(), self->FRate, kMaxTailUs);
    self->FHeardEnd = Clock::now() + std::chrono::microseconds(tailUs);
    self->FDrained = true;
    self->FConnection->Signal();
}
