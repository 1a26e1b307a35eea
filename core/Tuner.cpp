#include "core/Tuner.h"

#include "core/Progress.h"

#include <algorithm>

namespace core {

namespace {

constexpr std::uint8_t LastStep = 6;

}  // namespace

// Tells the timers on the way out of every event, also when a player's error leaves it.
class Tuner::Rearm {
public:
    explicit Rearm(Tuner& tuner) : FTuner(tuner) {}
    ~Rearm() { FTuner.ArmTimers(); }
    Rearm(const Rearm&) = delete;
    Rearm& operator=(const Rearm&) = delete;

private:
    Tuner& FTuner;
};

void Tuner::ArmTimers() noexcept {
    const auto tell = [this](TunerTimer timer, Duration (Tuner::*idle)() const) {
        Duration due = Duration::zero();
        try {
            due = (this->*idle)();
        } catch (...) {
            // Unsure: the timer ticks on its interval.
        }
        FPorts.WakeIn(timer, due);
    };
    tell(TunerTimer::Tone, &Tuner::ToneIdle);
    tell(TunerTimer::Pause, &Tuner::PauseIdle);
    tell(TunerTimer::Run, &Tuner::RunIdle);
}

// A string's tone and the tone tracker.

void Tuner::PlayString(std::uint8_t n) {
    const Rearm rearm(*this);
    PauseTicks = 0;
    CurrentString = n;
    FPorts.ClearStrings();
    FPorts.SetGaugeColor(GaugeColor::Tone);
    Playing = 1;
    FPorts.SetToneFile(n);
    StartTone(Start::String);
}

void Tuner::StartTone(Start start) {
    FPendingStart = Start::None;
    FPorts.Open();
    if (FPorts.Opening()) {
        // Steps after the open wait for the file and the stream; the window goes on.
        FPendingStart = start;
        return;
    }
    FinishStart(start);
}

void Tuner::FinishStart(Start start) {
    FPorts.Play();
    FPorts.MarkString(CurrentString);
    if (start == Start::Replay) {
        PauseTicks = 0;
    }
}

void Tuner::PlayerNotified() {
    const Rearm rearm(*this);
    const Start start = FPendingStart;
    if (start == Start::None || FPorts.Opening()) {
        return;
    }
    FPendingStart = Start::None;
    FPorts.CompleteOpen();  // a failure leaves here, as from Open
    FinishStart(start);
}

void Tuner::ToneTick() {
    const Rearm rearm(*this);
    if (Playing != 1 || FPendingStart != Start::None) {
        return;
    }
    if (!FPorts.DeviceOpen()) {
        DropFailedTone();
        return;
    }
    TrackTone();
}

bool Tuner::TrackTone() {
    const std::int32_t position = FPorts.Position();
    if (position == FPorts.Length()) {
        const bool cutOff = FPorts.ToneCutOff();
        FPorts.Close();
        Playing = 0;
        FPorts.SetGaugeProgress(0);
        FPorts.ClearStrings();
        if (cutOff) {
            // Said once: the repeat replays nothing, and a run ends here, until a button
            // starts a tone again.
            if (RunStep != 0) {
                EndRun();
            } else {
                FPorts.SetToneFile(0);
            }
            FPorts.ReportCutOff();
        }
        return true;
    }
    // Fresh reads: the tone has moved on since the end test.
    const std::int32_t now = FPorts.Position();
    const std::int32_t length = FPorts.Length();
    FPorts.SetGaugeProgress(ToneProgress(now, length));
    return false;
}

Tuner::Duration Tuner::ToneIdle() const {
    if (Playing != 1 || FPendingStart != Start::None) {
        return Never;  // the player's notice comes first
    }
    return FPorts.DeviceOpen() ? TrackIdle() : Duration::zero();
}

Tuner::Duration Tuner::TrackIdle() const {
    const auto playback = FPorts.Playback();
    if (!playback || !playback->Moving || playback->Position >= playback->Length ||
        ToneProgress(playback->Position, playback->Length) != FPorts.GaugeProgress()) {
        return Duration::zero();
    }
    // The heard position may be up to a millisecond past the whole milliseconds that
    // Position gives, so the tick comes at the change or within a millisecond after it; one
    // that comes a hair early (the sound clock runs a little apart from the system's) finds
    // the change a millisecond away and looks again then.
    return std::chrono::milliseconds(NextProgressChange(playback->Position, playback->Length) -
                                     playback->Position);
}

void Tuner::DropFailedTone() {
    Playing = 0;
    FPorts.SetGaugeProgress(0);
    FPorts.ClearStrings();
    // A file that would not open is not retried by the repeat pause: one error box, not
    // one every 2.5 s. A string button sets a file again.
    FPorts.SetToneFile(0);
}

// The repeat pause and the replay of the last tone.

void Tuner::PauseTick() {
    const Rearm rearm(*this);
    if (!FPorts.RepeatChecked() || !FPorts.HasToneFile() || Playing != 0) {
        return;
    }
    ++PauseTicks;
    FPorts.SetGaugeColor(GaugeColor::Pause);
    FPorts.SetGaugeProgress(PauseProgress(PauseTicks));
    if (PauseTicks != PauseLength) {
        return;
    }
    FPorts.SetGaugeProgress(0);
    FPorts.ClearStrings();
    FPorts.SetGaugeColor(GaugeColor::Tone);
    Playing = 1;
    StartTone(Start::Replay);  // the last tone's file again
}

Tuner::Duration Tuner::PauseIdle() const {
    // The guard of PauseTick: only a pause counts.
    const bool counting = FPorts.RepeatChecked() && FPorts.HasToneFile() && Playing == 0;
    return counting ? Duration::zero() : Never;
}

void Tuner::RepeatClicked() {
    const Rearm rearm(*this);
    PauseTicks = 0;
    FPorts.SetGaugeProgress(0);
}

// The six-string run: strings 6 to 1 in turn, looping while the repeat box is checked.

void Tuner::RunPressed() {
    const Rearm rearm(*this);
    if (RunStep != 0) {
        EndRun();
        return;
    }
    FPorts.SetGaugeProgress(0);
    FPorts.ClearStrings();
    Playing = 0;
    FPendingStart = Start::None;
    FPorts.Close();
    FPorts.SetStringButtonsEnabled(false);
    FPorts.ShowRun(true);
    RunStep = 1;
}

void Tuner::RunTick() {
    const Rearm rearm(*this);
    if (Playing == 0 && RunStep >= 1 && RunStep <= LastStep) {
        PlayString(static_cast<std::uint8_t>(LastStep + 1 - RunStep));
    }
    if (Playing == 1 && !FPorts.DeviceOpen()) {
        // This step's file failed to open and has been reported: the run ends there.
        EndRun();
        return;
    }
    if (Playing == 1 && FPendingStart == Start::None && TrackTone() && RunStep != 0) {
        ++RunStep;
    }
    if (RunStep == LastStep + 1 && FPorts.RepeatChecked()) {
        RunStep = 1;
    }
    if (RunStep == LastStep + 1) {
        EndRun();
    }
}

Tuner::Duration Tuner::RunIdle() const {
    if (FPendingStart != Start::None) {
        return Never;  // the player's notice comes first
    }
    // Between steps, or after a failed open, the next tick acts.
    if (Playing != 1 || !FPorts.DeviceOpen()) {
        return Duration::zero();
    }
    return TrackIdle();
}

void Tuner::EndRun() {
    FPorts.SetGaugeProgress(0);
    FPorts.ClearStrings();
    Playing = 0;
    FPendingStart = Start::None;
    if (FPorts.DeviceOpen()) {
        FPorts.Stop();
    }
    FPorts.Close();
    FPorts.SetStringButtonsEnabled(true);
    CurrentString = 0;
    FPorts.ShowRun(false);
    RunStep = 0;
    // The repeat has nothing to replay until a string button sets a file.
    FPorts.SetToneFile(0);
}

}  // namespace core
