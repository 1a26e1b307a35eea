#include "ui/components/TTimer.h"

#include "ui/components/TApplication.h"

#include <QAbstractEventDispatcher>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <limits>
#include <vector>

namespace {

std::vector<TTimer*>& AllTimers() {
    static std::vector<TTimer*> timers;
    return timers;
}

// Whatever changed what a tick would do, and by whatever route, the thread asks again
// before it sleeps.
void AskBeforeSleeping() {
    static QPointer<QAbstractEventDispatcher> watched;
    QAbstractEventDispatcher* const dispatcher = QAbstractEventDispatcher::instance();
    if (dispatcher && dispatcher != watched) {
        watched = dispatcher;
        QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, dispatcher,
                         &TTimer::ReconsiderAll);
    }
}

}  // namespace

TTimer::TTimer() : FTimer(std::make_unique<QTimer>()) {
    // Precise: the interval as asked, not rounded to Qt's coarse 5 % slack. One shot at a
    // time, each aimed at the timer's own beat, so that held-back ticks do not move it.
    FTimer->setTimerType(Qt::PreciseTimer);
    FTimer->setSingleShot(true);
    QObject::connect(FTimer.get(), &QTimer::timeout, FTimer.get(), [this] { Fire(); });
    AllTimers().push_back(this);
    AskBeforeSleeping();
}

TTimer::~TTimer() {
    auto& timers = AllTimers();
    timers.erase(std::remove(timers.begin(), timers.end(), this), timers.end());
}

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

void TTimer::ReconsiderAll() {
    // By index: a handler may create or destroy timers.
    auto& timers = AllTimers();
    for (std::size_t i = 0; i < timers.size(); ++i) {
        timers[i]->Reconsider();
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
    FHeld = false;
    Reconsider();
}

void TTimer::Reconsider() {
    if (!FRunning) {
        return;
    }
    Duration idle = Duration::zero();
    try {
        if (IdleFor) {
            idle = IdleFor();
        }
    } catch (...) {
        // Unsure: every tick comes.
    }
    bool never = idle == Never;
    Clock::time_point until =
        never ? Clock::time_point::max() : Clock::now() + std::max(Duration::zero(), idle);
    // A hold once granted is only ever shortened until the next tick: a handler whose
    // estimate is repeated as time passes without the awaited change (a stalled position)
    // still gets its tick then, and looks again.
    if (FHeld && !FIdleForever) {
        never = false;
        until = std::min(until, FIdleUntil);
    }
    FHeld = true;
    FIdleForever = never;
    FIdleUntil = until;
    Arm();
}

void TTimer::Arm() {
    if (FIdleForever) {
        FTimer->stop();
        return;
    }
    const Duration period = Period();
    if (FIdleUntil > FNext) {
        // Whole periods, so that the next tick stays on the beat.
        const auto periods = (FIdleUntil - FNext + period - Duration(1)) / period;
        FNext += periods * period;
    }
    if (FTimer->isActive() && FArmedFor == FNext) {
        return;
    }
    FArmedFor = FNext;
    const auto wait = std::max(Duration::zero(), FNext - Clock::now());
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(wait).count();
    FTimer->start(static_cast<int>(std::min<long long>(ms, std::numeric_limits<int>::max())));
}

void TTimer::Fire() {
    if (!OnTimer) {
        FRunning = false;
        return;
    }
    // The beat goes on from the tick that was due; ticks missed while the thread was busy
    // come as this one.
    const Clock::time_point now = Clock::now();
    FNext += Period();
    if (FNext <= now) {
        FNext = now + Period();
    }
    FHeld = false;
    if (Application) {
        Application->Dispatch(OnTimer);  // asks every timer again when done
    } else {
        Reconsider();
    }
    if (FRunning && !FTimer->isActive() && !FIdleForever) {
        Arm();
    }
}
