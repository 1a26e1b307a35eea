#include "audio/WaveReader.h"

#include "audio/ParseGuard.h"
#include "audio/Shortage.h"
#include "audio/WaveFile.h"
#include "audio/Worker.h"

#include <QLoggingCategory>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <vector>

Q_LOGGING_CATEGORY(lcWaveReader, "tuner.sound.file")

namespace {

// The most the queue may hold, whatever the file's channels and rate.
constexpr std::size_t kMostQueueBytes = 4 << 20;
// Frames decoded per turn of Fill at most, and also the smallest queue that Open sets up.
constexpr std::int64_t kBlockFrames = 4096;

}  // namespace

struct WaveReader::Shared {
    QString FileName;
    int QueueMs = 0;
    std::atomic<bool> Cancel{false};
    std::atomic<bool> Checking{true};

    mutable std::mutex Mutex;
    std::condition_variable Changed;
    Status State = Status::Opening;
    DeviceFailure Error;
    int Channels = 0;
    int SampleRate = 0;
    std::int64_t Frames = 0;
    std::int32_t LengthMs = 0;
    // A ring of decoded samples; Queued of them, from Head on, wait to be taken.
    std::vector<float> Ring;
    std::size_t Head = 0;
    std::size_t Queued = 0;
    bool Ended = false;  // the thread has read its last frame
    std::optional<DeviceFailure> ReadError;
    // The frame a Restart asked for, or -1 when none is pending.
    std::int64_t RestartAt = -1;
    // Goes up with each Restart, so that Fill can recognise a block it began reading before one.
    unsigned Generation = 0;

    // Free and Full need Mutex held. They count samples, not frames, so full means no room for one
    // sample per channel.
    std::size_t Free() const { return Ring.size() - Queued; }
    bool Full() const { return Free() < static_cast<std::size_t>(Channels); }

    void Run();
    // Has the probe try the file, opens it and publishes its format; nothing when it failed
    // (Error says why) or was given up on.
    std::unique_ptr<WaveFile> Open();
    void Fail(DeviceFault fault, int error = 0);
    void Fail(const DeviceFailure& failure);
    // Keeps the queue full, from the start or from where a restart asks, until cancelled.
    void Fill(WaveFile& file);
    void Push(const float* samples, std::size_t count);
};

void WaveReader::Shared::Run() {
    if (const std::unique_ptr<WaveFile> file = Open()) {
        Fill(*file);
    }
}

void WaveReader::Shared::Fail(DeviceFault fault, int error) {
    Fail(DeviceFailure{fault, FileName, error});
}

void WaveReader::Shared::Fail(const DeviceFailure& failure) {
    std::lock_guard lock(Mutex);
    State = Status::Failed;
    Error = failure;
    Changed.notify_all();
}

std::unique_ptr<WaveFile> WaveReader::Shared::Open() {
    const ParseGuard::Result checked = ParseGuard::Check(FileName, Cancel);
    Checking = false;
    switch (checked) {
        case ParseGuard::Result::Finished:
            break;
        case ParseGuard::Result::Unavailable:
            // Parsed here, a file that loops libsndfile would spin this thread for ever.
            qCWarning(lcWaveReader) << "no probe could be started for" << FileName;
            // No probe for want of a descriptor or of memory: that is what the user should read.
            Fail(Shortage().value_or(DeviceFault::CheckUnavailable));
            return nullptr;
        case ParseGuard::Result::Missing:
            qCWarning(lcWaveReader) << "the probe is not installed beside the program";
            Fail(DeviceFault::CheckMissing);
            return nullptr;
        case ParseGuard::Result::Crashed:
            qCWarning(lcWaveReader) << "reading" << FileName << "crashed its probe";
            Fail(DeviceFault::Damaged);
            return nullptr;
        case ParseGuard::Result::Abandoned:
            qCWarning(lcWaveReader) << "gave up on" << FileName;
            return nullptr;
    }
    std::unique_ptr<WaveFile> file;
    try {
        file = std::make_unique<WaveFile>(FileName, &Cancel);
    } catch (const DeviceError& error) {
        Fail(error.Failure());
        return nullptr;
    } catch (const std::exception&) {
        Fail(DeviceFault::ReadFailed, ENOMEM);
        return nullptr;
    }
    const auto channels = static_cast<std::size_t>(file->Channels());
    const std::size_t queueFrames = std::clamp<std::size_t>(
        static_cast<std::size_t>(file->SampleRate()) * static_cast<std::size_t>(QueueMs) / 1000,
        kBlockFrames, std::max<std::size_t>(kBlockFrames, kMostQueueBytes / 4 / channels));
    std::lock_guard lock(Mutex);
    Channels = file->Channels();
    SampleRate = file->SampleRate();
    Frames = file->Frames();
    LengthMs = file->LengthMs();
    Ring.assign(queueFrames * channels, 0.0f);
    return file;
}

void WaveReader::Shared::Fill(WaveFile& file) {
    const auto channels = static_cast<std::size_t>(file.Channels());
    std::vector<float> block(static_cast<std::size_t>(kBlockFrames) * channels);
    std::int64_t next = 0;
    bool opened = false;
    for (;;) {
        std::int64_t wanted = 0;
        std::int64_t seekTo = -1;
        unsigned generation = 0;
        {
            std::unique_lock lock(Mutex);
            if (!opened && !Cancel && (Full() || Ended)) {
                opened = true;
                State = Status::Ready;
                Changed.notify_all();
            }
            Changed.wait(lock, [&] { return Cancel || RestartAt >= 0 || (!Full() && !Ended); });
            if (Cancel) {
                return;
            }
            if (RestartAt >= 0) {
                seekTo = next = RestartAt;
                RestartAt = -1;
                Head = Queued = 0;
                Ended = false;
            }
            wanted = std::min<std::int64_t>(
                {kBlockFrames, static_cast<std::int64_t>(Free() / channels), Frames - next});
            generation = Generation;
        }
        // The seek and the read happen outside the lock: a file that stalls blocks no one
        // else (a seek may read, and the fallback for codecs that cannot seek reads the file
        // again from its start). Until a block is pushed the queue stays empty, so whoever
        // plays hears nothing from before the rewind.
        if (seekTo >= 0 && !file.Seek(seekTo)) {
            qCWarning(lcWaveReader) << "cannot go back in" << FileName << ":" << file.LastError();
        }
        const std::int64_t got = wanted > 0 ? file.Read(block.data(), wanted) : 0;
        std::lock_guard lock(Mutex);
        if (generation != Generation) {
            continue;
        }
        if (got <= 0) {
            if (next < Frames && !Cancel) {
                qCWarning(lcWaveReader) << "reading" << FileName << "stopped at frame" << next
                                        << "of" << Frames << ":" << file.LastError();
                ReadError = DeviceFailure{DeviceFault::ReadFailed, FileName, file.LastErrno()};
            }
            Ended = true;
        } else {
            Push(block.data(), static_cast<std::size_t>(got) * channels);
            next += got;
            Ended = next >= Frames;
        }
        Changed.notify_all();
    }
}

// Copies in one or more runs, wrapping at the ring's end: with 8 slots, Head 6 and Queued 1, four
// samples go one to slot 7 and three to slots 0 to 2. The caller holds Mutex and makes sure that
// count fits in Free.
void WaveReader::Shared::Push(const float* samples, std::size_t count) {
    std::size_t tail = (Head + Queued) % Ring.size();
    std::size_t done = 0;
    while (done < count) {
        const std::size_t run = std::min(count - done, Ring.size() - tail);
        std::memcpy(Ring.data() + tail, samples + done, run * sizeof(float));
        done += run;
        tail = (tail + run) % Ring.size();
    }
    Queued += count;
}

WaveReader::WaveReader(const QString& fileName, int queueMs) : FShared(std::make_shared<Shared>()) {
    FShared->FileName = fileName;
    FShared->QueueMs = queueMs;
    // The category is made here, on the caller's thread. Made first on the reader's, in a
    // process without an application object, it would set up Qt's logging there; a reader's
    // thread may still be ending while the program exits, and Qt's clean-up of that thread
    // then crashed now and then (the tests saw it about once in 400 runs under load).
    lcWaveReader();
    FWorker = std::make_unique<Worker>([shared = FShared](const std::atomic<bool>&) {
        try {
            shared->Run();
        } catch (...) {
            shared->Fail(DeviceFault::ReadFailed, ENOMEM);  // memory, the one thing it may throw
        }
    });
    if (!FWorker->Started()) {
        // No thread to be had: the process is out of memory (or of the threads it may have).
        FShared->State = Status::Failed;
        FShared->Error = DeviceFailure{DeviceFault::OutOfMemory, fileName, EAGAIN};
    }
}

WaveReader::~WaveReader() {
    {
        std::lock_guard lock(FShared->Mutex);
        FShared->Cancel = true;
        FShared->Changed.notify_all();
    }
    FWorker.reset();  // let go: a read held up in the kernel holds up no one
}

// Returns Opening if the deadline passes first; the thread carries on, and the call may be
// repeated.
WaveReader::Status WaveReader::WaitReady(Clock::time_point deadline) {
    std::unique_lock lock(FShared->Mutex);
    FShared->Changed.wait_until(lock, deadline, [&] { return FShared->State != Status::Opening; });
    return FShared->State;
}

void WaveReader::Abandon() noexcept {
    std::lock_guard lock(FShared->Mutex);
    FShared->Cancel = true;
    if (FShared->State == Status::Opening) {
        FShared->State = Status::Failed;
        FShared->Error = DeviceFailure{DeviceFault::TooSlow, FShared->FileName, 0};
    }
    FShared->Changed.notify_all();
}

DeviceFailure WaveReader::Error() const {
    std::lock_guard lock(FShared->Mutex);
    return FShared->Error;
}

bool WaveReader::Checking() const noexcept {
    return FShared->Checking;
}

int WaveReader::Channels() const noexcept {
    std::lock_guard lock(FShared->Mutex);
    return FShared->Channels;
}

int WaveReader::SampleRate() const noexcept {
    std::lock_guard lock(FShared->Mutex);
    return FShared->SampleRate;
}

std::int64_t WaveReader::Frames() const noexcept {
    std::lock_guard lock(FShared->Mutex);
    return FShared->Frames;
}

std::int32_t WaveReader::LengthMs() const noexcept {
    std::lock_guard lock(FShared->Mutex);
    return FShared->LengthMs;
}

std::int64_t WaveReader::Take(float* buffer, std::int64_t frames) noexcept {
    Shared& s = *FShared;
    std::lock_guard lock(s.Mutex);
    if (s.State != Status::Ready || s.RestartAt >= 0 || frames <= 0) {
        return 0;
    }
    const auto channels = static_cast<std::size_t>(s.Channels);
    // Whole frames only: asking for 500 when 300 stereo frames are queued gives 600 samples,
    // returned as 300. A result of 0 may just mean that the thread is behind; AtEnd tells the
    // difference.
    const std::size_t count =
        std::min(static_cast<std::size_t>(frames), s.Queued / channels) * channels;
    std::size_t done = 0;
    while (done < count) {
        const std::size_t run = std::min(count - done, s.Ring.size() - s.Head);
        std::memcpy(buffer + done, s.Ring.data() + s.Head, run * sizeof(float));
        done += run;
        s.Head = (s.Head + run) % s.Ring.size();
    }
    s.Queued -= count;
    if (count > 0) {
        s.Changed.notify_all();
    }
    return static_cast<std::int64_t>(count / channels);
}

// A reader that is still opening or has failed counts as at its end too. A pending restart does
// not, even with the queue empty.
bool WaveReader::AtEnd() const noexcept {
    std::lock_guard lock(FShared->Mutex);
    return FShared->State != Status::Ready ||
           (FShared->Ended && FShared->Queued == 0 && FShared->RestartAt < 0);
}

std::optional<DeviceFailure> WaveReader::ReadError() const noexcept {
    std::lock_guard lock(FShared->Mutex);
    return FShared->ReadError;
}

void WaveReader::Restart(std::int64_t frame) noexcept {
    std::lock_guard lock(FShared->Mutex);
    FShared->RestartAt = frame;
    FShared->ReadError.reset();
    FShared->Queued = 0;
    FShared->Head = 0;
    FShared->Ended = false;
    ++FShared->Generation;
    FShared->Changed.notify_all();
}
