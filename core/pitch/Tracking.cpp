/*
 * Steadies each hop's pitch in two stages. PartialOffsets tells from the previous hop's f1 whether
 * a note goes on, then shifts f1 by the median drift of its partials. JumpGate withholds a sudden
 * change until a second hop agrees. Both carry state between calls, so hops must come in order.
 */
#include "Tracking.h"

#include "Candidates.h"

#include <cmath>
#include <utility>

namespace pitch {

namespace {

// The partials' offsets are learnt over kSharedHops hops once the window holds only the
// note (from its kSharedFromHop-th reading on: the first windows still hold the onset,
// which pulls each partial differently), then held: a string keeps its partials' ratios.
constexpr int kSharedFromHop = 6;
constexpr int kSharedHops = 32;
constexpr double kMostSharedCents = 30.0;
constexpr double kMostJumpCents = 8.0;

double Cents(double a, double b) {
    return 1200.0 * std::log2(a / b);
}

}  // namespace

// Compares with the previous hop, not the note's start, so a slow glide stays one note. Zeroing
// FHops is reset enough, as Move overwrites FCents where the count is 0.
bool PartialOffsets::Enter(double f1Hz) noexcept {
    if (FNoteHz == 0.0 || !Within(f1Hz, FNoteHz, kSameNoteRatio)) {
        FHops.fill(0);
        FNoteHops = 0;
    }
    FNoteHz = f1Hz;
    if (FNoteHops < kSharedFromHop) {
        ++FNoteHops;
        return true;
    }
    return false;
}

double PartialOffsets::Move(
    double f1Hz, std::span<const double, kHighestSharedPartial + 1> centsFromN) noexcept {
    std::array<double, kHighestSharedPartial + 1> moves{};
    std::size_t count = 0;
    moves[count++] = 0.0;
    for (int n = 2; n <= kHighestSharedPartial; ++n) {
        const double cents = centsFromN[static_cast<std::size_t>(n)];
        // Negated so that NaN, which fails every comparison, is skipped too.
        if (!(std::abs(cents) < kMostSharedCents)) {
            continue;
        }
        double& offset = FCents[static_cast<std::size_t>(n)];
        int& hops = FHops[static_cast<std::size_t>(n)];
        if (hops == 0) {
            offset = cents;
        } else {
            moves[count++] = cents - offset;
        }
        if (hops < kSharedHops) {
            ++hops;
            // A running mean: with offset 4 after one hop, 6 cents now gives a move of 2, then the
            // offset becomes 5.
            offset += (cents - offset) / hops;
        }
    }
    const double median = MedianOfFew(std::span(moves).first(count));
    return f1Hz * std::exp2(median / 1200.0);
}

bool JumpGate::Pass(double hz) noexcept {
    const bool sameAsBefore =
        FPreviousHz > 0.0 && std::abs(Cents(hz, FPreviousHz)) <= kMostJumpCents;
    const bool confirmed = FPendingHz > 0.0 && std::abs(Cents(hz, FPendingHz)) <= kMostJumpCents;
    FPendingHz = hz;
    // After 440 Hz, a single hop at 880 is withheld and a return to 440 passes at once; a second
    // 880 in a row passes.
    if (!sameAsBefore && !confirmed) {
        return false;
    }
    FPreviousHz = hz;
    return true;
}

// Needs at least one value; Move's 0 for partial 1 ensures that.
double MedianOfFew(std::span<double> values) noexcept {
    for (std::size_t i = 1; i < values.size(); ++i) {
        for (std::size_t k = i; k > 0 && values[k - 1] > values[k]; --k) {
            std::swap(values[k - 1], values[k]);
        }
    }
    const std::size_t count = values.size();
    return count % 2 == 1 ? values[count / 2] : (values[count / 2 - 1] + values[count / 2]) / 2.0;
}

}  // namespace pitch
