#pragma once

#include "audio/TSoundDevice.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>

// A sound device without sound: files and their lengths are set by the test, time
// passes only when the test calls Advance. Records what was asked of it. A slow one is opened
// (and a dropped open closed) on the player's own thread while the test's thread reads it, so
// its state and its call log are kept under one lock; the settings above the log are the
// test's, set while nothing opens.
class ScriptedSoundDevice : public TSoundDevice {
public:
    // The files that open, with their lengths in ms; any other name fails to open.
    std::map<QString, std::int32_t> Files;
    // The text a failed Open raises, with %1 for the file name.
    QString OpenErrorText = QStringLiteral("Файл «%1» не найден");
    // Play leaves the tone at its start, as a device that refuses to start does.
    bool PlayFails = false;
    // Close reports a refusal (the device then still counts as open).
    bool CloseRefuses = false;
    // Playing time that passes just before each Position read, as a real tone moves on
    // while a handler runs.
    std::int32_t MsPerPositionRead = 0;

    // "Open <name>", "Play", "Stop", "Close", "Seek <ms>"; reads are counted, not listed.
    // Written under the device's lock; the test reads it once the player has taken its
    // notice of an open, or while nothing opens.
    QStringList Calls;
    mutable int PositionReads = 0;
    mutable int LengthReads = 0;
    // Reads of Position or Length while nothing is open: callers must not make them.
    mutable int ReadsWhileClosed = 0;

    // Opens as a device that may be slow (TSoundDevice::OpensSlowly): the player then opens
    // on a thread of its own, and each Open waits, before it does anything, until the test
    // lets it go. Set while nothing opens.
    bool Slow = false;
    // Lets count more Opens go on, the waiting one first.
    void LetOpensGo(int count = 1000000);
    // Opens that have come to wait, and Closes so far, counted where any thread may look.
    std::atomic<int> OpensHeld{0};
    std::atomic<int> Closes{0};

    bool IsOpen() const;
    bool IsPlaying() const;
    QString OpenFile() const;

    // Lets ms of playing time pass; a playing tone stops by itself at its end.
    void Advance(std::int32_t ms);
    // Plays the open tone to its end at once.
    void Finish();
    // Loses the playing tone as a sound server that dies or freezes does: it ends at
    // once, and CutOff says why.
    void CutOffTone(DeviceFault why);
    // Forgets the recorded calls and reads.
    void ClearLog();

    void Open(const QString& fileName) override;
    bool OpensSlowly() const noexcept override { return Slow; }
    bool Close() noexcept override;
    void Play() noexcept override;
    void Stop() noexcept override;
    void Seek(std::int32_t positionMs) noexcept override;
    std::int32_t Length() const noexcept override;
    std::int32_t Position() const noexcept override;
    std::optional<DeviceFailure> CutOff() const noexcept override;

private:
    void Move(std::int32_t ms) const;

    // Guards what follows it and the call log and read counts above.
    mutable std::mutex FStateMutex;
    std::mutex FGateMutex;
    std::condition_variable FGate;
    int FOpensAllowed = 0;
    bool FOpen = false;
    mutable bool FPlaying = false;
    QString FFile;
    std::int32_t FLength = 0;
    mutable std::int32_t FPosition = 0;
    std::optional<DeviceFault> FCutOff;
};
