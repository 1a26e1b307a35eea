#include "components/TTimer.h"

#include "components/TApplication.h"

#include <QTimer>

#include <limits>

TTimer::TTimer() : FTimer(std::make_unique<QTimer>()) {
    // Precise: the interval as asked, not rounded to Qt's coarse 5 % slack. A QTimer never
    // queues ticks: those due while the thread is busy come as one.
    FTimer->setTimerType(Qt::PreciseTimer);
    QObject::connect(FTimer.get(), &QTimer::timeout, FTimer.get(), [this] {
        if (!OnTimer) {
            FTimer->stop();
            return;
        }
        if (Application) {
            Application->Dispatch(OnTimer);
        }
    });
}

TTimer::~TTimer() = default;

void TTimer::SetEnabled(bool enabled) {
    if (enabled != FEnabled) {
        FEnabled = enabled;
        Update();
    }
}

void TTimer::SetInterval(unsigned ms) {
    if (ms != FInterval) {
        FInterval = ms;
        Update();
    }
}

void TTimer::Update() {
    FTimer->stop();
    if (FEnabled && FInterval > 0 && OnTimer) {
        const unsigned ms = std::min<unsigned>(FInterval, std::numeric_limits<int>::max());
        FTimer->start(static_cast<int>(ms));
    }
}
