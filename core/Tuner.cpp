#include "core/Tuner.h"

#include "core/Progress.h"

#include <algorithm>

namespace core {

namespace {

constexpr std::uint8_t LastStep = 6;

}  // namespace

// A string's tone and the tone tracker.

void Tuner::PlayString(std::uint8_t n) {
    PauseTicks = 0;
    CurrentString = n;
    FPorts.ClearStrings();
    FPorts.SetGaugeColor(GaugeColor::Tone);
    Playing = 1;
    FPorts.SetToneFile(n);
    FPorts.Open();
    FPorts.Play();
    FPorts.MarkString(n);
}

void Tuner::ToneTick() {
    if (Playing != 1) {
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
        FPorts.Close();
        Playing = 0;
        FPorts.SetGaugeProgress(0);
        FPorts.ClearStrings();
        return true;
    }
    // Fresh reads: the tone has moved on since the end test.
    const std::int32_t now = FPorts.Position();
    const std::int32_t length = FPorts.Length();
    FPorts.SetGaugeProgress(ToneProgress(now, length));
    return false;
}

Tuner::Duration Tuner::ToneIdle() const {
    if (Playing != 1) {
        return Never;
    }
    return FPorts.DeviceOpen() ? TrackIdle() : Duration::zero();
}

Tuner::Duration Tuner::TrackIdle() const {
    const auto playback = FPorts.Playback();
    if (!playback || !playback->Moving || playback->Position >= playback->Length ||
        ToneProgress(playback->Position, playback->Length) != FPorts.GaugeProgress()) {
        return Duration::zero();
    }
    // Early rather than late: the heard position may be up to a millisecond past the whole
    // milliseconds that Position gives, and the sound clock may run a little apart from
    // the system's (a few microseconds over the tens of milliseconds looked ahead). A tick
    // on the beat that falls within the margin comes and finds nothing to do, as it would
    // without the hold.
    constexpr auto Margin = std::chrono::microseconds(1200);
    const auto until = std::chrono::milliseconds(
        NextProgressChange(playback->Position, playback->Length) - playback->Position);
    return std::max<Duration>(Duration::zero(), until - Margin);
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
    FPorts.Open();  // the last tone's file again
    FPorts.Play();
    FPorts.MarkString(CurrentString);
    PauseTicks = 0;
}

Tuner::Duration Tuner::PauseIdle() const {
    // The guard of PauseTick: only a pause counts.
    const bool counting = FPorts.RepeatChecked() && FPorts.HasToneFile() && Playing == 0;
    return counting ? Duration::zero() : Never;
}

void Tuner::RepeatClicked() {
    PauseTicks = 0;
    FPorts.SetGaugeProgress(0);
}

// The six-string run: strings 6 to 1 in turn, looping while the repeat box is checked.

void Tuner::RunPressed() {
    if (RunStep != 0) {
        EndRun();
        return;
    }
    FPorts.SetGaugeProgress(0);
    FPorts.ClearStrings();
    Playing = 0;
    FPorts.Close();
    FPorts.SetStringButtonsEnabled(false);
    FPorts.ShowRun(true);
    RunStep = 1;
}

void Tuner::RunTick() {
    if (Playing == 0 && RunStep >= 1 && RunStep <= LastStep) {
        PlayString(static_cast<std::uint8_t>(LastStep + 1 - RunStep));
    }
    if (Playing == 1 && !FPorts.DeviceOpen()) {
        // This step's file failed to open and has been reported: the run ends there.
        EndRun();
        return;
    }
    if (Playing == 1 && TrackTone()) {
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
