#include "ui/components/TMediaPlayer.h"

#include "audio/DeviceError.h"
#include "audio/TSoundDevice.h"
#include "ui/components/EMCIDeviceError.h"
#include "ui/texts/DeviceErrors.h"

#include <utility>

TMediaPlayer::TMediaPlayer(std::unique_ptr<TSoundDevice> device) : FDevice(std::move(device)) {}

TMediaPlayer::~TMediaPlayer() {
    Close();
}

void TMediaPlayer::Open() {
    Close();
    // A device that refused to close still counts as open, also when the new file fails.
    try {
        FDevice->Open(FFileName);
    } catch (const DeviceError& error) {
        throw EMCIDeviceError(DeviceErrors::Text(error.Failure()).toStdString());
    } catch (const EMCIDeviceError& error) {
        if (*error.what() == '\0') {
            throw EMCIDeviceError("Unknown error code");
        }
        throw;
    }
    FOpen = true;
}

void TMediaPlayer::Play() {
    CheckOpen();
    if (FAutoRewind && FDevice->Position() == FDevice->Length()) {
        FDevice->Seek(0);
    }
    FDevice->Play();
}

void TMediaPlayer::Stop() {
    CheckOpen();
    FDevice->Stop();
}

void TMediaPlayer::Close() noexcept {
    if (FOpen && FDevice->Close()) {
        FOpen = false;
    }
}

std::int32_t TMediaPlayer::Length() const {
    CheckOpen();
    return FDevice->Length();
}

std::int32_t TMediaPlayer::Position() const noexcept {
    return FDevice->Position();
}

std::optional<TSoundDevice::TPlayback> TMediaPlayer::Playback() const noexcept {
    if (!FOpen) {
        return std::nullopt;
    }
    return FDevice->Playback();
}

void TMediaPlayer::CheckOpen() const {
    if (!FOpen) {
        throw EMCIDeviceError("No MCI device open");
    }
}
