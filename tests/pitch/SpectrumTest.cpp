#include "Spectrum.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

constexpr double kBinHz = 2.0;

// A flat floor of power 1 with Gaussian peaks (log power a parabola, which the interpolation
// fits exactly) at the given bins and dB above the floor.
std::vector<double> Spectrum(std::size_t bins,
                             const std::vector<std::pair<double, double>>& peaks) {
    std::vector<double> power(bins, 1.0);
    for (std::size_t k = 0; k < bins; ++k) {
        for (const auto& [at, db] : peaks) {
            const double d = static_cast<double>(k) - at;
            power[k] += std::pow(10.0, db / 10.0) * std::exp(-d * d / 2.0);
        }
    }
    return power;
}

std::vector<pitch::Peak> Peaks(const std::vector<double>& power, double sideLobeHz = 4.0,
                               std::size_t most = 96) {
    std::vector<double> floor(power.size(), 1.0);
    std::vector<pitch::Peak> peaks;
    peaks.reserve(most);
    pitch::FindPeaks(power, floor, 2, power.size() - 2, kBinHz, sideLobeHz, most, peaks);
    return peaks;
}

TEST(NoiseFloor, IsTheBandsMedianThatPeaksDoNotLift) {
    std::vector<double> power = Spectrum(480, {{40.0, 60.0}, {100.0, 50.0}, {300.0, 40.0}});
    std::vector<double> scratch(48), bands(11), floor(480);
    pitch::MeasureFloor(power, 48, scratch, bands, floor);
    for (const double f : floor) {
        EXPECT_NEAR(f, 1.0, 1e-9);
    }
}

TEST(NoiseFloor, FollowsASlopeBetweenTheBandsCentres) {
    // Power falling by a constant step per bin: each band's median is its centre's power,
    // and the interpolation between centres gives the line back.
    std::vector<double> power(480);
    for (std::size_t k = 0; k < power.size(); ++k) {
        power[k] = 1000.0 - static_cast<double>(k);
    }
    std::vector<double> scratch(48), bands(10), floor(480);
    pitch::MeasureFloor(power, 48, scratch, bands, floor);
    for (std::size_t k = 24; k < 456; ++k) {
        EXPECT_NEAR(floor[k], power[k], 0.51) << k;
    }
}

// Noise whose power per bin is exponentially distributed with mean 1, as a windowed
// spectrum's is, from a fixed sequence.
std::vector<double> Noise(std::size_t bins) {
    std::vector<double> power(bins);
    std::uint32_t state = 12345;
    for (double& p : power) {
        state = state * 1664525u + 1013904223u;
        p = -std::log((static_cast<double>(state >> 8) + 0.5) / 16777216.0);
    }
    return power;
}

TEST(NoiseFloor, StaysOnTheNoiseUnderALowStringsCrowdedPartials) {
    // Partials 31 Hz apart (a low B) at 2.93 Hz bins: a main lobe every 10.5 bins standing
    // 40 dB over the noise across 6 or 7 bins, some 60 % of every band, which lifts its median
    // to the lobes' level.
    std::vector<double> power = Noise(480);
    for (std::size_t k = 0; k < power.size(); ++k) {
        const double offset = std::fmod(static_cast<double>(k), 10.5) - 5.25;
        if (std::abs(offset) <= 3.0) {
            power[k] += 1e4;
        }
    }
    // The quartile of such a band is a higher quantile of its noise: a few dB over it, not 40.
    std::vector<double> scratch(48), bands(10), floor(480);
    pitch::MeasureFloor(power, 48, scratch, bands, floor);
    for (std::size_t k = 0; k < floor.size(); ++k) {
        EXPECT_NEAR(10.0 * std::log10(floor[k] / std::log(2.0)), 0.0, 8.0) << k;
    }
    // Plain noise keeps its median (48 bins give it within some 2 dB).
    std::vector<double> noise = Noise(480);
    pitch::MeasureFloor(noise, 48, scratch, bands, floor);
    for (std::size_t k = 0; k < floor.size(); ++k) {
        EXPECT_NEAR(10.0 * std::log10(floor[k] / std::log(2.0)), 0.0, 2.0) << k;
    }
}

TEST(FindPeaks, InterpolatesFrequencyAndLevelOffTheBins) {
    const std::vector<pitch::Peak> peaks = Peaks(Spectrum(200, {{30.3, 40.0}, {90.75, 30.0}}));
    ASSERT_EQ(peaks.size(), 2u);
    EXPECT_NEAR(peaks[0].Hz, 30.3 * kBinHz, 1e-3);
    EXPECT_NEAR(peaks[0].Db, 40.0, 0.01);
    EXPECT_NEAR(peaks[1].Hz, 90.75 * kBinHz, 1e-3);
    EXPECT_NEAR(peaks[1].Db, 30.0, 0.01);
    EXPECT_GT(peaks[0].Salience, peaks[1].Salience);
}

TEST(FindPeaks, IgnoresPeaksNearTheFloor) {
    EXPECT_TRUE(Peaks(Spectrum(200, {{50.0, pitch::kPeakOverFloorDb - 1.0}})).empty());
}

TEST(FindPeaks, GivesASideLobeBesideAStrongPeakNoSalience) {
    // 5 bins (10 Hz) beside one 30 dB stronger: a side lobe within 12 Hz, a sound beyond 4 Hz.
    const auto spectrum = Spectrum(200, {{50.0, 60.0}, {55.0, 30.0}});
    const std::vector<pitch::Peak> near = Peaks(spectrum, 12.0);
    ASSERT_EQ(near.size(), 2u);
    EXPECT_EQ(near[1].Salience, 0.0);
    const std::vector<pitch::Peak> far = Peaks(spectrum, 4.0);
    ASSERT_EQ(far.size(), 2u);
    EXPECT_GT(far[1].Salience, 0.0);
}

TEST(FindPeaks, KeepsTheStrongestWhenThereAreTooMany) {
    const std::vector<pitch::Peak> peaks =
        Peaks(Spectrum(200, {{20.0, 30.0}, {60.0, 50.0}, {100.0, 20.0}, {140.0, 40.0}}), 4.0, 2);
    ASSERT_EQ(peaks.size(), 2u);
    EXPECT_NEAR(peaks[0].Hz, 60.0 * kBinHz, 1e-6);
    EXPECT_NEAR(peaks[1].Hz, 140.0 * kBinHz, 1e-6);
}

std::vector<pitch::Peak> PeaksAt(const std::vector<double>& hz) {
    std::vector<pitch::Peak> peaks;
    for (const double f : hz) {
        peaks.push_back({f, 30.0, 18.0, false});
    }
    return peaks;
}

TEST(MarkHum, MarksTheMainsFamilyAndNotTheStringBetween) {
    std::vector<pitch::Peak> peaks = PeaksAt({50.1, 82.4, 100.2, 150.0, 164.8, 250.3, 600.0});
    EXPECT_EQ(pitch::MarkHum(peaks), 50.0);
    const std::vector<bool> hum = {true, false, true, true, false, true, false};
    for (std::size_t i = 0; i < peaks.size(); ++i) {
        EXPECT_EQ(peaks[i].Hum, hum[i]) << peaks[i].Hz;
    }
}

TEST(MarkHum, NeedsTheMainsAndTwoOfItsMultiples) {
    std::vector<pitch::Peak> peaks = PeaksAt({50.0, 100.0, 164.8});
    EXPECT_EQ(pitch::MarkHum(peaks), 0.0);
    std::vector<pitch::Peak> sixty = PeaksAt({60.0, 120.1, 180.2, 247.0});
    EXPECT_EQ(pitch::MarkHum(sixty), 60.0);
    EXPECT_FALSE(sixty[3].Hum);
}

}  // namespace
