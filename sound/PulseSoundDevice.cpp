#include "sound/PulseSoundDevice.h"

#include "components/EMCIDeviceError.h"
#include "sound/DeviceErrors.h"
#include "sound/PulseConnection.h"
#include "sound/WaveFile.h"

#include <pulse/error.h>
#include <pulse/stream.h>
#include <pulse/timeval.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>

namespace {

using namespace std::chrono_literals;
using Clock = PulseConnection::Clock;
using Failure = PulseConnection::Failure;

// The sink's share is one request (PA_STREAM_EARLY_REQUESTS): what is heard lags at most
// that much behind a start or a stop. The server's queue for the stream is much longer, so
// that a busy machine that is late with the next request does not leave a hole in the tone.
constexpr pa_usec_t kRequestUs = 10'000;
constexpr pa_usec_t kQueueUs = 250'000;
// Open as a whole stays well below the 2 s a call may block the user interface.
constexpr auto kOpenTimeout = 1500ms;
constexpr auto kShortTimeout = 250ms;
// How long after the server's drain report the last sample may still be on its way out.
constexpr pa_usec_t kMaxTailUs = 500'000;

bool SampleSpecOf(const WaveFile& file, pa_sample_spec& spec, pa_channel_map& map) {
    spec.format = PA_SAMPLE_FLOAT32NE;
    spec.rate = static_cast<std::uint32_t>(file.SampleRate());
    spec.channels = static_cast<std::uint8_t>(std::min(file.Channels(), 255));
    return file.Channels() <= static_cast<int>(PA_CHANNELS_MAX) && pa_sample_spec_valid(&spec) &&
           pa_channel_map_init_extend(&map, spec.channels, PA_CHANNEL_MAP_WAVEEX);
}

QString TextOf(Failure failure, const QString& fileName) {
    switch (failure) {
        case Failure::NoServer:
            return DeviceErrors::NoServer(fileName);
        case Failure::NotAnswering:
            return DeviceErrors::NotAnswering(fileName);
        case Failure::Refused:
        case Failure::None:
            break;
    }
    return DeviceErrors::ServerRefused(fileName);
}

class PulseSoundDevice final : public TSoundDevice {
public:
    explicit PulseSoundDevice(const QString& server) : FServer(server.toStdString()) {}
    ~PulseSoundDevice() override;

    void Open(const QString& fileName) override;
    bool Close() noexcept override;
    void Play() noexcept override;
    void Stop() noexcept override;
    void Seek(std::int32_t positionMs) noexcept override;
    std::int32_t Length() const noexcept override { return FFile ? FFile->LengthMs() : 0; }
    std::int32_t Position() const noexcept override;

private:
    enum class StreamResult { Ok, Failed, CannotPlay, FileFailed, NoOutput };

    // The rest, with the connection's lock held.
    StreamResult StartStream(std::int64_t frame, Clock::time_point deadline);
    void EndStream(Clock::time_point deadline) noexcept;
    bool StreamReady() const noexcept;
    void Fill(std::size_t bytes) noexcept;
    void FinishWriting() noexcept;
    std::int64_t HeardFrames() const noexcept;

    static void OnStreamState(pa_stream* stream, void* userdata);
    static void OnWrite(pa_stream* stream, std::size_t bytes, void* userdata);
    static void OnDrained(pa_stream* stream, int success, void* userdata);

    std::string FServer;
    std::unique_ptr<PulseConnection> FConnection;
    std::unique_ptr<WaveFile> FFile;

    // Shared with libpulse's thread, under the connection's lock.
    pa_stream* FStream = nullptr;
    pa_operation* FDrain = nullptr;
    std::int64_t FStartFrame = 0;  // the file frame the stream starts at
    std::int64_t FNextFrame = 0;   // the next file frame to write
    bool FAllWritten = false;
    bool FDrained = false;
    Clock::time_point FHeardEnd;  // once drained: when the last sample has been heard
    bool FDropped = false;        // the server ended the stream; counts as played out
    bool FClosing = false;
    mutable std::int32_t FLastPosition = 0;
};

PulseSoundDevice::~PulseSoundDevice() {
    Close();
    FConnection.reset();
}

void PulseSoundDevice::Open(const QString& fileName) {
    Close();
    const Clock::time_point deadline = Clock::now() + kOpenTimeout;
    auto file = std::make_unique<WaveFile>(fileName);
    pa_sample_spec spec{};
    pa_channel_map map{};
    if (!SampleSpecOf(*file, spec, map)) {
        throw EMCIDeviceError(DeviceErrors::CannotPlay(fileName).toStdString());
    }

    if (FConnection) {
        bool usable = false;
        {
            PulseConnection::Guard guard(*FConnection);
            usable = FConnection->Usable();
        }
        if (!usable) {
            FConnection.reset();
        }
    }
    if (!FConnection) {
        Failure failure = Failure::None;
        FConnection = PulseConnection::Connect(FServer, deadline, failure);
        if (!FConnection) {
            throw EMCIDeviceError(TextOf(failure, fileName).toStdString());
        }
    }

    FFile = std::move(file);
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
    Failure failure = Failure::Refused;
    if (!usable) {
        PulseConnection::Guard guard(*FConnection);
        failure = pa_context_get_state(FConnection->Context()) == PA_CONTEXT_READY
                      ? Failure::NotAnswering
                      : Failure::NoServer;
    }
    if (!usable) {
        FConnection.reset();
    }
    if (result == StreamResult::CannotPlay) {
        throw EMCIDeviceError(DeviceErrors::CannotPlay(fileName).toStdString());
    }
    if (result == StreamResult::FileFailed) {
        throw EMCIDeviceError(DeviceErrors::Damaged(fileName).toStdString());
    }
    if (result == StreamResult::NoOutput) {
        throw EMCIDeviceError(DeviceErrors::NoOutput(fileName).toStdString());
    }
    throw EMCIDeviceError(TextOf(failure, fileName).toStdString());
}

bool PulseSoundDevice::Close() noexcept {
    if (FConnection) {
        PulseConnection::Guard guard(*FConnection);
        EndStream(Clock::now() + kShortTimeout);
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
    if (pa_operation* op = pa_stream_cork(FStream, 0, nullptr, nullptr)) {
        pa_operation_unref(op);
    }
}

void PulseSoundDevice::Stop() noexcept {
    if (!FConnection) {
        return;
    }
    PulseConnection::Guard guard(*FConnection);
    if (!StreamReady()) {
        return;
    }
    pa_operation* op =
        pa_stream_cork(FStream, 1, PulseConnection::SignalCallback, FConnection.get());
    if (op) {
        FConnection->WaitUntil([op] { return pa_operation_get_state(op) != PA_OPERATION_RUNNING; },
                               Clock::now() + kShortTimeout);
        pa_operation_unref(op);
    }
}

void PulseSoundDevice::Seek(std::int32_t positionMs) noexcept {
    if (!FConnection || !FFile) {
        return;
    }
    const std::int64_t ms = std::clamp<std::int64_t>(positionMs, 0, FFile->LengthMs());
    const std::int64_t frame = std::min(FFile->Frames(), ms * FFile->SampleRate() / 1000);
    PulseConnection::Guard guard(*FConnection);
    // A new stream from the new place: nothing of the old one is left to play.
    EndStream(Clock::now() + kShortTimeout);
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
    const std::int32_t length = FFile->LengthMs();
    if (length == 0) {
        return 0;
    }
    PulseConnection::Guard guard(*FConnection);
    std::int32_t position = length;
    const std::int64_t heard = HeardFrames();
    // The end counts once the last sample has been heard: by the stream's clock, or at the
    // latest by the server's drain report, which comes some milliseconds later.
    const bool ended = FDropped || (FAllWritten && heard >= FFile->Frames()) ||
                       (FDrained && Clock::now() >= FHeardEnd);
    if (!ended) {
        const std::int64_t ms = heard * 1000 / FFile->SampleRate();
        position = static_cast<std::int32_t>(std::min<std::int64_t>(ms, length - 1));
    }
    FLastPosition = std::max(FLastPosition, position);
    return FLastPosition;
}

PulseSoundDevice::StreamResult PulseSoundDevice::StartStream(std::int64_t frame,
                                                             Clock::time_point deadline) {
    FStartFrame = FNextFrame = frame;
    FAllWritten = FDrained = FDropped = false;
    FLastPosition = 0;
    if (!FFile->Seek(frame)) {
        return StreamResult::FileFailed;
    }
    pa_sample_spec spec{};
    pa_channel_map map{};
    if (!SampleSpecOf(*FFile, spec, map)) {
        return StreamResult::CannotPlay;
    }
    FStream = pa_stream_new(FConnection->Context(), "Тон", &spec, &map);
    if (!FStream) {
        return pa_context_errno(FConnection->Context()) == PA_ERR_INVALID ? StreamResult::CannotPlay
                                                                          : StreamResult::Failed;
    }
    pa_stream_set_state_callback(FStream, OnStreamState, this);
    pa_stream_set_write_callback(FStream, OnWrite, this);

    pa_buffer_attr attr{};
    attr.maxlength = static_cast<std::uint32_t>(-1);
    attr.tlength = static_cast<std::uint32_t>(pa_usec_to_bytes(kQueueUs, &spec));
    attr.prebuf = static_cast<std::uint32_t>(-1);
    attr.minreq = static_cast<std::uint32_t>(pa_usec_to_bytes(kRequestUs, &spec));
    attr.fragsize = static_cast<std::uint32_t>(-1);
    // Timing reports keep coming; Position extrapolates between them itself (HeardFrames).
    const auto flags = static_cast<pa_stream_flags_t>(
        PA_STREAM_START_CORKED | PA_STREAM_AUTO_TIMING_UPDATE | PA_STREAM_EARLY_REQUESTS);
    if (pa_stream_connect_playback(FStream, nullptr, &attr, flags, nullptr, nullptr) < 0) {
        return StreamResult::Failed;
    }
    pa_stream* stream = FStream;
    const bool settled = FConnection->WaitUntil(
        [stream] {
            const pa_stream_state_t state = pa_stream_get_state(stream);
            return state == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state);
        },
        deadline);
    if (!settled) {
        return StreamResult::Failed;
    }
    if (pa_stream_get_state(FStream) != PA_STREAM_READY) {
        switch (pa_context_errno(FConnection->Context())) {
            case PA_ERR_NOTSUPPORTED:
            case PA_ERR_INVALID:
                return StreamResult::CannotPlay;
            case PA_ERR_NOENTITY:
                return StreamResult::NoOutput;
            default:
                return StreamResult::Failed;
        }
    }
    // Prefill while corked, so that Play only has to uncork.
    Fill(pa_stream_writable_size(FStream));
    if (FNextFrame >= FFile->Frames()) {
        FinishWriting();
    }
    return StreamResult::Ok;
}

void PulseSoundDevice::EndStream(Clock::time_point deadline) noexcept {
    if (!FStream) {
        return;
    }
    pa_stream_set_write_callback(FStream, nullptr, nullptr);
    if (FDrain) {
        pa_operation_cancel(FDrain);
        pa_operation_unref(FDrain);
        FDrain = nullptr;
    }
    FClosing = true;
    if (pa_stream_get_state(FStream) == PA_STREAM_READY && pa_stream_disconnect(FStream) == 0) {
        pa_stream* stream = FStream;
        FConnection->WaitUntil([stream] { return !PA_STREAM_IS_GOOD(pa_stream_get_state(stream)); },
                               deadline);
    }
    pa_stream_set_state_callback(FStream, nullptr, nullptr);
    pa_stream_unref(FStream);
    FStream = nullptr;
    FClosing = false;
}

bool PulseSoundDevice::StreamReady() const noexcept {
    return FStream && !FDropped && pa_stream_get_state(FStream) == PA_STREAM_READY;
}

void PulseSoundDevice::Fill(std::size_t bytes) noexcept {
    if (!FStream || FAllWritten) {
        return;
    }
    const std::size_t frameBytes = sizeof(float) * static_cast<std::size_t>(FFile->Channels());
    while (bytes >= frameBytes) {
        void* data = nullptr;
        std::size_t size = bytes;
        if (pa_stream_begin_write(FStream, &data, &size) < 0 || !data) {
            return;
        }
        const std::int64_t wanted =
            std::min(static_cast<std::int64_t>(size / frameBytes), FFile->Frames() - FNextFrame);
        const std::int64_t got = wanted > 0 ? FFile->Read(static_cast<float*>(data), wanted) : 0;
        if (got <= 0) {
            pa_stream_cancel_write(FStream);
            FinishWriting();
            return;
        }
        const std::size_t written = static_cast<std::size_t>(got) * frameBytes;
        pa_stream_write(FStream, data, written, nullptr, 0, PA_SEEK_RELATIVE);
        FNextFrame += got;
        bytes -= std::min(bytes, written);
        if (FNextFrame >= FFile->Frames()) {
            FinishWriting();
            return;
        }
    }
}

void PulseSoundDevice::FinishWriting() noexcept {
    if (FAllWritten) {
        return;
    }
    FAllWritten = true;
    FDrain = pa_stream_drain(FStream, OnDrained, this);
}

std::int64_t PulseSoundDevice::HeardFrames() const noexcept {
    // From the server's last timing report: what it had taken from the stream, less what
    // still sat in the sink's buffer, plus the time since, while the stream plays.
    // pa_stream_get_time with PA_STREAM_INTERPOLATE_TIMING would do the same, but in
    // libpulse 16 its clock runs from the stream's creation while a new stream waits corked
    // for Play, so a tone would seem to have started before it was heard.
    const pa_timing_info* timing = FStream ? pa_stream_get_timing_info(FStream) : nullptr;
    if (!timing) {
        return FStartFrame;
    }
    const pa_sample_spec* spec = pa_stream_get_sample_spec(FStream);
    auto heardUs = static_cast<std::int64_t>(pa_bytes_to_usec(
        static_cast<std::uint64_t>(std::max<std::int64_t>(0, timing->read_index)), spec));
    heardUs -= static_cast<std::int64_t>(timing->sink_usec);
    // Once the server has taken the last sample the stream counts as stopped, but the sink
    // goes on playing what it holds: the clock runs on until that has been heard.
    const std::int64_t writtenBytes =
        (FNextFrame - FStartFrame) * static_cast<std::int64_t>(pa_frame_size(spec));
    const bool allTaken = FAllWritten && timing->read_index >= writtenBytes;
    if ((timing->playing || allTaken) && !pa_stream_is_corked(FStream)) {
        heardUs += static_cast<std::int64_t>(pa_timeval_age(&timing->timestamp));
    }
    const std::int64_t frames =
        std::max<std::int64_t>(0, heardUs) * FFile->SampleRate() / 1'000'000;
    return std::min(FNextFrame, FStartFrame + frames);
}

void PulseSoundDevice::OnStreamState(pa_stream* stream, void* userdata) {
    auto* self = static_cast<PulseSoundDevice*>(userdata);
    const pa_stream_state_t state = pa_stream_get_state(stream);
    if (state == PA_STREAM_FAILED || (state == PA_STREAM_TERMINATED && !self->FClosing)) {
        self->FDropped = true;
    }
    self->FConnection->Signal();
}

void PulseSoundDevice::OnWrite(pa_stream*, std::size_t bytes, void* userdata) {
    static_cast<PulseSoundDevice*>(userdata)->Fill(bytes);
}

void PulseSoundDevice::OnDrained(pa_stream*, int, void* userdata) {
    auto* self = static_cast<PulseSoundDevice*>(userdata);
    if (self->FDrain) {
        pa_operation_unref(self->FDrain);
        self->FDrain = nullptr;
    }
    // A drain the server refuses counts as well: nothing else would report the end.
    // The server reports the drain once it has taken the last sample; what is still in
    // its output buffer is heard a little later.
    const std::int64_t left = std::max<std::int64_t>(0, self->FNextFrame - self->HeardFrames());
    const pa_usec_t tailUs =
        std::min<pa_usec_t>(kMaxTailUs, static_cast<pa_usec_t>(left) * 1'000'000 /
                                            static_cast<pa_usec_t>(self->FFile->SampleRate()));
    self->FHeardEnd = Clock::now() + std::chrono::microseconds(tailUs);
    self->FDrained = true;
    self->FConnection->Signal();
}

}  // namespace

std::unique_ptr<TSoundDevice> MakePulseSoundDevice(const QString& server) {
    return std::make_unique<PulseSoundDevice>(server);
}
