#include "core/PluckedString.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double kPluckPoint = 0.18;           // of the scale length, from the bridge
constexpr double kInharmonicity = 8e-5;        // stiffness coefficient B of a steel string
constexpr double kBaseDampingPerS = 0.6;       // losses into the bridge and the body
constexpr double kFrictionDamping = 6e-4;      // per s and Hz: internal friction
constexpr double kAirDamping = 3e-7;           // per s and Hz²: air and radiation
constexpr double kPeak = 0.70794578438413791;  // -3 dBFS
constexpr double kFadeSeconds = 0.05;
constexpr double kSilentTailSeconds = 0.002;
constexpr double kAttackSeconds = 0.0008;
constexpr double kQuietest = 1e-6;  // partials and tails below this are left out

struct Partial {
    double FrequencyHz;
    double Amplitude;
    double DampingPerS;
};

std::vector<Partial> Partials(double f0, int sampleRate) {
    std::vector<Partial> partials;
    const double highest = std::min(0.45 * sampleRate, 16000.0);
    for (int n = 1;; ++n) {
        // f_n = n f0 sqrt(1 + B n²), scaled so that n = 1 is exactly f0.
        const double stretch =
            n == 1 ? 1.0 : std::sqrt((1.0 + kInharmonicity * n * n) / (1.0 + kInharmonicity));
        const double f = n * f0 * stretch;
        if (f > highest) {
            break;
        }
        // A string pulled aside at one point and let go: partials with a node near that point
        // are weak. The ideal falls as 1/n²; a pick's quick release is brighter, so n^-1.5.
        const double amplitude = std::abs(std::sin(n * std::numbers::pi * kPluckPoint)) /
                                 (n * std::sqrt(static_cast<double>(n)));
        if (amplitude < kQuietest) {
            continue;
        }
        const double damping = kBaseDampingPerS + kFrictionDamping * f + kAirDamping * f * f;
        partials.push_back({f, amplitude, damping});
    }
    return partials;
}

}  // namespace

std::vector<double> Render(const PluckedString& string) {
    const auto rate = static_cast<double>(string.SampleRate);
    const auto count = static_cast<std::size_t>(std::llround(string.LengthSeconds * rate));
    std::vector<double> samples(count, 0.0);
    for (const Partial& p : Partials(string.FrequencyHz, string.SampleRate)) {
        // Stop once the partial has died away to 120 dB below the loudest ones.
        const double audibleSeconds = std::log(p.Amplitude / kQuietest) / p.DampingPerS;
        const auto end =
            std::min(count, static_cast<std::size_t>(std::ceil(audibleSeconds * rate)) + 1);
        const double omega = 2.0 * std::numbers::pi * p.FrequencyHz;
        for (std::size_t i = 0; i < end; ++i) {
            const double t = static_cast<double>(i) / rate;
            samples[i] += p.Amplitude * std::exp(-p.DampingPerS * t) * std::sin(omega * t);
        }
    }

    // Envelope: a brief rise so the pick's edge does not click, and a raised-cosine fade
    // that ends a little before the last sample, leaving true silence.
    const auto attack = static_cast<std::size_t>(kAttackSeconds * rate);
    for (std::size_t i = 0; i < std::min(attack, count); ++i) {
        samples[i] *= 0.5 - 0.5 * std::cos(std::numbers::pi * static_cast<double>(i) /
                                           static_cast<double>(attack));
    }
    const auto silent = std::min(count, static_cast<std::size_t>(kSilentTailSeconds * rate) + 1);
    const auto fade = std::min(count - silent, static_cast<std::size_t>(kFadeSeconds * rate));
    const std::size_t fadeEnd = count - silent;
    for (std::size_t i = fadeEnd - fade; i < fadeEnd; ++i) {
        const double x = static_cast<double>(fadeEnd - i) / static_cast<double>(fade);
        samples[i] *= 0.5 - 0.5 * std::cos(std::numbers::pi * x);
    }
    std::fill(samples.begin() + static_cast<std::ptrdiff_t>(fadeEnd), samples.end(), 0.0);

    double peak = 0;
    for (const double s : samples) {
        peak = std::max(peak, std::abs(s));
    }
    if (peak > 0) {
        for (double& s : samples) {
            s *= kPeak / peak;
        }
    }
    return samples;
}
