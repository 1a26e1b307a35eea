#pragma once

#include "audio/DeviceError.h"

#include <QString>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

class Worker;

// Opens and reads a WaveFile on a thread of its own, a little ahead of playback, into a
// bounded queue of decoded frames. Whoever plays takes frames from the queue and never
// waits on the file: a file that blocks (a stalled network folder, a slow disk) holds up
// only this thread, and the tone goes on once the file system answers.
//
// The thread is a Worker's. A reader that is let go cancels its file and does not wait, so
// every further read fails at once and the thread ends as soon as its current system call
// returns; one blocked in the kernel waits there without using the processor.
class WaveReader {
public:
    using Clock = std::chrono::steady_clock;

    // Starts opening fileName; queueMs is how far ahead of playback it decodes.
    explicit WaveReader(const QString& fileName, int queueMs);
    ~WaveReader();
    WaveReader(const WaveReader&) = delete;
    WaveReader& operator=(const WaveReader&) = delete;

    enum class Status { Opening, Ready, Failed };
    // Waits until the file is open and the queue full (or the file read to its end), until
    // it has failed, or until the deadline.
    Status WaitReady(Clock::time_point deadline);
    // From any thread: a reader still opening gives up at once (Failed, TooSlow) and stops
    // reading; WaitReady returns.
    void Abandon() noexcept;
    // Why, once Failed.
    DeviceFailure Error() const;
    // Whether the file is still being checked in the probe process (see ParseGuard) rather
    // than opened here: a WaitReady that ran out while checking means the check took too
    // long, not that the file system did not answer.
    bool Checking() const noexcept;

    // Once Ready.
    int Channels() const noexcept;
    int SampleRate() const noexcept;
    std::int64_t Frames() const noexcept;
    std::int32_t LengthMs() const noexcept;

    // Copies up to frames decoded frames into buffer without waiting; returns how many.
    std::int64_t Take(float* buffer, std::int64_t frames) noexcept;
    // Whether every frame of the file has been taken (or reading ended on an error).
    bool AtEnd() const noexcept;
    // Why reading ended before the file's last frame (a failing disk or share: ReadFailed,
    // with the system's error); nothing while it reads on or read to the end.
    std::optional<DeviceFailure> ReadError() const noexcept;
    // Starts reading again from frame; what was queued is dropped.
    void Restart(std::int64_t frame) noexcept;

    struct Shared;

private:
    std::shared_ptr<Shared> FShared;
    std::unique_ptr<Worker> FWorker;
};
