/*
 * Checks the two steps from spectrum peaks to a string's pitch against computed truth:
 * RefineFrequency on sampled tones under a window, and FitStiffString on lists of partial numbers
 * and frequencies. Hann and Tone make buffers of equal length for the first, Stiff makes exact
 * partials for the second, and CentsOff expresses the errors.
 */
#include "Partials.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

namespace {

constexpr double kRateHz = 12000.0;
// 0.17 s at kRateHz.
constexpr std::size_t kSamples = 2040;

// The half-sample shift makes the window symmetric. The kRefineLanes extra entries stay zero while
// Tone goes on sounding there, so samples past kSamples get no weight.
std::vector<float> Hann(bool squared) {
    std::vector<float> w(kSamples + pitch::kRefineLanes, 0.0f);
    for (std::size_t i = 0; i < kSamples; ++i) {
        const double h = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * (i + 0.5) / kSamples);
        w[i] = static_cast<float>(squared ? h * h : h);
    }
    return w;
}

// The second tone is steady and twice as strong as the first at its start.
std::vector<float> Tone(double hz, double decaySeconds, double otherHz = 0.0) {
    std::vector<float> x(kSamples + pitch::kRefineLanes, 0.0f);
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double t = static_cast<double>(i) / kRateHz;
        double v = std::exp(-t / decaySeconds) * std::sin(2.0 * std::numbers::pi * hz * t + 0.3);
        if (otherHz > 0.0) {
            v += 2.0 * std::sin(2.0 * std::numbers::pi * otherHz * t);
        }
        x[i] = static_cast<float>(v);
    }
    return x;
}

double CentsOff(double hz, double truth) {
    return 1200.0 * std::log2(hz / truth);
}

struct RefineCase {
    double Hz;
    double
        StartOffHz;  // where the search starts, from the truth (as a parabola on the bins gives it)
    double DecaySeconds;
    double OtherHz;  // a stronger partial nearby, 0 for none
};

class Refine : public testing::TestWithParam<RefineCase> {};

// The start is about 2 cents off at 82.41 Hz, and the result must be within 0.01 cents, or about
// 0.0005 Hz.
TEST_P(Refine, FindsTheTonesFrequencyFromAnInterpolatedPeak) {
    const RefineCase c = GetParam();
    const std::vector<float> window = Hann(true);
    const std::vector<float> x = Tone(c.Hz, c.DecaySeconds, c.OtherHz);
    const double hz =
        pitch::RefineFrequency(x, window, kSamples, c.Hz + c.StartOffHz, kRateHz, 6.0);
    EXPECT_NEAR(CentsOff(hz, c.Hz), 0.0, 0.01) << hz;
}

// In turn: a nearly steady tone, one approached from below that fades to 57% within the window, a
// higher one, and one beside a stronger octave.
INSTANTIATE_TEST_SUITE_P(Tones, Refine,
                         testing::Values(RefineCase{82.41, 0.1, 100.0, 0.0},
                                         RefineCase{82.41, -0.1, 0.3, 0.0},
                                         RefineCase{329.63, 0.15, 1.0, 0.0},
                                         RefineCase{110.0, 0.1, 2.0, 220.0}));

// The tone is 4 Hz below the start and the last argument is 1.0, not 6.0 as above. The start must
// come back unchanged, hence the exact comparison.
TEST(Refine, GivesTheStartBackWhenTheMaximumIsOutOfReach) {
    const std::vector<float> x = Tone(100.0, 100.0);
    EXPECT_EQ(pitch::RefineFrequency(x, Hann(true), kSamples, 104.0, kRateHz, 1.0), 104.0);
}

std::vector<std::pair<int, double>> Stiff(double f1, double b, const std::vector<int>& partials) {
    std::vector<std::pair<int, double>> out;
    for (const int n : partials) {
        out.emplace_back(n, n * f1 * std::sqrt((1.0 + b * n * n) / (1.0 + b)));
    }
    return out;
}

// Partial 1 is absent and the others are out of order, yet the result must be its frequency,
// whatever the stiffness.
TEST(FitStiffString, GivesPartialOneOfAStiffStringFromItsUpperPartials) {
    for (const double b : {0.0, 1e-4, 5e-4}) {
        EXPECT_NEAR(CentsOff(pitch::FitStiffString(Stiff(55.0, b, {3, 2, 5, 4})), 55.0), 0.0, 1e-6)
            << b;
    }
}

TEST(FitStiffString, FallsBackOnTheStrongestPartialWhenTheFitReadsNoise) {
    // One partial: its f_n / n.
    EXPECT_DOUBLE_EQ(pitch::FitStiffString(Stiff(100.0, 0.0, {3})), 100.0);
    // Upper partials flat of the lower ones (a negative stretch): the strongest, first.
    const std::vector<std::pair<int, double>> flat = {{2, 200.0}, {4, 398.0}, {3, 299.0}};
    // The partials over their numbers give 100, 99.5 and 99.67 Hz; the first entry's value is
    // expected, not a mean.
    EXPECT_DOUBLE_EQ(pitch::FitStiffString(flat), 100.0);
}

}  // namespace
