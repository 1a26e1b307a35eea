// Listening on Windows: not there yet. The device answers at once that there is no source to
// record from, and the window says so, as it does on a Linux machine without a microphone.
#include "audio/SystemSoundDevice.h"

namespace {

class WindowsCaptureDevice : public TCaptureDevice {
public:
    std::vector<TSource> Sources(TError& error) override {
        error = TError::NoSource;
        return {};
    }
    TError Start(const QString&, const std::array<double, 6>&) override { return TError::NoSource; }
    void Stop() noexcept override {}
    void SetTargets(const std::array<double, 6>&) override {}
    QString SourceName() const override { return {}; }
    QString SourceDescription() const override { return {}; }
    TError LastError() const override { return TError::NoSource; }
    double HoldSeconds() const override { return 0.0; }
};

}  // namespace

std::unique_ptr<TCaptureDevice> MakeSystemCaptureDevice() {
    return std::make_unique<WindowsCaptureDevice>();
}
