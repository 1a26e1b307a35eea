#pragma once

#include <QString>

#include <stdexcept>
#include <utility>

// Why the sound device could not open or play a file, as a code: the window layer words it
// for the user (ui/texts), so nothing here carries a text of its own.
enum class DeviceFault {
    Missing,     // no such file (or an empty name)
    OpenFailed,  // open() failed: Errno says why
    Folder,
    Unreadable,  // no permission to read
    Empty,
    NotWave,
    Damaged,
    Unsupported,  // wave audio in an encoding (or a subformat) that is not read
    NoSound,      // a wave file whose data holds no frame
    Pipe,
    Socket,
    Device,
    TooSlow,           // the file system did not finish opening or reading the file in time
    CheckTooLong,      // the file's check in the probe did not end in time, or the probe was lost
    CheckUnavailable,  // no probe could be started to check the file, so it was not parsed
    CheckMissing,      // the program's installed probe is not there, so the file was not parsed
    ReadFailed,        // a read failed: Errno says why, 0 when not known
    TooManyFiles,      // the process or the system has no descriptor left
    OutOfMemory,       // memory, or a thread, could not be had
    CannotPlay,        // the device cannot take the file's channels or rate
    NoServer,
    NotAnswering,
    NoOutput,
    ServerRefused,
    // A tone cut off before its end, after it had started: the server ended its stream (it
    // died, or its output went), or stopped taking its samples.
    CutOff,
    Stalled,
};

struct DeviceFailure {
    DeviceFault Fault = DeviceFault::Damaged;
    QString FileName;  // exactly as the caller gave it
    int Errno = 0;     // the system's error number where one is known
    int Library = 0;   // libpulse's or libsndfile's own code where one is known, for the log
};

// Thrown by the sound device and by WaveFile. what() is the fault's name, for a log.
class DeviceError : public std::runtime_error {
public:
    explicit DeviceError(DeviceFailure failure)
        : std::runtime_error(NameOf(failure.Fault)), FFailure(std::move(failure)) {}
    const DeviceFailure& Failure() const noexcept { return FFailure; }

    static const char* NameOf(DeviceFault fault) noexcept;

private:
    DeviceFailure FFailure;
};

inline const char* DeviceError::NameOf(DeviceFault fault) noexcept {
    switch (fault) {
        case DeviceFault::Missing:
            return "file missing";
        case DeviceFault::OpenFailed:
            return "open failed";
        case DeviceFault::Folder:
            return "a folder";
        case DeviceFault::Unreadable:
            return "no permission to read";
        case DeviceFault::Empty:
            return "file empty";
        case DeviceFault::NotWave:
            return "not wave audio";
        case DeviceFault::Damaged:
            return "file damaged";
        case DeviceFault::Unsupported:
            return "encoding not supported";
        case DeviceFault::NoSound:
            return "no frames";
        case DeviceFault::Pipe:
            return "a named pipe";
        case DeviceFault::Socket:
            return "a socket";
        case DeviceFault::Device:
            return "a device";
        case DeviceFault::TooSlow:
            return "file system too slow";
        case DeviceFault::CheckTooLong:
            return "check took too long";
        case DeviceFault::CheckUnavailable:
            return "no probe to check the file";
        case DeviceFault::CheckMissing:
            return "the probe is not installed";
        case DeviceFault::ReadFailed:
            return "read failed";
        case DeviceFault::TooManyFiles:
            return "too many open files";
        case DeviceFault::OutOfMemory:
            return "out of memory";
        case DeviceFault::CannotPlay:
            return "format not playable";
        case DeviceFault::NoServer:
            return "no sound server";
        case DeviceFault::NotAnswering:
            return "sound server not answering";
        case DeviceFault::NoOutput:
            return "no output device";
        case DeviceFault::ServerRefused:
            return "sound server refused";
        case DeviceFault::CutOff:
            return "tone cut off";
        case DeviceFault::Stalled:
            return "tone stalled";
    }
    return "device failure";
}
