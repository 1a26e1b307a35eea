#include "HumCanceller.h"

#include <cmath>
#include <numbers>

namespace pitch {

namespace {

// Rotors are put back on the unit circle this often, against rounding drift.
constexpr int kRenormalSamples = 4096;

}  // namespace

void HumCanceller::Start(double mainsHz) noexcept {
    if (FMainsHz == mainsHz) {
        return;
    }
    FMainsHz = mainsHz;
    FLines = 0;
    while (FLines < kLines && (FLines + 1) * mainsHz < 0.45 * FRateHz) {
        ++FLines;
    }
    // With y = Re(w r), the update w += 2 FStep e conj(r) shrinks the weight's error by
    // FStep per sample on average: the time constant is 1 / FStep samples.
    FStep = 1.0 / (kTimeConstantSeconds * FRateHz);
    for (int n = 0; n < FLines; ++n) {
        FTurn[static_cast<std::size_t>(n)] =
            std::polar(1.0, 2.0 * std::numbers::pi * (n + 1) * mainsHz / FRateHz);
        FRotor[static_cast<std::size_t>(n)] = 1.0;
        FWeight[static_cast<std::size_t>(n)] = 0.0;
    }
    FSinceRenormal = 0;
}

void HumCanceller::Reset() noexcept {
    FMainsHz = 0.0;
    FLines = 0;
}

float HumCanceller::Cancel(float sample) noexcept {
    if (!(std::abs(sample) <= kMostSample)) {
        return 0.0f;
    }
    if (FLines == 0) {
        return sample;
    }
    double hum = 0.0;
    for (int n = 0; n < FLines; ++n) {
        const auto i = static_cast<std::size_t>(n);
        hum += std::real(FWeight[i] * FRotor[i]);
    }
    const double error = sample - hum;
    for (int n = 0; n < FLines; ++n) {
        const auto i = static_cast<std::size_t>(n);
        FWeight[i] += 2.0 * FStep * error * std::conj(FRotor[i]);
        FRotor[i] *= FTurn[i];
    }
    if (++FSinceRenormal == kRenormalSamples) {
        FSinceRenormal = 0;
        for (int n = 0; n < FLines; ++n) {
            FRotor[static_cast<std::size_t>(n)] /= std::abs(FRotor[static_cast<std::size_t>(n)]);
        }
    }
    return static_cast<float>(error);
}

}  // namespace pitch
