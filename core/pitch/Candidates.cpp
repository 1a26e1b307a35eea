/*
 * Turns one spectrum's peaks into scored guesses at the fundamental and picks the winner.
 * FindCandidates divides the strongest peaks by small whole numbers, has ScoreCandidate weigh each
 * quotient against the full peak list, and leaves the list that ChooseCandidate reads. The tracker
 * then scores the winner once more to learn which peak matched which partial. Nothing is kept
 * between calls, and the peaks must come sorted by rising frequency, since the scans and the
 * binary search rely on it.
 */
#include "Candidates.h"

#include <algorithm>
#include <cmath>

namespace pitch {

namespace {

// Times kMostSubharmonics this gives at most 80 candidates, the room the caller reserves; raising
// either constant needs more room there.
constexpr std::size_t kCandidatePeaks = 10;
constexpr int kMostSubharmonics = 8;
constexpr double kSameCandidateRatio = 0.002;
constexpr double kMostInharmonicity = 2e-4;
constexpr double kPartialToleranceRatio = 0.006;
constexpr double kPartialToleranceBins = 1.5;
constexpr double kMissingPartialPenalty = 0.5;
constexpr double kUnexplainedPenalty = 1.0;
// In units of the candidate: peaks below 0.75 f0 do not count against it.
constexpr double kUnexplainedFrom = 0.75;

constexpr double kTargetReachCents = 150.0;
constexpr double kTargetBonus = 0.25;
constexpr double kPreviousNoteBonus = 0.15;

const double kTargetReachRatio = std::exp2(kTargetReachCents / 1200.0);

// 1 / sqrt(n), the weight of partial n in a candidate's score.
const std::array<double, kScoredPartials + 1> kPartialWeights = [] {
    std::array<double, kScoredPartials + 1> weights{};
    for (int n = 1; n <= kScoredPartials; ++n) {
        weights[static_cast<std::size_t>(n)] = 1.0 / std::sqrt(static_cast<double>(n));
    }
    return weights;
}();

}  // namespace

const double kSameNoteRatio = std::exp2(50.0 / 1200.0);

double ScoreCandidate(std::span<const Peak> peaks, double f0, const PartialSearch& search,
                      MatchedPartials* matchedPartials) {
    const double binHz = search.BinHz;
    double score = 0.0;
    double matchedSalience = 0.0;
    int matched = 0;
    double missing = 0.0;  // sum of 1/sqrt(n) over partials missing so far
    double missingBelowLast = 0.0;
    double lastExpected = f0;
    double lastAbove = 0.0;
    // The lower edge of the search range rises with n, so peaks passed over for one partial are
    // never needed for a later one. A matched peak is not skipped, so neighbouring ranges that
    // overlap may both use it.
    std::size_t first = 0;
    if (matchedPartials) {
        matchedPartials->fill(-1);
    }
    for (int n = 1; n <= kScoredPartials; ++n) {
        const double expected = n * f0;
        const double below = kPartialToleranceBins * binHz + kPartialToleranceRatio * expected;
        // Stiffness only sharpens partials, so just the upper side is widened, by the first-order
        // stretch B n^2 / 2: for n = 12 that is 2e-4 * 144 / 2, or 1.44 % of the expected
        // frequency.
        const double above = below + expected * kMostInharmonicity * n * n / 2.0;
        if (expected - below > search.HighestHz) {
            break;
        }
        lastExpected = expected;
        lastAbove = above;
        double best = 0.0;
        int bestIndex = -1;
        while (first < peaks.size() && peaks[first].Hz < expected - below) {
            ++first;
        }
        // A hum peak in range may hide the partial, so the partial then neither scores nor counts
        // as missing.
        bool hum = false;
        for (std::size_t i = first; i < peaks.size() && peaks[i].Hz <= expected + above; ++i) {
            hum = hum || peaks[i].Hum;
            if (!peaks[i].Hum && peaks[i].Salience > best) {
                best = peaks[i].Salience;
                bestIndex = static_cast<int>(i);
            }
        }
        const double weight = kPartialWeights[static_cast<std::size_t>(n)];
        if (best > 0.0) {
            score += best * weight;
            matchedSalience += best;
            ++matched;
            // Taken only at a match, so gaps above the highest partial found cost nothing.
            missingBelowLast = missing;
        } else if (!hum) {
            missing += weight;
        }
        if (matchedPartials) {
            (*matchedPartials)[static_cast<std::size_t>(n)] = bestIndex;
        }
    }
    // Partials missing between those found speak against the candidate: a note an octave
    // below the true one finds only every second partial.
    if (matched > 0) {
        // With only partials 2, 4 and 6 found at salience 30 each, the sum is 48.5, the gaps at 1,
        // 3 and 5 weigh 2.02, and the score drops by 0.5 * 2.02 * 30 = 30.4 to 18.1.
        score -= kMissingPartialPenalty * missingBelowLast * matchedSalience / matched;
    }
    // So do peaks between its partials that it leaves unexplained: a note an octave above
    // the true one leaves out partials 3, 5, 7, ... of it.
    const double top = lastExpected + lastAbove;
    const auto start = std::lower_bound(peaks.begin(), peaks.end(), kUnexplainedFrom * f0,
                                        [](const Peak& peak, double hz) { return peak.Hz < hz; });
    for (auto it = start; it != peaks.end(); ++it) {
        const Peak& peak = *it;
        if (peak.Hum || peak.Salience <= 0.0) {
            continue;
        }
        if (peak.Hz > top) {
            break;
        }
        const double ratio = peak.Hz / f0;
        bool explained = false;
        // Tries the whole numbers around the ratio, never below 1: a ratio of 3.2 tests partials
        // 2, 3 and 4.
        for (double n = std::max(1.0, std::floor(ratio) - 1.0); n <= std::ceil(ratio); ++n) {
            const double below = kPartialToleranceBins * binHz + kPartialToleranceRatio * n * f0;
            const double above = below + n * f0 * kMostInharmonicity * n * n / 2.0;
            if (peak.Hz >= n * f0 - below && peak.Hz <= n * f0 + above) {
                explained = true;
                break;
            }
        }
        if (!explained) {
            // For a candidate an octave high, the true partial 3 lies at ratio 1.5, so a salience
            // of 30 there costs 30 / sqrt(1.5) = 24.5.
            score -= kUnexplainedPenalty * peak.Salience / std::sqrt(ratio);
        }
    }
    return score;
}

void FindCandidates(std::span<const Peak> peaks, const CandidateSearch& search,
                    std::vector<Candidate>& candidates) {
    candidates.clear();
    std::array<std::size_t, kCandidatePeaks> strongest{};
    std::size_t strongCount = 0;
    for (std::size_t i = 0; i < peaks.size(); ++i) {
        if (peaks[i].Hum || peaks[i].Salience <= 0.0) {
            continue;
        }
        if (strongCount < kCandidatePeaks) {
            strongest[strongCount++] = i;
        } else {
            // Reached only once every slot is filled, so no unset index is compared. On a tie the
            // earlier peak stays.
            auto weakest = std::min_element(strongest.begin(), strongest.end(),
                                            [&](std::size_t a, std::size_t b) {
                                                return peaks[a].Salience < peaks[b].Salience;
                                            });
            if (peaks[*weakest].Salience < peaks[i].Salience) {
                *weakest = i;
            }
        }
    }
    for (std::size_t s = 0; s < strongCount; ++s) {
        for (int n = 1; n <= kMostSubharmonics; ++n) {
            const double f0 = peaks[strongest[s]].Hz / n;
            // Goes on instead of stopping, because larger divisors may come back into range: with
            // a 1400 Hz limit, a 3000 Hz peak fails at 3000 and 1500 but gives 1000.
            if (f0 < search.LowestHz || f0 > search.HighestHz) {
                continue;
            }
            // Many peaks give nearly the same candidate; one of them speaks for all.
            const bool known =
                std::any_of(candidates.begin(), candidates.end(), [&](const Candidate& c) {
                    return std::abs(c.Hz - f0) <= kSameCandidateRatio * f0;
                });
            if (known) {
                continue;
            }
            double score = ScoreCandidate(peaks, f0, search.Partials);
            for (const double target : search.TargetsHz) {
                if (Within(f0, target, kTargetReachRatio)) {
                    score *= 1.0 + kTargetBonus;
                    // One bonus at most, however many targets are near.
                    break;
                }
            }
            if (search.PreviousHz > 0.0 && Within(f0, search.PreviousHz, kSameNoteRatio)) {
                score *= 1.0 + kPreviousNoteBonus;
            }
            candidates.push_back({f0, score});
        }
    }
}

Choice ChooseCandidate(std::span<const Candidate> candidates) {
    Choice choice;
    if (candidates.empty()) {
        return choice;
    }
    const auto best =
        std::max_element(candidates.begin(), candidates.end(),
                         [](const Candidate& a, const Candidate& b) { return a.Score < b.Score; });
    double rival = 0.0;
    for (const Candidate& c : candidates) {
        // Near-duplicates of the winner are the same note and must not lower its confidence.
        if (!Within(c.Hz, best->Hz, kSameNoteRatio)) {
            rival = std::max(rival, c.Score);
        }
    }
    // Points into the caller's list, so it holds only until that list changes.
    choice.Best = &*best;
    // A best of 40 against a rival of 30 gives 0.25; with no positive rival it is 1.
    choice.Confidence = 1.0 - rival / best->Score;
    return choice;
}

}  // namespace pitch
