#include "Decimator.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace pitch {

namespace {

// 60 dB of stop band with a pass band up to 0.4 of the new rate and a stop band from 0.6
// of it: aliases then land above the partials the analysis reads.
constexpr int kTapsPerFactor = 16;  // a multiple of kLanes
constexpr std::size_t kLanes = 8;
constexpr double kKaiserBeta = 5.65;
constexpr double kCutoffOfNewRate = 0.5;

double BesselI0(double x) {
    double sum = 1.0;
    double term = 1.0;
    for (int k = 1; k < 32; ++k) {
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        sum += term;
    }
    return sum;
}

}  // namespace

Decimator::Decimator(int factor) : FFactor(std::max(1, factor)) {
    if (FFactor == 1) {
        return;
    }
    const int taps = kTapsPerFactor * FFactor;
    FTaps.resize(static_cast<std::size_t>(taps));
    const double cutoff = kCutoffOfNewRate / FFactor;  // of the input rate
    const double middle = (taps - 1) / 2.0;
    double sum = 0.0;
    for (int i = 0; i < taps; ++i) {
        const double t = i - middle;
        const double sinc =
            t == 0.0 ? 2.0 * cutoff
                     : std::sin(2.0 * std::numbers::pi * cutoff * t) / (std::numbers::pi * t);
        const double r = t / middle;
        const double kaiser =
            BesselI0(kKaiserBeta * std::sqrt(std::max(0.0, 1.0 - r * r))) / BesselI0(kKaiserBeta);
        FTaps[static_cast<std::size_t>(i)] = static_cast<float>(sinc * kaiser);
        sum += sinc * kaiser;
    }
    for (float& tap : FTaps) {
        tap = static_cast<float>(tap / sum);
    }
    FHistory.assign(2 * FTaps.size(), 0.0f);
}

void Decimator::Reset() noexcept {
    std::fill(FHistory.begin(), FHistory.end(), 0.0f);
    FWrite = 0;
    FPhase = 0;
}

bool Decimator::Put(float sample, float& out) noexcept {
    if (FFactor == 1) {
        out = sample;
        return true;
    }
    const std::size_t taps = FTaps.size();
    FHistory[FWrite] = sample;
    FHistory[FWrite + taps] = sample;
    FWrite = FWrite + 1 == taps ? 0 : FWrite + 1;
    if (++FPhase < FFactor) {
        return false;
    }
    FPhase = 0;
    // The oldest input sits at FWrite; the filter is symmetric, so its order does not matter.
    const float* history = FHistory.data() + FWrite;
    const float* tap = FTaps.data();
    // Eight sums side by side, so the compiler can keep them in one vector register.
    std::array<float, kLanes> sums{};
    for (std::size_t i = 0; i < taps; i += kLanes) {
        for (std::size_t lane = 0; lane < kLanes; ++lane) {
            sums[lane] += tap[i + lane] * history[i + lane];
        }
    }
    float sum = 0.0f;
    for (const float part : sums) {
        sum += part;
    }
    out = sum;
    return true;
}

}  // namespace pitch
