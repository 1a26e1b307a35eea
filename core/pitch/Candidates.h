#pragma once

#include "Spectrum.h"

#include <array>
#include <span>
#include <vector>

// Candidate fundamentals and their scores by subharmonic summation (steps 3 and 4 of the
// method told at the top of PitchTracker.cpp): pure functions on spans of peaks.
namespace pitch {

constexpr int kScoredPartials = 12;

struct Candidate {
    double Hz = 0.0;
    double Score = 0.0;
};

// The peak index matched to each partial 1 .. kScoredPartials (index 0 unused), -1 for none.
using MatchedPartials = std::array<int, kScoredPartials + 1>;

// What a candidate's partials are looked for with.
struct PartialSearch {
    double BinHz = 0.0;      // of the spectrum the peaks came from
    double HighestHz = 0.0;  // partials above are not looked for
};

// The score of the candidate fundamental f0 over peaks (sorted by frequency): the salience of
// the peaks at its partials, less what speaks against it. When matched is given, it is set to
// the peak chosen for each partial.
double ScoreCandidate(std::span<const Peak> peaks, double f0, const PartialSearch& search,
                      MatchedPartials* matched = nullptr);

// What the candidates are found and weighed with.
struct CandidateSearch {
    PartialSearch Partials;
    double LowestHz = 0.0;
    double HighestHz = 0.0;
    std::span<const double> TargetsHz;  // the tuning's notes: a mild prior
    double PreviousHz = 0.0;            // the note last reported, 0 for none
};

// Every strong peak divided by 1 .. 8 gives a candidate between the lowest and highest
// frequency, scored, with a bonus near a target and near the previous note. candidates must
// have room for 80 so as never to allocate.
void FindCandidates(std::span<const Peak> peaks, const CandidateSearch& search,
                    std::vector<Candidate>& candidates);

// The best candidate and how clearly it stands out from the best on another note (1 - rival
// / best), or a confidence of 0 and no winner when there are no candidates.
struct Choice {
    const Candidate* Best = nullptr;
    double Confidence = 0.0;
};
Choice ChooseCandidate(std::span<const Candidate> candidates);

// Whether a and b lie within a ratio of each other (a cents test without a logarithm).
inline bool Within(double a, double b, double ratio) {
    return a <= b * ratio && b <= a * ratio;
}

// Two frequencies this close are the same note (50 cents).
extern const double kSameNoteRatio;

}  // namespace pitch
