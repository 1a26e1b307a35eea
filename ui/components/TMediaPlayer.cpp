#include "ui/components/TMediaPlayer.h"

#include "audio/DeviceError.h"
#include "audio/TSoundDevice.h"
#include "audio/Worker.h"
#include "ui/components/EMCIDeviceError.h"
#include "ui/texts/DeviceErrors.h"

#include <QMetaObject>
#include <QObject>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <utility>

namespace {

// Open's own bound is 2 s; what an Open under way may still take when the player goes.
constexpr auto kLastOpenWait = std::chrono::milliseconds(2500);

// The device's fault in words, or "Unknown error code" when it has none.
void OpenOn(TSoundDevice& device, const QString& fileName) {
    try {
        device.Open(fileName);
    } catch (const DeviceError& error) {
        throw EMCIDeviceError(DeviceErrors::Text(error.Failure()).toStdString());
    } catch (const EMCIDeviceError& error) {
        if (*error.what() == '\0') {
            throw EMCIDeviceError("Unknown error code");
        }
        throw;
    }
}

}  // namespace

// What the player and its opening thread share. The device is the thread's from when it
// takes a request until it has handed the result over (or closed what it opened for a
// request that was dropped meanwhile); the user interface touches it only otherwise.
struct TMediaPlayer::TOpener {
    std::mutex Mutex;
    std::condition_variable Wake;
    std::condition_variable Idle;
    TSoundDevice* Device = nullptr;
    std::unique_ptr<TSoundDevice> Owned;  // the device, should the player leave it behind
    unsigned Current = 0;                 // the request the player waits for; others drop
    std::optional<std::pair<unsigned, QString>> Request;
    bool Busy = false;
    bool Quit = false;
    // The result of Current, once the thread has it.
    bool Done = false;
    std::exception_ptr Error;
    std::unique_ptr<QObject> Context;  // results go to the user-interface thread through it
    TMediaPlayer* Player = nullptr;
    std::unique_ptr<Worker> Thread;

    static void Run(const std::shared_ptr<TOpener>& self, const std::atomic<bool>& stopping);
};

void TMediaPlayer::TOpener::Run(const std::shared_ptr<TOpener>& self,
                                const std::atomic<bool>& stopping) {
    std::unique_lock lock(self->Mutex);
    for (;;) {
        self->Wake.wait(lock, [&] { return self->Quit || stopping || self->Request; });
        if (self->Quit || stopping) {
            return;
        }
        const auto [request, fileName] = std::move(*self->Request);
        self->Request.reset();
        self->Busy = true;
        // Taken under the lock that Close gives an Open up under: an Open dropped before
        // this one does not reach it.
        self->Device->AbandonOpen(false);
        lock.unlock();
        std::exception_ptr error;
        try {
            OpenOn(*self->Device, fileName);
        } catch (...) {
            error = std::current_exception();
        }
        lock.lock();
        self->Busy = false;
        if (request != self->Current || self->Quit) {
            // Dropped meanwhile: nothing of it may sound.
            if (!error) {
                self->Device->Close();
            }
        } else {
            self->Done = true;
            self->Error = error;
            if (self->Context) {
                TMediaPlayer* const player = self->Player;
                QMetaObject::invokeMethod(
                    self->Context.get(), [player, request] { player->Opened(request); },
                    Qt::QueuedConnection);
            }
        }
        self->Idle.notify_all();
    }
}

TMediaPlayer::TMediaPlayer(std::unique_ptr<TSoundDevice> device) : FDevice(std::move(device)) {}

TMediaPlayer::~TMediaPlayer() {
    Close();
    if (!FOpener) {
        return;
    }
    std::unique_lock lock(FOpener->Mutex);
    FOpener->Quit = true;
    FOpener->Context.reset();
    FOpener->Wake.notify_all();
    if (FOpener->Busy) {
        FDevice->AbandonOpen(true);
    }
    if (FOpener->Idle.wait_for(lock, kLastOpenWait, [this] { return !FOpener->Busy; })) {
        lock.unlock();
        FOpener->Thread->Wait(kLastOpenWait);
        return;
    }
    // An Open that outlives its own bound: it ends by itself, with the device, and the
    // worker's list joins its thread.
    FOpener->Owned = std::move(FDevice);
}

void TMediaPlayer::Open() {
    Close();
    FCutOff.reset();
    if (!FWait && FDevice->OpensSlowly()) {
        OpenWithoutWaiting();
        return;
    }
    // A device that refused to close still counts as open, also when the new file fails.
    OpenOn(*FDevice, FFileName);
    FOpen = true;
}

void TMediaPlayer::OpenWithoutWaiting() {
    if (!FOpener) {
        FOpener = std::make_shared<TOpener>();
        FOpener->Device = FDevice.get();
        FOpener->Context = std::make_unique<QObject>();
        FOpener->Player = this;
        FOpener->Thread =
            std::make_unique<Worker>([opener = FOpener](const std::atomic<bool>& stopping) {
                TOpener::Run(opener, stopping);
            });
        if (!FOpener->Thread->Started()) {
            FOpener.reset();
            throw EMCIDeviceError(
                DeviceErrors::Text(DeviceFailure{DeviceFault::OutOfMemory, FFileName, EAGAIN})
                    .toStdString());
        }
    }
    {
        std::lock_guard lock(FOpener->Mutex);
        FOpener->Request.emplace(++FOpener->Current, FFileName);
        FOpener->Done = false;
        FOpener->Error = nullptr;
        FOpener->Wake.notify_one();
    }
    FOpen = true;
    FOpening = true;
    FPlayWhenOpen = false;
    FOpenError = nullptr;
}

void TMediaPlayer::Opened(unsigned request) {
    std::exception_ptr error;
    {
        std::lock_guard lock(FOpener->Mutex);
        if (!FOpening || request != FOpener->Current || !FOpener->Done) {
            return;
        }
        error = std::exchange(FOpener->Error, nullptr);
        FOpener->Done = false;
    }
    FOpening = false;
    FOpen = !error;
    FOpenError = error;
    if (FOpen && FPlayWhenOpen) {
        Play();
    }
    FPlayWhenOpen = false;
    if (OnNotify) {
        try {
            OnNotify();
        } catch (...) {
            // Nothing leaves the event loop's call.
        }
    }
}

void TMediaPlayer::CompleteOpen() {
    if (FOpenError) {
        std::rethrow_exception(std::exchange(FOpenError, nullptr));
    }
}

void TMediaPlayer::Play() {
    CheckOpen();
    if (FOpening) {
        FPlayWhenOpen = true;
        return;
    }
    if (FAutoRewind && FDevice->Position() == FDevice->Length()) {
        FDevice->Seek(0);
    }
    FDevice->Play();
}

void TMediaPlayer::Stop() {
    CheckOpen();
    if (FOpening) {
        FPlayWhenOpen = false;
        return;
    }
    FDevice->Stop();
}

void TMediaPlayer::Close() noexcept {
    if (FOpening) {
        std::lock_guard lock(FOpener->Mutex);
        ++FOpener->Current;
        FOpener->Request.reset();
        // An Open still waiting for its file is let go: the next one starts at once.
        if (FOpener->Busy) {
            FDevice->AbandonOpen(true);
        }
        // Opened and handed over but not yet taken: the thread is idle, the device ours.
        if (FOpener->Done && !FOpener->Error) {
            FDevice->Close();
        }
        FOpener->Done = false;
        FOpener->Error = nullptr;
        FOpening = false;
        FOpen = false;
        FPlayWhenOpen = false;
        return;
    }
    if (FOpen) {
        FCutOff = FDevice->CutOff();
    }
    if (FOpen && FDevice->Close()) {
        FOpen = false;
    }
}

std::optional<DeviceFailure> TMediaPlayer::LostTone() const noexcept {
    if (FCutOff) {
        return FCutOff;
    }
    return FOpen && !FOpening ? FDevice->CutOff() : std::nullopt;
}

bool TMediaPlayer::CutOff() const noexcept {
    return LostTone().has_value();
}

void TMediaPlayer::RaiseCutOff() const {
    if (const std::optional<DeviceFailure> failure = LostTone()) {
        throw EMCIDeviceError(DeviceErrors::Text(*failure).toStdString());
    }
}

std::int32_t TMediaPlayer::Length() const {
    CheckOpen();
    return FOpening ? 0 : FDevice->Length();
}

std::int32_t TMediaPlayer::Position() const noexcept {
    return FOpening ? 0 : FDevice->Position();
}

std::optional<TSoundDevice::TPlayback> TMediaPlayer::Playback() const noexcept {
    if (!FOpen || FOpening) {
        return std::nullopt;
    }
    return FDevice->Playback();
}

void TMediaPlayer::CheckOpen() const {
    if (!FOpen) {
        throw EMCIDeviceError("No MCI device open");
    }
}
