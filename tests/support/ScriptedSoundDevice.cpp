/*
 * Simulates a sound device in memory: Open looks a name up in Files for its length, and the
 * position moves only when Advance, Finish or a Position read pushes it through Move. FStateMutex
 * guards the playback state and the call log, while a separate gate can hold an Open back until
 * LetOpensGo admits it.
 */
#include "tests/support/ScriptedSoundDevice.h"

#include "ui/components/EMCIDeviceError.h"

#include <algorithm>

void ScriptedSoundDevice::Advance(std::int32_t ms) {
    const std::lock_guard state(FStateMutex);
    Move(ms);
}

bool ScriptedSoundDevice::IsOpen() const {
    const std::lock_guard state(FStateMutex);
    return FOpen;
}

bool ScriptedSoundDevice::IsPlaying() const {
    const std::lock_guard state(FStateMutex);
    return FPlaying;
}

QString ScriptedSoundDevice::OpenFile() const {
    const std::lock_guard state(FStateMutex);
    return FFile;
}

// The caller must already hold FStateMutex. The position stops at the end and playing ends with
// it: at 900 of 1000 ms, a move of 250 gives 1000 and FPlaying false.
void ScriptedSoundDevice::Move(std::int32_t ms) const {
    if (FOpen && FPlaying) {
        FPosition = std::min(FLength, FPosition + ms);
        if (FPosition == FLength) {
            FPlaying = false;
        }
    }
}

void ScriptedSoundDevice::Finish() {
    const std::lock_guard state(FStateMutex);
    Move(FLength);
}

void ScriptedSoundDevice::CutOffTone(DeviceFault why) {
    const std::lock_guard state(FStateMutex);
    if (FOpen && FPlaying) {
        // With the position at the end, a later Play does nothing until a Seek goes back.
        FPosition = FLength;
        FPlaying = false;
        FCutOff = why;
    }
}

std::optional<DeviceFailure> ScriptedSoundDevice::CutOff() const noexcept {
    const std::lock_guard state(FStateMutex);
    if (!FOpen || !FCutOff) {
        return std::nullopt;
    }
    return DeviceFailure{.Fault = *FCutOff, .FileName = FFile};
}

void ScriptedSoundDevice::ClearLog() {
    const std::lock_guard state(FStateMutex);
    Calls.clear();
    PositionReads = LengthReads = ReadsWhileClosed = 0;
}

void ScriptedSoundDevice::LetOpensGo(int count) {
    std::lock_guard lock(FGateMutex);
    // Permits add up, so one given before an Open arrives lets it through without waiting.
    FOpensAllowed += count;
    FGate.notify_all();
}

void ScriptedSoundDevice::Open(const QString& fileName) {
    // The wait holds only the gate's mutex, so other calls can still use the state while an Open
    // hangs.
    if (Slow) {
        std::unique_lock lock(FGateMutex);
        ++OpensHeld;
        FGate.wait(lock, [this] { return FOpensAllowed > 0; });
        --FOpensAllowed;
    }
    const std::lock_guard state(FStateMutex);
    Calls << QStringLiteral("Open ") + fileName;
    const auto file = Files.find(fileName);
    // A failed Open throws before any state changes, so a file opened earlier stays open.
    if (file == Files.end()) {
        const QString text = OpenErrorText.contains(QLatin1String("%1"))
                                 ? OpenErrorText.arg(fileName)
                                 : OpenErrorText;
        throw EMCIDeviceError(text.toStdString());
    }
    FOpen = true;
    FPlaying = false;
    FCutOff.reset();
    FFile = fileName;
    FLength = file->second;
    FPosition = 0;
}

bool ScriptedSoundDevice::Close() noexcept {
    const std::lock_guard state(FStateMutex);
    Calls << QStringLiteral("Close");
    ++Closes;
    // A refused close is still logged and counted, but leaves the file open and any tone playing.
    if (CloseRefuses) {
        return false;
    }
    FOpen = FPlaying = false;
    FFile.clear();
    return true;
}

void ScriptedSoundDevice::Play() noexcept {
    const std::lock_guard state(FStateMutex);
    Calls << QStringLiteral("Play");
    if (FOpen && !PlayFails && FPosition < FLength) {
        FPlaying = true;
    }
}

void ScriptedSoundDevice::Stop() noexcept {
    const std::lock_guard state(FStateMutex);
    Calls << QStringLiteral("Stop");
    FPlaying = false;
}

void ScriptedSoundDevice::Seek(std::int32_t positionMs) noexcept {
    const std::lock_guard state(FStateMutex);
    Calls << QStringLiteral("Seek %1").arg(positionMs);
    FPosition = std::clamp(positionMs, 0, FLength);
}

std::int32_t ScriptedSoundDevice::Length() const noexcept {
    const std::lock_guard state(FStateMutex);
    ++LengthReads;
    if (!FOpen) {
        ++ReadsWhileClosed;
    }
    return FLength;
}

std::int32_t ScriptedSoundDevice::Position() const noexcept {
    const std::lock_guard state(FStateMutex);
    ++PositionReads;
    if (!FOpen) {
        ++ReadsWhileClosed;
    }
    // Time moves before the answer: with 50 ms per read, a tone playing from 0 first reports 50.
    Move(MsPerPositionRead);
    return FPosition;
}
