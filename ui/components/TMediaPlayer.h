#pragma once

#include "audio/TSoundDevice.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

enum class TMPDeviceType { dtWaveAudio };

// Plays wave-audio files on its sound device, at most one open at a time.
//
// Open, Stop and Close block until the device has done them; Play returns at once and
// the tone sounds by itself. Length and Position are in milliseconds. Play, Stop and
// Length need an open device and otherwise raise EMCIDeviceError "No MCI device open".
class TMediaPlayer {
public:
    explicit TMediaPlayer(std::unique_ptr<TSoundDevice> device);
    ~TMediaPlayer();  // closes an open device, so a sounding tone stops
    TMediaPlayer(const TMediaPlayer&) = delete;
    TMediaPlayer& operator=(const TMediaPlayer&) = delete;

    // The file the next Open opens, used exactly as assigned. Open, Close and the end of
    // a tone leave it alone.
    const QString& FileName() const noexcept { return FFileName; }
    void SetFileName(const QString& fileName) { FFileName = fileName; }

    TMPDeviceType DeviceType() const noexcept { return FDeviceType; }
    void SetDeviceType(TMPDeviceType type) noexcept { FDeviceType = type; }

    // A Play while Position equals Length starts again from the beginning.
    bool AutoRewind() const noexcept { return FAutoRewind; }
    void SetAutoRewind(bool on) noexcept { FAutoRewind = on; }

    bool Visible() const noexcept { return FVisible; }
    void SetVisible(bool on) noexcept { FVisible = on; }

    // Closes an open device first, then opens FileName at its start. On failure raises
    // EMCIDeviceError with the device's text (ui/texts words the device's fault codes;
    // "Unknown error code" if it has none) and leaves no device open.
    void Open();
    void Play();
    void Stop();
    // Does nothing without an open device and never raises.
    void Close() noexcept;

    std::int32_t Length() const;
    // Raises nothing; meaningless while no device is open.
    std::int32_t Position() const noexcept;

    // Where the open device's playback stands, if it can tell (TSoundDevice::Playback);
    // nothing while no device is open. Makes no Position or Length call.
    std::optional<TSoundDevice::TPlayback> Playback() const noexcept;

    // Whether a device is open.
    bool DeviceOpen() const noexcept { return FOpen; }

private:
    void CheckOpen() const;

    std::unique_ptr<TSoundDevice> FDevice;
    QString FFileName;
    TMPDeviceType FDeviceType = TMPDeviceType::dtWaveAudio;
    bool FAutoRewind = true;
    bool FVisible = true;
    bool FOpen = false;
};
