// Listening on Windows: WASAPI in shared mode, event driven, on a Worker's thread per
// recording. The endpoint's mix format (any sample type, channels and rate) is averaged to
// mono float and fed to the pitch engine at the endpoint's own rate. The window's calls
// only post to the thread and wait for it within their bounds; a thread held up in a driver
// is left to end by itself (on the workers' list) and wakes no one once Stop has returned.
#include "audio/MonoMix.h"
#include "audio/SystemSoundDevice.h"
#include "audio/Wasapi.h"
#include "audio/Worker.h"
#include "core/pitch/PitchTracker.h"

#include <QString>

#include <mmdeviceapi.h>
#include <mmreg.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using TError = TCaptureDevice::TError;
using TEvent = TCaptureDevice::TEvent;

constexpr auto kListTimeout = 1000ms;
constexpr auto kStartTimeout = 1500ms;
constexpr auto kStopTimeout = 250ms;
// The endpoint's buffer: the packets wait there for the thread, so a late wake-up loses
// nothing; it adds no delay, as each packet is taken as soon as it is there.
constexpr REFERENCE_TIME kBufferHns = 200 * 10'000;
// A source that has given packets and then gives nothing for this long is taken as
// suspended (Windows delivers silent packets from an idle one), until its packets come
// again. Before its first packet it is only slow: a PulseAudio null sink's monitor under
// Wine may start seconds late.
constexpr auto kStall = 1000ms;
constexpr auto kStallMs = static_cast<DWORD>(kStall.count());
// Silence handed to the engine for a hole in the recording, at most a second of it.
constexpr std::size_t kHoleFrames = 1024;

// The keys and formats by value, as the SDK defines them: MinGW's libraries lack their
// definitions.
constexpr PROPERTYKEY kFriendlyName{
    {0xa45c254e, 0xdf1c, 0x4efd, {0x80, 0x20, 0x67, 0xd1, 0x46, 0xa8, 0x50, 0xe0}}, 14};
constexpr GUID kSubtypePcm{
    0x00000001, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};
constexpr GUID kSubtypeFloat{
    0x00000003, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};

TError ErrorOf(HRESULT result, TError otherwise) {
    switch (result) {
        case HRESULT_FROM_WIN32(ERROR_NOT_FOUND):
        case AUDCLNT_E_DEVICE_INVALIDATED:
            return TError::SourceGone;
        case AUDCLNT_E_SERVICE_NOT_RUNNING:
            return TError::NoServer;
        case E_ACCESSDENIED:
            return TError::Refused;
        case E_OUTOFMEMORY:
            return TError::OutOfMemory;
        default:
            return otherwise;
    }
}

QString TextOf(const wchar_t* text) {
    return text != nullptr ? QString::fromWCharArray(text) : QString();
}

// One endpoint's id and its name for the user.
bool Describe(IMMDevice& endpoint, TCaptureDevice::TSource& source) {
    wchar_t* id = nullptr;
    if (FAILED(endpoint.GetId(&id))) {
        return false;
    }
    source.Name = TextOf(id);
    ::CoTaskMemFree(id);
    source.Description = source.Name;
    ComPtr<IPropertyStore> properties;
    if (SUCCEEDED(endpoint.OpenPropertyStore(STGM_READ, properties.Out()))) {
        PROPVARIANT name;
        ::PropVariantInit(&name);
        if (SUCCEEDED(properties->GetValue(kFriendlyName, &name)) && name.vt == VT_LPWSTR &&
            name.pwszVal != nullptr) {
            source.Description = TextOf(name.pwszVal);
        }
        ::PropVariantClear(&name);
    }
    return true;
}

HRESULT MakeEnumerator(ComPtr<IMMDeviceEnumerator>& devices) {
    return ::CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL,
                              __uuidof(IMMDeviceEnumerator), devices.Void());
}

// The active capture endpoints, the default first. On a thread with COM initialised.
std::vector<TCaptureDevice::TSource> ListSources(TError& error) {
    error = TError::None;
    ComPtr<IMMDeviceEnumerator> devices;
    if (const HRESULT made = MakeEnumerator(devices); FAILED(made)) {
        error = ErrorOf(made, TError::NoServer);
        return {};
    }
    ComPtr<IMMDeviceCollection> collection;
    if (const HRESULT listed =
            devices->EnumAudioEndpoints(eCapture, DEVICE_STATE_ACTIVE, collection.Out());
        FAILED(listed)) {
        error = ErrorOf(listed, TError::Refused);
        return {};
    }
    UINT count = 0;
    collection->GetCount(&count);
    std::vector<TCaptureDevice::TSource> sources;
    for (UINT i = 0; i < count; ++i) {
        ComPtr<IMMDevice> endpoint;
        TCaptureDevice::TSource source;
        if (SUCCEEDED(collection->Item(i, endpoint.Out())) && Describe(*endpoint.P, source)) {
            sources.push_back(std::move(source));
        }
    }
    ComPtr<IMMDevice> fallback;
    TCaptureDevice::TSource chosen;
    if (SUCCEEDED(devices->GetDefaultAudioEndpoint(eCapture, eConsole, fallback.Out())) &&
        Describe(*fallback.P, chosen)) {
        const auto it = std::find_if(sources.begin(), sources.end(),
                                     [&](const auto& s) { return s.Name == chosen.Name; });
        if (it != sources.end()) {
            std::rotate(sources.begin(), it, it + 1);
        }
    }
    if (sources.empty()) {
        error = TError::NoSource;
    }
    return sources;
}

// Runs work on a Worker's thread and waits for it until deadline: enumerating endpoints
// can hang in a broken audio service, and the window must not. False if it did not finish
// (or no thread could be had); a worker that did not finish is let go, not waited for.
template <class Result>
bool RunBounded(std::function<Result()> work, Clock::time_point deadline, Result& result) {
    struct Shared {
        std::mutex Mutex;
        std::condition_variable Done;
        bool Finished = false;
        Result Value{};
    };
    auto shared = std::make_shared<Shared>();
    const Worker worker([shared, work = std::move(work)](const std::atomic<bool>&) {
        ComScope com;
        Result value = work();
        std::lock_guard lock(shared->Mutex);
        shared->Value = std::move(value);
        shared->Finished = true;
        shared->Done.notify_all();
    });
    if (!worker.Started()) {
        return false;
    }
    std::unique_lock lock(shared->Mutex);
    if (!shared->Done.wait_until(lock, deadline, [&] { return shared->Finished; })) {
        return false;
    }
    result = std::move(shared->Value);
    return true;
}

enum class Phase { Opening, Opened, Going, Recording, Ended };

// What the capture thread and the window share; the thread holds it too, so one left
// behind never touches freed memory. The callbacks and the tracker are used under the
// lock, and Stop takes them away under it: nothing is called once Stop has returned.
struct Recording {
    std::mutex Mutex;
    std::condition_variable Changed;
    HANDLE Wake = nullptr;  // the endpoint's buffer event, also set to stop
    Phase State = Phase::Opening;
    bool Stopping = false;
    TError Error = TError::None;  // why opening or recording failed

    std::wstring SourceId;  // asked for; empty: the default
    TCaptureDevice::TSource Source;
    double RateHz = 0.0;
    double DelaySeconds = 0.0;

    std::unique_ptr<pitch::PitchTracker> Tracker;
    std::function<void(const TCaptureDevice::TReading&)> OnReading;
    std::function<void(TEvent)> OnEvent;
    bool Failed = false;

    ~Recording() {
        if (Wake != nullptr) {
            ::CloseHandle(Wake);
        }
    }
};

class CaptureThread {
public:
    explicit CaptureThread(std::shared_ptr<Recording> recording) : R(std::move(recording)) {}
    void Run();

private:
    TError Open();
    // Takes every packet waiting; false once recording cannot go on (Error says why).
    bool Drain(TError& error);
    void Push(const float* samples, std::size_t frames);
    void Tell(TEvent event);
    void Fail(TError error);

    std::shared_ptr<Recording> R;
    ComPtr<IMMDeviceEnumerator> Devices;
    ComPtr<IMMDevice> Endpoint;
    ComPtr<IAudioClient> Client;
    ComPtr<IAudioCaptureClient> Capture;
    SampleLayout Layout;
    std::vector<float> Mono;
    std::uint64_t NextPosition = 0;
    bool Positioned = false;
    std::uint64_t Received = 0;  // frames, all told
};

TError CaptureThread::Open() {
    if (const HRESULT made = MakeEnumerator(Devices); FAILED(made)) {
        return ErrorOf(made, TError::NoServer);
    }
    if (R->SourceId.empty()) {
        const HRESULT found = Devices->GetDefaultAudioEndpoint(eCapture, eConsole, Endpoint.Out());
        if (FAILED(found)) {
            return found == HRESULT_FROM_WIN32(ERROR_NOT_FOUND) ? TError::NoSource
                                                                : ErrorOf(found, TError::NoSource);
        }
    } else {
        DWORD state = 0;
        const HRESULT found = Devices->GetDevice(R->SourceId.c_str(), Endpoint.Out());
        if (FAILED(found)) {
            return ErrorOf(found, TError::SourceGone);
        }
        if (FAILED(Endpoint->GetState(&state)) || state != DEVICE_STATE_ACTIVE) {
            return TError::SourceGone;
        }
    }
    TCaptureDevice::TSource source;
    if (!Describe(*Endpoint.P, source)) {
        return TError::SourceGone;
    }
    if (const HRESULT activated =
            Endpoint->Activate(__uuidof(IAudioClient), CLSCTX_ALL, nullptr, Client.Void());
        FAILED(activated)) {
        return ErrorOf(activated, TError::Refused);
    }
    // The mixer's own format: shared mode records in it without conversion.
    WAVEFORMATEX* format = nullptr;
    if (const HRESULT asked = Client->GetMixFormat(&format); FAILED(asked)) {
        return ErrorOf(asked, TError::Refused);
    }
    struct FreeFormat {
        WAVEFORMATEX* F;
        ~FreeFormat() { ::CoTaskMemFree(F); }
    } freeFormat{format};
    Layout.Channels = format->nChannels;
    Layout.ContainerBytes = format->wBitsPerSample / 8;
    bool isFloat = format->wFormatTag == WAVE_FORMAT_IEEE_FLOAT;
    bool isInteger = format->wFormatTag == WAVE_FORMAT_PCM;
    if (format->wFormatTag == WAVE_FORMAT_EXTENSIBLE && format->cbSize >= 22) {
        const auto* extensible = reinterpret_cast<const WAVEFORMATEXTENSIBLE*>(format);
        isFloat = extensible->SubFormat == kSubtypeFloat;
        isInteger = extensible->SubFormat == kSubtypePcm;
    }
    Layout.Encoding = isFloat                      ? SampleLayout::TEncoding::Float
                      : Layout.ContainerBytes == 1 ? SampleLayout::TEncoding::Unsigned
                                                   : SampleLayout::TEncoding::Signed;
    const double rate = static_cast<double>(format->nSamplesPerSec);
    if ((!isFloat && !isInteger) || !Layout.Readable() ||
        format->nBlockAlign != Layout.FrameBytes() || rate < 8000.0 || rate > 384000.0) {
        return TError::Refused;
    }
    const DWORD flags = AUDCLNT_STREAMFLAGS_EVENTCALLBACK | AUDCLNT_STREAMFLAGS_NOPERSIST;
    if (const HRESULT initialised =
            Client->Initialize(AUDCLNT_SHAREMODE_SHARED, flags, kBufferHns, 0, format, nullptr);
        FAILED(initialised)) {
        return ErrorOf(initialised, TError::Refused);
    }
    UINT32 bufferFrames = 0;
    if (const HRESULT set = Client->SetEventHandle(R->Wake); FAILED(set)) {
        return ErrorOf(set, TError::Refused);
    }
    if (const HRESULT sized = Client->GetBufferSize(&bufferFrames); FAILED(sized)) {
        return ErrorOf(sized, TError::Refused);
    }
    if (const HRESULT got = Client->GetService(__uuidof(IAudioCaptureClient), Capture.Void());
        FAILED(got)) {
        return ErrorOf(got, TError::Refused);
    }
    try {
        Mono.resize(std::max<std::size_t>(bufferFrames, kHoleFrames));
    } catch (const std::bad_alloc&) {
        return TError::OutOfMemory;
    }
    NameSession(*Client.P);
    REFERENCE_TIME period = 0;
    REFERENCE_TIME latency = 0;
    Client->GetDevicePeriod(&period, nullptr);
    Client->GetStreamLatency(&latency);
    std::lock_guard lock(R->Mutex);
    R->Source = std::move(source);
    R->RateHz = rate;
    R->DelaySeconds = static_cast<double>(period + latency) / 1e7;
    return TError::None;
}

void CaptureThread::Push(const float* samples, std::size_t frames) {
    // Under the lock: the sink is the window's OnReading.
    const auto sink = [this](const pitch::Reading& reading) {
        if (R->OnReading) {
            R->OnReading({reading.FrequencyHz, reading.TimeSeconds});
        }
    };
    if (R->Tracker && !R->Stopping) {
        R->Tracker->Push({samples, frames}, sink);
    }
}

bool CaptureThread::Drain(TError& error) {
    // The endpoint's state is told by the client's calls: Wine's packet calls go on
    // answering for a stream whose server has gone, its padding says so.
    UINT32 waiting = 0;
    if (const HRESULT asked = Client->GetCurrentPadding(&waiting); FAILED(asked)) {
        error = ErrorOf(asked, TError::SourceGone);
        return false;
    }
    for (;;) {
        UINT32 packet = 0;
        if (const HRESULT sized = Capture->GetNextPacketSize(&packet); FAILED(sized)) {
            error = ErrorOf(sized, TError::SourceGone);
            return false;
        }
        if (packet == 0) {
            return true;
        }
        BYTE* data = nullptr;
        UINT32 frames = 0;
        DWORD flags = 0;
        UINT64 position = 0;
        if (const HRESULT got = Capture->GetBuffer(&data, &frames, &flags, &position, nullptr);
            FAILED(got)) {
            error = ErrorOf(got, TError::SourceGone);
            return false;
        } else if (got == AUDCLNT_S_BUFFER_EMPTY) {
            return true;
        }
        const std::size_t n = std::min<std::size_t>(frames, Mono.size());
        if ((flags & AUDCLNT_BUFFERFLAGS_SILENT) != 0 || data == nullptr) {
            std::fill_n(Mono.begin(), n, 0.0f);
        } else {
            MixToMono(Layout, data, n, Mono.data());
        }
        std::unique_lock lock(R->Mutex);
        // A glitch: the frames lost are that much time without sound.
        if (Positioned && (flags & AUDCLNT_BUFFERFLAGS_DATA_DISCONTINUITY) != 0 &&
            position > NextPosition) {
            static const float kZeros[kHoleFrames] = {};
            auto lost = std::min<std::uint64_t>(position - NextPosition,
                                                static_cast<std::uint64_t>(R->RateHz));
            for (; lost > 0;) {
                const auto piece =
                    static_cast<std::size_t>(std::min<std::uint64_t>(lost, kHoleFrames));
                Push(kZeros, piece);
                lost -= piece;
            }
        }
        Push(Mono.data(), n);
        lock.unlock();
        Positioned = true;
        NextPosition = position + frames;
        Received += frames;
        Capture->ReleaseBuffer(frames);
    }
}

void CaptureThread::Tell(TEvent event) {
    std::lock_guard lock(R->Mutex);
    if (!R->Stopping && R->OnEvent) {
        R->OnEvent(event);
    }
}

void CaptureThread::Fail(TError error) {
    std::lock_guard lock(R->Mutex);
    if (R->Failed || R->Stopping) {
        return;
    }
    R->Failed = true;
    R->Error = error;
    if (R->OnEvent) {
        R->OnEvent(TEvent::Failed);
    }
}

void CaptureThread::Run() {
    const ComScope com;
    const AudioThreadPriority priority;
    TError error = com.Initialised ? Open() : TError::NoServer;
    bool running = false;
    {
        std::unique_lock lock(R->Mutex);
        R->Error = error;
        R->State = error == TError::None ? Phase::Opened : Phase::Ended;
        R->Changed.notify_all();
        // The window plans the engine for the endpoint's rate, then lets recording begin.
        R->Changed.wait(lock, [&] { return R->State == Phase::Going || R->Stopping; });
        running = error == TError::None && !R->Stopping;
    }
    if (running) {
        const HRESULT started = Client->Start();
        std::lock_guard lock(R->Mutex);
        R->Error = FAILED(started) ? ErrorOf(started, TError::Refused) : TError::None;
        R->State = FAILED(started) ? Phase::Ended : Phase::Recording;
        R->Changed.notify_all();
        running = SUCCEEDED(started);
    }
    bool stalled = false;
    Clock::time_point lastPacket = Clock::now();
    while (running) {
        ::WaitForSingleObject(R->Wake, kStallMs);
        {
            std::lock_guard lock(R->Mutex);
            if (R->Stopping) {
                break;
            }
        }
        // A wake-up without a packet is no sign of life: only packets are.
        const std::uint64_t before = Received;
        if (!Drain(error)) {
            // The audio service stopping is the server going.
            Fail(error == TError::NoServer ? TError::ServerGone : error);
            break;
        }
        if (Received != before) {
            lastPacket = Clock::now();
            if (stalled) {
                stalled = false;
                Tell(TEvent::Resumed);
            }
        } else if (!stalled && Received > 0 && Clock::now() - lastPacket >= kStall) {
            stalled = true;
            Tell(TEvent::Suspended);
        }
    }
    if (Client) {
        Client->Stop();
    }
    Capture.Reset();
    Client.Reset();
    Endpoint.Reset();
    Devices.Reset();
    std::lock_guard lock(R->Mutex);
    R->State = Phase::Ended;
    R->Changed.notify_all();
}

class WindowsCaptureDevice final : public TCaptureDevice {
public:
    ~WindowsCaptureDevice() override { Stop(); }

    std::vector<TSource> Sources(TError& error) override;
    TError Start(const QString& source, const std::array<double, 6>& stringsHz) override;
    void Stop() noexcept override;
    void SetTargets(const std::array<double, 6>& stringsHz) override;
    QString SourceName() const override { return FSource.Name; }
    QString SourceDescription() const override { return FSource.Description; }
    TError LastError() const override;
    double HoldSeconds() const override { return FHoldSeconds; }

private:
    // Ends the recording's thread, waiting for it at most wait; the caller holds no lock.
    static void End(const std::shared_ptr<Recording>& recording,
                    std::chrono::milliseconds wait = kStopTimeout) noexcept;

    std::shared_ptr<Recording> FRecording;
    std::unique_ptr<Worker> FCapture;  // the recording's thread
    TSource FSource;
    // Until a recording tells: the engine's window and a shared-mode endpoint's usual 10 ms
    // period before and after the mixer.
    double FHoldSeconds = 0.19;
    TError FLastError = TError::None;  // of the recording Stop ended
};

std::vector<TCaptureDevice::TSource> WindowsCaptureDevice::Sources(TError& error) {
    struct Listed {
        std::vector<TSource> Sources;
        TError Error = TError::None;
    };
    Listed listed;
    const bool done = RunBounded<Listed>(
        [] {
            Listed l;
            l.Sources = ListSources(l.Error);
            return l;
        },
        Clock::now() + kListTimeout, listed);
    error = done ? listed.Error : TError::NotAnswering;
    return listed.Sources;
}

TError WindowsCaptureDevice::Start(const QString& source, const std::array<double, 6>& stringsHz) {
    Stop();
    FLastError = TError::None;
    const Clock::time_point deadline = Clock::now() + kStartTimeout;
    auto recording = std::make_shared<Recording>();
    recording->SourceId = source.toStdWString();
    recording->Wake = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (recording->Wake == nullptr) {
        return TError::OutOfMemory;
    }
    // Let go of on every way out but success: its thread stays on the workers' list.
    auto capture = std::make_unique<Worker>(
        [recording](const std::atomic<bool>&) { CaptureThread(recording).Run(); });
    if (!capture->Started()) {
        return TError::OutOfMemory;
    }
    // Asked to stop (the program's end): the recording stops as at Stop.
    capture->SetWaker([weak = std::weak_ptr<Recording>(recording)] {
        if (const auto r = weak.lock()) {
            std::lock_guard lock(r->Mutex);
            r->Stopping = true;
            r->Changed.notify_all();
            ::SetEvent(r->Wake);
        }
    });
    // A thread that did not answer in time is left to end by itself, unwaited for: Start
    // keeps its bound.
    const auto fail = [&](TError error) {
        End(recording, error == TError::NotAnswering ? 0ms : kStopTimeout);
        return error;
    };
    double rate = 0.0;
    {
        std::unique_lock lock(recording->Mutex);
        if (!recording->Changed.wait_until(lock, deadline,
                                           [&] { return recording->State != Phase::Opening; })) {
            lock.unlock();
            return fail(TError::NotAnswering);
        }
        if (recording->State == Phase::Ended) {
            const TError error = recording->Error;
            lock.unlock();
            return fail(error);
        }
        rate = recording->RateHz;
    }
    // Planned here, on the calling thread, as FFTW's planner wants: one thread at a time.
    std::unique_ptr<pitch::PitchTracker> tracker;
    try {
        tracker = std::make_unique<pitch::PitchTracker>(rate, stringsHz);
    } catch (const std::bad_alloc&) {
        return fail(TError::OutOfMemory);
    }
    const double hold = tracker->WindowSeconds();
    {
        std::unique_lock lock(recording->Mutex);
        recording->Tracker = std::move(tracker);
        recording->OnReading = OnReading;
        recording->OnEvent = OnEvent;
        recording->State = Phase::Going;
        recording->Changed.notify_all();
        if (!recording->Changed.wait_until(lock, deadline,
                                           [&] { return recording->State != Phase::Going; })) {
            lock.unlock();
            return fail(TError::NotAnswering);
        }
        if (recording->State != Phase::Recording) {
            const TError error = recording->Error;
            lock.unlock();
            return fail(error);
        }
        FSource = recording->Source;
        // The window the engine reads, and the endpoint's own delay before and after the
        // mixer (the period it gathers, the stream's latency).
        FHoldSeconds = hold + 2.0 * recording->DelaySeconds;
    }
    FRecording = std::move(recording);
    FCapture = std::move(capture);
    return TError::None;
}

void WindowsCaptureDevice::End(const std::shared_ptr<Recording>& recording,
                               std::chrono::milliseconds wait) noexcept {
    std::unique_ptr<pitch::PitchTracker> tracker;
    std::unique_lock lock(recording->Mutex);
    recording->Stopping = true;
    recording->OnReading = nullptr;
    recording->OnEvent = nullptr;
    // Destroyed here, on the window's thread, where the engines are planned.
    tracker = std::move(recording->Tracker);
    recording->Changed.notify_all();
    ::SetEvent(recording->Wake);
    // The endpoint stops at once; a thread held up in a driver finishes on its own.
    recording->Changed.wait_for(lock, wait, [&] { return recording->State == Phase::Ended; });
}

void WindowsCaptureDevice::Stop() noexcept {
    if (!FRecording) {
        return;
    }
    End(FRecording);
    {
        std::lock_guard lock(FRecording->Mutex);
        FLastError = FRecording->Error;
    }
    FRecording.reset();
    FCapture.reset();
}

void WindowsCaptureDevice::SetTargets(const std::array<double, 6>& stringsHz) {
    if (!FRecording) {
        return;
    }
    auto tracker = std::make_unique<pitch::PitchTracker>(FRecording->RateHz, stringsHz);
    std::lock_guard lock(FRecording->Mutex);
    std::swap(tracker, FRecording->Tracker);
}

TError WindowsCaptureDevice::LastError() const {
    if (!FRecording) {
        return FLastError;
    }
    std::lock_guard lock(FRecording->Mutex);
    return FRecording->Error;
}

}  // namespace

std::unique_ptr<TCaptureDevice> MakeSystemCaptureDevice() {
    return std::make_unique<WindowsCaptureDevice>();
}
