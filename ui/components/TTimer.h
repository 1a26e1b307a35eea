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

    // Optional: how long from now the handler's ticks would do nothing (zero: the next
    // tick may have work; Never: none until asked again), worked out afresh from the state
    // on each call. Asked after every dispatched event and whenever the thread is about to
    // sleep, as only handlers change what a tick would do. The ticks held back cost no
    // wake-up, and the timer keeps its beat: the ticks that do come fall when they would
    // have fallen anyway, so a handler sees no difference. Until the next tick a hold is
    // only ever shortened, never extended, so a wrong estimate costs one idle tick.
    std::function<Duration()> IdleFor;

    // Asks every timer's IdleFor again; the application calls it after each event.
    static void ReconsiderAll();

    // Whether a system timer is set for the next tick, that is whether the thread will
    // wake for this timer.
    bool Waking() const noexcept;

private:
    using Clock = std::chrono::steady_clock;
    void Update();
    void Reconsider();
    void Arm();
    void Fire();
    Duration Period() const;

    std::unique_ptr<QTimer> FTimer;
    bool FEnabled = true;
    bool FRunning = false;
    unsigned FInterval = 1000;
    Clock::time_point FNext;       // when the next tick falls due on the timer's beat
    Clock::time_point FIdleUntil;  // ticks before this are held back
    Clock::time_point FArmedFor;   // the tick the system timer is set for
    bool FIdleForever = false;
    bool FHeld = false;  // a hold has been granted since the last tick
};
