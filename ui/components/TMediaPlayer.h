#pragma once

#include "audio/TSoundDevice.h"

#include <QString>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

enum class TMPDeviceType { dtWaveAudio };

// Plays wave-audio files on its sound device, at most one open at a time.
//
// With Wait on (the default), Open, Stop and Close block until the device has done them;
// Play returns at once and the tone sounds by itself. With Wait off, an Open on a device
// that may be slow (TSoundDevice::OpensSlowly) returns at once and goes on on the player's
// own thread: until it is done Opening is true, the device counts as open, Position and
// Length are 0, a Play is held until the device is ready, and Stop or Close (or another
// Open) drop what is under way. When it is done OnNotify runs on the user-interface thread,
// from its event loop (whoever binds it reports its errors: nothing leaves it); after a
// failure the device is no longer open and CompleteOpen raises what Open would have raised.
//
// Length and Position are in milliseconds. Play, Stop and Length need an open device and
// otherwise raise EMCIDeviceError "No MCI device open".
class TMediaPlayer {
public:
    explicit TMediaPlayer(std::unique_ptr<TSoundDevice> device);
    // Closes an open device, so a sounding tone stops; waits for an Open under way at most
    // about as long as Open may take.
    ~TMediaPlayer();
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

    bool Wait() const noexcept { return FWait; }
    void SetWait(bool on) noexcept { FWait = on; }
    // An Open that did not wait is done (Wait off only).
    std::function<void()> OnNotify;

    // Closes an open device first, then opens FileName at its start. On failure raises
    // EMCIDeviceError with the device's text (ui/texts words the device's fault codes;
    // "Unknown error code" if it has none) and leaves no device open.
    void Open();
    bool Opening() const noexcept { return FOpening; }
    // After OnNotify: raises the error of the Open that did not wait, once; after a
    // success, nothing.
    void CompleteOpen();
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

    // Whether the tone ended short because the device lost it while it played (the server
    // died, stopped answering, or dropped it); still known after Close, until the next
    // Open. RaiseCutOff raises EMCIDeviceError saying so and why, if it did.
    bool CutOff() const noexcept;
    void RaiseCutOff() const;

private:
    struct TOpener;
    void CheckOpen() const;
    // The cut-off of the tone Close ended, else of the one open now.
    std::optional<DeviceFailure> LostTone() const noexcept;
    void OpenWithoutWaiting();
    void Opened(unsigned request);

    std::unique_ptr<TSoundDevice> FDevice;
    std::shared_ptr<TOpener> FOpener;  // shared with the opening thread; made when first needed
    QString FFileName;
    TMPDeviceType FDeviceType = TMPDeviceType::dtWaveAudio;
    bool FAutoRewind = true;
    bool FVisible = true;
    bool FWait = true;
    bool FOpen = false;
    bool FOpening = false;
    bool FPlayWhenOpen = false;
    std::exception_ptr FOpenError;
    std::optional<DeviceFailure> FCutOff;  // of the tone Close ended
};
