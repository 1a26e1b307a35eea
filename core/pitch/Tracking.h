#pragma once

#include <array>
#include <span>

// From one hop's partials to the reading, with what the hops before taught (step 6 and the
// last part of step 4 of the method told at the top of PitchTracker.cpp).
namespace pitch {

// The partials after 1 whose offsets are learnt.
constexpr int kHighestSharedPartial = 8;

// Each strong partial's cents from n f1, learnt over a note's first hops once the window
// holds only the note; the reading then moves as the partials move together.
class PartialOffsets {
public:
    // Starts a new note when f1 lies a note or more from the last; true while the note is
    // in its first hops (the window still holds the onset, and the offsets are not learnt).
    bool Enter(double f1Hz) noexcept;
    // f1 moved by the median of the partials' departures from their learnt offsets, partial
    // 1's own (0) among them. centsFromN[n] is partial n's cents from n f1 this hop, NaN
    // where it is not strong enough; centsFromN[0] and [1] are not read.
    double Move(double f1Hz,
                std::span<const double, kHighestSharedPartial + 1> centsFromN) noexcept;
    // The next note learns its partials afresh.
    void Forget() noexcept { FNoteHz = 0.0; }

private:
    std::array<double, kHighestSharedPartial + 1> FCents{};
    std::array<int, kHighestSharedPartial + 1> FHops{};
    double FNoteHz = 0.0;  // the note the offsets belong to, 0 for none
    int FNoteHops = 0;     // readings of that note so far
};

// A reading more than a few cents from the last one (a new note, or a glitch) is reported
// only once the next hop says the same.
class JumpGate {
public:
    // Whether hz may be reported now.
    bool Pass(double hz) noexcept;
    void Clear() noexcept { FPreviousHz = FPendingHz = 0.0; }
    // The note last reported, 0 for none.
    double PreviousHz() const noexcept { return FPreviousHz; }

private:
    double FPreviousHz = 0.0;
    double FPendingHz = 0.0;  // a new note waiting for its second hop
};

// The median of values, which it reorders (a few: an insertion sort).
double MedianOfFew(std::span<double> values) noexcept;

}  // namespace pitch
