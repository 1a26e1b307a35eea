#pragma once

#include "audio/DeviceError.h"

#include <QString>

#include <cstdint>
#include <optional>

// The audio output behind TMediaPlayer: one file at a time, called from one thread at a
// time: the user-interface thread, or for Open of a device that OpensSlowly the player's
// own opening thread, while the user interface leaves the device alone. Times are whole
// milliseconds of the file's own timeline.
//
// The real device plays through the sound server; tests put a scripted one in its place.
class TSoundDevice {
public:
    virtual ~TSoundDevice() = default;

    // Opens fileName exactly as given (a bare name is relative to the current directory)
    // and returns once it is ready to play, paused at its start. Throws DeviceError with
    // the cause (the window layer words it); nothing is left open then.
    // Never blocks for more than 2 s.
    virtual void Open(const QString& fileName) = 0;

    // Whether Open may wait long for a file or a server that does not answer, so that a
    // player that must not keep the window waiting opens on a thread of its own.
    virtual bool OpensSlowly() const noexcept { return false; }
    // From any thread, for a device that OpensSlowly: true makes an Open under way (and
    // any that starts before false comes) stop waiting for its file and fail at once, its
    // reading let go; false lets Opens wait again. A device that cannot do so ignores it.
    virtual void AbandonOpen(bool /*abandon*/) noexcept {}

    // Ends playback and releases the file. Returns false if the device refused to close;
    // it then still counts as open. Silence within 30 ms.
    virtual bool Close() noexcept = 0;

    // Starts or resumes playback from Position() and returns at once; playback stops by
    // itself at the end, where Position() stays equal to Length(). Failures are swallowed.
    virtual void Play() noexcept = 0;

    // Pauses playback, keeping the position; silence within 30 ms. Failures are swallowed.
    virtual void Stop() noexcept = 0;

    // Moves the play position; used to rewind a finished file before playing it again.
    virtual void Seek(std::int32_t positionMs) noexcept = 0;

    // Length of the open file (one without samples is refused at Open: it holds no sound).
    virtual std::int32_t Length() const noexcept = 0;

    // Position of what is being heard now, 0 to Length(), never going back while playing.
    // A stream the server has dropped reports Length(). Meaningless while nothing is open.
    virtual std::int32_t Position() const noexcept = 0;

    // Where playback stands, for a caller that would rather sleep until Position() reaches
    // some value than poll it. Moving: Position() goes on at one millisecond per
    // millisecond, so it reaches p after about p - Position milliseconds. Nothing when the
    // device cannot tell; the caller then polls.
    struct TPlayback {
        std::int32_t Position = 0;
        std::int32_t Length = 0;
        bool Moving = false;
    };
    virtual std::optional<TPlayback> Playback() const noexcept { return std::nullopt; }

    // Why the open tone ended before its end, once the server has lost it while it played
    // (CutOff or Stalled; Position() is then Length()); nothing while it plays on, has
    // played out, or nothing is open.
    virtual std::optional<DeviceFailure> CutOff() const noexcept { return std::nullopt; }
};
