#pragma once

#include <QString>

#include <array>
#include <functional>
#include <vector>

// The audio input behind the window's listening meter: records one source of the sound
// server and runs the pitch engine on its samples on a thread of its own. Start, Stop,
// Sources and SetTargets are called from the user-interface thread only; OnReading and
// OnEvent are called on the device's own thread and must only hand over (a queued call).
class TCaptureDevice {
public:
    struct TSource {
        QString Name;         // the server's name for it, as Start takes it
        QString Description;  // for the user: "Встроенный микрофон", "Line In"
    };

    // Why listening could not start, or why it stopped. The window words them.
    enum class TError {
        None,
        NoServer,      // no sound server to reach
        NotAnswering,  // the server took the connection but did not answer in time
        Refused,       // the server refused the connection or the recording
        NoSource,      // the server has no source to record from
        SourceGone,    // the source named is not there (or went away while recording)
        ServerGone,    // the server went away while recording
        TooManyFiles,  // this process has no descriptor left for the connection
        OutOfMemory,   // nor the memory for it
    };

    // While recording: the source stopped giving sound (the server suspended it) or gives
    // it again; or recording ended by itself for an error.
    enum class TEvent { Suspended, Resumed, Failed };

    // One reading of the pitch engine: Hz or NaN ("no reading"), at the sound's own time
    // (seconds from the first sample recorded since Start).
    struct TReading {
        double FrequencyHz = 0.0;
        double SoundSeconds = 0.0;
    };

    virtual ~TCaptureDevice() = default;

    // The server's sources, the default one first; empty with error set when the server
    // cannot be asked. Blocks at most 1 s.
    virtual std::vector<TSource> Sources(TError& error) = 0;

    // Records source (empty: the server's default) and runs the engine with the tuning's
    // six notes (string 1 first) deciding octaves; stops a recording under way first.
    // Returns None once the server records, else why not (nothing is left running then).
    // Blocks at most 1.5 s.
    virtual TError Start(const QString& source, const std::array<double, 6>& stringsHz) = 0;
    // Ends the recording and the connection; the device wakes no one afterwards.
    virtual void Stop() noexcept = 0;
    // The notes the engine expects, for the readings from now on.
    virtual void SetTargets(const std::array<double, 6>& stringsHz) = 0;

    // The source recorded; after Start with an empty name, the default's name.
    virtual QString SourceName() const = 0;
    // Its description, for the user.
    virtual QString SourceDescription() const = 0;
    // Why recording ended, after OnEvent(Failed).
    virtual TError LastError() const = 0;
    // How long after a sound stops the readings still hold it: the engine's window plus
    // the capture's own delay.
    virtual double HoldSeconds() const = 0;

    std::function<void(const TReading&)> OnReading;
    std::function<void(TEvent)> OnEvent;
};
