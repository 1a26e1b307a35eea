#pragma once

#include <chrono>
#include <functional>
#include <memory>

class QTimer;

// Periodic timer on the event loop. Switching it on starts a new timer whose first tick
// comes one full interval later; setting Enabled to the value it has changes nothing.
// Ticks that fall due while the thread is busy merge into one. OnTimer runs through
// the application's event dispatch. A timer without OnTimer does not run: bind OnTimer
// before setting Interval or Enabled.
class TTimer {
public:
    using Duration = std::chrono::steady_clock::duration;
    static constexpr Duration Never = Duration::max();

    TTimer();
    ~TTimer();
    TTimer(const TTimer&) = delete;
    TTimer& operator=(const TTimer&) = delete;

    bool Enabled() const noexcept { return FEnabled; }
    void SetEnabled(bool enabled);
    // Milliseconds. Changing it while enabled restarts the count.
    unsigned Interval() const noexcept { return FInterval; }
    void SetInterval(unsigned ms);

    std::function<void()> OnTimer;

    // The handler's word on when its next tick has work, so that ticks that would do
    // nothing cost no wake-up: zero, on the interval as usual; a later time, exactly then
    // (and on the interval from there); Never, no tick until told again. Until the next
    // tick a time told is only ever brought forward, never put off, so that a handler that
    // repeats an estimate as time passes (a stalled position) still gets its tick; a wrong
    // estimate costs one idle tick. Kept while the timer is off, for when it is on again.
    void WakeIn(Duration due) noexcept;

    // Whether a system timer is set for the next tick, that is whether the thread will
    // wake for this timer.
    bool Waking() const noexcept;

private:
    using Clock = std::chrono::steady_clock;
    void Update();
    void Arm() noexcept;
    void Fire();
    Duration Period() const;

    std::unique_ptr<QTimer> FTimer;
    bool FEnabled = true;
    bool FRunning = false;
    unsigned FInterval = 1000;
    Clock::time_point FNext;  // the next tick on the interval
    Clock::time_point FDue;   // the next tick; time_point::max() for none
    bool FOnInterval = true;  // FDue follows FNext
    bool FTold = false;       // told since the last tick
    Clock::time_point FArmedFor;
};
