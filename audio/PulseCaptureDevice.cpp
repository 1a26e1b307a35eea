/*
 * Records mono sound over the PulseAudio protocol and turns it into pitch readings. Start
 * connects, checks the wanted source against the server's list, opens a record stream and waits
 * for it to settle. From then on libpulse's thread runs the callbacks: OnRead drains the stream
 * into the pitch engine, whose readings leave through OnReading, while failures and suspensions
 * leave through OnEvent. Stream, engine and state flags are shared with that thread under the
 * connection's lock. Stop ends the stream under the lock and drops the connection after releasing
 * it.
 */
#include "audio/PulseCaptureDevice.h"

#include "audio/PulseConnection.h"
#include "audio/PulseObjects.h"
#include "audio/SystemSoundDevice.h"
#include "core/pitch/PitchTracker.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QLoggingCategory>

#include <pulse/error.h>
#include <pulse/introspect.h>
#include <pulse/stream.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>

Q_LOGGING_CATEGORY(lcCapture, "tuner.sound.capture")

namespace {

using namespace std::chrono_literals;
using Clock = PulseConnection::Clock;
using TError = TCaptureDevice::TError;

// Stream and engine are both set up with this rate, so they cannot disagree; the server resamples
// a source that runs at another one.
constexpr std::uint32_t kRateHz = 48'000;
// The server hands over the sound in fragments of about one engine hop (43 ms): each
// wake-up of libpulse's thread then brings one new reading, about 23 a second, and a
// reading waits at most one fragment for its samples. Shorter fragments wake more often
// for readings that come no sooner; longer ones delay every reading (bench/listen).
constexpr pa_usec_t kFragmentUs = 42'700;
constexpr auto kConnectTimeout = 1000ms;
constexpr auto kStartTimeout = 1500ms;
// One budget for connecting and listing together in Sources.
constexpr auto kListTimeout = 1000ms;
// Silence handed to the engine for a hole in the recording, in pieces of this size.
constexpr std::size_t kHoleFrames = 1024;

// Asked after Connect has returned nothing, so None is not expected here; it falls in with
// NoServer rather than passing for success.
TError ErrorOf(PulseConnection::Failure failure) {
    switch (failure) {
        case PulseConnection::Failure::NotAnswering:
            return TError::NotAnswering;
        case PulseConnection::Failure::Refused:
            return TError::Refused;
        case PulseConnection::Failure::NoDescriptors:
            return TError::TooManyFiles;
        case PulseConnection::Failure::NoMemory:
            return TError::OutOfMemory;
        case PulseConnection::Failure::NoServer:
        case PulseConnection::Failure::None:
            break;
    }
    return TError::NoServer;
}

// Never gives None: a call that failed without leaving a known code is still reported, as Refused.
TError ErrorOfCode(int code) {
    switch (code) {
        case PA_ERR_ACCESS:
        case PA_ERR_AUTHKEY:
            return TError::Refused;
        case PA_ERR_NOENTITY:
            return TError::SourceGone;
        case PA_ERR_TIMEOUT:
            return TError::NotAnswering;
        case PA_ERR_CONNECTIONTERMINATED:
        case PA_ERR_KILLED:
            return TError::ServerGone;
        default:
            return TError::Refused;
    }
}

// Sources, Start, Stop and SetTargets test or replace FConnection without a lock, so they belong
// to one thread. The callbacks run on libpulse's thread, with the loop lock already held.
class PulseCaptureDevice final : public TCaptureDevice {
public:
    explicit PulseCaptureDevice(const QString& server) : FServer(server.toStdString()) {}
    // The callbacks hold this object as a bare pointer, and the stream may be released only under
    // the lock, so both are dealt with before the members are destroyed.
    ~PulseCaptureDevice() override { Stop(); }

    std::vector<TSource> Sources(TError& error) override;
    TError Start(const QString& source, const std::array<double, 6>& stringsHz) override;
    void Stop() noexcept override;
    void SetTargets(const std::array<double, 6>& stringsHz) override;
    QString SourceName() const override { return FSourceName; }
    QString SourceDescription() const override { return FSourceDescription; }
    TError LastError() const override { return FLastError; }
    double HoldSeconds() const override;

private:
    bool EnsureConnected(Clock::time_point deadline, TError& error);
    // With the lock held.
    std::vector<TSource> ListSources(Clock::time_point deadline, TError& error);
    void EndStream() noexcept;
    void Read() noexcept;
    void Fail(TError error) noexcept;

    static void OnStreamState(pa_stream* stream, void* userdata);
    static void OnRead(pa_stream* stream, std::size_t bytes, void* userdata);
    static void OnSuspended(pa_stream* stream, void* userdata);

    std::string FServer;
    std::unique_ptr<PulseConnection> FConnection;
    // Shared with libpulse's thread, under the connection's lock.
    PulseStreamPtr FStream;
    std::unique_ptr<pitch::PitchTracker> FTracker;
    // True from a successful Start until EndStream. It tells OnStreamState whether a stream that
    // ends is news or a failure that Start itself will return.
    bool FReady = false;
    // Set by the first failure of a recording and cleared by the next Start, so that one recording
    // reports Failed at most once.
    bool FFailed = false;
    TError FLastError = TError::None;
    QString FSourceName;
    QString FSourceDescription;
};

std::unique_ptr<pitch::PitchTracker> MakeTracker(const std::array<double, 6>& stringsHz) {
    return std::make_unique<pitch::PitchTracker>(static_cast<double>(kRateHz), stringsHz);
}

// Call without the lock: replacing a connection stops its loop thread, which must be able to take
// that lock to finish. Writes error only on failure, so the caller sets it to None first.
bool PulseCaptureDevice::EnsureConnected(Clock::time_point deadline, TError& error) {
    if (FConnection) {
        // The guard's scope ends before the reset below, which destroys the very lock it holds.
        PulseConnection::Guard guard(*FConnection);
        if (FConnection->Usable()) {
            return true;
        }
    }
    FConnection.reset();
    PulseConnection::Failure failure = PulseConnection::Failure::None;
    FConnection = PulseConnection::Connect(FServer, deadline, failure);
    if (!FConnection) {
        error = ErrorOf(failure);
        return false;
    }
    return true;
}

std::vector<TCaptureDevice::TSource> PulseCaptureDevice::Sources(TError& error) {
    error = TError::None;
    const Clock::time_point deadline = Clock::now() + kListTimeout;
    // A connection made only for the list goes with it: an idle window holds none.
    const bool hadConnection = static_cast<bool>(FConnection);
    if (!EnsureConnected(deadline, error)) {
        return {};
    }
    std::vector<TSource> sources;
    {
        // Released before the connection may be dropped below.
        PulseConnection::Guard guard(*FConnection);
        sources = ListSources(deadline, error);
    }
    if (!hadConnection) {
        FConnection.reset();
    }
    return sources;
}

// Lives on the stack of ListSources; the callbacks fill it on libpulse's thread, under the loop
// lock, while ListSources waits.
struct SourceQuery {
    PulseConnection* Connection = nullptr;
    std::string Default;
    bool ServerDone = false;
    bool ListDone = false;
    std::vector<TCaptureDevice::TSource> Inputs;    // microphones, line inputs
    std::vector<TCaptureDevice::TSource> Monitors;  // what a sink plays
};

// Sends two requests and waits until both are answered. The lock is held from the first request to
// the wait, so no callback runs before both operations have been checked. Like EnsureConnected, it
// leaves error alone on success.
std::vector<TCaptureDevice::TSource> PulseCaptureDevice::ListSources(Clock::time_point deadline,
                                                                     TError& error) {
    SourceQuery query;
    query.Connection = FConnection.get();
    pa_context* context = FConnection->Context();
    PulseOperationPtr server(pa_context_get_server_info(
        context,
        [](pa_context*, const pa_server_info* info, void* userdata) {
            auto* q = static_cast<SourceQuery*>(userdata);
            // A reply without info still counts as done below; otherwise the wait would run to its
            // deadline. The sources then simply keep their order.
            if (info && info->default_source_name) {
                q->Default = info->default_source_name;
            }
            q->ServerDone = true;
            q->Connection->Signal();
        },
        &query));
    PulseOperationPtr list(pa_context_get_source_info_list(
        context,
        [](pa_context*, const pa_source_info* info, int eol, void* userdata) {
            auto* q = static_cast<SourceQuery*>(userdata);
            // Called once for each source and once more to finish: eol is positive at the end of
            // the list and negative on an error, and both end the wait.
            if (eol != 0 || !info) {
                q->ListDone = true;
                q->Connection->Signal();
                return;
            }
            TCaptureDevice::TSource source{
                QString::fromUtf8(info->name),
                QString::fromUtf8(info->description ? info->description : info->name)};
            (info->monitor_of_sink == PA_INVALID_INDEX ? q->Inputs : q->Monitors)
                .push_back(std::move(source));
        },
        &query));
    if (!server || !list) {
        error = ErrorOfCode(pa_context_errno(context));
        return {};
    }
    if (!FConnection->WaitUntil([&] { return query.ServerDone && query.ListDone; }, deadline)) {
        // The callbacks must not find the query gone.
        pa_operation_cancel(server.get());
        pa_operation_cancel(list.get());
        error = TError::NotAnswering;
        return {};
    }
    // The default first, then the inputs, then what the sinks play.
    std::vector<TSource> sources = std::move(query.Inputs);
    sources.insert(sources.end(), query.Monitors.begin(), query.Monitors.end());
    const auto isDefault = [&](const TSource& s) { return s.Name.toStdString() == query.Default; };
    if (const auto it = std::find_if(sources.begin(), sources.end(), isDefault);
        it != sources.end()) {
        // Moves the default to the front and keeps the order of the rest: with inputs A, B,
        // monitor C and default B, the list A, B, C becomes B, A, C.
        std::rotate(sources.begin(), it, it + 1);
    }
    if (sources.empty()) {
        error = TError::NoSource;
    }
    return sources;
}

// Failures here are returned, not stored in FLastError, which is for a recording that ends later.
// Stop comes first, so each Start makes a new connection.
TError PulseCaptureDevice::Start(const QString& source, const std::array<double, 6>& stringsHz) {
    Stop();
    const Clock::time_point deadline = Clock::now() + kStartTimeout;
    // Planned here, on the calling thread, as FFTW's planner wants: one thread at a time.
    auto tracker = MakeTracker(stringsHz);
    TError error = TError::None;
    // Connecting gets 1000 ms or what is left of the 1500 ms, whichever is less: if building the
    // engine took 700 ms, 800 ms remain.
    if (!EnsureConnected(std::min(deadline, Clock::now() + kConnectTimeout), error)) {
        FConnection.reset();
        return error;
    }
    // Held until Start returns, except while a wait lets go of it; callbacks can run only in those
    // gaps.
    PulseConnection::Guard guard(*FConnection);
    const std::vector<TSource> sources = ListSources(deadline, error);
    if (error != TError::None) {
        return error;
    }
    // No name: the server's default, as the server (or PULSE_SOURCE) has it.
    if (!source.isEmpty() && std::none_of(sources.begin(), sources.end(),
                                          [&](const TSource& s) { return s.Name == source; })) {
        return TError::SourceGone;
    }

    const pa_sample_spec spec{PA_SAMPLE_FLOAT32NE, kRateHz, 1};
    PulsePropertiesPtr properties = ProgramProperties();
    // The name the desktop's sound settings show for the recording.
    const QByteArray title = QCoreApplication::translate("Capture", "Слушает струну").toUtf8();
    pa_proplist_sets(properties.get(), PA_PROP_MEDIA_NAME, title.constData());
    FStream.reset(pa_stream_new_with_proplist(FConnection->Context(), title.constData(), &spec,
                                              nullptr, properties.get()));
    if (!FStream) {
        return ErrorOfCode(pa_context_errno(FConnection->Context()));
    }
    // In place before the stream connects: sound may arrive, and readings go out, while Start is
    // still waiting below.
    FTracker = std::move(tracker);
    FReady = false;
    FFailed = false;
    FLastError = TError::None;
    pa_stream_set_state_callback(FStream.get(), OnStreamState, this);
    pa_stream_set_read_callback(FStream.get(), OnRead, this);
    pa_stream_set_suspended_callback(FStream.get(), OnSuspended, this);
    pa_buffer_attr attr{};
    attr.maxlength = static_cast<std::uint32_t>(-1);
    // 42,700 µs at 48 kHz is 2049 whole frames, or 8196 bytes at four bytes a frame. The fields
    // set to -1 are left to the server; the last three concern playback only.
    attr.fragsize = static_cast<std::uint32_t>(pa_usec_to_bytes(kFragmentUs, &spec));
    attr.tlength = attr.prebuf = attr.minreq = static_cast<std::uint32_t>(-1);
    // Not moved when the source goes: the window falls back to the default and says so,
    // rather than listening elsewhere unannounced.
    const auto flags =
        static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE);
    // Kept in a variable so that the pointer passed below stays valid during the call.
    const QByteArray device = source.toUtf8();
    if (pa_stream_connect_record(FStream.get(), source.isEmpty() ? nullptr : device.constData(),
                                 &attr, flags) < 0) {
        error = ErrorOfCode(pa_context_errno(FConnection->Context()));
        EndStream();
        return error;
    }
    pa_stream* stream = FStream.get();
    const bool settled = FConnection->WaitUntilSettled(stream, deadline);
    if (!settled || pa_stream_get_state(stream) != PA_STREAM_READY) {
        // The error code is read before EndStream, whose own libpulse calls could replace it. A
        // missed deadline has no code of its own and has also marked the connection unusable.
        error =
            settled ? ErrorOfCode(pa_context_errno(FConnection->Context())) : TError::NotAnswering;
        EndStream();
        return error;
    }
    FReady = true;
    // Asked of the stream, because with no name given it is the server that chose the source. The
    // name serves as description if the list does not have it.
    FSourceName = QString::fromUtf8(pa_stream_get_device_name(stream));
    FSourceDescription = FSourceName;
    for (const TSource& s : sources) {
        if (s.Name == FSourceName) {
            FSourceDescription = s.Description;
        }
    }
    return TError::None;
}

// With the lock held. Does nothing without a stream, so it may be called twice.
void PulseCaptureDevice::EndStream() noexcept {
    if (!FStream) {
        return;
    }
    // Callbacks go first: disconnecting changes the stream's state, and with FReady still true
    // OnStreamState would report a deliberate stop as a failure.
    pa_stream_set_state_callback(FStream.get(), nullptr, nullptr);
    pa_stream_set_read_callback(FStream.get(), nullptr, nullptr);
    pa_stream_set_suspended_callback(FStream.get(), nullptr, nullptr);
    // A stream whose connecting failed at once is not in a good state and has nothing to
    // disconnect; it is only released.
    if (PA_STREAM_IS_GOOD(pa_stream_get_state(FStream.get()))) {
        pa_stream_disconnect(FStream.get());
    }
    FStream.reset();
    FReady = false;
}

void PulseCaptureDevice::Stop() noexcept {
    if (!FConnection) {
        return;
    }
    // Declared outside the locked block, so the engine is destroyed on the calling thread with the
    // lock already free.
    std::unique_ptr<pitch::PitchTracker> tracker;
    {
        PulseConnection::Guard guard(*FConnection);
        EndStream();
        tracker = std::move(FTracker);
    }
    // After the guard is gone: the connection's destructor stops the loop thread, which would
    // deadlock with the lock held.
    FConnection.reset();
}

void PulseCaptureDevice::SetTargets(const std::array<double, 6>& stringsHz) {
    if (!FConnection) {
        return;
    }
    // Built before the lock is taken, so that recording is not held up. After the swap this
    // variable holds the old engine, destroyed at return on the calling thread; the new one has
    // heard nothing yet.
    auto tracker = MakeTracker(stringsHz);
    {
        PulseConnection::Guard guard(*FConnection);
        std::swap(tracker, FTracker);
    }
}

double PulseCaptureDevice::HoldSeconds() const {
    // The window the engine reads, the fragment the server gathers before handing it over,
    // and as much again for the way from the speaker through the source.
    return 0.17 + 2.0 * static_cast<double>(kFragmentUs) / 1e6;
}

// Runs with the lock held and takes whatever is waiting, which may be more than one fragment. An
// exception leaving here ends the program, since it must not unwind through libpulse's C code.
void PulseCaptureDevice::Read() noexcept {
    static const float kZeros[kHoleFrames] = {};
    pa_stream* stream = FStream.get();
    const auto sink = [this](const pitch::Reading& reading) {
        if (OnReading) {
            OnReading({reading.FrequencyHz, reading.TimeSeconds});
        }
    };
    while (pa_stream_readable_size(stream) > 0) {
        const void* data = nullptr;
        std::size_t bytes = 0;
        // No bytes means an empty buffer, and then pa_stream_drop must not be called. Bytes
        // without data are a hole, which has to be dropped like sound.
        if (pa_stream_peek(stream, &data, &bytes) < 0 || bytes == 0) {
            return;
        }
        const std::size_t frames = bytes / sizeof(float);
        if (FTracker) {
            if (data) {
                FTracker->Push({static_cast<const float*>(data), frames}, sink);
            } else {
                // A hole: that much time went by without sound.
                for (std::size_t left = frames; left > 0;) {
                    const std::size_t n = std::min(left, kHoleFrames);
                    FTracker->Push({kZeros, n}, sink);
                    left -= n;
                }
            }
        }
        // Also done when there is no engine; without it the next peek would return the same
        // fragment and the loop would not end.
        pa_stream_drop(stream);
    }
}

void PulseCaptureDevice::Fail(TError error) noexcept {
    if (FFailed) {
        return;
    }
    FFailed = true;
    // Stored before the event, so that a handler can already read it through LastError.
    FLastError = error;
    if (OnEvent) {
        OnEvent(TEvent::Failed);
    }
}

void PulseCaptureDevice::OnStreamState(pa_stream* stream, void* userdata) {
    auto* self = static_cast<PulseCaptureDevice*>(userdata);
    // Comes before the test below because Start waits for these state changes while FReady is
    // still false.
    self->FConnection->Signal();
    if (!self->FReady || PA_STREAM_IS_GOOD(pa_stream_get_state(stream))) {
        return;
    }
    // Ended under way: the source went, or the whole server did.
    pa_context* context = pa_stream_get_context(stream);
    // With the context still ready, only this recording has ended.
    const bool serverUp = pa_context_get_state(context) == PA_CONTEXT_READY;
    qCWarning(lcCapture) << "recording ended:" << pa_strerror(pa_context_errno(context));
    self->Fail(serverUp ? TError::SourceGone : TError::ServerGone);
}

void PulseCaptureDevice::OnRead(pa_stream*, std::size_t, void* userdata) {
    static_cast<PulseCaptureDevice*>(userdata)->Read();
}

void PulseCaptureDevice::OnSuspended(pa_stream* stream, void* userdata) {
    auto* self = static_cast<PulseCaptureDevice*>(userdata);
    if (self->OnEvent) {
        // A negative answer, libpulse's error, counts as Resumed. The stream itself is left as it
        // is.
        self->OnEvent(pa_stream_is_suspended(stream) == 1 ? TEvent::Suspended : TEvent::Resumed);
    }
}

}  // namespace

std::unique_ptr<TCaptureDevice> MakePulseCaptureDevice(const QString& server) {
    return std::make_unique<PulseCaptureDevice>(server);
}

std::unique_ptr<TCaptureDevice> MakeSystemCaptureDevice() {
    return MakePulseCaptureDevice();
}
