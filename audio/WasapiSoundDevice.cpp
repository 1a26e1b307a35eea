// The sound device on Windows: WASAPI in shared mode, event driven, on a Worker's thread per
// open file. The file is decoded ahead by WaveReader as on Linux; the render thread only
// copies decoded frames into the endpoint's buffer, so a slow file never holds up the sound
// system, and the window's calls only post a command and read figures the thread keeps.
#include "audio/DeviceError.h"
#include "audio/ParseGuard.h"
#include "audio/SystemSoundDevice.h"
#include "audio/Wasapi.h"
#include "audio/WaveReader.h"
#include "audio/Worker.h"

#include <QString>

#include <mmdeviceapi.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// As on Linux: Open stays well below the 2 s a call may block the window; the file has
// kFileTimeout of it, the endpoint kStreamTimeout once the file is ready.
constexpr auto kFileTimeout = 1200ms;
constexpr auto kStreamTimeout = 500ms;
constexpr auto kCloseTimeout = 250ms;
constexpr int kReadAheadMs = 500;
// The endpoint's buffer: short enough that a Stop is heard at once, long enough that a
// late wake-up of the render thread leaves no hole.
constexpr REFERENCE_TIME kBufferHns = 100 * 10'000;

enum class Command { None, Play, Stop, Seek, Close };
enum class Failure { None, NoOutput, CannotPlay, NotAnswering };

// Everything the render thread and the window share; the thread holds it too, so a thread
// that is left behind (a driver that does not return) never touches freed memory.
struct Stream {
    std::mutex Mutex;
    std::condition_variable Changed;
    HANDLE Wake = nullptr;  // the endpoint's buffer event, also set for each command
    Command Pending = Command::None;
    std::int64_t SeekFrame = 0;
    bool Ready = false;
    bool Finished = false;  // the thread has ended
    Failure Failed = Failure::None;

    std::unique_ptr<WaveReader> File;
    int Rate = 0;
    int Channels = 0;
    std::int64_t Frames = 0;
    std::int32_t LengthMs = 0;

    // Written by the render thread: the frame heard at the moment At, and whether it moves.
    std::atomic<std::int64_t> HeardFrame{0};
    std::atomic<std::int64_t> HeardAtUs{0};
    std::atomic<bool> Moving{false};
    std::atomic<bool> Ended{false};

    ~Stream() {
        if (Wake != nullptr) {
            ::CloseHandle(Wake);
        }
    }
};

[[noreturn]] void Fail(DeviceFault fault, const QString& fileName) {
    throw DeviceError({fault, fileName});
}

std::int64_t NowUs() {
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch())
        .count();
}

// Every sample the endpoint gets is finite and within full scale.
void MakeSafe(float* samples, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        const float s = samples[i];
        samples[i] = std::isfinite(s) ? std::clamp(s, -1.0f, 1.0f) : 0.0f;
    }
}

class RenderThread {
public:
    explicit RenderThread(std::shared_ptr<Stream> stream) : S(std::move(stream)) {}
    void Run();

private:
    Failure Start();
    void Fill();
    void Publish();

    std::shared_ptr<Stream> S;
    ComPtr<IMMDeviceEnumerator> Devices;
    ComPtr<IMMDevice> Endpoint;
    ComPtr<IAudioClient> Client;
    ComPtr<IAudioRenderClient> Render;
    ComPtr<IAudioClock> AudioClock;
    UINT32 BufferFrames = 0;
    UINT64 ClockFrequency = 1;
    std::int64_t BaseFrame = 0;     // the file's frame at the endpoint clock's zero
    std::int64_t WrittenFrame = 0;  // the file's frame after the last one written
    bool Playing = false;
};

Failure RenderThread::Start() {
    if (FAILED(::CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL,
                                  __uuidof(IMMDeviceEnumerator),
                                  reinterpret_cast<void**>(Devices.Out()))) ||
        FAILED(Devices->GetDefaultAudioEndpoint(eRender, eConsole, Endpoint.Out())) ||
        FAILED(Endpoint->Activate(__uuidof(IAudioClient), CLSCTX_ALL, nullptr,
                                  reinterpret_cast<void**>(Client.Out())))) {
        return Failure::NoOutput;
    }
    // The file's own rate and channels as 32-bit float; the shared-mode engine converts.
    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_IEEE_FLOAT;
    format.nChannels = static_cast<WORD>(S->Channels);
    format.nSamplesPerSec = static_cast<DWORD>(S->Rate);
    format.wBitsPerSample = 32;
    format.nBlockAlign = static_cast<WORD>(format.nChannels * 4);
    format.nAvgBytesPerSec = format.nSamplesPerSec * format.nBlockAlign;
    const DWORD flags = AUDCLNT_STREAMFLAGS_EVENTCALLBACK | AUDCLNT_STREAMFLAGS_AUTOCONVERTPCM |
                        AUDCLNT_STREAMFLAGS_SRC_DEFAULT_QUALITY | AUDCLNT_STREAMFLAGS_NOPERSIST;
    const HRESULT initialized =
        Client->Initialize(AUDCLNT_SHAREMODE_SHARED, flags, kBufferHns, 0, &format, nullptr);
    if (initialized == AUDCLNT_E_UNSUPPORTED_FORMAT || initialized == E_INVALIDARG) {
        return Failure::CannotPlay;
    }
    if (FAILED(initialized) || FAILED(Client->SetEventHandle(S->Wake)) ||
        FAILED(Client->GetBufferSize(&BufferFrames)) ||
        FAILED(Client->GetService(__uuidof(IAudioRenderClient),
                                  reinterpret_cast<void**>(Render.Out()))) ||
        FAILED(Client->GetService(__uuidof(IAudioClock),
                                  reinterpret_cast<void**>(AudioClock.Out()))) ||
        FAILED(AudioClock->GetFrequency(&ClockFrequency)) || ClockFrequency == 0) {
        return Failure::NoOutput;
    }
    NameSession(*Client.P);
    return Failure::None;
}

// Tops the endpoint's buffer up with what the reader has decoded, never waiting for more.
void RenderThread::Fill() {
    UINT32 padding = 0;
    if (FAILED(Client->GetCurrentPadding(&padding)) || padding >= BufferFrames) {
        return;
    }
    const UINT32 room = BufferFrames - padding;
    BYTE* data = nullptr;
    if (FAILED(Render->GetBuffer(room, &data))) {
        return;
    }
    auto* samples = reinterpret_cast<float*>(data);
    const std::int64_t got = S->File->Take(samples, room);
    MakeSafe(samples, static_cast<std::size_t>(got) * static_cast<std::size_t>(S->Channels));
    Render->ReleaseBuffer(static_cast<UINT32>(got), 0);
    WrittenFrame += got;
}

// The frame being heard, from the endpoint's clock; it stops at what was written.
void RenderThread::Publish() {
    UINT64 position = 0;
    UINT64 counter = 0;
    if (FAILED(AudioClock->GetPosition(&position, &counter))) {
        return;
    }
    const auto played =
        static_cast<std::int64_t>(position * static_cast<UINT64>(S->Rate) / ClockFrequency);
    const std::int64_t heard = std::min(BaseFrame + played, WrittenFrame);
    S->HeardFrame.store(heard);
    S->HeardAtUs.store(NowUs());
    const bool ended = S->File->AtEnd() && heard >= WrittenFrame;
    S->Ended.store(ended);
    S->Moving.store(Playing && !ended);
}

void RenderThread::Run() {
    const ComScope com;
    const AudioThreadPriority priority;
    const Failure failure = Start();
    {
        std::lock_guard lock(S->Mutex);
        S->Failed = failure;
        S->Ready = failure == Failure::None;
        S->Changed.notify_all();
    }
    for (bool running = failure == Failure::None; running;) {
        ::WaitForSingleObject(S->Wake, 20);
        Command command = Command::None;
        std::int64_t seekFrame = 0;
        {
            std::lock_guard lock(S->Mutex);
            command = std::exchange(S->Pending, Command::None);
            seekFrame = S->SeekFrame;
        }
        switch (command) {
            case Command::Play:
                Fill();
                Playing = SUCCEEDED(Client->Start()) || Playing;
                break;
            case Command::Stop:
                Client->Stop();
                Playing = false;
                break;
            case Command::Seek: {
                // What was buffered is dropped and the clock starts again from zero.
                Client->Stop();
                Client->Reset();
                Playing = false;
                S->File->Restart(seekFrame);
                BaseFrame = seekFrame;
                WrittenFrame = seekFrame;
                break;
            }
            case Command::Close:
                Client->Stop();
                running = false;
                break;
            case Command::None:
                break;
        }
        if (running) {
            if (Playing) {
                Fill();
            }
            Publish();
        }
    }
    Render.Reset();
    AudioClock.Reset();
    Client.Reset();
    Endpoint.Reset();
    Devices.Reset();
    std::lock_guard lock(S->Mutex);
    S->Finished = true;
    S->Changed.notify_all();
}

class WasapiSoundDevice : public TSoundDevice {
public:
    ~WasapiSoundDevice() override { Close(); }

    void Open(const QString& fileName) override;
    void AbandonOpen(bool abandon) noexcept override;
    bool Close() noexcept override;
    void Play() noexcept override { Post(Command::Play); }
    void Stop() noexcept override { Post(Command::Stop); }
    void Seek(std::int32_t positionMs) noexcept override;
    std::int32_t Length() const noexcept override { return FStream ? FStream->LengthMs : 0; }
    std::int32_t Position() const noexcept override;
    std::optional<TPlayback> Playback() const noexcept override;

private:
    void Post(Command command, std::int64_t frame = 0) noexcept;

    std::shared_ptr<Stream> FStream;
    std::unique_ptr<Worker> FRender;  // the open stream's render thread
    // The file an Open waits for, and whether the player gave that Open up (AbandonOpen).
    std::mutex FAbandonMutex;
    WaveReader* FOpeningFile = nullptr;
    bool FAbandoned = false;
    mutable std::int32_t FLastPosition = 0;
};

void WasapiSoundDevice::Open(const QString& fileName) {
    const Clock::time_point start = Clock::now();
    Close();
    ParseGuard::EnsureStarted();
    auto stream = std::make_shared<Stream>();
    stream->File = std::make_unique<WaveReader>(fileName, kReadAheadMs);
    {
        std::lock_guard lock(FAbandonMutex);
        FOpeningFile = stream->File.get();
        if (FAbandoned) {
            stream->File->Abandon();
        }
    }
    struct Waited {
        WasapiSoundDevice& Device;
        ~Waited() {
            std::lock_guard lock(Device.FAbandonMutex);
            Device.FOpeningFile = nullptr;
        }
    } waited{*this};
    const WaveReader::Status status = stream->File->WaitReady(start + kFileTimeout);
    if (status == WaveReader::Status::Failed) {
        throw DeviceError(stream->File->Error());
    }
    if (status != WaveReader::Status::Ready) {
        Fail(DeviceFault::TooSlow, fileName);
    }
    stream->Rate = stream->File->SampleRate();
    stream->Channels = stream->File->Channels();
    stream->Frames = stream->File->Frames();
    stream->LengthMs = stream->File->LengthMs();
    if (stream->Rate <= 0 || stream->Channels <= 0 || stream->Channels > 8) {
        Fail(DeviceFault::CannotPlay, fileName);
    }
    stream->Wake = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (stream->Wake == nullptr) {
        Fail(DeviceFault::NoOutput, fileName);
    }
    // Let go of on every way out but success; letting go closes the stream (the waker).
    auto render = std::make_unique<Worker>(
        [stream](const std::atomic<bool>&) { RenderThread(stream).Run(); });
    if (!render->Started()) {
        Fail(DeviceFault::OutOfMemory, fileName);
    }
    render->SetWaker([weak = std::weak_ptr<Stream>(stream)] {
        if (const auto s = weak.lock()) {
            std::lock_guard lock(s->Mutex);
            s->Pending = Command::Close;
            ::SetEvent(s->Wake);
        }
    });
    Failure failure = Failure::NotAnswering;
    {
        std::unique_lock lock(stream->Mutex);
        const Clock::time_point deadline =
            std::max(start + kFileTimeout, Clock::now() + kStreamTimeout);
        if (stream->Changed.wait_until(lock, deadline,
                                       [&] { return stream->Ready || stream->Finished; })) {
            failure = stream->Failed;
        }
        if (failure != Failure::None) {
            // A thread still starting ends by itself as soon as it sees the close.
            stream->Pending = Command::Close;
            ::SetEvent(stream->Wake);
        }
    }
    switch (failure) {
        case Failure::None:
            FStream = std::move(stream);
            FRender = std::move(render);
            FLastPosition = 0;
            return;
        case Failure::CannotPlay:
            Fail(DeviceFault::CannotPlay, fileName);
        case Failure::NoOutput:
            Fail(DeviceFault::NoOutput, fileName);
        case Failure::NotAnswering:
            Fail(DeviceFault::NotAnswering, fileName);
    }
}

bool WasapiSoundDevice::Close() noexcept {
    if (!FStream) {
        return true;
    }
    const std::shared_ptr<Stream> stream = std::move(FStream);
    std::unique_lock lock(stream->Mutex);
    stream->Pending = Command::Close;
    ::SetEvent(stream->Wake);
    // The endpoint stops at once; a thread held up in a driver finishes on its own.
    stream->Changed.wait_for(lock, kCloseTimeout, [&] { return stream->Finished; });
    lock.unlock();
    FRender.reset();  // its thread stays on the workers' list until it ends
    return true;
}

void WasapiSoundDevice::AbandonOpen(bool abandon) noexcept {
    std::lock_guard lock(FAbandonMutex);
    FAbandoned = abandon;
    if (abandon && FOpeningFile != nullptr) {
        FOpeningFile->Abandon();
    }
}

void WasapiSoundDevice::Post(Command command, std::int64_t frame) noexcept {
    if (!FStream) {
        return;
    }
    {
        std::lock_guard lock(FStream->Mutex);
        FStream->Pending = command;
        FStream->SeekFrame = frame;
        if (command == Command::Play) {
            FStream->Moving.store(true);
        } else {
            FStream->Moving.store(false);
        }
    }
    ::SetEvent(FStream->Wake);
}

void WasapiSoundDevice::Seek(std::int32_t positionMs) noexcept {
    if (!FStream) {
        return;
    }
    const std::int64_t frame = std::clamp<std::int64_t>(
        static_cast<std::int64_t>(positionMs) * FStream->Rate / 1000, 0, FStream->Frames);
    FStream->HeardFrame.store(frame);
    FStream->HeardAtUs.store(NowUs());
    FStream->Ended.store(frame >= FStream->Frames);
    FLastPosition = static_cast<std::int32_t>(frame * 1000 / std::max(1, FStream->Rate));
    Post(Command::Seek, frame);
}

std::int32_t WasapiSoundDevice::Position() const noexcept {
    if (!FStream) {
        return 0;
    }
    const Stream& s = *FStream;
    if (s.Ended.load()) {
        FLastPosition = s.LengthMs;
        return FLastPosition;
    }
    std::int64_t ms = s.HeardFrame.load() * 1000 / std::max(1, s.Rate);
    if (s.Moving.load()) {
        // Between the thread's looks the sound goes on at one millisecond per millisecond.
        ms += std::clamp<std::int64_t>((NowUs() - s.HeardAtUs.load()) / 1000, 0, 40);
    }
    // Never back while playing, never past the end.
    FLastPosition = static_cast<std::int32_t>(
        std::clamp<std::int64_t>(ms, s.Moving.load() ? FLastPosition : 0, s.LengthMs));
    return FLastPosition;
}

std::optional<TSoundDevice::TPlayback> WasapiSoundDevice::Playback() const noexcept {
    if (!FStream) {
        return std::nullopt;
    }
    TPlayback playback;
    playback.Position = Position();
    playback.Length = FStream->LengthMs;
    playback.Moving = FStream->Moving.load() && !FStream->Ended.load();
    return playback;
}

}  // namespace

std::unique_ptr<TSoundDevice> MakeSystemSoundDevice() {
    return std::make_unique<WasapiSoundDevice>();
}
