#pragma once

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

private:
    void Update();
    std::unique_ptr<QTimer> FTimer;
    bool FEnabled = true;
    unsigned FInterval = 1000;
};
