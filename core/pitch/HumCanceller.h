#pragma once

#include <array>
#include <complex>

namespace pitch {

// Takes mains hum out of the signal once it has been heard: an adaptive line canceller
// (Widrow's LMS with a sine and cosine reference per harmonic) for a mains frequency and
// its first kLines harmonics. Each line is a notch about 0.6 Hz wide that follows the hum's
// amplitude and phase with a time constant of kTimeConstantSeconds, so a string's partial
// a hertz or two from a hum line keeps its frequency. Cancel never allocates. A sample far
// beyond full scale or not finite (a driver's glitch) gives 0 and teaches the lines
// nothing, so it cannot leave them ringing for the rest of the session.
class HumCanceller {
public:
    static constexpr int kLines = 8;
    static constexpr double kTimeConstantSeconds = 0.5;
    // Samples of larger magnitude (full scale is 1) are glitches.
    static constexpr float kMostSample = 16.0f;

    explicit HumCanceller(double rateHz) : FRateHz(rateHz) {}

    // Starts cancelling mainsHz and its harmonics below 0.45 of the rate; the state of a
    // family already started is kept.
    void Start(double mainsHz) noexcept;
    bool Active() const noexcept { return FMainsHz > 0.0; }
    double MainsHz() const noexcept { return FMainsHz; }
    float Cancel(float sample) noexcept;
    void Reset() noexcept;

private:
    double FRateHz;
    double FMainsHz = 0.0;
    int FLines = 0;
    double FStep = 0.0;                                  // adaptation per sample
    std::array<std::complex<double>, kLines> FTurn{};    // per-sample rotation of each line
    std::array<std::complex<double>, kLines> FRotor{};   // each line's reference now
    std::array<std::complex<double>, kLines> FWeight{};  // each line's hum, amplitude and phase
    int FSinceRenormal = 0;
};

}  // namespace pitch
