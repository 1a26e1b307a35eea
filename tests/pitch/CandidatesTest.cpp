#include "Candidates.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

const pitch::PartialSearch kSearch{1.5, 4600.0};

// Peaks at partials n of f0 (a harmonic series), each at dB above the floor.
std::vector<pitch::Peak> Series(double f0, const std::vector<int>& partials, double db = 40.0) {
    std::vector<pitch::Peak> peaks;
    for (const int n : partials) {
        peaks.push_back({n * f0, db, db - pitch::kPeakOverFloorDb, false});
    }
    return peaks;
}

TEST(ScoreCandidate, PrefersTheTrueNoteToItsOctavesAndFifth) {
    const std::vector<pitch::Peak> peaks = Series(110.0, {1, 2, 3, 4, 5, 6, 7, 8});
    const double truth = pitch::ScoreCandidate(peaks, 110.0, kSearch);
    for (const double other : {55.0, 220.0, 330.0, 36.667}) {
        EXPECT_GT(truth, pitch::ScoreCandidate(peaks, other, kSearch)) << other;
    }
}

TEST(ScoreCandidate, FindsAWeakFundamentalFromItsPartials) {
    // Partial 1 missing, as on a low string through a small speaker.
    const std::vector<pitch::Peak> peaks = Series(41.2, {2, 3, 4, 5, 6, 7});
    EXPECT_GT(pitch::ScoreCandidate(peaks, 41.2, kSearch),
              pitch::ScoreCandidate(peaks, 82.4, kSearch));
}

TEST(ScoreCandidate, MatchesEachPartialToItsPeakAndNoneToAGap) {
    const std::vector<pitch::Peak> peaks = Series(200.0, {1, 2, 4});
    pitch::MatchedPartials matched;
    matched.fill(7);
    pitch::ScoreCandidate(peaks, 200.0, kSearch, &matched);
    EXPECT_EQ(matched[1], 0);
    EXPECT_EQ(matched[2], 1);
    EXPECT_EQ(matched[3], -1);
    EXPECT_EQ(matched[4], 2);
    for (int n = 5; n <= pitch::kScoredPartials; ++n) {
        EXPECT_EQ(matched[static_cast<std::size_t>(n)], -1) << n;
    }
}

TEST(ScoreCandidate, LeavesHumOutOfTheVote) {
    std::vector<pitch::Peak> peaks = Series(50.0, {1, 2, 3, 4, 5, 6});
    for (pitch::Peak& peak : peaks) {
        peak.Hum = true;
    }
    EXPECT_LE(pitch::ScoreCandidate(peaks, 50.0, kSearch), 0.0);
}

TEST(FindCandidates, ChoosesTheSeriesAndTheTargetsTipAnOpenOctave) {
    std::vector<pitch::Candidate> candidates;
    candidates.reserve(80);
    const std::vector<pitch::Peak> peaks = Series(82.41, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    pitch::FindCandidates(peaks, {kSearch, 55.0, 1100.0, {}, 0.0}, candidates);
    EXPECT_LE(candidates.size(), 80u);
    pitch::Choice choice = pitch::ChooseCandidate(candidates);
    ASSERT_NE(choice.Best, nullptr);
    EXPECT_NEAR(choice.Best->Hz, 82.41, 0.01);
    EXPECT_GT(choice.Confidence, 0.3);

    // Only the even partials: 164.8 Hz explains them all; a target at 82.4 Hz asks the same
    // of its octave below, which finds every second partial missing and still loses.
    const std::vector<pitch::Peak> even = Series(82.41, {2, 4, 6, 8, 10});
    const std::vector<double> targets = {82.41};
    pitch::FindCandidates(even, {kSearch, 55.0, 1100.0, targets, 0.0}, candidates);
    choice = pitch::ChooseCandidate(candidates);
    ASSERT_NE(choice.Best, nullptr);
    EXPECT_NEAR(choice.Best->Hz, 164.82, 0.02);
}

TEST(ChooseCandidate, SaysHowFarTheWinnerStandsFromAnotherNote) {
    const std::vector<pitch::Candidate> candidates = {
        {110.0, 100.0}, {110.5, 90.0}, {220.0, 60.0}, {55.0, 20.0}};
    const pitch::Choice choice = pitch::ChooseCandidate(candidates);
    ASSERT_NE(choice.Best, nullptr);
    EXPECT_EQ(choice.Best->Hz, 110.0);
    EXPECT_NEAR(choice.Confidence, 0.4, 1e-12);  // 110.5 Hz is the same note, 220 Hz is not
    EXPECT_EQ(pitch::ChooseCandidate({}).Best, nullptr);
}

}  // namespace
