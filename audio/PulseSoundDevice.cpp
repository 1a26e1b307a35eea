#include "audio/PulseSoundDevice.h"

#include "audio/DeviceError.h"
#include "audio/ParseGuard.h"
#include "audio/PlaybackClock.h"
#include "audio/PulseConnection.h"
#include "audio/PulseSpareStream.h"
#include "audio/PulseStream.h"
#include "audio/SystemSoundDevice.h"
#include "audio/WaveReader.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

namespace {

using namespace std::chrono_literals;
using Clock = PulseConnection::Clock;
using Failure = PulseConnection::Failure;
using StreamResult = PulseStream::Result;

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
// How far ahead of the server's queue the file is decoded.
constexpr int kReadAheadMs = 500;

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

DeviceFault FaultOf(StreamResult result, Failure failure) {
    switch (result) {
        case StreamResult::CannotPlay:
            return DeviceFault::CannotPlay;
        case StreamResult::FileFailed:
            return DeviceFault::Damaged;
        case StreamResult::NoOutput:
            return DeviceFault::NoOutput;
        case StreamResult::Ok:
        case StreamResult::Failed:
            break;
    }
    return FaultOf(failure);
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
    std::unique_ptr<WaveReader> OpenFile(const QString& fileName, Clock::time_point start,
                                         Failure& failure);
    // Why a stream that did not start failed; lets go of a connection that no longer serves.
    Failure StreamFailure(bool usable);
    void Connect(Clock::time_point deadline, Failure& failure);
    // Lets go of the connection and of the spare stream made on it; without the lock.
    void DropConnection() noexcept;

    std::string FServer;
    std::unique_ptr<PulseConnection> FConnection;
    // Read on a thread of its own; constant once open.
    std::unique_ptr<WaveReader> FFile;
    // The file an Open waits for, and whether the player gave that Open up (AbandonOpen).
    std::mutex FAbandonMutex;
    WaveReader* FOpeningFile = nullptr;
    bool FAbandoned = false;
    QString FFileName;
    int FRate = 0;
    std::int64_t FFrames = 0;
    std::int32_t FLengthMs = 0;
    PulseSpareStream FSpare;
    PulseStream FStream{FSpare};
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
        FStream.End(start + kShortTimeout);
    }
    FFile.reset();
    Failure failure = Failure::None;
    std::unique_ptr<WaveReader> file = OpenFile(fileName, start, failure);
    const Clock::time_point deadline =
        std::min(start + kMostOpen, std::max(start + kOpenTimeout, Clock::now() + kStreamTimeout));
    pa_sample_spec spec{};
    pa_channel_map map{};
    if (!PulseStream::SampleSpecOf(*file, spec, map)) {
        Fail(DeviceFault::CannotPlay, fileName);
    }
    if (!FConnection) {
        Fail(FaultOf(failure), fileName);
    }

    FRate = file->SampleRate();
    FFrames = file->Frames();
    FLengthMs = file->LengthMs();
    FFile = std::move(file);
    FFileName = fileName;
    StreamResult result = StreamResult::Failed;
    bool usable = false;
    {
        PulseConnection::Guard guard(*FConnection);
        result = FStream.Start(*FConnection, *FFile, 0, deadline);
        if (result != StreamResult::Ok) {
            FStream.End(Clock::now());
        }
        usable = FConnection->Usable();
    }
    if (result == StreamResult::Ok) {
        return;
    }
    FFile.reset();
    failure = StreamFailure(usable);
    Fail(FaultOf(result, failure), fileName);
}

std::unique_ptr<WaveReader> PulseSoundDevice::OpenFile(const QString& fileName,
                                                       Clock::time_point start, Failure& failure) {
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
    return file;
}

Failure PulseSoundDevice::StreamFailure(bool usable) {
    if (usable) {
        // A stream takes descriptors and memory of its own: one that failed while the
        // process is short of them failed for that.
        return PulseConnection::ShortageOr(Failure::Refused);
    }
    Failure failure = Failure::NoServer;
    {
        PulseConnection::Guard guard(*FConnection);
        failure = pa_context_get_state(FConnection->Context()) == PA_CONTEXT_READY
                      ? Failure::NotAnswering
                      : Failure::NoServer;
    }
    DropConnection();
    return failure;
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

void PulseSoundDevice::DropConnection() noexcept {
    if (!FConnection) {
        return;
    }
    {
        PulseConnection::Guard guard(*FConnection);
        FSpare.Drop();
    }
    FConnection.reset();
}

bool PulseSoundDevice::Close() noexcept {
    if (FConnection) {
        PulseConnection::Guard guard(*FConnection);
        // The server silences the stream as soon as it reads the request, which comes
        // before anything sent later: the user interface does not wait for its answer.
        FStream.End(std::nullopt);
    }
    FFile.reset();
    return true;
}

void PulseSoundDevice::Play() noexcept {
    if (!FConnection) {
        return;
    }
    PulseConnection::Guard guard(*FConnection);
    FStream.Play();
}

void PulseSoundDevice::Stop() noexcept {
    if (!FConnection) {
        return;
    }
    PulseConnection::Guard guard(*FConnection);
    FStream.Pause();
}

void PulseSoundDevice::Seek(std::int32_t positionMs) noexcept {
    if (!FConnection || !FFile) {
        return;
    }
    const std::int64_t frame = PlaybackClock::FrameAtMs(positionMs, FLengthMs, FFrames, FRate);
    PulseConnection::Guard guard(*FConnection);
    // A new stream from the new place: nothing of the old one is left to play.
    FStream.End(Clock::now() + kShortTimeout);
    FFile->Restart(frame);
    if (!FConnection->Usable() || FStream.Start(*FConnection, *FFile, frame,
                                                Clock::now() + kOpenTimeout) != StreamResult::Ok) {
        FStream.End(Clock::now());
        FStream.Drop();
    }
}

std::int32_t PulseSoundDevice::Position() const noexcept {
    if (!FFile || !FConnection) {
        return 0;
    }
    if (FLengthMs == 0) {
        return 0;
    }
    PulseConnection::Guard guard(*FConnection);
    return FStream.PositionMs(FLengthMs);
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
    playback.Moving = FStream.Running() && playback.Position < playback.Length;
    return playback;
}

std::optional<DeviceFailure> PulseSoundDevice::CutOff() const noexcept {
    if (!FFile || !FConnection) {
        return std::nullopt;
    }
    PulseConnection::Guard guard(*FConnection);
    const std::optional<DeviceFault> cutOff = FStream.CutOff();
    if (!cutOff) {
        // A file whose reads failed partway (a failing disk or share) ends its tone short too.
        return FFile->ReadError();
    }
    return DeviceFailure{.Fault = *cutOff, .FileName = FFileName};
}

}  // namespace

std::unique_ptr<TSoundDevice> MakePulseSoundDevice(const QString& server) {
    return std::make_unique<PulseSoundDevice>(server);
}

std::unique_ptr<TSoundDevice> MakeSystemSoundDevice() {
    return MakePulseSoundDevice();
}
