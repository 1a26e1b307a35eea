#pragma once

#include <array>
#include <cmath>
#include <limits>

// What the listening meter shows, worked out from the pitch engine's readings: the target
// string, the cents from it (smoothed for the needle), the in-tune mark and whether anything
// is heard. No Qt and no clock of its own: readings carry the engine's sound time, and the
// window passes its own steady time in seconds for the reference tone's events.
namespace core {

struct MeterView {
    enum class TState {
        Silent,     // no reading for a while: "Не слышно"
        Hearing,    // a reading against the target
        Reference,  // the program's own reference tone sounds: readings are not trusted
    };
    TState State = TState::Silent;
    int TargetString = 0;  // 1 .. 6, 0 before anything is heard or pressed
    double TargetHz = 0.0;
    int HeardMidi = 0;  // the note nearest to what is heard (valid while Hearing)
    double FrequencyHz = std::numeric_limits<double>::quiet_NaN();
    double Cents = std::numeric_limits<double>::quiet_NaN();  // from the target, smoothed
    bool InTune = false;

    bool operator==(const MeterView&) const = default;
};

class ListenMeter {
public:
    // Within this for this long of sound, and the mark shows.
    static constexpr double kInTuneCents = 1.0;
    static constexpr double kInTuneHoldSeconds = 0.5;
    // A pressed string stays the target until another string has been heard this long.
    static constexpr double kPinnedSeconds = 2.5;
    // Readings that stop: the last one stays up this long before "Не слышно".
    static constexpr double kSilenceSeconds = 0.35;
    // A reading moving less than this from the needle is smoothed; a larger step (a new
    // pluck, a turned peg) is followed at once.
    static constexpr double kJumpCents = 4.0;
    // The needle's smoothing: each reading moves it this share of the way. The engine's
    // own spread is a few hundredths of a cent; this takes the edge off a step while the
    // needle trails a turning peg by only a third of a reading (bench/listen: glide lag).
    static constexpr double kSmoothing = 0.75;

    // stringsHz: the tuning's six notes, string 1 first; a4Hz names the heard note.
    // referenceTailSeconds: after a reference tone ends, how long readings still hold its
    // sound (the engine's window plus the way from speaker through the capture).
    ListenMeter(const std::array<double, 6>& stringsHz, double a4Hz, double referenceTailSeconds);

    void SetTuning(const std::array<double, 6>& stringsHz, double a4Hz);
    // Forgets what was heard (a new stream starts its sound time at 0 again).
    void Reset();

    // The user pressed string n's button (1 .. 6).
    void PinString(int n);
    // The program's reference tone for string n starts, or ends at nowSeconds.
    void ReferenceStarted(int n);
    void ReferenceEnded(double nowSeconds);

    // One engine reading: frequency in Hz or NaN, at soundSeconds of the stream's own time,
    // arriving at nowSeconds of the window's time. True when the view changed.
    bool Take(double frequencyHz, double soundSeconds, double nowSeconds);

    const MeterView& View() const noexcept { return FView; }
    const std::array<double, 6>& StringsHz() const noexcept { return FStringsHz; }

private:
    int NearestString(double frequencyHz) const;
    void Retarget(double frequencyHz, double soundSeconds);
    void SetTarget(int n);

    std::array<double, 6> FStringsHz{};
    double FA4Hz = 440.0;
    double FReferenceTailSeconds = 0.0;
    MeterView FView;
    bool FPinned = false;
    bool FReference = false;
    double FTrustFromSeconds = -std::numeric_limits<double>::infinity();  // window time
    double FLastHeardSeconds = 0.0;                                       // sound time
    double FInTuneSinceSeconds = std::numeric_limits<double>::quiet_NaN();
    int FOtherString = 0;  // the string heard instead of a pinned one, and since when
    double FOtherSinceSeconds = 0.0;
};

}  // namespace core
