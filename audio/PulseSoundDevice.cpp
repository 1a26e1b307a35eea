#include "audio/PulseSoundDevice.h"

#include "audio/DeviceError.h"
#include "audio/ParseGuard.h"
#include "audio/PulseConnection.h"
#include "audio/PulseObjects.h"
#include "audio/StreamWatch.h"
#include "audio/SystemSoundDevice.h"
#include "audio/WaveReader.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QLoggingCategory>

#include <pulse/error.h>
#include <pulse/rtclock.h>
#include <pulse/stream.h>
#include <pulse/timeval.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

Q_LOGGING_CATEGORY(lcSoundDevice, "tuner.sound.device")

namespace {

using namespace std::chrono_literals;
using Clock = PulseConnection::Clock;
using Failure = PulseConnection::Failure;

// A long queue in the server, refilled in large requests: the client wakes a few times a
// second, the sink renders in large blocks, and a busy machine that is late with a request
// by up to 600 ms leaves no hole in the tone. Start and stop do not wait for the queue: the
// server mixes a new stream in at once and drops what it had rendered of a stream that
// stops (bench/player: the first sample is heard within a few milliseconds of Play, and
// silence comes at once on Stop or Close). A longer queue would save little more and hold
// more memory.
constexpr pa_usec_t kRequestUs = 400'000;
constexpr pa_usec_t kQueueUs = 1'000'000;
// Open as a whole stays well below the 2 s a call may block the user interface, also
// after a Close of its own (TMediaPlayer's, up to kShortTimeout). Every deadline counts
// from Open's start, the end of the old stream included: the file opens on its own thread
// while the server is reached; the file has kFileTimeout, the server kOpenTimeout, and the
// stream at least kStreamTimeout once both are ready, so time spent on a slow file is not
// counted against the server, up to kMostOpen in all.
constexpr auto kOpenTimeout = 1500ms;
constexpr auto kFileTimeout = 1200ms;
constexpr auto kStreamTimeout = 500ms;
constexpr auto kMostOpen = kFileTimeout + kStreamTimeout;
constexpr auto kShortTimeout = 250ms;
// How far ahead of the server's queue the file is decoded, and how soon a write the file
// could not yet supply (a stalled read) is tried again.
constexpr int kReadAheadMs = 500;
constexpr pa_usec_t kRetryUs = 5'000;
// How long after the server's drain report the last sample may still be on its way out:
// at most the queue.
constexpr pa_usec_t kMaxTailUs = kQueueUs;
// Timing reports while the stream plays: soon after it starts, then ever more seldom, up to
// twice a second; Position extrapolates between them. libpulse's automatic updates restart
// from 10 ms after every write, which made about 16 reports a second, each a round trip
// waking the server and libpulse's thread. Until the server reports that it plays the
// stream (a sink that was idle may first play out up to two seconds it had rendered
// ahead), they stay frequent, so that Position starts moving when the sound does.
constexpr pa_usec_t kFirstReportUs = 10'000;
constexpr pa_usec_t kStartingReportEveryUs = 40'000;
constexpr pa_usec_t kReportEveryUs = 500'000;

bool SampleSpecOf(const WaveReader& file, pa_sample_spec& spec, pa_channel_map& map) {
    spec.format = PA_SAMPLE_FLOAT32NE;
    spec.rate = static_cast<std::uint32_t>(file.SampleRate());
    spec.channels = static_cast<std::uint8_t>(std::min(file.Channels(), 255));
    return file.Channels() <= static_cast<int>(PA_CHANNELS_MAX) && pa_sample_spec_valid(&spec) &&
           pa_channel_map_init_extend(&map, spec.channels, PA_CHANNEL_MAP_WAVEEX);
}

DeviceFault FaultOf(Failure failure) {
    switch (failure) {
        case Failure::NoServer:
            return DeviceFault::NoServer;
        case Failure::NotAnswering:
            return DeviceFault::NotAnswering;
        case Failure::NoDescriptors:
            return DeviceFault::TooManyFiles;
        case Failure::NoMemory:
            return DeviceFault::OutOfMemory;
        case Failure::Refused:
        case Failure::None:
            break;
    }
    return DeviceFault::ServerRefused;
}

[[noreturn]] void Fail(DeviceFault fault, const QString& fileName) {
    throw DeviceError({fault, fileName});
}

class PulseSoundDevice final : public TSoundDevice {
public:
    explicit PulseSoundDevice(const QString& server) : FServer(server.toStdString()) {}
    ~PulseSoundDevice() override;

    void Open(const QString& fileName) override;
    // A file that stalls or a server that does not answer holds Open up to its deadlines.
    bool OpensSlowly() const noexcept override { return true; }
    void AbandonOpen(bool abandon) noexcept override;
    bool Close() noexcept override;
    void Play() noexcept override;
    void Stop() noexcept override;
    void Seek(std::int32_t positionMs) noexcept override;
    std::int32_t Length() const noexcept override { return FFile ? FLengthMs : 0; }
    std::int32_t Position() const noexcept override;
    std::optional<TPlayback> Playback() const noexcept override;
    std::optional<DeviceFailure> CutOff() const noexcept override;

private:
    enum class StreamResult { Ok, Failed, CannotPlay, FileFailed, NoOutput };

    // The rest, with the connection's lock held.
    StreamResult StartStream(std::int64_t frame, Clock::time_point deadline);
    PulseStreamPtr NewStream(const pa_sample_spec& spec, const pa_channel_map& map);
    PulseStreamPtr TakeSpare(const pa_sample_spec& spec, const pa_channel_map& map) noexcept;
    void MakeSpare() noexcept;
    void DropSpare() noexcept;
    // Lets go of the connection and of the spare stream made on it; without the lock.
    void DropConnection() noexcept;
    // Waits for the server's confirmation until confirmBy, if given.
    void EndStream(std::optional<Clock::time_point> confirmBy) noexcept;
    bool StreamReady() const noexcept;
    void Fill(std::size_t bytes) noexcept;
    void RetryFill() noexcept;
    void FinishWriting() noexcept;
    std::int64_t HeardFrames() const noexcept;
    void WatchProgress() const noexcept;
    void Connect(Clock::time_point deadline, Failure& failure);
    void LogFailure(const char* what) const;

    static void OnStreamState(pa_stream* stream, void* userdata);
    static void OnWrite(pa_stream* stream, std::size_t bytes, void* userdata);
    static void OnDrained(pa_stream* stream, int success, void* userdata);
    static void OnCorked(pa_stream* stream, int success, void* userdata);
    static void OnRetry(pa_mainloop_api* api, pa_time_event* event, const struct timeval* tv,
                        void* userdata);
    static void OnReport(pa_mainloop_api* api, pa_time_event* event, const struct timeval* tv,
                         void* userdata);
    void StartReports() noexcept;
    void StopReports() noexcept;

    std::string FServer;
    std::unique_ptr<PulseConnection> FConnection;
    // Read on a thread of its own; constant once open.
    std::unique_ptr<WaveReader> FFile;
    // The file an Open waits for, and whether the player gave that Open up (AbandonOpen).
    std::mutex FAbandonMutex;
    WaveReader* FOpeningFile = nullptr;
    bool FAbandoned = false;
    QString FFileName;
    int FChannels = 0;
    int FRate = 0;
    std::int64_t FFrames = 0;
    std::int32_t FLengthMs = 0;

    // Shared with libpulse's thread, under the connection's lock.
    PulseStreamPtr FStream;
    // A stream set up ahead for the next tone, corked and empty, once the current one plays:
    // setting one up costs a round trip, and on PipeWire the session manager's linking, tens
    // of milliseconds on a busy machine, which a run would hear between its tones.
    PulseStreamPtr FSpare;
    PulseOperationPtr FDrain;
    pa_time_event* FRetry = nullptr;   // a write the file could not yet supply
    pa_time_event* FReport = nullptr;  // the next timing report asked for while playing
    pa_usec_t FReportUs = kFirstReportUs;
    std::int64_t FStartFrame = 0;  // the file frame the stream starts at
    std::int64_t FNextFrame = 0;   // the next file frame to write
    bool FAllWritten = false;
    bool FDrained = false;
    Clock::time_point FHeardEnd;    // once drained: when the last sample has been heard
    mutable bool FDropped = false;  // the server ended the stream; counts as played out
    // Why, when it was lost while the tone played, before its last sample was heard.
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

PulseSoundDevice::~PulseSoundDevice() {
    Close();
    DropConnection();
}

void PulseSoundDevice::Open(const QString& fileName) {
    // Every wait of Open, the old stream's end included, counts from here.
    const Clock::time_point start = Clock::now();
    if (FConnection) {
        PulseConnection::Guard guard(*FConnection);
        EndStream(start + kShortTimeout);
    }
    FFile.reset();
    ParseGuard::EnsureStarted();
    auto file = std::make_unique<WaveReader>(fileName, kReadAheadMs);
    {
        std::lock_guard lock(FAbandonMutex);
        FOpeningFile = file.get();
        if (FAbandoned) {
            file->Abandon();
        }
    }
    struct Waited {
        PulseSoundDevice& Device;
        ~Waited() {
            std::lock_guard lock(Device.FAbandonMutex);
            Device.FOpeningFile = nullptr;
        }
    } waited{*this};

    // The server is reached while the file opens.
    Failure failure = Failure::None;
    Connect(start + kOpenTimeout, failure);
    // A file that cannot be played is the user's first concern, also without a server.
    const WaveReader::Status status = file->WaitReady(start + kFileTimeout);
    if (status == WaveReader::Status::Failed) {
        throw DeviceError(file->Error());
    }
    if (status != WaveReader::Status::Ready) {
        // A probe stuck in the kernel waits on the file system like a read here would.
        const bool checkHangs = file->Checking() && !ParseGuard::WaitsOnTheFileSystem();
        Fail(checkHangs ? DeviceFault::CheckTooLong : DeviceFault::TooSlow, fileName);
    }
    const Clock::time_point deadline =
        std::min(start + kMostOpen, std::max(start + kOpenTimeout, Clock::now() + kStreamTimeout));
    pa_sample_spec spec{};
    pa_channel_map map{};
    if (!SampleSpecOf(*file, spec, map)) {
        Fail(DeviceFault::CannotPlay, fileName);
    }
    if (!FConnection) {
        Fail(FaultOf(failure), fileName);
    }

    FChannels = file->Channels();
    FRate = file->SampleRate();
    FFrames = file->Frames();
    FLengthMs = file->LengthMs();
    FFile = std::move(file);
    FFileName = fileName;
    StreamResult result = StreamResult::Failed;
    bool usable = false;
    {
        PulseConnection::Guard guard(*FConnection);
        result = StartStream(0, deadline);
        if (result != StreamResult::Ok) {
            EndStream(Clock::now());
        }
        usable = FConnection->Usable();
    }
    if (result == StreamResult::Ok) {
        return;
    }
    FFile.reset();
    if (usable) {
        // A stream takes descriptors and memory of its own: one that failed while the
        // process is short of them failed for that.
        failure = PulseConnection::ShortageOr(Failure::Refused);
    } else {
        {
            PulseConnection::Guard guard(*FConnection);
            failure = pa_context_get_state(FConnection->Context()) == PA_CONTEXT_READY
                          ? Failure::NotAnswering
                          : Failure::NoServer;
        }
        DropConnection();
    }
    if (result == StreamResult::CannotPlay) {
        Fail(DeviceFault::CannotPlay, fileName);
    }
    if (result == StreamResult::FileFailed) {
        Fail(DeviceFault::Damaged, fileName);
    }
    if (result == StreamResult::NoOutput) {
        Fail(DeviceFault::NoOutput, fileName);
    }
    Fail(FaultOf(failure), fileName);
}

void PulseSoundDevice::AbandonOpen(bool abandon) noexcept {
    std::lock_guard lock(FAbandonMutex);
    FAbandoned = abandon;
    if (abandon && FOpeningFile != nullptr) {
        FOpeningFile->Abandon();
    }
}

void PulseSoundDevice::Connect(Clock::time_point deadline, Failure& failure) {
    if (FConnection) {
        bool usable = false;
        {
            PulseConnection::Guard guard(*FConnection);
            usable = FConnection->Usable();
        }
        if (!usable) {
            DropConnection();
        }
    }
    if (!FConnection) {
        FConnection = PulseConnection::Connect(FServer, deadline, failure);
    }
}

bool PulseSoundDevice::Close() noexcept {
    if (FConnection) {
        PulseConnection::Guard guard(*FConnection);
        // The server silences the stream as soon as it reads the request, which comes
        // before anything sent later: the user interface does not wait for its answer.
        EndStream(std::nullopt);
    }
    FFile.reset();
    return true;
}

void PulseSoundDevice::Play() noexcept {
    if (!FConnection) {
        return;
    }
    PulseConnection::Guard guard(*FConnection);
    if (!StreamReady() || FDrained) {
        return;
    }
    PulseOperationPtr op(pa_stream_cork(FStream.get(), 0, OnCorked, this));
    if (!op) {
        LogFailure("starting the stream");
    }
    FPlaying = true;
    FWatch.Resume(Clock::now());
}

void PulseSoundDevice::Stop() noexcept {
    if (!FConnection) {
        return;
    }
    PulseConnection::Guard guard(*FConnection);
    if (!StreamReady()) {
        return;
    }
    StopReports();
    FPlaying = false;
    PulseOperationPtr op(
        pa_stream_cork(FStream.get(), 1, PulseConnection::SignalCallback, FConnection.get()));
    if (!op) {
        LogFailure("pausing the stream");
        return;
    }
    pa_operation* pending = op.get();
    if (!FConnection->WaitUntil(
            [pending] { return pa_operation_get_state(pending) != PA_OPERATION_RUNNING; },
            Clock::now() + kShortTimeout)) {
        qCWarning(lcSoundDevice) << "the server did not confirm the pause in time";
    }
}

void PulseSoundDevice::Seek(std::int32_t positionMs) noexcept {
    if (!FConnection || !FFile) {
        return;
    }
    const std::int64_t ms = std::clamp<std::int64_t>(positionMs, 0, FLengthMs);
    const std::int64_t frame = std::min(FFrames, ms * FRate / 1000);
    PulseConnection::Guard guard(*FConnection);
    // A new stream from the new place: nothing of the old one is left to play.
    EndStream(Clock::now() + kShortTimeout);
    FFile->Restart(frame);
    if (!FConnection->Usable() ||
        StartStream(frame, Clock::now() + kOpenTimeout) != StreamResult::Ok) {
        EndStream(Clock::now());
        FDropped = true;
    }
}

std::int32_t PulseSoundDevice::Position() const noexcept {
    if (!FFile || !FConnection) {
        return 0;
    }
    const std::int32_t length = FLengthMs;
    if (length == 0) {
        return 0;
    }
    PulseConnection::Guard guard(*FConnection);
    WatchProgress();
    std::int32_t position = length;
    const std::int64_t heard = HeardFrames();
    // The end counts once the last sample has been heard: by the stream's clock, or at the
    // latest by the server's drain report, which comes some milliseconds later.
    const bool ended =
        FDropped || (FAllWritten && heard >= FFrames) || (FDrained && Clock::now() >= FHeardEnd);
    if (!ended) {
        const std::int64_t ms = heard * 1000 / FRate;
        position = static_cast<std::int32_t>(std::min<std::int64_t>(ms, length - 1));
    }
    FLastPosition = std::max(FLastPosition, position);
    return FLastPosition;
}

std::optional<TSoundDevice::TPlayback> PulseSoundDevice::Playback() const noexcept {
    if (!FFile || !FConnection) {
        return std::nullopt;
    }
    TPlayback playback;
    playback.Length = Length();
    playback.Position = Position();
    PulseConnection::Guard guard(*FConnection);
    // Position follows the stream's clock, which runs with the sound card's once playing.
    // Should it stall, the tracker still looks again when its estimate runs out.
    playback.Moving =
        StreamReady() && !pa_stream_is_corked(FStream.get()) && playback.Position < playback.Length;
    return playback;
}

std::optional<DeviceFailure> PulseSoundDevice::CutOff() const noexcept {
    if (!FFile || !FConnection) {
        return std::nullopt;
    }
    PulseConnection::Guard guard(*FConnection);
    if (!FCutOff) {
        // A file whose reads failed partway (a failing disk or share) ends its tone short too.
        return FFile->ReadError();
    }
    return DeviceFailure{.Fault = *FCutOff, .FileName = FFileName};
}

PulseSoundDevice::StreamResult PulseSoundDevice::StartStream(std::int64_t frame,
                                                             Clock::time_point deadline) {
    FStartFrame = FNextFrame = frame;
    FAllWritten = FDrained = FDropped = FPlaying = false;
    FCutOff.reset();
    FLastPosition = 0;
    FWatch = StreamWatch();
    FLastReport = {};
    pa_sample_spec spec{};
    pa_channel_map map{};
    if (!SampleSpecOf(*FFile, spec, map)) {
        return StreamResult::CannotPlay;
    }
    FStream = TakeSpare(spec, map);
    if (!FStream) {
        FStream = NewStream(spec, map);
        if (!FStream) {
            return pa_context_errno(FConnection->Context()) == PA_ERR_INVALID
                       ? StreamResult::CannotPlay
                       : StreamResult::Failed;
        }
    }
    pa_stream_set_state_callback(FStream.get(), OnStreamState, this);
    pa_stream_set_write_callback(FStream.get(), OnWrite, this);
    pa_stream* stream = FStream.get();
    const bool settled = FConnection->WaitUntilSettled(stream, deadline);
    if (!settled) {
        return StreamResult::Failed;
    }
    if (pa_stream_get_state(stream) != PA_STREAM_READY) {
        LogFailure("setting up the stream");
        switch (pa_context_errno(FConnection->Context())) {
            case PA_ERR_NOTSUPPORTED:
            case PA_ERR_INVALID:
                return StreamResult::CannotPlay;
            case PA_ERR_NOENTITY:
            // PipeWire's answer when it has no device to link the stream to.
            case PA_ERR_IO:
                return StreamResult::NoOutput;
            default:
                return StreamResult::Failed;
        }
    }
    // Prefill while corked, so that Play only has to uncork.
    const std::size_t writable = pa_stream_writable_size(stream);
    if (writable == static_cast<std::size_t>(-1)) {
        LogFailure("asking how much the stream takes");
    } else {
        Fill(writable);
    }
    if (FNextFrame >= FFrames) {
        FinishWriting();
    }
    return StreamResult::Ok;
}

PulseStreamPtr PulseSoundDevice::NewStream(const pa_sample_spec& spec, const pa_channel_map& map) {
    // What the desktop's sound settings show for the stream, and how its policy treats it.
    const PulsePropertiesPtr properties = ProgramProperties();
    const QByteArray name = QCoreApplication::translate("PulseSoundDevice", "Тон").toUtf8();
    PulseStreamPtr stream(pa_stream_new_with_proplist(FConnection->Context(), name.constData(),
                                                      &spec, &map, properties.get()));
    if (!stream) {
        LogFailure("creating a stream");
        return nullptr;
    }
    pa_buffer_attr attr{};
    attr.maxlength = static_cast<std::uint32_t>(-1);
    attr.tlength = static_cast<std::uint32_t>(pa_usec_to_bytes(kQueueUs, &spec));
    attr.prebuf = static_cast<std::uint32_t>(-1);
    attr.minreq = static_cast<std::uint32_t>(pa_usec_to_bytes(kRequestUs, &spec));
    attr.fragsize = static_cast<std::uint32_t>(-1);
    // Timing reports are asked for while the stream plays (StartReports); Position
    // extrapolates between them itself (HeardFrames).
    const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_START_CORKED);
    // Until it is taken the stream only wakes waiters; a spare that fails is never taken.
    pa_stream_set_state_callback(
        stream.get(),
        [](pa_stream*, void* connection) { static_cast<PulseConnection*>(connection)->Signal(); },
        FConnection.get());
    if (pa_stream_connect_playback(stream.get(), nullptr, &attr, flags, nullptr, nullptr) < 0) {
        LogFailure("connecting the stream");
        return nullptr;
    }
    return stream;
}

PulseStreamPtr PulseSoundDevice::TakeSpare(const pa_sample_spec& spec,
                                           const pa_channel_map& map) noexcept {
    PulseStreamPtr spare = std::move(FSpare);
    if (!spare) {
        return nullptr;
    }
    if (pa_stream_get_state(spare.get()) == PA_STREAM_READY &&
        pa_sample_spec_equal(pa_stream_get_sample_spec(spare.get()), &spec) &&
        pa_channel_map_equal(pa_stream_get_channel_map(spare.get()), &map)) {
        return spare;
    }
    FSpare = std::move(spare);
    DropSpare();
    return nullptr;
}

void PulseSoundDevice::MakeSpare() noexcept {
    if (FSpare || !FStream || !FConnection->Usable()) {
        return;
    }
    FSpare = NewStream(*pa_stream_get_sample_spec(FStream.get()),
                       *pa_stream_get_channel_map(FStream.get()));
}

void PulseSoundDevice::DropSpare() noexcept {
    if (!FSpare) {
        return;
    }
    pa_stream_set_state_callback(FSpare.get(), nullptr, nullptr);
    if (pa_stream_get_state(FSpare.get()) == PA_STREAM_READY ||
        pa_stream_get_state(FSpare.get()) == PA_STREAM_CREATING) {
        pa_stream_disconnect(FSpare.get());
    }
    FSpare.reset();
}

void PulseSoundDevice::DropConnection() noexcept {
    if (!FConnection) {
        return;
    }
    {
        PulseConnection::Guard guard(*FConnection);
        DropSpare();
    }
    FConnection.reset();
}

void PulseSoundDevice::EndStream(std::optional<Clock::time_point> confirmBy) noexcept {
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
        DropSpare();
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

bool PulseSoundDevice::StreamReady() const noexcept {
    return FStream && !FDropped && pa_stream_get_state(FStream.get()) == PA_STREAM_READY;
}

void PulseSoundDevice::Fill(std::size_t bytes) noexcept {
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

void PulseSoundDevice::RetryFill() noexcept {
    if (FRetry) {
        FConnection->Api()->time_free(FRetry);
        FRetry = nullptr;
    }
    if (!StreamReady()) {
        return;
    }
    const std::size_t writable = pa_stream_writable_size(FStream.get());
    if (writable != static_cast<std::size_t>(-1)) {
        Fill(writable);
    }
}

void PulseSoundDevice::FinishWriting() noexcept {
    if (FAllWritten) {
        return;
    }
    FAllWritten = true;
    FDrain.reset(pa_stream_drain(FStream.get(), OnDrained, this));
    if (!FDrain) {
        LogFailure("draining the stream");
    }
}

void PulseSoundDevice::LogFailure(const char* what) const {
    qCWarning(lcSoundDevice) << what
                             << "failed:" << pa_strerror(pa_context_errno(FConnection->Context()));
}

std::int64_t PulseSoundDevice::HeardFrames() const noexcept {
    // From the server's last timing report: what it had taken from the stream, less what
    // still sat in the sink's buffer, plus the time since, while the stream plays.
    // pa_stream_get_time with PA_STREAM_INTERPOLATE_TIMING would do the same, but in
    // libpulse 16 its clock runs from the stream's creation while a new stream waits corked
    // for Play, so a tone would seem to have started before it was heard.
    pa_stream* stream = FStream.get();
    const pa_timing_info* timing = stream ? pa_stream_get_timing_info(stream) : nullptr;
    if (!timing) {
        return FStartFrame;
    }
    const pa_sample_spec* spec = pa_stream_get_sample_spec(stream);
    auto heardUs = static_cast<std::int64_t>(pa_bytes_to_usec(
        static_cast<std::uint64_t>(std::max<std::int64_t>(0, timing->read_index)), spec));
    heardUs -= static_cast<std::int64_t>(timing->sink_usec);
    // Once the server has taken the last sample the stream counts as stopped, but the sink
    // goes on playing what it holds: the clock runs on until that has been heard.
    const std::int64_t writtenBytes =
        (FNextFrame - FStartFrame) * static_cast<std::int64_t>(pa_frame_size(spec));
    const bool allTaken = FAllWritten && timing->read_index >= writtenBytes;
    if ((timing->playing || allTaken) && !pa_stream_is_corked(stream)) {
        heardUs += static_cast<std::int64_t>(pa_timeval_age(&timing->timestamp));
    }
    const std::int64_t frames = std::max<std::int64_t>(0, heardUs) * FRate / 1'000'000;
    return std::min(FNextFrame, FStartFrame + frames);
}

void PulseSoundDevice::WatchProgress() const noexcept {
    // A server may keep a stream whose output device has gone without playing it (PipeWire
    // with no device left does), or stop answering: the stream then counts as dropped, as
    // PulseAudio's would be. A sink still getting ready does not (StreamWatch).
    if (!StreamReady() || FDrained || pa_stream_is_corked(FStream.get()) == 1) {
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

void PulseSoundDevice::OnStreamState(pa_stream* stream, void* userdata) {
    auto* self = static_cast<PulseSoundDevice*>(userdata);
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

void PulseSoundDevice::OnWrite(pa_stream*, std::size_t bytes, void* userdata) {
    static_cast<PulseSoundDevice*>(userdata)->Fill(bytes);
}

void PulseSoundDevice::OnRetry(pa_mainloop_api*, pa_time_event*, const struct timeval*,
                               void* userdata) {
    static_cast<PulseSoundDevice*>(userdata)->RetryFill();
}

void PulseSoundDevice::OnCorked(pa_stream*, int success, void* userdata) {
    auto* self = static_cast<PulseSoundDevice*>(userdata);
    if (!success) {
        self->LogFailure("starting the stream");
        return;
    }
    self->StartReports();
    // Set up after the start, so that the server sees to the tone first.
    self->MakeSpare();
}

void PulseSoundDevice::StartReports() noexcept {
    StopReports();
    if (!StreamReady()) {
        return;
    }
    // One report at once, so that the stream's playing flag is known within a round trip.
    PulseOperationPtr op(pa_stream_update_timing_info(FStream.get(), nullptr, nullptr));
    FReportUs = kFirstReportUs;
    FReport =
        pa_context_rttime_new(FConnection->Context(), pa_rtclock_now() + FReportUs, OnReport, this);
}

void PulseSoundDevice::StopReports() noexcept {
    if (FReport) {
        FConnection->Api()->time_free(FReport);
        FReport = nullptr;
    }
}

void PulseSoundDevice::OnReport(pa_mainloop_api*, pa_time_event* event, const struct timeval*,
                                void* userdata) {
    auto* self = static_cast<PulseSoundDevice*>(userdata);
    if (!self->StreamReady() || pa_stream_is_corked(self->FStream.get()) == 1) {
        self->StopReports();
        return;
    }
    PulseOperationPtr op(pa_stream_update_timing_info(self->FStream.get(), nullptr, nullptr));
    if (!op) {
        self->LogFailure("asking for the stream's timing");
    }
    const pa_timing_info* timing = pa_stream_get_timing_info(self->FStream.get());
    const bool playing = timing && timing->playing;
    self->FReportUs =
        std::min(self->FReportUs * 2, playing ? kReportEveryUs : kStartingReportEveryUs);
    pa_context_rttime_restart(self->FConnection->Context(), event,
                              pa_rtclock_now() + self->FReportUs);
}

void PulseSoundDevice::OnDrained(pa_stream*, int success, void* userdata) {
    auto* self = static_cast<PulseSoundDevice*>(userdata);
    self->FDrain.reset();
    if (!success) {
        self->LogFailure("draining the stream");
    }
    // A drain the server refuses counts as well: nothing else would report the end.
    // The server reports the drain once it has taken the last sample; what is still in
    // its output buffer is heard a little later.
    const std::int64_t left = std::max<std::int64_t>(0, self->FNextFrame - self->HeardFrames());
    const pa_usec_t tailUs = std::min<pa_usec_t>(
        kMaxTailUs, static_cast<pa_usec_t>(left) * 1'000'000 / static_cast<pa_usec_t>(self->FRate));
    self->FHeardEnd = Clock::now() + std::chrono::microseconds(tailUs);
    self->FDrained = true;
    self->FConnection->Signal();
}

}  // namespace

std::unique_ptr<TSoundDevice> MakePulseSoundDevice(const QString& server) {
    return std::make_unique<PulseSoundDevice>(server);
}

std::unique_ptr<TSoundDevice> MakeSystemSoundDevice() {
    return MakePulseSoundDevice();
}
