/*
 * Turns pitch readings into the view of a tuning meter. Take is the hub: it sets aside readings
 * made during or just after a reference tone, lets short gaps pass, and otherwise has Retarget
 * settle the string before measuring cents against it. SetTarget restarts the needle and the
 * in-tune hold when the target changes. Two clocks run side by side and must not be mixed: sound
 * time for silence, hold and pin release, window time for distrust after a reference tone.
 */
#include "core/ListenMeter.h"

#include "core/pitch/Notes.h"

namespace core {

namespace {

bool IsPitch(double hz) {
    return std::isfinite(hz) && hz > 0.0;
}

}  // namespace

ListenMeter::ListenMeter(const std::array<double, 6>& stringsHz, double a4Hz,
                         double referenceTailSeconds)
    : FReferenceTailSeconds(referenceTailSeconds) {
    SetTuning(stringsHz, a4Hz);
}

// Zeroing the target first gets past SetTarget's early return, so the needle and the hold restart
// even if the string's pitch stays the same.
void ListenMeter::SetTuning(const std::array<double, 6>& stringsHz, double a4Hz) {
    FStringsHz = stringsHz;
    FA4Hz = a4Hz;
    const int target = FView.TargetString;
    FView.TargetString = 0;
    if (target != 0) {
        SetTarget(target);
    }
}

void ListenMeter::Reset() {
    // A pinned string survives the reset; a target that was merely followed is dropped.
    const int target = FPinned ? FView.TargetString : 0;
    const bool reference = FView.State == MeterView::TState::Reference;
    FView = MeterView{};
    if (reference) {
        FView.State = MeterView::TState::Reference;
    }
    // FReference and FTrustFromSeconds are left alone: they follow the window's clock, which a new
    // stream does not restart.
    FLastHeardSeconds = 0.0;
    FInTuneSinceSeconds = std::numeric_limits<double>::quiet_NaN();
    FOtherString = 0;
    if (target != 0) {
        SetTarget(target);
    }
}

void ListenMeter::PinString(int n) {
    // SetTarget indexes the tuning with n unchecked, so the range is enforced here.
    if (n < 1 || n > 6) {
        return;
    }
    FPinned = true;
    FOtherString = 0;
    SetTarget(n);
}

void ListenMeter::ReferenceStarted(int n) {
    FReference = true;
    FView.State = MeterView::TState::Reference;
    FView.InTune = false;
    FView.FrequencyHz = std::numeric_limits<double>::quiet_NaN();
    FView.Cents = std::numeric_limits<double>::quiet_NaN();
    FInTuneSinceSeconds = std::numeric_limits<double>::quiet_NaN();
    if (n >= 1 && n <= 6 && !FPinned) {
        SetTarget(n);
    }
}

void ListenMeter::ReferenceEnded(double nowSeconds) {
    // An end without a start must not open a new stretch of distrust.
    if (!FReference) {
        return;
    }
    FReference = false;
    FTrustFromSeconds = nowSeconds + FReferenceTailSeconds;
}

bool ListenMeter::Take(double frequencyHz, double soundSeconds, double nowSeconds) {
    const MeterView before = FView;
    if (FReference || nowSeconds < FTrustFromSeconds) {
        // What is heard now is the program's own tone, or still holds some of it.
        FView.State = MeterView::TState::Reference;
        FView.InTune = false;
        FInTuneSinceSeconds = std::numeric_limits<double>::quiet_NaN();
        // Keeps the silence countdown from starting until readings are trusted again.
        FLastHeardSeconds = soundSeconds;
        return !(FView == before);
    }
    if (!IsPitch(frequencyHz)) {
        // Shorter gaps leave view and hold untouched; after longer ones only the target survives.
        if (FView.State != MeterView::TState::Silent &&
            soundSeconds - FLastHeardSeconds >= kSilenceSeconds) {
            const int target = FView.TargetString;
            const double targetHz = FView.TargetHz;
            FView = MeterView{};
            FView.TargetString = target;
            FView.TargetHz = targetHz;
            FInTuneSinceSeconds = std::numeric_limits<double>::quiet_NaN();
        }
        return !(FView == before);
    }
    FLastHeardSeconds = soundSeconds;
    Retarget(frequencyHz, soundSeconds);
    const double cents = pitch::CentsFrom(frequencyHz, FView.TargetHz);
    // With the needle at 2.0, a reading of 4.0 moves it to 3.5, while 7.0 is over the jump limit
    // and is taken as it is.
    const bool follow = FView.State == MeterView::TState::Hearing && std::isfinite(FView.Cents) &&
                        std::abs(cents - FView.Cents) <= kJumpCents;
    FView.Cents = follow ? FView.Cents + kSmoothing * (cents - FView.Cents) : cents;
    FView.State = MeterView::TState::Hearing;
    FView.FrequencyHz = frequencyHz;
    FView.HeardMidi = pitch::NearestNoteOf(frequencyHz, FA4Hz).Midi;
    // Judged on the raw reading, so the needle's lag cannot delay or prolong the mark.
    if (std::abs(cents) <= kInTuneCents) {
        if (std::isnan(FInTuneSinceSeconds)) {
            FInTuneSinceSeconds = soundSeconds;
        }
        // A hair of slack: readings come every hop, and the hop need not divide the hold.
        FView.InTune = soundSeconds - FInTuneSinceSeconds >= kInTuneHoldSeconds - 1e-6;
    } else {
        FInTuneSinceSeconds = std::numeric_limits<double>::quiet_NaN();
        FView.InTune = false;
    }
    return !(FView == before);
}

int ListenMeter::NearestString(double frequencyHz) const {
    int nearest = 1;
    double best = std::numeric_limits<double>::infinity();
    for (int n = 1; n <= 6; ++n) {
        // Compared in cents, as equal steps in Hz weigh more on low strings; on a tie the lower
        // number wins.
        const double away = std::abs(pitch::CentsFrom(frequencyHz, FStringsHz[n - 1]));
        if (away < best) {
            best = away;
            nearest = n;
        }
    }
    return nearest;
}

void ListenMeter::Retarget(double frequencyHz, double soundSeconds) {
    const int nearest = NearestString(frequencyHz);
    // Two strings of one note (an own tuning may have them): the one in use stays.
    const bool sameNote =
        FView.TargetString != 0 &&
        std::abs(pitch::CentsFrom(FStringsHz[nearest - 1], FView.TargetHz)) < 1e-6;
    if (nearest == FView.TargetString || sameNote) {
        FOtherString = 0;
        return;
    }
    if (!FPinned) {
        SetTarget(nearest);
        return;
    }
    // A different rival restarts the wait: one first heard at 10.0 s takes over from the pinned
    // string at 12.5 s.
    if (nearest != FOtherString) {
        FOtherString = nearest;
        FOtherSinceSeconds = soundSeconds;
    } else if (soundSeconds - FOtherSinceSeconds >= kPinnedSeconds) {
        FPinned = false;
        FOtherString = 0;
        SetTarget(nearest);
    }
}

void ListenMeter::SetTarget(int n) {
    const double hz = FStringsHz[n - 1];
    // Pressing the current string again keeps its needle and hold.
    if (n == FView.TargetString && hz == FView.TargetHz) {
        return;
    }
    FView.TargetString = n;
    FView.TargetHz = hz;
    // Cents against another note: the needle starts afresh, and so does the hold.
    FView.Cents = std::numeric_limits<double>::quiet_NaN();
    FView.InTune = false;
    FInTuneSinceSeconds = std::numeric_limits<double>::quiet_NaN();
}

}  // namespace core
