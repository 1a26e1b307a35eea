#include "ui/components/TTimer.h"

#include "ui/components/TApplication.h"

#include <QTimer>

#include <algorithm>
#include <limits>

TTimer::TTimer() : FTimer(std::make_unique<QTimer>()) {
    // Precise: the interval as asked, not rounded to Qt's coarse 5 % slack. One shot at a
    // time, each aimed at the tick that is due.
    FTimer->setTimerType(Qt::PreciseTimer);
    FTimer->setSingleShot(true);
    QObject::connect(FTimer.get(), &QTimer::timeout, FTimer.get(), [this] { Fire(); });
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

bool TTimer::Waking() const noexcept {
    return FTimer->isActive();
}

TTimer::Duration TTimer::Period() const {
    const unsigned ms = std::min<unsigned>(FInterval, std::numeric_limits<int>::max());
    return std::chrono::milliseconds(ms);
}

void TTimer::Update() {
    FRunning = FEnabled && FInterval > 0 && OnTimer;
    if (!FRunning) {
        FTimer->stop();
        return;
    }
    FNext = Clock::now() + Period();
    if (FOnInterval) {
        FDue = FNext;
    }
    FTimer->stop();
    Arm();
}

void TTimer::WakeIn(Duration due) noexcept {
    const Clock::time_point now = Clock::now();
    Clock::time_point at = Clock::time_point::max();
    bool onInterval = false;
    if (due <= Duration::zero()) {
        // A tick left long behind while held comes one interval from now, not at once.
        at = FNext > now ? FNext : now + Period();
        onInterval = true;
    } else if (due != Never) {
        at = now + std::min(due, Clock::time_point::max() - now - Duration(1));
    }
    if (FTold && at > FDue) {
        return;
    }
    FTold = true;
    FDue = at;
    FOnInterval = onInterval;
    Arm();
}

void TTimer::Arm() noexcept {
    if (!FRunning) {
        return;
    }
    if (FDue == Clock::time_point::max()) {
        FTimer->stop();
        return;
    }
    if (FTimer->isActive() && FArmedFor == FDue) {
        return;
    }
    FArmedFor = FDue;
    const auto wait = std::max(Duration::zero(), FDue - Clock::now());
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(wait).count();
    FTimer->start(static_cast<int>(std::min<long long>(ms, std::numeric_limits<int>::max())));
}

void TTimer::Fire() {
    if (!OnTimer) {
        FRunning = false;
        return;
    }
    // The interval counts from the tick that was due; ticks missed while the thread was
    // busy come as this one.
    const Clock::time_point now = Clock::now();
    FNext = FArmedFor + Period();
    if (FNext <= now) {
        FNext = now + Period();
    }
    FDue = FNext;
    FOnInterval = true;
    FTold = false;
    if (Application) {
        Application->Dispatch(OnTimer);
    } else {
        try {
            OnTimer();
        } catch (...) {
            // Nothing leaves the event loop's call.
        }
    }
    if (FRunning && !FTimer->isActive()) {
        Arm();
    }
}
